// The whole change road in one process: a producer marks the process-wide change set, the glue
// service's demultiplexer hands the mark to the VRF of the VLAN, the VRF's mark machine records it,
// and the review recomputes exactly the routes whose filters name the change.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "changes/BridgingStatusChangeSms.h"
#include "changes/ConfiguredLagMemberSm.h"
#include "changes/LagChangeSms.h"
#include "changes/MiraGlueService.h"
#include "changes/MlagPeerDecapChangeSm.h"
#include "changes/TunnelPolicyChangeSms.h"
#include "mira/EgrVlanXlateSm.h"
#include "tests/mira/MiraFixture.h"

namespace {

using Fanorel::DirtyInfo;
using Fanorel::Mroute;
using MiraTest::sgKey;

// The three routes differ in how a change can reach them: onVlan10 and onVlan20 through their
// VLAN, onPort through the pair of VLAN 10 and Ethernet1. A test makes a change, runs the loop
// until idle and compares the routes collected in recomputed with those the change concerns.
class ChangeRoadTest : public MiraTest::MiraFixture {
 protected:
  void SetUp() override {
    MiraFixture::SetUp();
    // VLANs 10 and 20 are routed in VRF "red".
    auto vlans = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
    auto l3 = Vorn::make<L3::Intf::StatusDir>("status");
    // VLAN 30 gets no interface here, so a change of VLAN 30 alone finds no VRF and does not
    // arrive in "red", although onPort is added with 30 below.
    for (unsigned v : {10u, 20u}) {
      Nivo::IntfId const intf("Vlan" + std::to_string(v));
      vlans->internalVlanIdIs(intf, Bridging::VlanIdOrNone(v));
      l3->intfStatusIs(intf)->vrfNameIs(L3::VrfName("red"));
    }
    ls->config()->intfVlanIdTableIs(vlans);
    mount->l3IntfStatusDirIs(l3);
    // The mount and the configuration already hold the two tables that lead from a VLAN to its VRF
    // when the glue is created: 10 gives Vlan10, and Vlan10 gives "red".
    glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
    // The VRF's change set, as its route state's creation registers it.
    ls->afStatus(Nivo::AddressFamily::ipv4)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName("red"), changeSet);

    onVlan10 = addRoute(sgKey(1), 10);
    onVlan20 = addRoute(sgKey(2), 20);
    onPort = addRoute(sgKey(3), 30);
    onPort->vlanPortFilterIs(DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(10), Nivo::IntfId("Ethernet1")));
    makeMira();
    runUntilIdle();  // the first review computes all three
    // Dropping the first computations lets a test count from zero; otherwise all three routes
    // would show up in the first expectation.
    recomputed.clear();
  }
  // The glue goes first, while the base fixture it was working with is still whole.
  void TearDown() override {
    glue = nullptr;
    MiraFixture::TearDown();
  }

  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Fanorel::MiraGlueService> glue;
  Vorn::Ptr<Mroute> onVlan10, onVlan20, onPort;
};

// onVlan10 shares the VLAN of this mark but stays untouched: a VLAN-port mark is matched against
// the VLAN-port filter, and onPort is the route given the bit of VLAN 10 with Ethernet1. The count
// of one for its key also rules out a second recomputation.
TEST_F(ChangeRoadTest, APortLeavingOneVlanRecomputesOnlyTheRoutesThatUseIt) {
  ls->dirtyChangeSet()->markVlanPortDirty(Bridging::VlanIdOrNone(10), Nivo::IntfId("Ethernet1"));
  runUntilIdle();
  EXPECT_EQ(recomputedCount(onPort->key()), 1u);
  EXPECT_EQ(recomputed.size(), 1u);
}

// VLAN 10 has a route in this fixture, so the empty result of the second half comes from the
// family: the mark goes on the IPv6 set, while the routes' change set is registered under IPv4.
TEST_F(ChangeRoadTest, AVlanChangeRecomputesItsRoutesOnlyAndAnotherFamilysSetDoesNotReachThem) {
  ls->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(20));
  runUntilIdle();
  ASSERT_EQ(recomputed.size(), 1u);
  EXPECT_EQ(recomputed.front().key, onVlan20->key());

  recomputed.clear();
  ls->afStatus(Nivo::AddressFamily::ipv6)->afDirtySet()->markVlanDirty(Bridging::VlanIdOrNone(10));
  runUntilIdle();
  EXPECT_TRUE(recomputed.empty());
}

