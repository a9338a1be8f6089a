// The expansion of one VLAN: the choice between snooped members with router ports, router ports
// alone, flooding, static FDB groups and nothing by route kind and snooping state; the collectors'
// members (hook values, DF flag, CPU, multicast tunnels, pseudowires, the director of the build);
// flooding with the MLAG peer-link rule and plainVlanFloodset; the legacy GRE member; VLAN numbers
// from outside that are not VLANs; the expansion kept for the rest of a review slice.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "PvSetFixture.h"
#include "pvset/MiraPvDirector.h"
#include "mira/MiraReviewScope.h"
#include "pvset/VlanExpansion.h"
#include "pvset/VlanExpansionCache.h"
#include "pvset/VlanMemberCollectors.h"
#include "state/dirty/DirtyInfo.h"
#include "state/tunnel/McastTunnelIntfId.h"

namespace PvSetTest {
namespace {

using Fanorel::VlanMemberOutputs;
using Multicast::Tunnel::McastTunnelIntfId;
using Multicast::Tunnel::McastTunnelType;
using PortState = Bridging::Topology::PortState;

// Expands VLANs over a small bridging state and compares the ports, flags, filter bits and
// counters that come out with the expected ones. The fixture's SetUp builds the state for VLAN 10,
// a test changes it, and expand runs addVlanToPortVlanSet into a fresh set while the filter words
// and toCpu carry over between calls. TestRoot and Hook count or record what the expansion asks of
// them, so a test can tell an expansion that ran from a replay. The KeptExpansionTest cases send
// the same input through addVlanToPortVlanSetInSlice inside a ReviewPassScope and hold the result
// against the plain path; state changed inside an open slice shows only after moved().
Nivo::EthAddr mac(char const *text) { return Nivo::EthAddr(text); }
Nivo::EthAddr const groupMac = mac("01:00:5e:01:01:01");  // of 239.1.1.1

// A root that records what the expansion hands to the tunnel and pseudowire sources.
class TestRoot : public Fanorel::PvSetRoot {
 public:
  bool isVxlanVlan(Bridging::VlanId v) const override { return vxlanVlans.count(v.value()); }
  bool isVxlanPimVlan(Bridging::VlanId v) const override { return vxlanPimVlans.count(v.value()); }
  // One answer for all VLANs. It starts as true, so multicast tunnel interfaces reach
  // addMcastTunnelMembers only in tests that set proxyDisabled to false.
  bool igmpProxyDisabled(Bridging::VlanId) const override { return proxyDisabled; }
  // nonDf lists the exceptions: a port outside it passes as forwarder, so a test that leaves the
  // set empty sees no DF effect. The VLAN is ignored, hence a listed port is non-DF on each VLAN.
  bool checkEvpnDfPorts(Bridging::VlanId, Nivo::IntfId port) const override { return !nonDf.count(port); }
  // Writes nothing to the outputs, so a tunnel is visible in tunnels and not in the port set. The
  // vector keeps order and duplicates, which is how a tunnel added twice would be noticed.
  void addMcastTunnelMembers(Bridging::VlanId, Fanorel::MrouteBuilderContext const &, Nivo::IntfId tunnel,
                             Vorn::PtrConst<Bridging::VlanStatus> const &, VlanMemberOutputs &) const override {
    tunnels.push_back(tunnel);
  }
  void addVxlanVlanFloodSet(Bridging::VlanId, Fanorel::MrouteBuilderContext const &,
                            Vorn::PtrConst<Bridging::VlanStatus> const &, VlanMemberOutputs &) const override {
    ++vxlanFloodSets;
  }
  // A set, unlike tunnels: it tells which pseudowires were handed over, not how often. Tests that
  // need a second hand-over to show must empty it in between.
  void addVplsPw(Bridging::VlanId, Fanorel::MrouteBuilderContext const &, Nivo::IntfId pw,
                 Vorn::PtrConst<Bridging::VlanStatus> const &, VlanMemberOutputs &) const override {
    pws.insert(pw);
  }

