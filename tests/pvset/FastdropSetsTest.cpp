// The fastdrop output sets of a route: each fastdrop VLAN expanded as its own accepting VLAN and
// built on the secondary director, the change result, the pruning of a VLAN's single port, the
// main build's filter, the tunnel use of the fastdrop builds, and ports of port builders.

#include <gtest/gtest.h>

#include "SideSetFixture.h"
#include "pvset/FastdropSets.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

using Fanorel::DirtyInfo;

// Records a tunnel version in every build, as a tunnel builder would.
class VersionRouteBuilder : public Fanorel::MiraRouteBuilderBase {
 public:
  VersionRouteBuilder() : Fanorel::MiraRouteBuilderBase("Version") {}
  void buildRoute(Vorn::Ptr<Fanorel::MiraRouteDirector> const &director,
                  Vorn::Ptr<Fanorel::MrouteBuilderContext> const &ctx) override {
    director->pvDirector()->tunnelVersionIs(Multicast::Tunnel::TunnelId::fromGreIntf(Nivo::IntfId(
                                                "Tunnel" + std::to_string(ctx->acceptingVlanId().value()))),
                                            7);
  }
};

// Fastdrop VLANs 20 (two ports) and 30 (one port) of the route; the route accepts on VLAN 10.
class FastdropSetsTest : public SideSetFixture {
 protected:
  void SetUp() override {
    SideSetFixture::SetUp();
    vlan(10, {"Ethernet1"});
    vlan(20, {"Ethernet2", "Ethernet3"});
    vlan(30, {"Ethernet4"});
    ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
    ctx->acceptingIntfIdIs(vlanIntf(10));
  }

  bool compute() {
    return Fanorel::computePortVlanSetFastdrop(*route, *ctx, root, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter,
                                               tvList);
  }
  PortVlanSet fastdropSet(std::uint16_t v) const {
    auto const set = route->fastdrop(vid(v));
    return set ? set->pvSet() : PortVlanSet();
  }

  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mcastTunnelFilter = 0;
  Vorn::Ptr<Fanorel::TVList> tvList = Vorn::make<Fanorel::TVList>();
};

TEST_F(FastdropSetsTest, RouteWithoutFastdropsTouchesNothing) {
  EXPECT_FALSE(compute());
  EXPECT_TRUE(builder->seen.empty());
  EXPECT_EQ(mainPv->scratchpad().filter(), Fanorel::MrouteFilter());
  EXPECT_EQ(vlanPortFilter, 0u);
}

TEST_F(FastdropSetsTest, EachFastdropVlanIsBuiltAsItsOwnAcceptingVlan) {
  route->fastdropIs(vid(20), nullptr);  // a new entry, no set yet
  route->fastdropIs(vid(30), root.getOifSet(PortVlanSet()));
  EXPECT_TRUE(compute());
  EXPECT_EQ(fastdropSet(20), pvSet({pv("Ethernet2", 20), pv("Ethernet3", 20)}));
  // VLAN 30's only port is pruned: traffic from it must not go back to it.
  ASSERT_NE(route->fastdrop(vid(30)), nullptr);
  EXPECT_TRUE(fastdropSet(30).empty());

  ASSERT_EQ(builder->seen.size(), 2u);
  for (SeenContext const &s : builder->seen) EXPECT_TRUE(s.fastdrop);
  EXPECT_EQ(builder->seen[0].acceptingVlan, 20);
  EXPECT_EQ(builder->seen[0].acceptingIntf, vlanIntf(20));
  EXPECT_EQ(builder->seen[1].acceptingVlan, 30);
  // The route's context and the main build stay as they were.
  EXPECT_FALSE(ctx->fastdrop());
  EXPECT_EQ(ctx->acceptingVlanId().value(), 10);
  EXPECT_EQ(mainPv->routeCtx(), ctx);

  // The main build's filter holds every fastdrop VLAN and the filter of every fastdrop build; the
  // caller's word holds the members' bits.
  Fanorel::MrouteFilter const &f = mainPv->scratchpad().filter();
  EXPECT_EQ(f.vlanFilter,
            DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20)) | DirtyInfo::vlanBit(Bridging::VlanIdOrNone(30)));
  EXPECT_EQ(f.lagFilter, DirtyInfo::lagBit(vlanIntf(20)) | DirtyInfo::lagBit(vlanIntf(30)));
  EXPECT_NE(vlanPortFilter & DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(20), intf("Ethernet2")), 0u);

  // Unchanged sets: no change.
  EXPECT_FALSE(compute());
}

TEST_F(FastdropSetsTest, AChangeOfTheFirstVlanStillRebuildsTheSecond) {
  route->fastdropIs(vid(20), root.getOifSet(pvSet({pv("Ethernet2", 20)})));
  route->fastdropIs(vid(30), root.getOifSet(pvSet({pv("Ethernet4", 30)})));  // the pruned port
  EXPECT_TRUE(compute());
  EXPECT_EQ(builder->seen.size(), 2u);
  EXPECT_EQ(fastdropSet(20), pvSet({pv("Ethernet2", 20), pv("Ethernet3", 20)}));
  EXPECT_TRUE(fastdropSet(30).empty());

  // Only the pruned port of VLAN 30 differs: a change as well.
  route->fastdropIs(vid(30), root.getOifSet(pvSet({pv("Ethernet4", 30)})));
  EXPECT_TRUE(compute());
  EXPECT_EQ(route->fastdropCount(), 2u);
}

TEST_F(FastdropSetsTest, TunnelUseOfTheBuildsJoinsTheRoutesList) {
  route->fastdropIs(vid(20), nullptr);
  EXPECT_TRUE(compute());  // no tunnel recorded: the build's tunnel use is null
  EXPECT_TRUE(tvList->empty());

  secondary->routeBuilderIs(Vorn::make<VersionRouteBuilder>());
  compute();
  EXPECT_EQ(tvList->entries().count({Multicast::Tunnel::TunnelId::fromGreIntf(intf("Tunnel20")), 7}), 1u);

  tvList = nullptr;  // a caller that records no versions
  EXPECT_FALSE(compute());
}

TEST_F(FastdropSetsTest, PortBuilderPortOfAFastdropVlanGoesToTheSecondaryDirector) {
  using Multicast::Tunnel::McastTunnelIntfId;
  using Multicast::Tunnel::McastTunnelType;
  Nivo::IntfId const pimVxlan = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.9.9.9");
  auto const snoopedVlan = snooping->vlanStatusIs(vid(20));
  snoopedVlan->ethGroupIs(Nivo::EthAddr("01:00:5e:01:01:01"))->intfIs(intf("Ethernet2"));
  snoopedVlan->routerIntfIs(pimVxlan);
  route->fastdropIs(vid(20), nullptr);
  compute();
  EXPECT_TRUE(mainPv->port().empty());
  EXPECT_EQ(fastdropSet(20), pvSet({pv("Ethernet2", 20)}));
  for (PortVlan const &m : mainPv->getPvSet()) EXPECT_NE(m.port, pimVxlan);
}

}  // namespace
}  // namespace PvSetTest
