// Tunnels through whole route computations, from the MFIB intake through the review, with the
// family's tunnel builders registered on the directors: a multicast tunnel port of the SBD VLAN
// expanded into its tunnel's members in the same build; the three cases of a route's
// multicast-tunnel set; the SBD step of a VXLAN accepting VLAN that does not send to the SBD
// VLAN; MVPN members added through a LAG the resolver expands and removed again, and kept through
// a failed walk; GRE tunnel versions shared between routes; a route builder's late tunnel port beside the MVPN
// members; an underlay route leaving out its VXLAN VLANs; a family without a hook object or a
// default-VRF table.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PvSetFixture.h"
#include "RouteComputationWorld.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MplsTunnelBuilder.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

using Fanorel::DirtyInfo;
using Fanorel::TunnelPortVlanSet;
using Multicast::Tunnel::McastTunnelIntfId;
using Multicast::Tunnel::McastTunnelType;
using Multicast::Tunnel::TunnelId;
using RouteComputationWorld::OifIndex;
using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
using Routing::Multicast::UnderlayRoute;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

constexpr std::uint8_t fwd = IntfFlag::forward;
constexpr std::uint8_t acc = IntfFlag::accept;

Nivo::IpGenAddr ip(char const *a) { return Nivo::IpGenAddr(a); }
std::set<std::string> members(Vorn::PtrConst<Fanorel::OifSet> const &s) {
  std::set<std::string> out;
  if (s)
    for (PortVlan const &m : s->pvSet()) out.insert(fmt::format("{}:{}", m.port.stringValue(), m.outLif));
  return out;
}
std::set<std::string> members(PortVlanSet const &s) {
  std::set<std::string> out;
  for (PortVlan const &m : s) out.insert(fmt::format("{}:{}", m.port.stringValue(), m.outLif));
  return out;
}
TunnelPortVlanSet answer(std::uint64_t version, std::initializer_list<PortVlan> m) {
  return TunnelPortVlanSet(version, pvSet(m), true);
}
bool listHas(Vorn::PtrConst<Fanorel::DedupTVList> const &l, TunnelId const &t, std::uint64_t v) {
  return l && l->entries().count({t, v});
}

// VLAN 10 (accepting, Ethernet1), 20 (the SBD VLAN of "red", Ethernet2), 30 (Ethernet3), 40
// (Ethernet4) and 90 (the PMSI VLAN once MVPN is on, Ethernet9) behind OIF indexes 1 to 5; the
// tunnel inputs and builders; VRF "red" of the Vesk form computing incrementally.
class TunnelRouteComputationTest : public PvSetFixture {
 protected:
  explicit TunnelRouteComputationTest(Fanorel::LagOperation lag = Fanorel::LagOperation::keepLag) : w(lag) {}

  void SetUp() override {
    PvSetFixture::SetUp();
    w.vlanIs(10, {"Ethernet1"});
    w.vlanIs(20, {"Ethernet2"});
    w.vlanIs(30, {"Ethernet3"});
    w.vlanIs(40, {"Ethernet4"});
    w.vlanIs(90, {"Ethernet9"});
    OifIndex i = 1;
    for (std::uint16_t v : {10, 20, 30, 40, 90}) w.oifIndexIs(i++, vlanIntf(v));
    w.tunnelsIs();
    t().enabled->vtepAddrV4Is(Nivo::IpAddr("1.1.1.1"));
    w.root->vrfToSBDVlanIs(L3::VrfName("red"), Bridging::VlanIdOrNone(20));
    t().enabled->sbdVlanToVrfIs(20, L3::VrfName("red"));
    w.root->sbdVlanIs(vid(20));
    red = &w.vrfIs("red", World::Form::vesk, true);
  }
  World::Tunnels &t() { return w.tunnels(); }
  RouteComputationWorld::TunnelHook &hook() { return *t().hook; }
  void entryIs(std::map<OifIndex, std::uint8_t> const &intfs) {
    w.entryIs(*red, key, intfs);
    w.runUntilIdle();
  }
  Vorn::Ptr<Fanorel::Mroute> route() const { return red->route(key); }
  void recompute() {
    red->mira->markMrouteDirty(route());
    red->mira->doKickReview();
    w.runUntilIdle();
  }