  std::set<std::uint16_t> vxlanVlans, vxlanPimVlans;
  std::set<Nivo::IntfId> nonDf;
  bool proxyDisabled = true;
  mutable std::vector<Nivo::IntfId> tunnels;
  mutable std::set<Nivo::IntfId> pws;
  mutable int vxlanFloodSets = 0;
};

// Gives answers that can be recognised in a member: VLAN 10 yields 1000 + 10 = 1010 with overlay
// VLAN 77, while without a helper the member carries the plain VLAN number 10. The counters show
// whether the expansion asked at all.
class Hook : public Fanorel::MiraHelper {
 public:
  std::uint32_t doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId, Kind) const override {
    ++outLifAsked;
    return 1000u + vlan.value();
  }
  mutable int outLifAsked = 0;
  // The tests expect 77 on snooped and flooded members, but not on router port members, which
  // carry the out LIF value alone.
  Bridging::VlanIdOrNone doGetOverlayVlanId(Bridging::VlanId, Nivo::IntfId, Kind, Bridging::VlanIdOrNone,
                                            Nivo::IntfId) const override {
    return Bridging::VlanIdOrNone(77);
  }
  std::uint32_t doGetMcastGreTunnelEncapInfo(Nivo::IntfId) const override {
    ++greAsked;
    return greValue;
  }
  // Zero stands for an encapsulation that is not ready yet; a test sets another value to get a GRE
  // member.
  std::uint32_t greValue = 0;
  mutable int greAsked = 0;
};

// VLAN 10: Ethernet1-4, Port-Channel10 (the MLAG peer link) and Pseudowire1 forwarding, Ethernet5
// discarding; all of them active in the VLAN status. Snooping: the group of 239.1.1.1 on
// Ethernet1, a router port on Ethernet2.
class VlanExpansionTest : public PvSetFixture {
 protected:
  // The root is given the same objects that the tests change later, so the next expansion sees a
  // change without wiring the root again.
  void SetUp() override {
    PvSetFixture::SetUp();
    root.configIs(config);
    root.brConfigIs(brConfig);
    root.vlanStatusDirIs(vlanStatusDir);
    root.snoopingStatusIs(snooping);
    root.brTopoIs(brTopo);
    root.mlagStatusIs(mlag);
    root.intfVlanIdTableIs(intfVlan);
    root.pimEnabledIs(pim);
    root.mrouteTableCollIs(coll);
    root.pvDirectorIs(mainDirector);
    root.secondaryPvDirectorIs(secondaryDirector);
    // A kind missing from this collection floods even where snooping state exists. The kinds used
    // by the tests are therefore registered here, and the test of unsupported kinds takes mroute
    // out again.
    for (Kind k : {Kind::vlanFloodset, Kind::multicastFloodset, Kind::ethGroup, Kind::mcastGroup,
                   Kind::vxlanCoreSideFloodset, Kind::multicastV6Floodset, Kind::mroute})
      coll->supportedRouteKeyTypesIs(k);
    mlag->peerLinkIs(intf("Port-Channel10"));
    // The VLAN needs a configuration with MAC learning off for the peer link to be left out of L2
    // flood sets; with learning on, or with no configuration at all, Port-Channel10 would be
    // flooded to.
    brConfig->vlanConfigIs(vid(10))->macLearningIs(false);
    auto topo = brTopo->vidToTopoMapIs(vid(10));
    auto status = vlanStatusDir->vlanStatusIs(vid(10));
    // Each port is entered both in the topology and in the VLAN status. Flooding starts from the
    // topology, and without a VLAN status nothing is expanded, so a port in one of them alone is
    // not a usable default.
    for (char const *p : {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4", "Port-Channel10", "Pseudowire1"}) {
      topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf(p), PortState::forwarding));
      status->vlanPortStatusIs(intf(p), Bridging::VlanPortStatus(2));
    }
    // The VLAN status of Ethernet5 equals that of the other ports, so its discarding state alone
    // is what keeps it out of the results.
    topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf("Ethernet5"), PortState::discarding));
    status->vlanPortStatusIs(intf("Ethernet5"), Bridging::VlanPortStatus(2));
    // The CPU gets a VLAN status but no topology entry, so it is no forwarding port until a test
    // makes it one.
    status->vlanPortStatusIs(intf("Cpu"), Bridging::VlanPortStatus(2));
    snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet1"));
    snoopingVlan()->routerIntfIs(intf("Ethernet2"));
  }

  // Creates the snooping status if it is missing and otherwise returns the one that is there.
  // After vlanStatusDel a call therefore starts again without groups, router ports or the
  // useVlanFloodset flag.
  Vorn::Ptr<Bridging::IgmpSnooping::VlanStatus> snoopingVlan() { return snooping->vlanStatusIs(vid(10)); }

  // Expands VLAN 10 (or vlan) for key into a fresh set; returns its ports.
  std::set<std::string> expand(RouteKey const &key, std::uint32_t vlan = 10, Nivo::EthAddr const &eth = groupMac,
                               bool prefix = false, bool fastdrop = false) {
    auto ctx = context(key);
    ctx->fastdropIs(fastdrop);
    // Only the set is renewed. The filter words and toCpu are bound by reference below and keep
    // what earlier calls left, so a test must check that toCpu is unset before the call that sets
    // it.
    set = PortVlanSet();
    VlanMemberOutputs out{set, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, nullptr, nullptr};
    // The VLAN is passed in 32 bits on purpose of the range check: narrowed to 16 bits, 65546
    // would become 10 and look like a valid VLAN.
    Fanorel::addVlanToPortVlanSet(vlan, eth, *ctx, root, prefix, out);
    return ports();
  }
  // Names only: two members of one port with different VLANs or flags collapse into one entry.
  // Tests that care about values compare set itself.
  std::set<std::string> ports() const {
    std::set<std::string> names;
    for (PortVlan const &m : set) names.insert(m.port.stringValue());
    return names;
  }

  TestRoot root;
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("brConfig");
  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Bridging::Topology::Config> brTopo = Vorn::make<Bridging::Topology::Config>("topo");
  Vorn::Ptr<Mlag::Status> mlag = Vorn::make<Mlag::Status>("mlag");
  Vorn::Ptr<IntfVlanId::Table> intfVlan = Vorn::make<IntfVlanId::Table>("intfVlan");
  Vorn::Ptr<Fanorel::PimEnabled> pim = Vorn::make<Fanorel::PimEnabled>();
  // The address family decides which multicast MACs are looked up in snooping: 01:00:5e for IPv4,
  // 33:33 for IPv6.
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  // Two directors, so that a test can see which one a build used: the main one for an ordinary
  // build, the secondary one for a side build.
  Vorn::Ptr<Fanorel::MiraPvDirector> mainDirector = Fanorel::miraPvDirectorFactory();
  Vorn::Ptr<Fanorel::MiraPvDirector> secondaryDirector = Fanorel::miraPvDirectorFactory();
  PortVlanSet set;
  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mcastTunnelFilter = 0;
  bool toCpu = false;
};