// Egress VLAN translations reach the routes through the family's own change set. Each change, in
// one sequence over the fixture, recomputes the routes of the VLANs it concerns and no others; the
// same sequence under a review that yields at every chance recomputes the same routes.
TEST_F(ChangeRoadTest, EgressTranslationChangesRecomputeTheRoutesOfTheirVlansOnly) {
  using Bridging::VlanXlateKey;
  using Bridging::VlanXlateMapping;
  using Keys = std::set<std::string>;
  // Both runs below share this configuration, so what the first leaves behind is the starting
  // state of the second.
  auto const brConfig = Vorn::make<Bridging::Config>("brConfig");
  // Builds a complete Ethernet1 object apart from the configuration, translating each listed VLAN
  // to 100, so that a case can swap the whole map in one step instead of editing it key by key.
  auto const object = [](std::vector<std::uint16_t> const &vlans) {
    auto c = Vorn::make<Bridging::SwitchIntfConfig>("Ethernet1", Nivo::IntfId("Ethernet1"));
    for (auto v : vlans) c->egressVlanXlateIs(VlanXlateKey(v), VlanXlateMapping(100));
    return c;
  };
  // Looks Ethernet1 up anew on each call, because the cases replace and delete the object; a
  // pointer kept from the start would go on naming the old one.
  auto const e1 = [&] { return brConfig->switchIntfConfigIs(Nivo::IntfId("Ethernet1")); };
  struct Case {
    char const *what;
    std::function<void()> change;
    std::vector<Mroute const *> routes;
  };
  // The cases build on each other. After three of them the map holds 10 to 111 and 40 to 20.
  // Replacing it by 20 to 100 concerns 10 and 40, which lose their entries, and 20, which gains
  // one; 40 has no route. The key decides, not the target: 40 to 20 leaves onVlan20 alone, and
  // 4095 to 10 leaves onVlan10 alone.
  std::vector<Case> const cases{
      {"VLAN 10 translated", [&] { e1()->egressVlanXlateIs(VlanXlateKey(10), VlanXlateMapping(110)); }, {onVlan10.get()}},
      {"its mapping changed", [&] { e1()->egressVlanXlateIs(VlanXlateKey(10), VlanXlateMapping(111)); }, {onVlan10.get()}},
      {"a VLAN no route uses translated to VLAN 20",
       [&] { e1()->egressVlanXlateIs(VlanXlateKey(40), VlanXlateMapping(20)); }, {}},
      {"the object replaced by one translating VLAN 20",
       [&] { brConfig->switchIntfConfigIs(Nivo::IntfId("Ethernet1"), object({20})); },
       {onVlan10.get(), onVlan20.get()}},
      {"a key that is no VLAN", [&] { e1()->egressVlanXlateIs(VlanXlateKey(4095), VlanXlateMapping(10)); }, {}},
      {"the configuration removed", [&] { brConfig->switchIntfConfigDel(Nivo::IntfId("Ethernet1")); }, {onVlan20.get()}},
      {"flooding of another port", [&] { brConfig->switchIntfConfigIs(Nivo::IntfId("Ethernet2"))->floodingEnabledIs(false); },
       {}},
  };
  // Plays the whole sequence against a reactor of its own and returns one key set per case. The
  // reactor is local to the call, so the drop count starts anew in each run.
  auto const run = [&](bool yielding) {
    std::vector<Keys> got;
    // Yielding is switched on and not off again here, so the synchronous run has to come first.
    if (yielding) yieldAlways();
    // The configuration has no interfaces at this point in either run, so there is nothing to mark
    // before the first case.
    auto const sm = Fanorel::EgrVlanXlateSm::EgrVlanXlateSmIs(brConfig, ls->afStatus(Nivo::AddressFamily::ipv4)->afDirtySet());
    for (auto const &c : cases) {
      recomputed.clear();
      c.change();
      runUntilIdle();
      // A set ignores order and repeats, so a yielding review compares equal as long as it reaches
      // the same routes.
      Keys keys;
      for (auto const &r : recomputed) keys.insert(r.key.pretty());
      got.push_back(keys);
    }
    EXPECT_EQ(sm->dropCount(), 2u);  // the key that is no VLAN, added and removed with its map
    return got;
  };
  auto const synchronous = run(false);
  ASSERT_EQ(synchronous.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Keys want;
    for (auto const *r : cases[i].routes) want.insert(r->key().pretty());
    EXPECT_EQ(synchronous[i], want) << cases[i].what;
  }
  // The sequence removes Ethernet1 but leaves Ethernet2 behind. Deleting it gives the second run
  // the empty configuration the first began with.
  brConfig->switchIntfConfigDel(Nivo::IntfId("Ethernet2"));
  EXPECT_EQ(run(true), synchronous);
}