  World w;
  World::Vrf *red = nullptr;
  RouteKey const key = sgKey("10.0.0.1", "239.1.1.1");
};

// Each sub-builder's tunnel port of the SBD VLAN (head-end replication, PIM-VXLAN, MPLS) becomes a
// tunnel that the tunnel builders expand in the same build.
TEST_F(TunnelRouteComputationTest, SbdVlanTunnelPortsAreExpandedIntoTheirTunnelsMembersInTheSameBuild) {
  auto const her = TunnelId::fromVxlanIR(ip("10.9.9.9"));
  auto const pim = TunnelId::fromVxlanMcast(ip("239.0.0.7"));
  auto const mpls = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(55));
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.9.9.9"), true);
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"), true);
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::mpls, "tree"), true);
  t().vlanGroups->vlanToFloodGroupIs(vid(20))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.7")));
  w.root->vrfIdIs(L3::VrfName("red"), L3::VrfId(5));
  t().mvpnEncap->vrfStatusIs(L3::VrfId(5))->encapIntfTunnelIs(
      Routing::Multicast::MvpnRouteIntfKey(Routing::Multicast::MvpnRouteKey(ip("10.0.0.1"), ip("239.1.1.1")),
                                           vlanIntf(20)),
      Routing::Multicast::MvpnEncapIntfTunnel(Routing::Multicast::MulticastTreeId("sbdTree")));
  t().rib->entryIs(Routing::Multicast::MulticastTreeId("sbdTree"), Tunnel::TunnelTable::TunnelId(55));
  hook().encap[her] = answer(6, {pv("Ethernet7", 80000)});
  hook().encap[pim] = answer(2, {pv("Ethernet7", 70000)});
  hook().encap[mpls] = answer(4, {pv("Ethernet7", 60000)});
  entryIs({{1, acc}, {2, fwd}, {3, fwd}});
  auto const r = route();
  EXPECT_EQ(members(r->oifSet()),
            (std::set<std::string>{"Ethernet3:30", "Ethernet7:80000", "Ethernet7:70000", "Ethernet7:60000"}));
  EXPECT_EQ(members(r->tunnelPvSet()), (std::set<std::string>{"Ethernet7:80000", "Ethernet7:70000", "Ethernet7:60000"}));
  EXPECT_TRUE(listHas(r->tunVersionInit(), her, 6));
  EXPECT_TRUE(listHas(r->tunVersionInit(), pim, 2));
  EXPECT_TRUE(listHas(r->tunVersionInit(), mpls, 4));
  // A new version of the tunnel reaches the route at its next computation.
  hook().encap[her].version = 7;
  recompute();
  EXPECT_TRUE(listHas(route()->tunVersionInit(), her, 7));
  EXPECT_FALSE(listHas(route()->tunVersionInit(), her, 6));
}

struct TunnelSetCase {
  char const *name;
  bool vxlanAccepting;
  bool proxyOnAccepting;
  bool mvpn;
  bool pimOverVxlan;
  std::set<std::string> tunnelMembers;
};