std::set<std::string> const snooped{"Ethernet1", "Ethernet2"};
std::set<std::string> const routerOnly{"Ethernet2"};
// Port-Channel10 is the peer link: kept for routes and groups, dropped for L2 flood sets (no MAC
// learning, no orphan port); Pseudowire1 goes to the pseudowire source.
std::set<std::string> const floodedRoute{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4", "Port-Channel10"};
std::set<std::string> const floodedL2{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"};

// With useVlanFloodset the groups and router ports are still present but must be ignored; absent
// means that the VLAN has no snooping status at all.
enum class Snooping { active, useVlanFloodset, absent };

// One state gives different members by kind. With snooping active, the route gets the group member
// and the router port, the unknown multicast sets get the router port alone because they have no
// group to look up, and a prefix group floods because one MAC does not stand for it.
TEST_F(VlanExpansionTest, MembersByKindAndSnoopingState) {
  struct Case {
    char const *name;
    RouteKey key;
    Snooping snooping;
    bool prefix;
    std::set<std::string> expected;
  };
  RouteKey const ethGroupKey = RouteKey::makeRouteKeyEthGroup(vid(10), groupMac);
  std::vector<Case> const cases = {
      {"route, snooping", sgKey(), Snooping::active, false, snooped},
      {"route, prefix group", sgKey(), Snooping::active, true, floodedRoute},
      {"route, useVlanFloodset", sgKey(), Snooping::useVlanFloodset, false, floodedRoute},
      {"route, no snooping state", sgKey(), Snooping::absent, false, floodedRoute},
      {"eth group with IP multicast MAC", ethGroupKey, Snooping::active, false, snooped},
      {"vlan flood set", RouteKey::makeRouteKeyVlanFloodset(vid(10)), Snooping::active, false, floodedL2},
      {"vxlan core side", RouteKey::makeRouteKeyVxlanCoreSideFloodset(vid(10)), Snooping::active, false, floodedL2},
      {"unknown mcast, snooping", RouteKey::makeRouteKeyMulticastFloodset(vid(10)), Snooping::active, false,
       routerOnly},
      {"unknown mcast v6, snooping", RouteKey::makeRouteKeyMulticastV6Floodset(vid(10)), Snooping::active, false,
       routerOnly},
      {"unknown mcast, useVlanFloodset", RouteKey::makeRouteKeyMulticastFloodset(vid(10)), Snooping::useVlanFloodset,
       false, floodedL2},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row from nothing, so a flag or group of the row before cannot leak in. For
    // absent rows this deletion is the whole setup.
    snooping->vlanStatusDel(vid(10));
    if (c.snooping != Snooping::absent) {
      snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet1"));
      snoopingVlan()->routerIntfIs(intf("Ethernet2"));
      snoopingVlan()->useVlanFloodsetIs(c.snooping == Snooping::useVlanFloodset);
    }
    EXPECT_EQ(expand(c.key, 10, groupMac, c.prefix), c.expected);
  }
}

// SetUp's snooping state stays in place, so an ordinary VLAN 10 would give Ethernet2 alone. As SBD
// VLAN it gives nothing, and once PIM and the flag are both on it gives the full flood set, router
// port or not.
TEST_F(VlanExpansionTest, UnknownMulticastOnPimAndSbdVlans) {
  RouteKey const key = RouteKey::makeRouteKeyMulticastFloodset(vid(10));
  root.sbdVlanIs(vid(10));
  EXPECT_TRUE(expand(key).empty());
  pim->pimVlanEnabledIs(vid(10), true);
  EXPECT_TRUE(expand(key).empty());  // PIM floods only with floodToVlanWithPim
  root.floodToVlanWithPimIs(true);
  EXPECT_EQ(expand(key), floodedL2);
}

// The snooping state would narrow the route to Ethernet1 and Ethernet2; with mroute unsupported it
// is passed over and the VLAN floods, the peer link included, since this is a route.
TEST_F(VlanExpansionTest, UnsupportedKindFloodsDespiteSnooping) {
  coll->supportedRouteKeyTypesDel(Kind::mroute);
  traceOn("Mira", 2);
  EXPECT_EQ(expand(sgKey()), floodedRoute);
  EXPECT_TRUE(traced("add flooding ports for route key type: "));
}

// An Ethernet group is looked up in snooping only if its MAC is a multicast MAC of the
// collection's address family. Any other MAC takes its members from the static FDB group, and a
// MAC without such a group gets none; it does not fall back to flooding.
TEST_F(VlanExpansionTest, EthGroupUsesSnoopingOnlyForTheFamilysMulticastMacs) {
  Nivo::EthAddr const lldp = mac("01:80:c2:00:00:0e");
  Nivo::EthAddr const v6 = mac("33:33:00:00:00:01");
  brConfig->fdbConfigIs(vid(10))->ethGroupIs(lldp)->intfIs(intf("Ethernet3"));
  brConfig->fdbConfigIs(vid(10))->ethGroupIs(lldp)->intfIs(intf("Ethernet5"));  // not forwarding
  brConfig->fdbConfigIs(vid(10))->ethGroupIs(groupMac)->intfIs(intf("Ethernet4"));
  // Snooped, yet of no use while the collection is IPv4: the first lookup of this MAC goes to the
  // FDB configuration, which has no group for it.
  snoopingVlan()->ethGroupIs(v6)->intfIs(intf("Ethernet1"));
  auto key = [](Nivo::EthAddr const &m) { return RouteKey::makeRouteKeyEthGroup(vid(10), m); };

  EXPECT_EQ(expand(key(lldp), 10, lldp), (std::set<std::string>{"Ethernet3"}));
  EXPECT_TRUE(expand(key(v6), 10, v6).empty());  // no static group for it

  auto coll6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
  // Without this the kind would be unsupported in the new collection, and the lookups below would
  // flood instead of choosing between snooping and FDB groups.
  coll6->supportedRouteKeyTypesIs(Kind::ethGroup);
  root.mrouteTableCollIs(coll6);
  EXPECT_EQ(expand(key(v6), 10, v6), snooped);
  // With the IPv6 collection the roles are swapped: the IPv4 MAC is still snooped on Ethernet1,
  // but now the static group with Ethernet4 decides.
  EXPECT_EQ(expand(key(groupMac), 10, groupMac), (std::set<std::string>{"Ethernet4"}));
}

// Snooping and topology still name ports here. The missing VLAN status alone empties both the
// snooped and the flooded expansion.
TEST_F(VlanExpansionTest, NothingWithoutVlanStatus) {
  vlanStatusDir->vlanStatusDel(vid(10));
  traceOn("Mira", 2);
  EXPECT_TRUE(expand(sgKey()).empty());
  EXPECT_TRUE(expand(RouteKey::makeRouteKeyVlanFloodset(vid(10))).empty());
  EXPECT_TRUE(traced("no vlan status for vid10 for intf "));
}

// The switch covers the L2 flood kinds as a whole: unknown multicast would otherwise get the
// router port Ethernet2 from snooping, and it gets nothing. A route keeps its snooped members.
TEST_F(VlanExpansionTest, DisabledL2FloodingLeavesRoutesAlone) {
  config->disableL2FloodingIs(true);
  EXPECT_TRUE(expand(RouteKey::makeRouteKeyVlanFloodset(vid(10))).empty());
  EXPECT_TRUE(expand(RouteKey::makeRouteKeyMulticastFloodset(vid(10))).empty());
  EXPECT_EQ(expand(sgKey()), snooped);
}

TEST_F(VlanExpansionTest, SnoopedAndRouterMembersCarryHookValuesDfFlagAndFilterBits) {
  Vorn::Ptr<Hook> hook = Vorn::make<Hook>();
  root.miraHelperIs(hook);
  // Only the accepting VLAN is a VXLAN VLAN at first. VLAN 10 is not, which is why the router port
  // gets no DF flag in the first expansion although it is listed in nonDf.
  root.vxlanVlans = {20};
  root.nonDf = {intf("Ethernet1"), intf("Ethernet2")};
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet5"));  // not forwarding: validPort refuses
  auto ctx = context(sgKey(), 20);                                  // accepted on a VXLAN VLAN: non-DF ports stay valid
  VlanMemberOutputs out{set, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, nullptr, nullptr};
  Fanorel::addVlanToPortVlanSet(10, groupMac, *ctx, root, false, out);
  // Ethernet1 has 1000 + 10 = 1010, the non-DF flag and overlay VLAN 77; Ethernet2, as router
  // port, has 1010 and nothing else. Ethernet5 is snooped but discarding and is missing.
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 1010, PortVlan::nonDfFlag, 77), pv("Ethernet2", 1010)}));
  // The filter is the OR of one bit for each member added. The exact comparison also shows that
  // the refused Ethernet5 left no bit.
  EXPECT_EQ(vlanPortFilter, Fanorel::DirtyInfo::vlanPortBit(vid(10), intf("Ethernet1")) |
                                Fanorel::DirtyInfo::vlanPortBit(vid(10), intf("Ethernet2")));

  root.vxlanVlans = {10, 20};  // router ports get the DF flag on a VXLAN VLAN
  // out refers to this set, so the assignment empties the target of the next call. Without it the
  // Ethernet2 member from the first expansion, which has no flag, would still be there.
  set = PortVlanSet();
  Fanorel::addVlanToPortVlanSet(10, groupMac, *ctx, root, false, out);
  EXPECT_TRUE(set.portVlanHas(pv("Ethernet2", 1010, PortVlan::nonDfFlag)));
}

