// The L2 flood-set computation over one bridged VLAN: the members, to-CPU decision and flags of
// each key kind, the EVPN multihome expansion from a peer's flood filter, the route written
// (version on every computation, filters, dirty flag, accepting VLAN), the hook questions, and a
// missing hook object or director.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PvSetFixture.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/evpn/EvpnVlanFilteredFloodSet.h"
#include "pvset/L2Floodset.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/MiraConfig.h"
#include "state/route/MrouteTableColl.h"

namespace PvSetTest {
namespace {

namespace Fib = Routing::Multicast::Fib;
using PortState = Bridging::Topology::PortState;

// The snooped entry in SetUp and the Ethernet group keys use this same address, so the group's
// lookup finds Ethernet1. A different address in either place would leave the group with the
// router port alone.
Nivo::EthAddr const groupMac("01:00:5e:01:01:01");

class TestRoot : public Fanorel::PvSetRoot {
 public:
  // Answered from a set the tests edit, so one route can be computed first on a plain VLAN and
  // then again on a VXLAN VLAN with nothing else changed.
  bool isVxlanVlan(Bridging::VlanId v) const override { return vxlanVlans.count(v.value()) != 0; }
  std::set<std::uint16_t> vxlanVlans;
};

class Hook : public Fanorel::MiraHelper {
 public:
  // With outLifs on, VLAN 10 gives 0x100000 + 10 = 1048586, far above the largest VLAN ID, so a
  // test can tell the hook's value from a plain VLAN. With it off the VLAN itself comes back.
  std::uint32_t doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId, Kind) const override {
    return outLifs ? 0x100000u + vlan.value() : vlan.value();
  }
  bool isVxlanHERInCpu() const override { return herInCpu; }
  bool useVxlanCoreSideFloodset() const override { return coreSide; }
  bool addUnderlayGroupsToMcastFloodSet() const override { return underlayGroups; }
  bool addCpuForIgmpEnabledVlan() override { return cpuForIgmp; }
  // Keeps one element per call rather than a flag, so a second or an unexpected notification shows
  // up as a longer vector.
  void handlePortVlanSetComputeDone(Bridging::VlanId vlan) override { done.push_back(vlan.value()); }
  // All the answers start as false; a test turns on just what it is about, between computations if
  // need be, as the computation asks the hook each time.
  bool outLifs = false, herInCpu = false, coreSide = false, underlayGroups = false, cpuForIgmp = false;
  std::vector<std::uint16_t> done;
};

// VLAN 10: Ethernet1-4 forwarding, Ethernet5 discarding, Cpu a member. Snooping: the group
// 01:00:5e:01:01:01 on Ethernet1, a router port on Ethernet2.
class L2FloodsetTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    root.configIs(config);
    root.brConfigIs(brConfig);
    root.vlanStatusDirIs(vlanStatusDir);
    root.snoopingStatusIs(snooping);
    root.brTopoIs(brTopo);
    root.intfVlanIdTableIs(intfVlan);
    root.pimEnabledIs(pim);
    root.mrouteTableCollIs(coll);
    root.miraHelperIs(hook);
    root.mcastTunnelDedupTableIs(Vorn::make<Fanorel::DedupTVListTable>(nullptr));
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    root.routeDirectorIs(director);
    // Reads the PV director back from the route director, so it has to follow the pvDirectorIs
    // call above; both paths then lead to the same object.
    root.pvDirectorIs(director->pvDirector());
    // These are the six key kinds the tests make routes of; a test for a further kind needs that
    // kind added here.
    for (Kind k : {Kind::vlanFloodset, Kind::multicastFloodset, Kind::ethGroup, Kind::vxlanCoreSideFloodset,
                   Kind::evpnMultihomeFloodset, Kind::multicastV6Floodset})
      coll->supportedRouteKeyTypesIs(k);
    table = coll->l2FloodsetTableIs("MiraL2");
    brConfig->vlanConfigIs(vid(10));
    auto topo = brTopo->vidToTopoMapIs(vid(10));
    auto status = vlanStatusDir->vlanStatusIs(vid(10));
    for (char const *p : {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"}) {
      // A port counts as flooded when it is forwarding in the topology and is also a port of the
      // VLAN status; these four get both entries.
      topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf(p), PortState::forwarding));
      status->vlanPortStatusIs(intf(p), Bridging::VlanPortStatus(2));
    }
    // Ethernet5 has a VLAN status entry like the others, so its discarding state alone keeps it
    // out of the expected sets.
    topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf("Ethernet5"), PortState::discarding));
    status->vlanPortStatusIs(intf("Ethernet5"), Bridging::VlanPortStatus(2));
    // Cpu is in the VLAN status but gets no topology entry. It must neither appear among the ports
    // nor set toCpu.
    status->vlanPortStatusIs(intf("Cpu"), Bridging::VlanPortStatus(2));
    auto snoop = snooping->vlanStatusIs(vid(10));
    // The group's member and the router port are different ports, so a result shows which of the
    // two sources it was built from.
    snoop->ethGroupIs(groupMac)->intfIs(intf("Ethernet1"));
    snoop->routerIntfIs(intf("Ethernet2"));
  }

  Vorn::Ptr<Fanorel::Mroute> route(RouteKey const &key) { return table->mrouteIs(key); }
  // Runs the computation directly, with the settings as they are at this moment. The result says
  // whether the route's output set changed, not whether a computation took place; the version
  // tells that.
  bool compute(Vorn::Ptr<Fanorel::Mroute> const &r) { return Fanorel::computeL2Floodset(root, settings, r); }
  // Compares by port name only: VLAN, out-LIF and flags are dropped. A route without a set and a
  // route with an empty set both give no names, so a test that cares about the difference must
  // look at oifSet itself.
  static std::set<std::string> ports(Fanorel::Mroute const &r) {
    std::set<std::string> names;
    if (r.oifSet())
      for (PortVlan const &m : r.oifSet()->pvSet()) names.insert(m.port.stringValue());
    return names;
  }

  TestRoot root;
  // Starts without a filtered flood-set directory. The directory is held as a plain pointer, so a
  // test that sets it must keep the directory alive through its computations.
  Fanorel::L2FloodsetSettings settings;
  Vorn::Ptr<Hook> hook = Vorn::make<Hook>();
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topo");
  Vorn::Ptr<IntfVlanId::Table> intfVlan = Vorn::make<IntfVlanId::Table>("intfVlan");
  Vorn::Ptr<Fanorel::PimEnabled> pim = Vorn::make<Fanorel::PimEnabled>();
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
  Vorn::Ptr<Fanorel::MrouteTable> table;
};