// With "HERRefactor" off head-end-replication tunnels are expanded by the snooping walk itself.
// VTEP 10.0.0.10 is an mrouter of the accepting VLAN 10, 10.0.0.20 of the SBD VLAN 20 and of VLAN
// 10; both are listed in VLAN 10's OISM flood set. VLAN 10's flood group is the underlay route
// (1.1.1.1, 239.0.0.1).
TEST_F(TunnelRouteComputationTest, RouteTunnelSetFollowsTheCaseOfItsAcceptingVlan) {
  Toggle::overrideIs("HERRefactor", false);
  auto const her10 = TunnelId::fromVxlanIR(ip("10.0.0.10"));
  auto const her20 = TunnelId::fromVxlanIR(ip("10.0.0.20"));
  w.routerPortIs(10, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.0.0.10"), true);
  w.routerPortIs(10, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.0.0.20"), true);
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.0.0.20"), true);
  auto const floodSet = t().oism->floodSetIs(vid(10));
  floodSet->vtepIs(ip("10.0.0.10"));
  floodSet->vtepIs(ip("10.0.0.20"));
  hook().encap[her10] = answer(1, {pv("Ethernet7", 80010)});
  hook().encap[her20] = answer(2, {pv("Ethernet7", 80020)});
  // The underlay route of VLAN 10's flood group, to the CPU as well.
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  auto const defaultTable = w.coll->vrfMrouteTableIs(L3::VrfName("default"));
  PortVlanSet underlaySet = pvSet({pv("Ethernet5", 100)});
  underlaySet.toCpuIs(true);
  defaultTable->mrouteIs(RouteKey(ip("1.1.1.1"), ip("239.0.0.1")))->oifSetIs(w.coll->getOifSet(underlaySet));
  hook().encap[TunnelId::fromVxlanMcast(ip("239.0.0.1"))] = answer(3, {pv("Ethernet8", 70001)});

  TunnelSetCase const cases[] = {
      {"A: plain routed VLAN", false, false, false, false, {"Ethernet7:80020"}},
      {"A: proxy off in an MVPN VRF", false, false, true, false, {"Ethernet7:80020"}},
      {"C: VXLAN VLAN with IGMP proxy", true, true, false, false, {"Ethernet7:80010", "Ethernet7:80020"}},
      {"C: IGMP proxy in an MVPN VRF", false, true, true, false, {"Ethernet7:80010", "Ethernet7:80020"}},
      {"B: VXLAN VLAN without IGMP proxy", true, false, false, false, {"Ethernet8:70001"}},
      {"B: the VLAN interface runs PIM over VXLAN", true, false, false, true, {}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    t().enabled->vlanToVniMapDel(vid(10));
    if (c.vxlanAccepting) t().enabled->vlanToVniMapIs(vid(10), 10010);
    t().proxy->igmpProxyVlanDelAll();
    if (c.proxyOnAccepting) t().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(10)));
    t().pimVxlan->vxlanIntfIs(vlanIntf(10), c.pimOverVxlan);
    t().mvpnIntf->vrfIntfIdDelAll();
    if (c.mvpn) w.mvpnIs(*red, 5, vlanIntf(90));
    red->mira->handleMvpn();
    ASSERT_EQ(red->mira->mvpnEnabled(), c.mvpn);
    hook().asked.clear();
    entryIs({});
    entryIs({{1, acc}, {2, fwd}, {3, fwd}});
    auto const r = route();
    EXPECT_EQ(members(r->tunnelPvSet()), c.tunnelMembers);
    // The multicast-tunnel set of a route never sends it to the CPU in case B; the other cases
    // here have no CPU member.
    EXPECT_FALSE(r->oifSet()->pvSet().toCpu());
    // A tunnel reached through both VLANs is expanded once.
    EXPECT_LE(std::count(hook().asked.begin(), hook().asked.end(), her20), 1);
  }
  // Case C encapsulates in the accepting VLAN the VTEPs its OISM flood set lists.
  auto const config = t().her->vxlanMcastHerTunnelConfig(her20);
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->vlanListHas(vid(10)) && config->vlanListHas(vid(20)));
}

TEST_F(TunnelRouteComputationTest, VxlanFloodSetOfTheAcceptingVlanRecordsItsUnderlayGroup) {
  t().enabled->vlanToVniMapIs(vid(10), 10010);
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  w.coll->vrfMrouteTableIs(L3::VrfName("default"))
      ->mrouteIs(RouteKey(ip("1.1.1.1"), ip("239.0.0.1")))
      ->oifSetIs(w.coll->getOifSet(pvSet({pv("Ethernet5", 100)})));
  entryIs({{1, acc}, {2, fwd}});
  EXPECT_TRUE(route()->ulTunnelFilter() & DirtyInfo::ulTunnelBit(ip("239.0.0.1")));
}