// toCpu is not reset between expansions, so the router port case, which must leave it false, has
// to run before the snooped member case.
TEST_F(VlanExpansionTest, CpuSetsToCpuAsSnoopedMemberButNotAsRouterPort) {
  snoopingVlan()->routerIntfIs(intf("Cpu"));
  expand(sgKey());
  EXPECT_FALSE(toCpu);
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Cpu"));
  brTopo->vidToTopoMap(vid(10))->topoPortConfigIs(
      Bridging::Topology::TopoPortConfig(intf("Cpu"), PortState::forwarding));
  expand(sgKey());
  EXPECT_TRUE(toCpu);
  // The CPU is reported through toCpu only and does not become a member of the set.
  EXPECT_EQ(ports(), snooped);
}

TEST_F(VlanExpansionTest, PortBuilderPortsGoToTheDirectorOfTheBuild) {
  Nivo::IntfId const pimVxlan = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.9.9.9");
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(pimVxlan);
  // The director keeps pairs of port and VLAN, so the checks need the VLAN being expanded as well
  // as the tunnel interface.
  Fanorel::L2PortVlan const pair(pimVxlan, vid(10));

  EXPECT_EQ(expand(sgKey()), snooped);  // not admitted directly
  EXPECT_TRUE(mainDirector->portHas(pair));
  EXPECT_FALSE(secondaryDirector->portHas(pair));

  // A side build (notify, static fastdrop, FRR, fastdrop) collects in the secondary director.
  mainDirector->portDelAll();
  // The last argument makes this a fastdrop build. The main director was emptied just before, so a
  // hit there could only come from this call.
  expand(sgKey(), 10, groupMac, false, true);
  EXPECT_FALSE(mainDirector->portHas(pair));
  EXPECT_TRUE(secondaryDirector->portHas(pair));

  // A director named by the caller wins; without any director the port is dropped.
  auto own = Fanorel::miraPvDirectorFactory();
  auto ctx = context(sgKey());
  // The last output names the director for this call and takes precedence over both directors of
  // the root. It is a raw pointer, so own has to outlive the call.
  VlanMemberOutputs out{set, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, nullptr, nullptr, own.get()};
  Fanorel::addVlanToPortVlanSet(10, groupMac, *ctx, root, false, out);
  EXPECT_TRUE(own->portHas(pair));
  root.pvDirectorIs(nullptr);
  secondaryDirector->portDelAll();
  // expand names no director and fastdrop is off, so the build has to do with the null main
  // director.
  EXPECT_NO_THROW(expand(sgKey()));
}

// The tunnel is both a group member and a router port. Had each role been handed over by itself,
// the record would read tunnel, tunnel, other instead of tunnel, other.
TEST_F(VlanExpansionTest, EthGroupMcastTunnelIsAddedOnceFromGroupAndRouterPorts) {
  Toggle::overrideIs("OismMplsTunnel", false);  // no port builder for MPLS tunnel interfaces
  Nivo::IntfId const tunnel = McastTunnelIntfId::intfId(McastTunnelType::mpls, "tunnel 5");
  Nivo::IntfId const other = McastTunnelIntfId::intfId(McastTunnelType::mpls, "tunnel 6");
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(tunnel);
  snoopingVlan()->routerIntfIs(tunnel);
  snoopingVlan()->routerIntfIs(other);
  // Tunnel interfaces go to the tunnel source only while the proxy is not disabled, and TestRoot
  // starts with it disabled.
  root.proxyDisabled = false;
  expand(RouteKey::makeRouteKeyEthGroup(vid(10), groupMac));
  EXPECT_EQ(root.tunnels, (std::vector<Nivo::IntfId>{tunnel, other}));

  root.tunnels.clear();
  root.proxyDisabled = true;  // with the proxy disabled the tunnel interface is an ordinary candidate
  expand(RouteKey::makeRouteKeyEthGroup(vid(10), groupMac));
  EXPECT_TRUE(root.tunnels.empty());
}

