// What the interface walk of a route computation does to the route's fastdrop entry (and its
// RPF-failure count) on an interface's VLAN, in both MFIB forms: a forward interface keeps it on
// a fast-failover interface or a VLAN without PIM, a notify-only one always drops it, and a
// bidirectional route drops it on every interface with a VLAN, also on one with neither forward
// nor accept, where any other route keeps it.

#include <gtest/gtest.h>

#include <string>

#include "PvSetFixture.h"
#include "RouteComputationWorld.h"

namespace PvSetTest {
namespace {

using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

struct Case {
  char const *name;
  std::uint8_t flags;  // of Vlan30
  bool bidir;
  bool fastFailover;  // Vlan30 is a fast-failover interface
  bool pimVlan;       // PIM runs on VLAN 30
  bool kept;
};
void PrintTo(Case const &c, std::ostream *os) { *os << c.name; }

class RouteFastdropCleanupTest : public PvSetFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    w.vlanIs(10, {"Ethernet1"});
    w.vlanIs(20, {"Ethernet2", "Ethernet3"});
    w.vlanIs(30, {"Ethernet4", "Ethernet5"});
    for (std::uint16_t i = 1; i <= 3; ++i) w.oifIndexIs(i, vlanIntf(static_cast<std::uint16_t>(i * 10)));
  }

  // The route accepting on Vlan10, forwarding to Vlan20, with Vlan30 as the case has it and a
  // fastdrop (with its RPF-failure count) on VLAN 30, computed again.
  Vorn::Ptr<Fanorel::Mroute> computed(World::Vrf &vrf, Case const &c) {
    World::entryIs(vrf, w, key, {{1, IntfFlag::accept}, {2, IntfFlag::forward}, {3, c.flags}}, vlanIntf(10));
    w.runUntilIdle();
    auto const route = vrf.route(key);
    EXPECT_TRUE(route && route->oifSet());
    if (!route) return nullptr;
    route->fastdropIs(Bridging::VlanId(30), nullptr);
    route->rpfFailureCountIs(Bridging::VlanId(30), 3);
    route->rpaIdIs(Routing::Multicast::Fib::RpaIndex(c.bidir ? 4 : 0));
    vrf.mira->markMrouteDirty(route);
    vrf.mira->doKickReview();
    w.runUntilIdle();
    EXPECT_FALSE(route->dirty());
    return route;
  }

  RouteKey const key = sgKey("10.0.0.1", "239.1.1.1");
  World w;
};

TEST_P(RouteFastdropCleanupTest, TheWalkKeepsOrDropsTheFastdropOfAnInterfacesVlan) {
  Case const &c = GetParam();
  w.pimEnabled->pimVlanEnabledIs(Bridging::VlanId(30), c.pimVlan);
  if (c.fastFailover) w.sparseModeStatus->fastFailoverIntfIs(vlanIntf(30));
  for (auto const &[name, form] : {std::pair{"red", World::Form::pelgar}, std::pair{"blue", World::Form::vesk}}) {
    SCOPED_TRACE(name);
    auto const route = computed(w.vrfIs(name, form, false), c);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->fastdropHas(Bridging::VlanId(30)), c.kept);
    EXPECT_EQ(route->rpfFailureCount(Bridging::VlanId(30)), c.kept ? 3u : 0u);
  }
}

constexpr std::uint8_t fwd = IntfFlag::forward;
constexpr std::uint8_t neither = IntfFlag::noRpf;  // neither forward nor accept

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteFastdropCleanupTest,
    ::testing::Values(Case{"NeitherForwardNorAccept", neither, false, false, true, true},
                      Case{"NeitherForwardNorAcceptBidirectional", neither, true, false, true, false},
                      Case{"NotifyOnly", IntfFlag::notify, false, false, true, false},
                      Case{"ForwardOnAPimVlan", fwd, false, false, true, false},
                      Case{"ForwardWithoutPim", fwd, false, false, false, true},
                      Case{"ForwardWithoutPimBidirectional", fwd, true, false, false, false},
                      Case{"ForwardFastFailover", fwd, false, true, true, true},
                      Case{"ForwardFastFailoverBidirectional", fwd, true, true, true, false}),
    [](auto const &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace PvSetTest