// The SBD step also runs for a VXLAN accepting VLAN whose route does not send to the SBD VLAN:
// while the VLAN interface runs PIM over VXLAN it adds nothing, but the route depends on the SBD
// VLAN; once PIM over VXLAN stops, the VLAN's flood set enters; a VLAN without VNI skips the step.
TEST_F(TunnelRouteComputationTest, VxlanAcceptingVlanRunsTheSbdStepWithoutTheSbdVlanAmongTheOutputs) {
  auto const floodGroup = TunnelId::fromVxlanMcast(ip("239.0.0.1"));
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  w.coll->vrfMrouteTableIs(L3::VrfName("default"))
      ->mrouteIs(RouteKey(ip("1.1.1.1"), ip("239.0.0.1")))
      ->oifSetIs(w.coll->getOifSet(pvSet({pv("Ethernet5", 100)})));
  hook().encap[floodGroup] = answer(3, {pv("Ethernet8", 70001)});
  std::uint64_t const sbdBit = DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20));
  w.root->vrfToSBDVlanIs(L3::VrfName("blue"), Bridging::VlanIdOrNone(20));
  World::Vrf &blue = w.vrfIs("blue", World::Form::pelgar, true);

  for (World::Vrf *vrf : {red, &blue}) {
    SCOPED_TRACE(vrf->form == World::Form::vesk ? "Vesk" : "Pelgar");
    auto const recomputeIn = [&] {
      vrf->mira->markMrouteDirty(vrf->route(key));
      vrf->mira->doKickReview();
      w.runUntilIdle();
      return vrf->route(key);
    };
    t().enabled->vlanToVniMapIs(vid(10), 10010);
    t().pimVxlan->vxlanIntfIs(vlanIntf(10), true);
    w.entryIs(*vrf, key, {{1, acc}, {3, fwd}});
    w.runUntilIdle();
    auto r = vrf->route(key);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->tunnelPvSet().empty());
    EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30"}));
    EXPECT_TRUE(r->vlanFilter() & sbdBit);

    t().pimVxlan->vxlanIntfIs(vlanIntf(10), false);
    r = recomputeIn();
    EXPECT_EQ(members(r->tunnelPvSet()), (std::set<std::string>{"Ethernet8:70001"}));
    EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet8:70001"}));
    EXPECT_TRUE(listHas(r->tunVersionInit(), floodGroup, 3));

    t().enabled->vlanToVniMapDel(vid(10));
    r = recomputeIn();
    EXPECT_TRUE(r->tunnelPvSet().empty());
    EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30"}));
    EXPECT_FALSE(r->vlanFilter() & sbdBit);
    EXPECT_FALSE(r->tunVersionInit());
  }
}

class MvpnRouteComputationTest : public TunnelRouteComputationTest {
 protected:
  MvpnRouteComputationTest() : TunnelRouteComputationTest(Fanorel::LagOperation::expandLag) {}
  void SetUp() override {
    TunnelRouteComputationTest::SetUp();
    w.lagIs(intf("Port-Channel1"), {"Ethernet11", "Ethernet12"});
    w.mvpnIs(*red, 5, vlanIntf(90));
    ASSERT_TRUE(red->mira->mvpnEnabled());
    t().mvpnEncap->vrfStatusIs(L3::VrfId(5))->encapTunnelIs(
        Routing::Multicast::MvpnRouteKey(ip("10.0.0.1"), ip("239.1.1.1")),
        Routing::Multicast::MvpnEncapTunnel(Routing::Multicast::MulticastTreeId("tree")));
    t().rib->entryIs(Routing::Multicast::MulticastTreeId("tree"), Tunnel::TunnelTable::TunnelId(77));
    hook().encap[mvpn] = answer(3, {pv("Port-Channel1", 60000)});
  }
  TunnelId const mvpn = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(77));
};

TEST_F(MvpnRouteComputationTest, MvpnMembersThroughTheDirectorAreRecordedAndTheLagExpanded) {
  entryIs({{1, acc}, {3, fwd}, {5, fwd}});
  auto const r = route();
  EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet11:60000", "Ethernet12:60000"}));
  EXPECT_EQ(members(r->mvpnTunnelPvSet()), (std::set<std::string>{"Port-Channel1:60000"}));
  ASSERT_TRUE(r->mvpnVersionInit());
  EXPECT_EQ(r->mvpnVersionInit()->tunnelId(), mvpn);
  EXPECT_EQ(r->mvpnVersionInit()->version(), 3u);
}