// Each case has a key of its own and so a route not computed before, which is why the change is
// reported and the version is 1 every time.
TEST_F(L2FloodsetTest, EachKindExpandsItsOwnMembers) {
  std::set<std::string> const flooded{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"};
  struct Case {
    char const *name;
    RouteKey key;
    std::set<std::string> ports;
  } const cases[] = {
      {"VLAN flood set", Fib::makeRouteKeyVlanFloodset(vid(10)), flooded},
      // Snooped VLAN: unknown multicast goes to the router ports only.
      {"unknown multicast", Fib::makeRouteKeyMulticastFloodset(vid(10)), {"Ethernet2"}},
      {"IPv6 unknown multicast", Fib::makeRouteKeyMulticastV6Floodset(vid(10)), {"Ethernet2"}},
      {"Ethernet group", RouteKey::makeRouteKeyEthGroup(vid(10), groupMac), {"Ethernet1", "Ethernet2"}},
      {"VXLAN core side", Fib::makeRouteKeyVxlanCoreSideFloodset(vid(10)), flooded},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const r = route(c.key);
    EXPECT_TRUE(compute(r));
    EXPECT_EQ(ports(*r), c.ports);
    EXPECT_EQ(r->version(), 1u);
    EXPECT_EQ(r->acceptingVlanIdValue(), 10u);
    // Masked with VLAN 10's bit, so the check holds even if the filter has further bits set.
    EXPECT_EQ(r->vlanFilter() & Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(10)),
              Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(10)));
    EXPECT_NE(r->vlanPortFilter(), 0u) << "the members it used find it again";
    EXPECT_FALSE(r->dirty());
    EXPECT_FALSE(r->oifSet()->pvSet().toCpu());
  }
  // Five routes were computed, yet the vector holds a single 10.
  EXPECT_EQ(hook->done, std::vector<std::uint16_t>{10}) << "only the VLAN flood set notifies";
}

// The address stands in for a group where the key has none. Two kinds share the zero address and
// two share the one ending in 01, so the address alone doesn't identify the kind.
TEST_F(L2FloodsetTest, PseudoGroupAddressByKind) {
  EXPECT_EQ(Fanorel::l2FloodsetGroupAddr(RouteKey::makeRouteKeyEthGroup(vid(10), groupMac)), groupMac);
  EXPECT_EQ(Fanorel::l2FloodsetGroupAddr(Fib::makeRouteKeyVlanFloodset(vid(10))), Nivo::EthAddr("00:00:00:00:00:00"));
  EXPECT_EQ(Fanorel::l2FloodsetGroupAddr(Fib::makeRouteKeyEvpnMultihomeFloodset(vid(10), Nivo::IpGenAddr("1.1.1.1"))),
            Nivo::EthAddr("00:00:00:00:00:00"));
  EXPECT_EQ(Fanorel::l2FloodsetGroupAddr(Fib::makeRouteKeyVxlanCoreSideFloodset(vid(10))),
            Nivo::EthAddr("00:00:00:00:00:02"));
  for (auto const &k : {Fib::makeRouteKeyMulticastFloodset(vid(10)), Fib::makeRouteKeyMulticastV6Floodset(vid(10))})
    EXPECT_EQ(Fanorel::l2FloodsetGroupAddr(k), Nivo::EthAddr("00:00:00:00:00:01"));
}