// Every producer, fed from the state it watches, recomputes through the road the routes its change
// concerns and no others: one fixture, one sequence of published changes.
TEST_F(ChangeRoadTest, EachPublishedChangeRecomputesTheRoutesItConcernsOnly) {
  using Keys = std::set<std::string>;
  Nivo::IntfId const pc1("Port-Channel1"), pc2("Port-Channel2");
  // The Port-Channel2 case expects no route, which can hold only while its filter bit differs from
  // the one onLag carries for Port-Channel1.
  ASSERT_NE(DirtyInfo::lagBit(pc1), DirtyInfo::lagBit(pc2));
  // Added without a VLAN, so the cases that touch every VLAN leave it out.
  auto const onLag = addRoute(sgKey(4));
  onLag->lagFilterIs(DirtyInfo::lagBit(pc1));
  MiraTest::RouteKey const peerRoute(Nivo::IpGenPrefix(Nivo::IpGenAddr("10.9.9.9"), 32),
                           Nivo::IpGenPrefix(Nivo::IpGenAddr("239.1.1.1"), 32));
  auto const onPeer = addRoute(peerRoute);
  auto const everyVlanRoute = std::vector<Mroute const *>{onVlan10.get(), onVlan20.get(), onPort.get()};

  auto const cs = ls->dirtyChangeSet();
  Quorx::SmControl control;
  control.priority = 3;
  // The bridging status and the LAG interface status.
  auto const vlanStatus = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  // VLAN 20 has a status before the reactor exists, so the first case adds a port to a known VLAN,
  // while the VLAN 30 case brings a whole new status.
  vlanStatus->vlanStatusIs(Bridging::VlanId(20))->vlanPortStatusIs(Nivo::IntfId("Ethernet1"), Bridging::VlanPortStatus(1));
  auto const vlanSm = Fanorel::Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(vlanStatus, cs, control);
  auto const lagStatus = Vorn::make<Interface::EthLagIntfStatusDir>("lagStatus");
  // Ethernet5 is in place from the start so that a later case has a member to remove.
  lagStatus->intfStatusIs(pc1)->memberIs(Nivo::IntfId("Ethernet5"));
  auto const lagSm = Fanorel::Bridging::EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(lagStatus, cs, control);
  // Configured LAG members through the expansion.
  auto const lagConfig = Vorn::make<Lag::Config>("lagConfig");
  auto const ethStatus = Vorn::make<Interface::EthIntfStatusDir>("ethIntfStatus");
  // The link between two reactors: memberSm fills it from the configured members and the port
  // states, and expansionSm turns its changes into LAG marks. Neither case about configured ports
  // touches lagStatus, so their marks come through here.
  auto const expansion = Fanorel::LagExpansion::LagExpansionIs();
  auto const memberSm = Fanorel::ConfiguredLagMemberSm::ConfiguredLagMemberSmIs(lagConfig, ethStatus, expansion, control);
  auto const expansionSm = Fanorel::LagExpansionChangeSm::LagExpansionChangeSmIs(expansion, cs);
  // Redundancy, tunnel policy and EVPN gateway.
  auto const redundancy = Vorn::make<Redundancy::RedundancyConfig>("redundancy");
  auto const policy = Vorn::make<Irb::Multicast::McastTunnelPolicy>();
  auto const gateway = Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway");
  // The MLAG peer's decapsulated groups, on the family's own change set.
  auto const decap = Vorn::make<Routing::Multicast::IpTunnelDecapConfig>("decap");
  decap->decapRouteIs(Routing::Multicast::IpTunnelDecapRoute(
      Routing::Multicast::UnderlayRoute(Nivo::IpGenAddr("1.1.1.1"), Nivo::IpGenAddr("239.1.1.1"))));
  auto const mlag = Vorn::make<Vxlan::MlagStatus>("mlag");
  auto const mlagSm = Fanorel::MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(
      Nivo::AddressFamily::ipv4, decap, mlag, ls->afStatus(Nivo::AddressFamily::ipv4)->afDirtySet(), control);
  // Creating these three reactors is itself a case, since each marks what it finds at creation.
  // They are declared out here because later cases need them alive after the creating case
  // returns.
  Vorn::Ptr<Fanorel::LagHandleRedundancyChangeSm> redundancySm;
  Vorn::Ptr<Fanorel::McastTunnelPolicyChangeSm> policySm;
  Vorn::Ptr<Fanorel::EvpnGatewayChangeSm> gatewaySm;
  // Drains whatever the reactors above marked at creation, so the first case starts from an idle
  // loop.
  runUntilIdle();
  recomputed.clear();

  struct Case {
    char const *what;
    std::function<void()> change;
    std::vector<Mroute const *> routes;
  };
  // Keeps the port active and varies only the hardware state, which alone then decides whether a
  // configured port counts as a LAG member.
  auto const up = [&](char const *phy, bool on) {
    auto s = ethStatus->intfStatusIs(Nivo::IntfId(phy));
    s->activeIs(true);
    s->macActiveIs(on);
  };
  // Order matters, because each case starts from the state the previous ones left: Ethernet7 can
  // only go down as a member once it has been configured, and the policy can only drop VLAN 10
  // after allowing it.
  std::vector<Case> const cases{
      {"a port joins the status of VLAN 20",
       [&] { vlanStatus->vlanStatus(Bridging::VlanId(20))->vlanPortStatusIs(Nivo::IntfId("Ethernet2"), Bridging::VlanPortStatus(1)); },
       {onVlan20.get()}},
      {"VLAN 30's status comes with a port", [&] {
         // onPort is added with VLAN 30, yet it is not expected: VLAN 30 has no interface, so the
         // demultiplexer finds no VRF to hand the mark to.
         vlanStatus->vlanStatusIs(Bridging::VlanId(30))->vlanPortStatusIs(Nivo::IntfId("Ethernet3"), Bridging::VlanPortStatus(1));
       }, {}},
      {"a member leaves Port-Channel1's status", [&] { lagStatus->intfStatus(pc1)->memberDel(Nivo::IntfId("Ethernet5")); },
       {onLag.get()}},
      {"Port-Channel2's status comes with a member", [&] { lagStatus->intfStatusIs(pc2)->memberIs(Nivo::IntfId("Ethernet6")); },
       {}},
      {"an active port configured into Port-Channel1", [&] {
         // The port is up before it is configured, so joining the LAG makes it a member at once
         // and marks Port-Channel1.
         up("Ethernet7", true);
         lagConfig->phyIntfIs(Nivo::IntfId("Ethernet7"))->lagIs(lagConfig->lagIntfConfigIs(pc1));
       }, {onLag.get()}},
      {"that port goes down", [&] { up("Ethernet7", false); }, {onLag.get()}},
      {"a port down configured into Port-Channel1", [&] {
         // Configured but down, Ethernet8 does not enter the expansion, so there is no change to
         // mark.
         up("Ethernet8", false);
         lagConfig->phyIntfIs(Nivo::IntfId("Ethernet8"))->lagIs(lagConfig->lagIntfConfigIs(pc1));
       }, {}},
      {"the redundancy reactor comes",
       [&] { redundancySm = Fanorel::LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSmIs(redundancy, cs); },
       everyVlanRoute},
      {"hot-swap BUM switchover changes", [&] { redundancy->switchoverHotswapBumIs(true); }, everyVlanRoute},
      {"the policy reactor comes over VLAN 10", [&] {
         // Allowed before the reactor exists, so the mark for VLAN 10 comes from the reactor's
         // walk at creation.
         policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
         policySm = Fanorel::McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(policy, cs);
       }, {onVlan10.get()}},
      {"the policy allows VLAN 20", [&] { policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(20)); }, {onVlan20.get()}},
      {"the policy drops VLAN 10", [&] { policy->ingressVlanAllowedDel(Bridging::ExtendedVlanId(10)); }, {onVlan10.get()}},
      {"the gateway reactor comes over VLANs 20 and 5000", [&] {
         // 20 is an ordinary VLAN and gives a mark; 5000 lies above the highest VLAN ID, 4094, so
         // it is dropped and counted instead.
         for (std::uint16_t v : {20, 5000})
           gateway->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(v)));
         gatewaySm = Fanorel::EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(gateway, cs);
       }, {onVlan20.get()}},
      {"the gateway's VLAN 10 comes",
       [&] { gateway->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(10))); },
       {onVlan10.get()}},
      {"the gateway's extended VLAN 5000 goes", [&] { gateway->vlanStatusDel(Bridging::ExtendedVlanId(5000)); }, {}},
      {"the MLAG peer's VTEP appears",
       [&] { mlag->vtepTypeAddrIs(Vxlan::VtepTypeAddr(Vxlan::MlagVtepType(1), Nivo::IpGenAddr("10.9.9.9"))); },
       {onPeer.get()}},
      {"another VTEP type appears",
       [&] { mlag->vtepTypeAddrIs(Vxlan::VtepTypeAddr(Vxlan::MlagVtepType(2), Nivo::IpGenAddr("10.9.9.8"))); }, {}},
  };
  // A mismatch is reported with the case's name and the loop goes on, so one failure does not hide
  // the later ones.
  for (auto const &c : cases) {
    recomputed.clear();
    c.change();
    runUntilIdle();
    Keys got, want;
    for (auto const &r : recomputed) got.insert(r.key.pretty());
    for (auto const *r : c.routes) want.insert(r->key().pretty());
    EXPECT_EQ(got, want) << c.what;
  }
  EXPECT_EQ(gatewaySm->dropCount(), 2u);  // extended VLAN 5000 when it was walked and when it went
  (void)vlanSm, (void)lagSm, (void)memberSm, (void)expansionSm, (void)mlagSm;
}

}  // namespace
