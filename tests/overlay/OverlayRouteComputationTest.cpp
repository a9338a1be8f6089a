// The overlay machines through whole route computations: the tunnel policy machine deciding which
// accepting VLANs may take a multicast tunnel port, and the BUM VTEP counter making the review
// recompute the routes that replicate to a VTEP that left its last flood set.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "changes/TunnelPolicyChangeSms.h"
#include "overlay/McastTunnelPolicySm.h"
#include "overlay/MiraBumVtepSm.h"
#include "tests/pvset/PvSetFixture.h"
#include "tests/pvset/RouteComputationWorld.h"

namespace {

using Multicast::Tunnel::McastTunnelIntfId;
using Multicast::Tunnel::McastTunnelType;
using Multicast::Tunnel::TunnelId;
using PvSetTest::pv;
using PvSetTest::pvSet;
using PvSetTest::sgKey;
using PvSetTest::vid;
using RouteComputationWorld::OifIndex;
using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
using Routing::Multicast::UnderlayRoute;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;
using Strings = std::set<std::string>;

constexpr std::uint8_t fwd = IntfFlag::forward;
constexpr std::uint8_t acc = IntfFlag::accept;

Nivo::IpGenAddr ip(char const *a) { return Nivo::IpGenAddr(a); }
Strings members(Vorn::PtrConst<Fanorel::OifSet> const &s) {
  Strings out;
  if (s)
    for (Fanorel::PortVlan const &m : s->pvSet()) out.insert(fmt::format("{}:{}", m.port.stringValue(), m.outLif));
  return out;
}
Fanorel::TunnelPortVlanSet answer(std::uint64_t version, std::initializer_list<Fanorel::PortVlan> m) {
  return Fanorel::TunnelPortVlanSet(version, pvSet(m), true);
}

// VLAN 10 (accepting, Ethernet1), 20 (the SBD VLAN of "red", Ethernet2) and 30 (Ethernet3) behind
// OIF indexes 1 to 3, the tunnel inputs and builders, VRF "red" computing incrementally; its
// change set is the one the overlay machines mark.
class OverlayRouteComputationTest : public PvSetTest::PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    w.vlanIs(10, {"Ethernet1"});
    w.vlanIs(20, {"Ethernet2"});
    w.vlanIs(30, {"Ethernet3"});
    OifIndex i = 1;
    for (std::uint16_t v : {10, 20, 30}) w.oifIndexIs(i++, vlanIntf(v));
    w.tunnelsIs();
    t().enabled->vtepAddrV4Is(Nivo::IpAddr("1.1.1.1"));
    w.root->vrfToSBDVlanIs(L3::VrfName("red"), Bridging::VlanIdOrNone(20));
    w.root->sbdVlanIs(vid(20));
    red = &w.vrfIs("red", World::Form::vesk, true);
  }
  void TearDown() override {
    if (bum) bum->hasNotificationActiveIs(false);
    if (policySm) policySm->hasNotificationActiveIs(false);
    if (policyChanges) policyChanges->hasNotificationActiveIs(false);
    bum = nullptr;
    policySm = nullptr;
    policyChanges = nullptr;
    PvSetFixture::TearDown();
  }
  World::Tunnels &t() { return w.tunnels(); }
  Vorn::Ptr<Fanorel::Mroute> route(Routing::Multicast::Fib::IpGenRouteKey const &k) const { return red->route(k); }
  void entryIs(Routing::Multicast::Fib::IpGenRouteKey const &k, std::map<OifIndex, std::uint8_t> const &intfs) {
    w.entryIs(*red, k, intfs);
    w.runUntilIdle();
  }

  World w;
  World::Vrf *red = nullptr;
  Vorn::Ptr<Fanorel::MiraBumVtepSm> bum;
  Vorn::Ptr<Irb::Multicast::McastTunnelPolicySm> policySm;
  Vorn::Ptr<Fanorel::McastTunnelPolicyChangeSm> policyChanges;
};