// Without the refactor the platform's entries go straight into the route's set, where an
// incremental start would seed them: with an SBD VLAN it cannot tell that the PMSI VLAN is still
// an output and would keep the members of a tunnel that is gone. A route with MVPN members is
// computed in full, and loses every member entry the LAG resolved.
TEST_F(MvpnRouteComputationTest, MvpnMembersOfAResolvedLagAllLeaveWhenTheTunnelGoes) {
  Toggle::overrideIs("MvpnMiraRefactor", false);
  entryIs({{1, acc}, {3, fwd}, {5, fwd}});
  EXPECT_EQ(members(route()->oifSet()),
            (std::set<std::string>{"Ethernet3:30", "Ethernet11:60000", "Ethernet12:60000"}));
  ASSERT_TRUE(route()->mvpnVersionInit());
  t().rib->entryDel(Routing::Multicast::MulticastTreeId("tree"));
  entryIs({{1, acc}, {3, fwd}, {4, fwd}, {5, fwd}});
  auto const r = route();
  EXPECT_FALSE(r->optimizeStatus());
  EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet4:40"}));
  EXPECT_TRUE(r->mvpnTunnelPvSet().empty());
  EXPECT_FALSE(r->mvpnVersionInit());
}

// The PMSI stage runs before a failed walk is noticed; with the refactor off it takes the members
// of a tunnel that went out of the route. The failed computation must leave them and their
// version pair on the route, and the retry removes them.
TEST_F(MvpnRouteComputationTest, AnIteratorErrorLeavesTheMvpnMembersAndTheirVersionPair) {
  Toggle::overrideIs("MvpnMiraRefactor", false);
  entryIs({{1, acc}, {3, fwd}, {5, fwd}});
  auto const r = route();
  auto const oifSet = r->oifSet();
  PortVlanSet const mvpnMembers = r->mvpnTunnelPvSet();
  auto const pair = r->mvpnVersionInit();
  ASSERT_FALSE(mvpnMembers.empty());
  ASSERT_TRUE(pair);

  t().rib->entryDel(Routing::Multicast::MulticastTreeId("tree"));
  w.entryIs(*red, key, {{1, acc}, {3, fwd}, {4, fwd}, {5, fwd}});
  red->vesk->iteratorErrorInjectIs(1);
  red->mira->doRefreshPortVlanSet(r);
  red->vesk->iteratorErrorInjectIs(std::nullopt);
  EXPECT_EQ(r->oifSet(), oifSet);
  EXPECT_EQ(r->mvpnTunnelPvSet(), mvpnMembers);
  EXPECT_EQ(r->mvpnVersionInit(), pair);
  EXPECT_TRUE(r->dirty());

  w.runUntilIdle();
  EXPECT_FALSE(r->dirty());
  EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet4:40"}));
  EXPECT_TRUE(r->mvpnTunnelPvSet().empty());
  EXPECT_FALSE(r->mvpnVersionInit());
}

// The route's PMSI VLAN is an output in a VRF with an SBD VLAN: an incremental start must know it,
// so that a tunnel that became valid since the last computation adds its members.
TEST_F(MvpnRouteComputationTest, IncrementalStartInAVrfWithAnSbdVlanStillSeesThePmsiVlan) {
  t().rib->entryDel(Routing::Multicast::MulticastTreeId("tree"));
  entryIs({{1, acc}, {3, fwd}, {5, fwd}});
  EXPECT_EQ(members(route()->oifSet()), (std::set<std::string>{"Ethernet3:30"}));
  t().rib->entryIs(Routing::Multicast::MulticastTreeId("tree"), Tunnel::TunnelTable::TunnelId(77));
  red->mira->doMarkTunnelDirty(mvpn);
  entryIs({{1, acc}, {3, fwd}, {4, fwd}, {5, fwd}});
  EXPECT_TRUE(route()->optimizeStatus());
  EXPECT_EQ(members(route()->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet4:40", "Ethernet11:60000",
                                                                "Ethernet12:60000"}));
}

// The VXLAN flood route builder adds the PIM-VXLAN tunnel port of the accepting VLAN inside the
// build, after the MVPN members asked the director for its tunnel set: its members are there as
// they are without the PMSI VLAN.
class FloodBuilderStandIn : public Fanorel::MiraRouteBuilderBase {
 public:
  FloodBuilderStandIn() : Fanorel::MiraRouteBuilderBase("VxlanMcastFlood") {}
  void buildRoute(Vorn::Ptr<Fanorel::MiraRouteDirector> const &d,
                  Vorn::Ptr<Fanorel::MrouteBuilderContext> const &ctx) override {
    Bridging::VlanIdOrNone const accepting = ctx->acceptingVlanId();
    if (accepting && !ctx->fastdrop())
      d->pvDirector()->addPort(McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"),
                               vid(accepting.value()));
  }
};