// Pseudowire1 is a snooped member, Pseudowire2 merely forwards in the VLAN. With the toggle on the
// route reaches both; with it off only the snooped one is left.
TEST_F(VlanExpansionTest, PseudowiresOfSnoopedRoutesFollowTheToggle) {
  auto topo = brTopo->vidToTopoMap(vid(10));
  topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf("Pseudowire2"), PortState::forwarding));
  vlanStatusDir->vlanStatus(vid(10))->vlanPortStatusIs(intf("Pseudowire2"), Bridging::VlanPortStatus(2));
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Pseudowire1"));

  expand(sgKey());
  EXPECT_EQ(root.pws, (std::set<Nivo::IntfId>{intf("Pseudowire1"), intf("Pseudowire2")}));

  // expand renews the port set but not the records of the root, so Pseudowire2 from the first call
  // would still be found here.
  root.pws.clear();
  Toggle::overrideIs("VplsPwSnooping", false);
  expand(sgKey());
  EXPECT_EQ(root.pws, (std::set<Nivo::IntfId>{intf("Pseudowire1")}));
}

// The peer link stays out of the flood in the first row alone, where all conditions meet: an L2
// flood set, MAC learning off, no orphan port and a VLAN configuration that says so. Each further
// row changes one of them and gets the peer link back.
TEST_F(VlanExpansionTest, PeerLinkFloodsWhenTheKindOrAnOrphanPortNeedsIt) {
  struct Case {
    char const *name;
    RouteKey key;
    bool macLearning;
    bool orphan;
    bool vlanConfig;
    bool peerLink;
  };
  RouteKey const flood = RouteKey::makeRouteKeyVlanFloodset(vid(10));
  std::vector<Case> const cases = {
      {"L2 flood set", flood, false, false, true, false},
      {"route", sgKey(), false, false, true, true},
      {"L2 flood set, MAC learning", flood, true, false, true, true},
      {"L2 flood set, orphan port", flood, false, true, true, true},
      {"L2 flood set, no VLAN config", flood, false, false, false, true},
  };
  // Without snooping state the route row floods too; otherwise it would expand to the snooped
  // ports and not reach the peer link rule.
  snooping->vlanStatusDel(vid(10));
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting first keeps the MAC learning of an earlier row from staying on, and is the setup
    // for the row without a configuration.
    brConfig->vlanConfigDel(vid(10));
    if (c.vlanConfig) brConfig->vlanConfigIs(vid(10))->macLearningIs(c.macLearning);
    if (c.orphan)
      mlag->intfStatusIs(intf("Ethernet3"), Mlag::IntfStatus(0, 0, 0, 2));
    else
      mlag->intfStatusDel(intf("Ethernet3"));
    expand(c.key);
    EXPECT_EQ(set.portVlanHas(pv("Port-Channel10", 10)), c.peerLink);
  }
}

TEST_F(VlanExpansionTest, NoFloodingWithoutTopology) {
  // Removes the snooped members, so that the route takes the flooding path, the one that needs the
  // topology.
  snooping->vlanStatusDel(vid(10));
  brTopo->vidToTopoMapDel(vid(10));
  EXPECT_TRUE(expand(sgKey()).empty());
  EXPECT_EQ(root.vxlanFloodSets, 0);  // not even the VXLAN flood set
}

// In this mode the flood starts from the ports in the VLAN configuration, so a VLAN without one
// gets nothing even though its ports are forwarding.
TEST_F(VlanExpansionTest, FloodingConfiguredLagMembers) {
  snooping->vlanStatusDel(vid(10));
  config->configuredLagMembersInOifSetIs(true);
  brConfig->vlanConfigDel(vid(10));
  EXPECT_TRUE(expand(sgKey()).empty());

  // The configured members and the active ones, each once, through validPort (Ethernet5 is not
  // forwarding; Port-Channel2 is configured only and allowed as a LAG).
  brConfig->vlanConfigIs(vid(10))->intfIs(intf("Ethernet1"));
  brConfig->vlanConfigIs(vid(10))->intfIs(intf("Port-Channel2"));
  traceOn("Mira", 6);
  // Pseudowire1 is an ordinary member in this mode, whereas the other flooding hands it to the
  // pseudowire source.
  EXPECT_EQ(expand(sgKey()), (std::set<std::string>{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4",
                                                    "Port-Channel10", "Port-Channel2", "Pseudowire1"}));
  // Ethernet1 is both configured and active. The set would hide a second visit, so the trace line
  // is counted instead.
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "IntfId: Ethernet1, Vid: 10"), 1);
}

// The mark is set for the IPv4 kind in spite of the forwarding Pseudowire1, while the same
// pseudowire clears it for the IPv6 kind. A VXLAN PIM VLAN clears it for IPv4 as well.
TEST_F(VlanExpansionTest, PlainVlanFloodsetOfUnknownMulticast) {
  snooping->vlanStatusDel(vid(10));
  expand(RouteKey::makeRouteKeyMulticastFloodset(vid(10)));
  EXPECT_TRUE(set.plainVlanFloodset());
  expand(RouteKey::makeRouteKeyMulticastV6Floodset(vid(10)));  // a pseudowire floods
  EXPECT_FALSE(set.plainVlanFloodset());
  root.vxlanPimVlans = {10};
  expand(RouteKey::makeRouteKeyMulticastFloodset(vid(10)));
  EXPECT_FALSE(set.plainVlanFloodset());
}