// The route replicates through the SBD VLAN's head-end-replication tunnel to VTEP 10.9.9.9, which
// only VLAN 20's flood set lists. The platform then changes what the tunnel encapsulates, which
// only a computation can see: when the VTEP leaves the flood set, its BUM configuration goes and
// its underlay tunnel is marked, and the review recomputes the route.
TEST_F(OverlayRouteComputationTest, AVtepLeavingItsLastFloodSetRecomputesTheRoutesReplicatingToIt) {
  auto const her = TunnelId::fromVxlanIR(ip("10.9.9.9"));
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.9.9.9"), true);
  t().hook->encap[her] = answer(6, {pv("Ethernet7", 80000)});
  t().oism->floodSetIs(vid(20))->vtepIs(ip("10.9.9.9"));
  t().bum->tunnelConfigIs(TunnelId::fromVxlanBum(ip("10.9.9.9")));
  auto const statusDir = Vorn::make<Multicast::Vxlan::VxlanBumTunnelStatusDir>("bumStatus");
  bum = Fanorel::MiraBumVtepSm::MiraBumVtepSmIs(w.changeSet, t().bum, statusDir, t().oism);

  auto const a = sgKey("10.0.0.1", "239.1.1.1");
  entryIs(a, {{1, acc}, {2, fwd}});
  ASSERT_EQ(members(route(a)->oifSet()), Strings{"Ethernet7:80000"});
  std::uint32_t const versionA = route(a)->version();

  t().hook->encap[her] = answer(7, {pv("Ethernet7", 80001)});
  w.runUntilIdle();
  EXPECT_EQ(route(a)->version(), versionA) << "nothing marked yet";

  t().oism->floodSetIs(vid(20))->vtepDel(ip("10.9.9.9"));
  w.runUntilIdle();
  EXPECT_FALSE(t().bum->tunnelConfigHas(TunnelId::fromVxlanBum(ip("10.9.9.9"))));
  EXPECT_GT(route(a)->version(), versionA);
  EXPECT_EQ(members(route(a)->oifSet()), Strings{"Ethernet7:80001"});
}

// The accepting VLAN 10 forwards into a PIM-over-VXLAN tunnel port. The policy machine allows VLAN
// 10 while Ethernet1 is an edge port of it (Vxlan1, its other member, is none); making Ethernet1 the MLAG peer link takes VLAN 10 out
// of the policy, the policy change tracker marks it and the recomputed route has no tunnel member;
// clearing the peer link brings it back.
TEST_F(OverlayRouteComputationTest, TheTunnelPortBuilderFollowsThePolicyTheMachineKeeps) {
  w.portIs(10, Nivo::IntfId("Vxlan1"), true);  // a second member, so the accepting VLAN is expanded
  w.routerPortIs(10, McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"), true);
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  t().hook->encap[TunnelId::fromVxlanMcast(ip("239.0.0.1"))] = answer(2, {pv("Ethernet8", 70001)});
  auto const gateway = Vorn::make<Irb::Multicast::GatewayEsStatus>("gateway");
  auto const vti = Vorn::make<Vxlan::VtiStatusDir>("vti");
  Quorx::SmControl glue;
  glue.priority = 3;
  policyChanges = Fanorel::McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(t().policy, w.changeSet);
  policySm = Irb::Multicast::McastTunnelPolicySm::McastTunnelPolicySmIs(w.vlanStatusDir, gateway, w.mlag, vti,
                                                                        t().policy, glue);
  ASSERT_TRUE(t().policy->ingressVlanAllowed(Bridging::ExtendedVlanId(10)));

  auto const key = sgKey("10.0.0.1", "239.1.1.1");
  entryIs(key, {{1, acc | fwd}, {3, fwd}});
  Strings const withTunnel{"Ethernet3:30", "Ethernet8:70001"};
  EXPECT_EQ(members(route(key)->oifSet()), withTunnel);

  w.mlag->peerLinkIs(Nivo::IntfId("Ethernet1"));
  w.runUntilIdle();
  EXPECT_FALSE(t().policy->ingressVlanAllowed(Bridging::ExtendedVlanId(10)));
  EXPECT_EQ(members(route(key)->oifSet()), Strings{"Ethernet3:30"});

  w.mlag->peerLinkIs(Nivo::IntfId());
  w.runUntilIdle();
  EXPECT_TRUE(t().policy->ingressVlanAllowed(Bridging::ExtendedVlanId(10)));
  EXPECT_EQ(members(route(key)->oifSet()), withTunnel);
}

}  // namespace