TEST_F(MvpnRouteComputationTest, LateTunnelPortOfARouteBuilderIsExpandedBesideTheMvpnMembers) {
  w.root->routeDirector()->routeBuilderIs(Vorn::make<FloodBuilderStandIn>());
  t().policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  hook().encap[TunnelId::fromVxlanMcast(ip("239.0.0.1"))] = answer(2, {pv("Ethernet8", 70001)});
  entryIs({{1, acc}, {3, fwd}});
  EXPECT_EQ(members(route()->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet8:70001"}));
  entryIs({{1, acc}, {3, fwd}, {5, fwd}});
  EXPECT_EQ(members(route()->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet8:70001", "Ethernet11:60000",
                                                                "Ethernet12:60000"}));
}

// The MVPN interface status and the VRF's PMSI VLAN come from different producers: while they
// disagree the MPLS tunnel builder refuses the tunnel (counted), and once they agree the VRF's
// reaction recomputes the route with its MVPN members.
TEST_F(MvpnRouteComputationTest, PmsiVlanTheStatusDisagreesOnRefusesTheTunnelUntilTheProducersAgree) {
  auto const builder = Vorn::ptrCast<Fanorel::MplsTunnelBuilder>(
      w.root->pvDirector()->tunnelBuilder(Multicast::Tunnel::TunnelType::mpls));
  ASSERT_TRUE(builder);
  // The status names Vlan91, whose internal VLAN is the VRF's PMSI VLAN 90.
  w.intfVlanIdTable->internalVlanIdIs(vlanIntf(91), Bridging::VlanIdOrNone(90));
  t().mvpnIntf->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(L3::VrfId(5), vlanIntf(91)));
  ASSERT_EQ(red->mira->pmsiVlan(), Bridging::VlanIdOrNone(90));
  std::uint64_t const dropped = builder->pmsiVlanMismatches();
  entryIs({{1, acc}, {3, fwd}, {5, fwd}});
  EXPECT_EQ(members(route()->oifSet()), (std::set<std::string>{"Ethernet3:30"}));
  EXPECT_GT(builder->pmsiVlanMismatches(), dropped);
  t().mvpnIntf->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(L3::VrfId(5), vlanIntf(90)));
  w.runUntilIdle();
  EXPECT_EQ(members(route()->oifSet()),
            (std::set<std::string>{"Ethernet3:30", "Ethernet11:60000", "Ethernet12:60000"}));
}

// The real route builders in whole computations: the flood builder's PIM-VXLAN port of a VXLAN
// accepting VLAN becomes the flood group's tunnel members, the IRB builder's SBD router port (a
// remote VTEP) a head-end-replication tunnel asked for in the SBD VLAN.
TEST_F(TunnelRouteComputationTest, FloodAndIrbRouteBuildersAddTheirTunnelMembersInTheRoutesBuild) {
  auto const group = TunnelId::fromVxlanMcast(ip("239.0.0.1"));
  t().enabled->vlanToVniMapIs(vid(10), 10010);
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  w.coll->vrfMrouteTableIs(L3::VrfName("default"));
  t().policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
  t().vxlanMcast->vxlanMcastTunnelConfigIs(group);
  hook().encap[group] = answer(2, {pv("Ethernet8", 70001)});
  entryIs({{1, acc}, {3, fwd}});
  auto r = route();
  EXPECT_TRUE(members(r->oifSet()).count("Ethernet8:70001"));
  EXPECT_TRUE(members(r->tunnelPvSet()).count("Ethernet8:70001"));
  EXPECT_TRUE(listHas(r->tunVersionInit(), group, 2));
  EXPECT_TRUE(r->ulTunnelFilter() & DirtyInfo::ulTunnelBit(ip("239.0.0.1")));
  // A proxied accepting VLAN takes the flood builder's port away at the next computation.
  t().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(10)));
  recompute();
  EXPECT_FALSE(members(route()->oifSet()).count("Ethernet8:70001"));

  t().proxy->igmpProxyVlanDelAll();
  t().enabled->vlanToVniMapDel(vid(10));
  auto const her = TunnelId::fromVxlanIR(ip("10.0.0.30"));
  t().irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(vid(10), vid(20)));
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.0.0.30"), true);
  auto const config = t().her->vxlanMcastHerTunnelConfigIs(her);
  hook().encap[her] = answer(5, {pv("Ethernet7", 80030)});
  recompute();
  r = route();
  EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet7:80030"}));
  EXPECT_EQ(members(r->tunnelPvSet()), (std::set<std::string>{"Ethernet7:80030"}));
  EXPECT_TRUE(listHas(r->tunVersionInit(), her, 5));
  EXPECT_TRUE(config->smetPresent());
}