TEST_F(VlanExpansionTest, LegacyGreMemberOfATunnelVlan) {
  Vorn::Ptr<Hook> hook = Vorn::make<Hook>();
  root.miraHelperIs(hook);
  // Makes VLAN 10 the internal VLAN of Tunnel5. From here on the snooped ports no longer count:
  // the expansion yields the GRE member or nothing.
  intfVlan->internalVlanIdIs(intf("Tunnel5"), Bridging::VlanIdOrNone(10));
  traceOn("Mira", 2);

  EXPECT_TRUE(expand(sgKey()).empty());
  EXPECT_TRUE(traced("GRE-tun: HW tunnel encap for Tunnel5 is not ready yet, version 0 "));

  hook->greValue = 17;
  // Calls the expansion directly, since expand would empty the set each time and the second call
  // could not meet the member of the first.
  auto ctx = context(sgKey());
  VlanMemberOutputs out{set, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, nullptr, nullptr};
  Fanorel::addVlanToPortVlanSet(10, groupMac, *ctx, root, false, out);
  Fanorel::addVlanToPortVlanSet(10, groupMac, *ctx, root, false, out);
  // The encapsulation value 17 takes the place of the VLAN in the member, and the repeated call
  // adds no second one.
  EXPECT_EQ(set, pvSet({pv("Tunnel5", 17)}));
  EXPECT_TRUE(traced("has already existed in the pvset"));
  EXPECT_EQ(vlanPortFilter, 0u);
  // The member with its MLAG flag counts as present too.
  PortVlanSet const withMlag = pvSet({pv("Tunnel5", 17, PortVlan::mlagPortFlag)});
  set = withMlag;
  // The message from the repeated call above would satisfy the check below, so the traces start
  // again empty.
  traces.clear();
  Fanorel::addVlanToPortVlanSet(10, groupMac, *ctx, root, false, out);
  EXPECT_EQ(set, withMlag);
  EXPECT_TRUE(traced("has already existed in the pvset"));

  // With GRE multicast supported the legacy member is not built and the helper is not even asked
  // for a value. The VLAN still expands to nothing, not to its snooped ports.
  config->greMcastSupportedIs(true);
  hook->greAsked = 0;
  EXPECT_TRUE(expand(sgKey()).empty());
  EXPECT_EQ(hook->greAsked, 0);
}

TEST_F(VlanExpansionTest, VlanNumbersThatAreNoVlansAreDroppedAndCounted) {
  traceOn("Mira", 1);
  // Both reserved numbers, one that fits into 16 bits but exceeds the VLAN range, and the first
  // that does not fit: narrowed, 65536 would become 0.
  for (std::uint32_t const bad : {0u, 4095u, 5000u, 65536u}) {
    SCOPED_TRACE(bad);
    std::uint64_t const before = root.invalidVlanDrops();
    // A bad number is dropped without an exception and without members. The counter goes up by
    // exactly one for each call.
    EXPECT_NO_THROW(EXPECT_TRUE(expand(sgKey(), bad).empty()));
    EXPECT_EQ(root.invalidVlanDrops(), before + 1);
  }
  EXPECT_TRUE(traced("vlan 4095 out of range, dropped"));
  EXPECT_EQ(expand(sgKey()), snooped);
  EXPECT_EQ(root.invalidVlanDrops(), 4u);
}

// The counterpart of the rejected 0 and 4095: the numbers next to them must pass. These VLANs have
// no snooping state, so their only port comes from flooding, and the counter stays at zero.
TEST_F(VlanExpansionTest, TheFirstAndTheLastVlanAreExpanded) {
  for (std::uint16_t const v : {1, 4094}) {
    SCOPED_TRACE(v);
    brTopo->vidToTopoMapIs(vid(v))->topoPortConfigIs(
        Bridging::Topology::TopoPortConfig(intf("Ethernet9"), PortState::forwarding));
    vlanStatusDir->vlanStatusIs(vid(v))->vlanPortStatusIs(intf("Ethernet9"), Bridging::VlanPortStatus(2));
    expand(sgKey(), v);
    EXPECT_EQ(set, pvSet({pv("Ethernet9", v)}));
  }
  EXPECT_EQ(root.invalidVlanDrops(), 0u);
}

// --- The expansion kept for the rest of a review slice ---

// What one expansion left in the caller's outputs.
struct Outcome {
  PortVlanSet set;
  std::uint64_t vlanPortFilter = 0;
  // Compares the set and the VLAN port filter, which a replay has to reproduce as well. toCpu and
  // the tunnel filters are not part of an outcome.
  bool operator==(Outcome const &) const = default;
};

// Adds the helper and the kept path to the VLAN 10 state. The expand declared here hides the one
// of the base class, so these tests go through inSlice and fresh, which take the same arguments
// and differ only in the path.
class KeptExpansionTest : public VlanExpansionTest {
 protected:
  void SetUp() override {
    VlanExpansionTest::SetUp();
    root.miraHelperIs(hook);
    // No pseudowire: a VLAN with one is never kept (see below).
    brTopo->vidToTopoMap(vid(10))->topoPortConfigDel(intf("Pseudowire1"));
  }

  // One expansion of VLAN 10 into a copy of seed, through the kept path or the plain one.
  Outcome expand(bool keptPath, RouteKey const &key, PortVlanSet const &seed, std::uint16_t accepting,
                 Nivo::EthAddr const &eth, bool prefix) {
    // The filter starts at zero for each call, so bits that a replay failed to set cannot be
    // covered by those of an earlier expansion.
    Outcome o{seed, 0};
    bool cpu = false;
    auto ctx = context(key, accepting);
    VlanMemberOutputs out{o.set, o.vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, cpu, nullptr, nullptr};
    if (keptPath)
      Fanorel::addVlanToPortVlanSetInSlice(vid(10), eth, *ctx, root, prefix, out);
    else
      Fanorel::addVlanToPortVlanSet(10, eth, *ctx, root, prefix, out);
    return o;
  }
  Outcome inSlice(RouteKey const &key, PortVlanSet const &seed = {}, std::uint16_t accepting = 0,
                  Nivo::EthAddr const &eth = groupMac, bool prefix = false) {
    return expand(true, key, seed, accepting, eth, prefix);
  }
  Outcome fresh(RouteKey const &key, PortVlanSet const &seed = {}, std::uint16_t accepting = 0,
                Nivo::EthAddr const &eth = groupMac, bool prefix = false) {
    return expand(false, key, seed, accepting, eth, prefix);
  }
  // Zero means either that no slice is open or that the open one has kept nothing; a test that
  // needs to tell them apart asks forSlice itself.
  std::size_t kept() const {
    auto const *cache = Fanorel::VlanExpansionCache::forSlice(root);
    return cache ? cache->size() : 0;
  }
  // Leaves the snooping state alone, so a router port removed this way is still listed there and
  // drops out because it no longer forwards.
  void portGone(char const *port) {
    brTopo->vidToTopoMap(vid(10))->topoPortConfigDel(intf(port));
    vlanStatusDir->vlanStatus(vid(10))->vlanPortStatusDel(intf(port));
  }

  Vorn::Ptr<Hook> hook = Vorn::make<Hook>();
};