// The member set is the router port Ethernet2 throughout; only the PIM, IGMP and VXLAN answers
// change between the computations of this one route.
TEST_F(L2FloodsetTest, UnknownMulticastGoesToTheCpuByPimAndIgmpNotByItsMembers) {
  auto const r = route(Fib::makeRouteKeyMulticastFloodset(vid(10)));
  compute(r);
  EXPECT_FALSE(r->oifSet()->toCpu());
  pim->pimVlanEnabledIs(vid(10), true);
  EXPECT_TRUE(compute(r)) << "only toCpu changed, and that is a change";
  EXPECT_TRUE(r->oifSet()->toCpu());
  // PIM has to go off first, otherwise it would keep toCpu set and hide what IGMP does.
  pim->pimVlanEnabledIs(vid(10), false);
  pim->igmpVlanEnabledIs(vid(10), true);
  hook->cpuForIgmp = true;
  compute(r);
  EXPECT_FALSE(r->oifSet()->toCpu()) << "IGMP counts on VXLAN VLANs only";
  // IGMP and the hook's consent are already in place, so this is the single condition that turns
  // the answer around.
  root.vxlanVlans.insert(10);
  compute(r);
  EXPECT_TRUE(r->oifSet()->toCpu());
}

TEST_F(L2FloodsetTest, SharingAndCpuReplicationFlags) {
  auto const flood = route(Fib::makeRouteKeyVlanFloodset(vid(10)));
  auto const group = route(RouteKey::makeRouteKeyEthGroup(vid(10), groupMac));
  settings.allowL2FloodsetSharing = true;
  compute(flood);
  compute(group);
  EXPECT_TRUE(flood->oifSet()->pvSet().floodsetSharing());
  EXPECT_TRUE(group->oifSet()->pvSet().floodsetSharing());
  // Added on top of the general permission: it withdraws sharing from the Ethernet group and
  // leaves the VLAN flood set sharing.
  settings.noL2FloodsetSharingEthGroup = true;
  compute(flood);
  compute(group);
  EXPECT_TRUE(flood->oifSet()->pvSet().floodsetSharing());
  EXPECT_FALSE(group->oifSet()->pvSet().floodsetSharing());

  hook->herInCpu = true;
  compute(flood);
  EXPECT_FALSE(flood->oifSet()->pvSet().cpuHer()) << "not a VXLAN VLAN";
  root.vxlanVlans.insert(10);
  compute(flood);
  EXPECT_TRUE(flood->oifSet()->pvSet().cpuHer());
  // The two hook answers compete: herInCpu is still true here, and coreSide overrides it.
  hook->coreSide = true;
  compute(flood);
  EXPECT_FALSE(flood->oifSet()->pvSet().cpuHer()) << "the core-side flood set replicates instead";
}

// The return value and the shared set follow the content, while the version counts computations.
// Code that waits for a new version therefore sees every pass, even one that changed nothing.
TEST_F(L2FloodsetTest, AnUnchangedSecondComputationStillRaisesTheVersion) {
  auto const r = route(Fib::makeRouteKeyVlanFloodset(vid(10)));
  EXPECT_TRUE(compute(r));
  auto const oif = r->oifSet();
  EXPECT_FALSE(compute(r));
  EXPECT_EQ(r->oifSet(), oif) << "the shared set is kept";
  EXPECT_EQ(r->version(), 2u);
  // One more than 0xffffffff is 0 in 32 bits, but 0 is the version of a route never computed, so
  // the count goes on with 1.
  r->versionIs(0xffffffffu);
  compute(r);
  EXPECT_EQ(r->version(), 1u) << "wraps past 0";
  // A member leaving forwarding replaces the set.
  brTopo->vidToTopoMap(vid(10))->topoPortConfigIs(
      Bridging::Topology::TopoPortConfig(intf("Ethernet4"), PortState::discarding));
  EXPECT_TRUE(compute(r));
  EXPECT_EQ(ports(*r), (std::set<std::string>{"Ethernet1", "Ethernet2", "Ethernet3"}));
}

