// The VLAN expansions a review slice keeps, through the real review: routes of one slice that
// share their output VLANs get what a computation outside any slice gives them, and a change of
// the bridging, LAG or snooping state, marked as the root marks it, reaches the routes of the next
// review and, marked inside a slice, the expansions after the mark.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PvSetFixture.h"
#include "RouteComputationWorld.h"
#include "mira/MiraReviewScope.h"
#include "pvset/VlanExpansionCache.h"

namespace PvSetTest {
namespace {

using RouteComputationWorld::groupMac;
using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

constexpr std::uint8_t fwd = IntfFlag::forward;
constexpr std::uint8_t acc = IntfFlag::accept;

std::set<std::string> ports(Fanorel::PortVlanSet const &s) {
  std::set<std::string> out;
  for (PortVlan const &m : s) out.insert(m.port.stringValue());
  return out;
}

// VLAN 10 accepts and forwards (Ethernet1: one port, so it is pruned); the routes forward to VLAN 20 (Ethernet2, Ethernet3 and the LAG
// Port-Channel1 of Ethernet11 and Ethernet12), VLAN 30 (Ethernet5 and the MLAG peer link
// Port-Channel10) and VLAN 40 (snooped: Ethernet7 holds the first route's group, Ethernet8 is a
// router port). Eight routes of eight groups, one VRF of the Pelgar form.
class KeptExpansionReviewTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    w.vlanIs(10, {"Ethernet1"});
    w.vlanIs(20, {"Ethernet2", "Ethernet3", "Port-Channel1"});
    w.vlanIs(30, {"Ethernet5", "Port-Channel10"});
    w.vlanIs(40, {"Ethernet7", "Ethernet8", "Ethernet9"});
    w.lagIs(intf("Port-Channel1"), {"Ethernet11", "Ethernet12"});
    w.mlag->peerLinkIs(intf("Port-Channel10"));
    w.snoopingIs(40, true);
    for (int i = 0; i < 8; ++i) keys.push_back(sgKey("10.0.0.1", fmt::format("239.1.1.{}", i + 1).c_str()));
    w.snoopedMemberIs(40, groupMac(keys[0]), intf("Ethernet7"), true);
    w.routerPortIs(40, intf("Ethernet8"), true);
    for (std::uint16_t v : {10, 20, 30, 40}) w.oifIndexIs(v, vlanIntf(v));
    for (RouteKey const &k : keys)
      World::entryIs(red, w, k, {{10, acc | fwd}, {20, fwd}, {30, fwd}, {40, fwd}}, vlanIntf(10));
    w.runUntilIdle();
  }

  Fanorel::PortVlanSet setOf(RouteKey const &k) {
    auto const route = red.route(k);
    return route && route->oifSet() ? route->oifSet()->pvSet() : Fanorel::PortVlanSet();
  }
  // Every route holds what a computation outside any review slice gives it.
  void expectAsComputedAfresh() {
    EXPECT_FALSE(Fanorel::ReviewPassScope::open());
    for (RouteKey const &k : keys) {
      SCOPED_TRACE(k.pretty());
      auto const route = red.route(k);
      ASSERT_TRUE(route);
      EXPECT_FALSE(red.mira->computePortVlanSetMroute(route, false));
    }
  }

  World w{Fanorel::LagOperation::expandLag};
  World::Vrf &red = w.vrfIs("red", World::Form::pelgar, false);
  std::vector<RouteKey> keys;
};

TEST_F(KeptExpansionReviewTest, RoutesOfOneSliceGetWhatAFreshComputationGives) {
  // (The LAGs are expanded to their members; the peer link has none.)
  std::set<std::string> const common{"Ethernet2", "Ethernet3", "Ethernet11", "Ethernet12", "Ethernet5", "Ethernet8"};
  std::set<std::string> first = common;
  first.insert("Ethernet7");
  EXPECT_EQ(ports(setOf(keys[0])), first);
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(ports(setOf(keys[i])), common);
  expectAsComputedAfresh();
}

TEST_F(KeptExpansionReviewTest, AChangeMarkedBetweenTwoReviewsReachesTheNextOne) {
  struct Case {
    char const *name;
    std::function<void()> change;  // the state change with the root's mark
  };
  Fanorel::Mira &mira = *red.mira;
  std::vector<Case> const cases = {
      {"VLAN port gone",
       [&] {
         w.portIs(20, intf("Ethernet3"), false);
         mira.doMarkVlanPortDirty(Bridging::VlanIdOrNone(20), intf("Ethernet3"));
       }},
      {"VLAN port new",
       [&] {
         w.portIs(30, intf("Ethernet6"), true);
         mira.doMarkVlanDirty(Bridging::VlanIdOrNone(30));
       }},
      {"accepting VLAN port new (no longer pruned)",
       [&] {
         w.portIs(10, intf("Ethernet4"), true);
         mira.doMarkVlanDirty(Bridging::VlanIdOrNone(10));
       }},
      {"LAG member new",
       [&] {
         w.lagIs(intf("Port-Channel1"), {"Ethernet13"});
         mira.doMarkLagDirty(intf("Port-Channel1"));
       }},
      {"snooped member new",
       [&] {
         w.snoopedMemberIs(40, groupMac(keys[1]), intf("Ethernet9"), true);
         mira.doMarkVlanGroupDirty(Bridging::VlanIdOrNone(40), groupMac(keys[1]));
       }},
      {"snooping off",
       [&] {
         w.snoopingIs(40, false);
         mira.doMarkVlanDirty(Bridging::VlanIdOrNone(40));
       }},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Fanorel::PortVlanSet> before;
    for (RouteKey const &k : keys) before.push_back(setOf(k));
    c.change();
    w.runUntilIdle();
    bool changed = false;
    for (std::size_t i = 0; i < keys.size(); ++i) changed |= setOf(keys[i]) != before[i];
    EXPECT_TRUE(changed);
    expectAsComputedAfresh();
  }
}

TEST_F(KeptExpansionReviewTest, AMarkInsideASliceReachesTheExpansionsAfterIt) {
  auto ctx = context(keys[1], 10, "Vlan10");
  auto expand = [&] {
    Fanorel::PortVlanSet set;
    std::uint64_t vlanPort = 0, ulTunnel = 0, mcastTunnel = 0;
    bool cpu = false;
    Fanorel::VlanMemberOutputs out{set, vlanPort, ulTunnel, mcastTunnel, cpu, nullptr, nullptr};
    Fanorel::addVlanToPortVlanSetInSlice(vid(20), groupMac(keys[1]), *ctx, *w.root, false, out);
    return ports(set);
  };
  Fanorel::ReviewPassScope const slice;
  EXPECT_EQ(expand(), (std::set<std::string>{"Ethernet2", "Ethernet3", "Port-Channel1"}));
  w.portIs(20, intf("Ethernet3"), false);
  red.mira->doMarkVlanPortDirty(Bridging::VlanIdOrNone(20), intf("Ethernet3"));
  EXPECT_EQ(expand(), (std::set<std::string>{"Ethernet2", "Port-Channel1"}));
}

}  // namespace
}  // namespace PvSetTest