TEST_F(KeptExpansionTest, AReplayGivesWhatTheExpansionGivesIntoTheSameSet) {
  struct Case {
    char const *name;
    RouteKey key;
    bool snooping;
    PortVlanSet seed;
  };
  // Members the route's set may already hold: Ethernet1 as another part of the build stored it
  // with its MLAG bit (its twin must not be added), Ethernet3 as it is, one of another VLAN.
  PortVlanSet const twins = pvSet({pv("Ethernet1", 1010, PortVlan::mlagPortFlag, 77), pv("Ethernet3", 1010, 0, 77),
                                   pv("Ethernet9", 20)});
  std::vector<Case> const cases = {
      {"route flooding", sgKey(), false, {}},
      {"route flooding into a set with twins", sgKey(), false, twins},
      {"route snooped", sgKey(), true, {}},
      {"route snooped into a set with twins", sgKey(), true, twins},
      {"vlan flood set (no peer link)", RouteKey::makeRouteKeyVlanFloodset(vid(10)), false, twins},
      {"unknown multicast (plain flood set)", RouteKey::makeRouteKeyMulticastFloodset(vid(10)), false, {}},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    snooping->vlanStatusDel(vid(10));
    if (c.snooping) {
      snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet1"));
      snoopingVlan()->routerIntfIs(intf("Ethernet2"));
    }
    // Computed before the slice opens and by the plain path, so nothing kept can influence the
    // value that the replay is measured against.
    Outcome const expected = fresh(c.key, c.seed);
    // Lives until the end of the loop body, so each row begins with an empty slice and the count
    // of one below belongs to that row.
    Fanorel::ReviewPassScope const slice;
    EXPECT_EQ(inSlice(c.key), fresh(c.key));  // recorded into an empty set
    EXPECT_EQ(kept(), 1u);
    // Both calls above asked the helper. Reset here, the counter stays at zero only if the next
    // call does not expand again.
    hook->outLifAsked = 0;
    // The entry was recorded into an empty set and is now applied to the seed. Members that the
    // seed already holds must be recognised at replay time, not when recording.
    EXPECT_EQ(inSlice(c.key, c.seed), expected);
    EXPECT_EQ(hook->outLifAsked, 0);  // replayed, not expanded
  }
}

TEST_F(KeptExpansionTest, EachKindAcceptingVlanPrefixAndReadGroupHasItsOwnExpansion) {
  // Ethernet3 is not the EVPN forwarder: a route accepted off VXLAN leaves it out, one accepted on
  // the VXLAN VLAN 20 keeps it. The second group has no snooped member.
  root.vxlanVlans = {20};
  root.nonDf = {intf("Ethernet3")};
  // Drops the snooping state of SetUp, so that the group holds Ethernet1 and Ethernet3 and nothing
  // else, with Ethernet2 as router port.
  snooping->vlanStatusDel(vid(10));
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet1"));
  snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet3"));
  snoopingVlan()->routerIntfIs(intf("Ethernet2"));
  Nivo::EthAddr const otherGroup = mac("01:00:5e:02:02:02");
  struct Case {
    char const *name;
    RouteKey key;
    std::uint16_t accepting;
    Nivo::EthAddr eth;
    bool prefix;
  };
  std::vector<Case> const cases = {
      {"snooped, accepted off VXLAN", sgKey(), 30, groupMac, false},
      {"snooped, accepted on VXLAN", sgKey(), 20, groupMac, false},
      {"another group", sgKey(), 30, otherGroup, false},
      {"prefix group", sgKey(), 30, groupMac, true},
      {"vlan flood set", RouteKey::makeRouteKeyVlanFloodset(vid(10)), 30, groupMac, false},
      {"unknown multicast", RouteKey::makeRouteKeyMulticastFloodset(vid(10)), 30, groupMac, false},
  };
  std::vector<Outcome> expected;
  for (Case const &c : cases) expected.push_back(fresh(c.key, {}, c.accepting, c.eth, c.prefix));
  // Makes sure that the rows can tell entries apart. If the accepting VLAN were not part of the
  // key, the second row would replay the first and lose Ethernet3, which goes unnoticed if both
  // outcomes were equal.
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_NE(expected[0], expected[2]);
  Fanorel::ReviewPassScope const slice;
  // All rows share one slice: the first round records them side by side, so a row that took the
  // entry of another would already fail there.
  for (int round = 0; round < 2; ++round) {  // the second round replays
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(fmt::format("{}, round {}", cases[i].name, round));
      Case const &c = cases[i];
      EXPECT_EQ(inSlice(c.key, {}, c.accepting, c.eth, c.prefix), expected[i]);
    }
  }
}