TEST_F(L2FloodsetTest, EvpnMultihomeFloodsTheFilteredPortsOfItsPeer) {
  Nivo::IpGenAddr const tep("2.2.2.2");
  auto dir = Vorn::make<Evpn::EvpnVlanFilteredFloodSetDir>("filtered");
  // Filed under the same VLAN and peer address as the route key below; the lookup needs both to
  // match.
  auto peer = dir->vlanFloodSetIs(vid(10))->tepFilterIs(tep);
  peer->floodFilterIs(intf("Ethernet3"), true);
  peer->floodFilterIs(intf("Ethernet9"), true);  // no member of the VLAN: refused by the filter
  // Ethernet4 is a forwarding member, so an entry with false keeps a port out just as a missing
  // entry does.
  peer->floodFilterIs(intf("Ethernet4"), false);
  auto const r = route(Fib::makeRouteKeyEvpnMultihomeFloodset(vid(10), tep));

  // Missing state leaves an empty set, which is still a computation.
  EXPECT_TRUE(compute(r));
  EXPECT_TRUE(ports(*r).empty()) << "no filtered flood-set directory";
  settings.vlanFilteredFloodSetDir = dir.get();
  compute(r);
  EXPECT_EQ(ports(*r), std::set<std::string>{"Ethernet3"});
  // The computation that found no directory was number 1, so this one is number 2.
  EXPECT_EQ(r->version(), 2u);
  peer->floodFilterDel(intf("Ethernet9"));
  hook->outLifs = true;
  compute(r);
  // Asserted, because the next line dereferences the first element of the set.
  ASSERT_EQ(ports(*r), std::set<std::string>{"Ethernet3"});
  EXPECT_EQ(r->oifSet()->pvSet().begin()->outLif, 0x100000u + 10) << "the hook's out-LIF";

  vlanStatusDir->vlanStatusDel(vid(10));
  EXPECT_TRUE(compute(r));
  EXPECT_TRUE(ports(*r).empty()) << "no VLAN status";
  // Four computations, two of them with an empty result, and each one counted.
  EXPECT_EQ(r->version(), 4u);
}

TEST_F(L2FloodsetTest, WithoutHookObjectOrDirectorsNothingCrashes) {
  // Without a hook object the default answers apply, and the snooped member set is the same as
  // with the hook.
  root.miraHelperIs(nullptr);
  auto const r = route(Fib::makeRouteKeyMulticastFloodset(vid(10)));
  EXPECT_TRUE(compute(r));
  EXPECT_EQ(ports(*r), std::set<std::string>{"Ethernet2"});
  EXPECT_FALSE(r->dirty());

  // The hook object is still absent here, so this flood set is computed with neither hook nor
  // directors.
  root.routeDirectorIs(nullptr);
  root.pvDirectorIs(nullptr);
  auto const flood = route(Fib::makeRouteKeyVlanFloodset(vid(10)));
  compute(flood);
  EXPECT_EQ(ports(*flood).size(), 4u) << "built from the VLAN members";
  EXPECT_TRUE(flood->dirty()) << "left for a later review";
}

// The VXLAN VLAN's flood set needs the underlay route of its flood group from the default VRF's
// table: without the table the flood set is left dirty, and computed once the table is there.
TEST_F(L2FloodsetTest, AVxlanFloodSetWithoutTheDefaultTableIsLeftForALaterReview) {
  root.vxlanVlans.insert(10);
  // Asks for the underlay groups to be added, which is what makes the computation depend on
  // another VRF's table.
  hook->underlayGroups = true;
  auto const groups = Vorn::make<Routing::Multicast::IpTunnelVlanGroupStatus>("groups");
  groups->vlanToFloodGroupIs(vid(10))->floodGroupIs(
      Routing::Multicast::UnderlayRoute(Nivo::IpGenAddr("1.1.1.1"), Nivo::IpGenAddr("239.0.0.1")));
  root.tunnelVlanGrpStatusIs(groups);
  auto const flood = route(Fib::makeRouteKeyVlanFloodset(vid(10)));
  compute(flood);
  EXPECT_TRUE(flood->dirty());
  // Creating the table is the only change between the two computations, so it alone accounts for
  // the dirty flag being cleared.
  coll->vrfMrouteTableIs(L3::VrfName("default"));
  compute(flood);
  EXPECT_FALSE(flood->dirty());
}

TEST_F(L2FloodsetTest, AGreTunnelVlanIsLeftAloneUnlessThePlatformProgramsIt) {
  // Makes VLAN 10 the internal VLAN of a tunnel interface; its ports and status stay as SetUp left
  // them and would otherwise give four members.
  intfVlan->internalVlanIdIs(intf("Tunnel5"), Bridging::VlanIdOrNone(10));
  auto const r = route(Fib::makeRouteKeyVlanFloodset(vid(10)));
  EXPECT_FALSE(compute(r));
  EXPECT_FALSE(r->oifSet());
  // An unchanged recomputation returns false too, but raises the version. Version 0 and no set
  // show that this one stopped before it wrote anything to the route.
  EXPECT_EQ(r->version(), 0u);
}

}  // namespace
}  // namespace PvSetTest