TEST_F(TunnelRouteComputationTest, GreTunnelVersionsAreRecordedAndSharedBetweenRoutes) {
  w.intfVlanIdTable->internalVlanIdIs(intf("Tunnel1"), Bridging::VlanIdOrNone(50));
  w.oifIndexIs(6, intf("Tunnel1"));
  auto const gre = TunnelId::fromGreIntf(intf("Tunnel1"));
  hook().encap[gre] = answer(1, {pv("Ethernet6", 50000)});
  t().greStatus->greEncapStatusIs(gre)->versionIs(12);
  RouteKey const other = sgKey("10.0.0.2", "239.1.1.2");
  entryIs({{1, acc}, {3, fwd}, {6, fwd}});
  w.entryIs(*red, other, {{1, acc}, {6, fwd}});
  w.runUntilIdle();
  auto const a = route();
  auto const b = red->route(other);
  EXPECT_EQ(members(a->oifSet()), (std::set<std::string>{"Ethernet3:30", "Ethernet6:50000"}));
  EXPECT_TRUE(listHas(a->tunVersionInit(), gre, 12));
  EXPECT_EQ(a->tunVersionInit(), b->tunVersionInit());
  EXPECT_TRUE(a->ulTunnelFilter() & DirtyInfo::mcastTunnelBit(gre));
  // A new encapsulation, marked as the GRE underlay marks it, recomputes both routes.
  t().greStatus->greEncapStatus(gre)->versionIs(13);
  red->mira->doMarkTunnelDirty(gre);
  red->mira->doKickReview();
  w.runUntilIdle();
  EXPECT_TRUE(listHas(route()->tunVersionInit(), gre, 13));
  EXPECT_TRUE(listHas(red->route(other)->tunVersionInit(), gre, 13));
  // A configuration marked for deletion takes the tunnel out; the route still depends on it.
  t().greConfig->tunnelConfigIs(gre)->markedForDeletionIs(true);
  recompute();
  EXPECT_EQ(members(route()->oifSet()), (std::set<std::string>{"Ethernet3:30"}));
  EXPECT_TRUE(route()->ulTunnelFilter() & DirtyInfo::mcastTunnelBit(gre));
}

TEST_F(TunnelRouteComputationTest, UnderlayRouteLeavesOutItsVxlanVlans) {
  t().enabled->vlanToVniMapIs(vid(30), 10030);
  auto &def = w.vrfIs("default", World::Form::vesk, true);
  RouteKey const underlay = sgKey("1.1.1.1", "239.0.0.1");
  w.entryIs(def, underlay, {{1, acc}, {3, fwd}, {4, fwd}});
  w.runUntilIdle();
  EXPECT_EQ(members(def.route(underlay)->oifSet()), (std::set<std::string>{"Ethernet4:40"}));
}

TEST_F(TunnelRouteComputationTest, FamilyWithoutHookOrDefaultTableComputesAndRetriesLater) {
  t().enabled->vlanToVniMapIs(vid(10), 10010);
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  w.root->miraHelperIs(nullptr);
  w.config->miraHelperIs(Nivo::AddressFamily::ipv4, nullptr);
  std::uint64_t const skipped = w.root->skippedContributions();
  entryIs({{1, acc}, {2, fwd}, {3, fwd}});
  auto const r = route();
  EXPECT_EQ(members(r->oifSet()), (std::set<std::string>{"Ethernet3:30"}));
  // No default-VRF table for the underlay route: the route stays dirty for a later computation.
  EXPECT_GT(w.root->skippedContributions(), skipped);
  EXPECT_TRUE(r->dirty());
  w.coll->vrfMrouteTableIs(L3::VrfName("default"));
  recompute();
  EXPECT_FALSE(route()->dirty());
  // The underlay route does not exist yet; the accepting VLAN's flood set never asks for the CPU.
  EXPECT_FALSE(route()->oifSet()->pvSet().toCpu());
}

}  // namespace
}  // namespace PvSetTest