TEST_F(KeptExpansionTest, AMarkInsideASliceDropsWhatTheSliceKept) {
  std::set<std::string> const before{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4", "Port-Channel10"};
  std::set<std::string> const after{"Ethernet1", "Ethernet2", "Ethernet4", "Port-Channel10"};
  auto portsOf = [](Outcome const &o) {
    std::set<std::string> names;
    for (PortVlan const &m : o.set) names.insert(m.port.stringValue());
    return names;
  };
  snooping->vlanStatusDel(vid(10));
  Fanorel::ReviewPassScope const slice;
  EXPECT_EQ(portsOf(inSlice(sgKey())), before);
  // Nothing but the slice changes state inside it, and a change it makes is marked.
  portGone("Ethernet3");
  // The old ports are the expected answer: without a mark the slice replays what it kept and does
  // not look at the state again.
  EXPECT_EQ(portsOf(inSlice(sgKey())), before);
  // Drops the kept expansions of the open slice. Code that changes state inside a slice has to
  // call this before it expands again.
  Fanorel::ReviewPassScope::moved();
  EXPECT_EQ(portsOf(inSlice(sgKey())), after);
  // One entry and not two: the outdated expansion is gone and the new one has been recorded.
  EXPECT_EQ(kept(), 1u);
}

TEST_F(KeptExpansionTest, AChangeBetweenTwoSlicesReachesTheSecond) {
  // Each change alters what the key expands to; the first slice keeps the old expansion.
  struct Case {
    char const *name;
    RouteKey key;
    std::function<void()> change;
  };
  RouteKey const flood = RouteKey::makeRouteKeyVlanFloodset(vid(10));
  // The changes are not undone, so each row works on the state left by those before it; before is
  // therefore taken anew in each row. Moving a row changes what the later ones start from.
  std::vector<Case> const cases = {
      {"VLAN port (of the router port)", sgKey(), [&] { portGone("Ethernet2"); }},
      {"VLAN configuration (MAC learning keeps the peer link)", flood,
       [&] { brConfig->vlanConfig(vid(10))->macLearningIs(true); }},
      {"MLAG peer link (stored without the hook's values)", flood, [&] { mlag->peerLinkIs(intf("Ethernet3")); }},
      {"snooped member", sgKey(), [&] { snoopingVlan()->ethGroupIs(groupMac)->intfIs(intf("Ethernet3")); }},
      {"snooping state", sgKey(), [&] { snooping->vlanStatusDel(vid(10)); }},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome before;
    {
      // The block closes this slice before the change is made. With it still open, the change
      // would need a mark to be seen.
      Fanorel::ReviewPassScope const slice;
      before = inSlice(c.key);
      EXPECT_EQ(kept(), 1u);
    }
    c.change();
    Fanorel::ReviewPassScope const slice;
    Outcome const after = inSlice(c.key);
    // Guards the row itself: if the change made no difference, a stale replay would pass the
    // comparison with fresh.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh(c.key));
  }
}

TEST_F(KeptExpansionTest, OutsideASliceEveryExpansionRuns) {
  snooping->vlanStatusDel(vid(10));
  // No slice means no cache, and the call through the kept path then has to expand each time.
  EXPECT_EQ(Fanorel::VlanExpansionCache::forSlice(root), nullptr);
  EXPECT_TRUE(inSlice(sgKey()).set.portVlanHas(pv("Ethernet3", 1010, 0, 77)));
  portGone("Ethernet3");
  // The port disappears without any mark, because outside a slice there is nothing kept that could
  // be outdated.
  EXPECT_EQ(inSlice(sgKey()), fresh(sgKey()));
  EXPECT_FALSE(inSlice(sgKey()).set.portVlanHas(pv("Ethernet3", 1010, 0, 77)));
}

// These expansions do more than fill the set: they reach sources, directors or the trace, and a
// replay would leave that out. Each row therefore runs twice in one slice and must have its effect
// both times.
TEST_F(KeptExpansionTest, ExpansionsReachingPerRouteOrTunnelSourcesOrTracedAreNotKept) {
  struct Case {
    char const *name;
    std::function<void()> setUp;
    RouteKey key;
    std::function<int()> reached;  // how often the source was reached
    std::function<void()> undo;
  };
  RouteKey const ethGroup = RouteKey::makeRouteKeyEthGroup(vid(10), groupMac);
  Nivo::IntfId const pimVxlan = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.9.9.9");
  Nivo::IntfId const tunnel = McastTunnelIntfId::intfId(McastTunnelType::mpls, "tunnel 5");
  auto topo = brTopo->vidToTopoMap(vid(10));
  // Running totals for sources whose own record does not grow on a repeat, since reached has to
  // return a larger number after the second expansion.
  int directorPorts = 0;
  int pwsReached = 0;
  std::vector<Case> const cases = {
      {"pseudowire",
       [&] {
         topo->topoPortConfigIs(Bridging::Topology::TopoPortConfig(intf("Pseudowire1"), PortState::forwarding));
         snooping->vlanStatusDel(vid(10));
       },
       sgKey(),
       [&] {
         // Takes the recorded pseudowires out and adds their number to the total. Left in the set,
         // the same pseudowire would not show when handed over again.
         pwsReached += static_cast<int>(std::exchange(root.pws, {}).size());
         return pwsReached;
       },
       [&] { topo->topoPortConfigDel(intf("Pseudowire1")); }},
      {"port/tunnel director", [&] { snoopingVlan()->ethGroupIs(groupMac)->intfIs(pimVxlan); }, sgKey(),
       [&] {
         // The director only tells whether the pair is present, so it is emptied after each look
         // and the hits are added up.
         directorPorts += mainDirector->portHas(Fanorel::L2PortVlan(pimVxlan, vid(10))) ? 1 : 0;
         mainDirector->portDelAll();
         return directorPorts;
       },
       [&] { snoopingVlan()->ethGroup(groupMac)->intfDel(pimVxlan); }},
      {"multicast tunnel",
       [&] {
         Toggle::overrideIs("OismMplsTunnel", false);
         snoopingVlan()->ethGroupIs(groupMac)->intfIs(tunnel);
         root.proxyDisabled = false;
       },
       ethGroup, [&] { return static_cast<int>(root.tunnels.size()); },
       [&] {
         snoopingVlan()->ethGroup(groupMac)->intfDel(tunnel);
         root.proxyDisabled = true;
       }},
      {"VXLAN flood set",
       [&] {
         root.vxlanVlans = {10};
         snooping->vlanStatusDel(vid(10));
       },
       sgKey(), [&] { return root.vxlanFloodSets; }, [&] { root.vxlanVlans.clear(); }},
      {"GRE tunnel VLAN", [&] { intfVlan->internalVlanIdIs(intf("Tunnel5"), Bridging::VlanIdOrNone(10)); }, sgKey(),
       [&] { return hook->greAsked; }, [&] { intfVlan->internalVlanIdDel(intf("Tunnel5")); }},
      {"trace on", [&] { traceOn("Mira", 9); }, sgKey(), [&] { return static_cast<int>(traces.size()); },
       [&] { Vorn::Platform::traceReset(); }},
  };
  int total = 0;
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    {
      Fanorel::ReviewPassScope const slice;
      inSlice(c.key);
      total = c.reached();
      EXPECT_GT(total, 0);
      EXPECT_EQ(kept(), 0u);
      inSlice(c.key);  // reaches the source again
      // A replay would leave the total where the first expansion put it; only a second real
      // expansion moves it on.
      EXPECT_GT(c.reached(), total);
    }
    // Runs after the slice has closed. The undo steps restore what would disturb the next row, not
    // the whole of SetUp: the snooping state removed by a row stays away until another row creates
    // it.
    c.undo();
    Toggle::reset();
    root.tunnels.clear();
  }
}

}  // namespace
}  // namespace PvSetTest
