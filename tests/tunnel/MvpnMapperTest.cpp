/*
 * Drives the mapper machine through changes of routes, RIB entries and VRFs and checks the maps it
 * leaves. A route reaches a tunnel in two steps, route to tree from the encapsulation status and
 * tree to tunnel from the RIB, and most cases change one step while the other stays. Expected maps
 * are written out, or taken as a dump from a second machine that started clean. The later cases
 * restart a machine over maps an earlier one left, and change inputs while a yielding start is
 * still under way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "MvpnFixture.h"
#include "tunnel/MvpnMapperSm.h"

using namespace MvpnTest;
using Fanorel::MvpnMapperSm;

namespace {

class MvpnMapperTest : public MvpnWorld {
 public:
  // The caller's pointer keeps the machine running; setting it to null tears the machine down
  // while the inputs and the mapper live on in the fixture.
  Vorn::Ptr<MvpnMapperSm> start(Quorx::SmControl const &c) {
    return MvpnMapperSm::MvpnMapperSmIs(encap, rib, mapper, c);
  }
  Vorn::Ptr<MvpnMapperSm> startSync() { return start(sync()); }
  // Null means the route has no tunnel. The pointer leads into the mapper's map, so tests read it
  // at once and ask again after a change.
  TableId const *tunnelOf(int vrf, char const *group) const { return mapper->routeKeyToTunnelId(vrk(vrf, group)); }
  // False both when the tunnel has no entry and when its set lacks the route; tests that must tell
  // these apart look up the entry.
  bool inRoutes(std::uint64_t tunnel, int vrf, char const *group) const {
    auto c = mapper->tunnelIdToRouteKeys(TableId(tunnel));
    return c && c->keyCollHas(vrk(vrf, group));
  }
  bool inTrees(std::uint64_t tunnel, char const *t) const {
    auto c = mapper->tunnelIdToTreeIdColl(TableId(tunnel));
    return c && c->keyCollHas(tree(t));
  }
  // Copies the value out, so the result stays valid after the map changes.
  std::optional<VrfId> vrfOf(char const *t) const {
    auto const *v = mapper->treeIdToVrfId(tree(t));
    return v ? std::optional<VrfId>(*v) : std::nullopt;
  }
};

}  // namespace

TEST_F(MvpnMapperTest, ARouteWhoseTreeMovesFollowsTheNewTreesTunnel) {
  ribIs("T1", 10);
  ribIs("T2", 20);
  route(1, "239.1.1.1", "T1");
  auto sm = startSync();
  ASSERT_TRUE(mapper->ready());
  ASSERT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(10));
  // One write must update four places: the route's tunnel, the sets of tunnels 10 and 20, and the
  // VRFs of both trees.
  route(1, "239.1.1.1", "T2");
  EXPECT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(20));
  EXPECT_TRUE(inRoutes(20, 1, "239.1.1.1"));
  EXPECT_FALSE(inRoutes(10, 1, "239.1.1.1"));
  EXPECT_EQ(mapper->tunnelIdToRouteKeys(TableId(10)), nullptr) << "an emptied set goes with its tunnel entry";
  EXPECT_EQ(vrfOf("T2"), VrfId(1));
  EXPECT_EQ(vrfOf("T1"), std::nullopt) << "T1 lost its only member";
  EXPECT_TRUE(inTrees(10, "T1")) << "the RIB side does not depend on routes";
}

// Leaving T1 and joining T2 touch the same set, that of tunnel 10. If the key were added for T2
// and then withdrawn for T1, the route would vanish from the set although its tunnel is still 10.
TEST_F(MvpnMapperTest, ARouteMovingBetweenTwoTreesOfOneTunnelStaysInThatTunnel) {
  ribIs("T1", 10);
  ribIs("T2", 10);
  route(1, "239.1.1.1", "T1");
  auto sm = startSync();
  route(1, "239.1.1.1", "T2");
  EXPECT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(10));
  EXPECT_TRUE(inRoutes(10, 1, "239.1.1.1"));
  EXPECT_TRUE(inTrees(10, "T1") && inTrees(10, "T2"));
}

TEST_F(MvpnMapperTest, TheRibEntryMayComeBeforeOrAfterTheEncapsulationWithTheSameMaps) {
  auto sm = startSync();
  route(1, "239.1.1.1", "T1");
  intfRoute(1, "239.1.1.2", 100, "T1");
  // The tree's VRF comes from the encapsulation alone, so it is known before the RIB has an entry.
  EXPECT_EQ(vrfOf("T1"), VrfId(1));
  EXPECT_EQ(tunnelOf(1, "239.1.1.1"), nullptr) << "no RIB entry yet: no route entry, no tunnel set";
  EXPECT_TRUE(mapper->tunnelIdToRouteKeysColl().empty());
  ribIs("T1", 10);
  // Taken as text, so it can be compared with another mapper's content later.
  std::string const late = dump(*mapper);
  EXPECT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(10));
  EXPECT_EQ(*mapper->routeIntfKeyToTunnelId(MvpnVrfRouteIntfKey(VrfId(1), rik("239.1.1.2", 100))), TableId(10));

  sm = nullptr;
  auto other = Vorn::make<MvpnMapper>(nullptr, nullptr);
  auto encap2 = Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("e2");
  auto rib2 = Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("r2");
  auto sm2 = MvpnMapperSm::MvpnMapperSmIs(encap2, rib2, other, sync());
  // The reverse order on fresh objects: here the RIB entry is present before either route arrives.
  rib2->entryIs(tree("T1"), TableId(10));
  encap2->vrfStatusIs(VrfId(1))->encapTunnelIs(rk("239.1.1.1"), Routing::Multicast::MvpnEncapTunnel(tree("T1")));
  encap2->vrfStatusIs(VrfId(1))->encapIntfTunnelIs(rik("239.1.1.2", 100),
                                                   Routing::Multicast::MvpnEncapIntfTunnel(tree("T1")));
  EXPECT_EQ(dump(*other), late);
}

TEST_F(MvpnMapperTest, ARibEntryRemovedBeforeItsRoutesTakesTheRoutesButNotTheTreesVrf) {
  ribIs("T1", 10);
  route(1, "239.1.1.1", "T1");
  route(2, "239.1.1.2", "T1");
  auto sm = startSync();
  // The encapsulation still names T1 for both routes, so the tree keeps its members and its VRF,
  // the smaller of 1 and 2. Only what needs a tunnel goes.
  ribDel("T1");
  EXPECT_EQ(tunnelOf(1, "239.1.1.1"), nullptr);
  EXPECT_EQ(tunnelOf(2, "239.1.1.2"), nullptr);
  EXPECT_TRUE(mapper->tunnelIdToRouteKeysColl().empty());
  EXPECT_TRUE(mapper->tunnelIdToTreeIdCollColl().empty());
  EXPECT_EQ(vrfOf("T1"), VrfId(1));
  routeDel(1, "239.1.1.1");
  routeDel(2, "239.1.1.2");
  // With the last member gone the tree loses its VRF too, and nothing remains.
  EXPECT_EQ(dump(*mapper), "");
}

TEST_F(MvpnMapperTest, ARibTunnelChangeMovesTheTreeAndEveryRouteOnIt) {
  ribIs("T1", 10);
  route(1, "239.1.1.1", "T1");
  // The interface route sits in another VRF, so the move has to reach the tree's members across
  // VRFs and in both route maps.
  intfRoute(2, "239.1.1.2", 200, "T1");
  auto sm = startSync();
  ribIs("T1", 20);
  EXPECT_TRUE(inTrees(20, "T1"));
  // The old tunnel's sets must be gone as entries, not just empty.
  EXPECT_EQ(mapper->tunnelIdToTreeIdColl(TableId(10)), nullptr);
  EXPECT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(20));
  EXPECT_TRUE(inRoutes(20, 1, "239.1.1.1"));
  EXPECT_EQ(mapper->tunnelIdToRouteKeys(TableId(10)), nullptr);
  EXPECT_EQ(*mapper->routeIntfKeyToTunnelId(MvpnVrfRouteIntfKey(VrfId(2), rik("239.1.1.2", 200))), TableId(20));
  EXPECT_EQ(mapper->tunnelIdToRouteIntfKeys(TableId(10)), nullptr);
}

// The tree's members are (VRF id, key) and its VRF one still among them (the smallest).
TEST_F(MvpnMapperTest, ATreesVrfIsOneOfItsRemainingMembers) {
  ribIs("T", 10);
  auto sm = startSync();
  // Members go {5}, {3, 5}, {5}, {5, 7}, {7}, {}, so the VRF reads 3, 5, 7 and then none at the
  // checks.
  route(5, "239.1.1.1", "T");
  route(3, "239.1.1.1", "T");  // the same route key in another VRF: a member of its own
  EXPECT_EQ(vrfOf("T"), VrfId(3));
  routeDel(3, "239.1.1.1");
  EXPECT_EQ(vrfOf("T"), VrfId(5)) << "VRF 3 left; VRF 5 still uses the tree";
  route(7, "239.1.1.9", "T");
  routeDel(5, "239.1.1.1");
  EXPECT_EQ(vrfOf("T"), VrfId(7));
  routeDel(7, "239.1.1.9");
  EXPECT_EQ(vrfOf("T"), std::nullopt);
}

// A RIB entry whose tunnel id has every bit set has no tunnel: no step maps it.
TEST_F(MvpnMapperTest, ARibEntryWithoutTunnelIsAbsentForEveryMap) {
  rib->entryIs(tree("T"), TableId::none());
  route(1, "239.1.1.1", "T");
  auto sm = startSync();
  EXPECT_TRUE(mapper->tunnelIdToTreeIdCollColl().empty());
  EXPECT_TRUE(mapper->routeKeyToTunnelIdColl().empty());
  EXPECT_TRUE(mapper->tunnelIdToRouteKeysColl().empty());
  // Giving the same entry a real tunnel must map the waiting route, just as a newly added entry
  // would.
  ribIs("T", 10);
  EXPECT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(10));
  // Going back to no tunnel acts like a removal: the tree's VRF stays because the route still
  // names the tree.
  rib->entryIs(tree("T"), TableId::none());
  EXPECT_EQ(dump(*mapper), "tree T vrf 1\n");
}

TEST_F(MvpnMapperTest, AnEqualReNotificationChangesNothing) {
  ribIs("T", 10);
  route(1, "239.1.1.1", "T");
  auto sm = startSync();
  std::string const before = dump(*mapper);
  // Attached after the start, so it records only what the repeated event causes.
  MapperWatch watch(mapper.get());
  // The handler is called directly with equal old and new values. Treating this as a removal
  // followed by an addition would end in the same dump, but the watch would have seen the entry
  // go.
  sm->eventToEncapTunnelStream(VrfId(1), rk("239.1.1.1"), Routing::Multicast::MvpnEncapTunnel(tree("T")),
                               Routing::Multicast::MvpnEncapTunnel(tree("T")));
  EXPECT_EQ(dump(*mapper), before);
  EXPECT_TRUE(watch.removed.empty());
}

// The maps follow the inputs, not the order in which their changes arrived.
TEST_F(MvpnMapperTest, TheSameInputsInAnyOrderGiveTheSameMaps) {
  std::vector<std::function<void(MvpnMapperTest &)>> const steps{
      [](MvpnMapperTest &t) { t.ribIs("T1", 10); },
      [](MvpnMapperTest &t) { t.ribIs("T2", 20); },
      [](MvpnMapperTest &t) { t.ribIs("T3", 10); },
      [](MvpnMapperTest &t) { t.route(4, "239.1.1.1", "T1"); },
      [](MvpnMapperTest &t) { t.route(2, "239.1.1.2", "T1"); },
      [](MvpnMapperTest &t) { t.route(2, "239.1.1.3", "T2"); },
      [](MvpnMapperTest &t) { t.intfRoute(3, "239.1.1.4", 30, "T2"); },
      [](MvpnMapperTest &t) { t.intfRoute(1, "239.1.1.5", 10, "T3"); },
      [](MvpnMapperTest &t) { t.route(6, "239.1.1.5", "T3"); },
  };
  // Holds indexes into the steps, so each pass permutes numbers and leaves the steps alone.
  std::vector<std::size_t> order(steps.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::string expected;
  for (int pass = 0; pass < 4; ++pass) {
    // New inputs and a new mapper for each pass; the machine is local to the loop body, so the
    // previous one is gone before its objects are replaced.
    encap = Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("e");
    rib = Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("r");
    mapper = Vorn::make<MvpnMapper>(nullptr, nullptr);
    auto sm = startSync();
    for (std::size_t i : order) steps[i](*this);
    if (pass == 0)
      expected = dump(*mapper);
    else
      EXPECT_EQ(dump(*mapper), expected) << "order pass " << pass;
    // The orders are 0 to 8, then 8 to 0, then 4 3 2 1 0 8 7 6 5, and last 5 3 2 1 0 8 7 6 4. RIB
    // entries thus come before their routes in some passes and after them in others.
    if (pass == 0) std::reverse(order.begin(), order.end());
    if (pass == 1) std::rotate(order.begin(), order.begin() + 4, order.end());
    if (pass == 2) std::swap(order[0], order[order.size() - 1]);
  }
  // T1 has routes in VRFs 4 and 2, giving 2. T3 has a route in VRF 6 and an interface route in VRF
  // 1, giving 1, so both kinds of route count as members.
  EXPECT_NE(expected.find("tree T1 vrf 2"), std::string::npos) << expected;
  EXPECT_NE(expected.find("tree T3 vrf 1"), std::string::npos) << expected;
}

TEST_F(MvpnMapperTest, AVrfStatusThatGoesWithdrawsEveryRouteOfThatVrf) {
  ribIs("T1", 10);
  route(1, "239.1.1.1", "T1");
  intfRoute(1, "239.1.1.2", 100, "T1");
  route(2, "239.1.1.3", "T1");
  auto sm = startSync();
  // No route is deleted one by one here: the machine has to withdraw the VRF's routes itself when
  // the status goes. T1 passes from VRF 1 to VRF 2, whose route keeps it in use.
  encap->vrfStatusDel(VrfId(1));
  EXPECT_EQ(dump(*mapper), "tree T1 vrf 2\nroute 2 239.1.1.3 -> 10\ntunnel 10 route 2 239.1.1.3\ntunnel 10 tree T1\n");
  route(1, "239.1.1.1", "T1");  // a VRF added later reports its routes at once
  EXPECT_EQ(vrfOf("T1"), VrfId(1));
  EXPECT_EQ(*tunnelOf(1, "239.1.1.1"), TableId(10));
}

TEST_F(MvpnMapperTest, TeardownLeavesReadyFalseAndEveryEntry) {
  ribIs("T1", 10);
  route(1, "239.1.1.1", "T1");
  auto sm = startSync();
  std::string const before = dump(*mapper);
  EXPECT_TRUE(mapper->ready());
  // The maps outlive the machine so that a successor can reconcile them; ready is what tells
  // readers that nobody maintains them meanwhile.
  sm = nullptr;
  EXPECT_FALSE(mapper->ready());
  EXPECT_EQ(dump(*mapper), before);
}

TEST_F(MvpnMapperTest, ANullInputIsAnAssertion) {
  // The fixture's handler throws, so the failed precondition shows up as an exception here.
  EXPECT_THROW(MvpnMapperSm::MvpnMapperSmIs(encap, nullptr, mapper, sync()), Zel::AssertionFailure);
}

// ---- a new machine over the maps an earlier one left ----

namespace {
struct Mode {
  char const *name;
  bool async;
};
// Runs the same restart once synchronously and once with a yield at each element; both must end
// alike.
class MvpnMapperRestartTest : public MvpnMapperTest, public ::testing::WithParamInterface<Mode> {};
}  // namespace

TEST_P(MvpnMapperRestartTest, OnlyStaleEntriesGoAndReadyReturns) {
  ribIs("T1", 10);
  ribIs("T2", 20);
  ribIs("T3", 30);
  route(1, "239.1.1.1", "T1");
  route(2, "239.1.1.2", "T2");
  intfRoute(2, "239.1.1.3", 200, "T2");
  route(3, "239.1.1.4", "T3");
  auto sm = startSync();
  // From here the inputs change unobserved, so the mapper keeps the picture of the first run.
  sm = nullptr;
  // While no machine runs: a route goes, a tree gets another VRF, a tunnel goes, a route arrives.
  routeDel(1, "239.1.1.1");
  route(2, "239.1.1.4", "T3");
  routeDel(3, "239.1.1.4");
  // The routes on T2 stay in the encapsulation. After the restart T2 must keep VRF 2 but have no
  // tunnel, and tunnel 20 must have no entry.
  ribDel("T2");
  route(4, "239.1.1.5", "T1");
  std::string const stale = dump(*mapper);
  EXPECT_NE(stale.find("tree T3 vrf 3"), std::string::npos);

  // Collects the expected maps from a machine that sees only the final inputs. That machine ends
  // with the inner scope, and its entries remain for the comparison.
  auto fresh = Vorn::make<MvpnMapper>(nullptr, nullptr);
  {
    auto e = Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("e");
    auto r = Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("r");
    auto clean = MvpnMapperSm::MvpnMapperSmIs(e, r, fresh, sync());
    r->entryIs(tree("T1"), TableId(10));
    r->entryIs(tree("T3"), TableId(30));
    e->vrfStatusIs(VrfId(2))->encapTunnelIs(rk("239.1.1.4"), Routing::Multicast::MvpnEncapTunnel(tree("T3")));
    e->vrfStatusIs(VrfId(2))->encapIntfTunnelIs(rik("239.1.1.3", 200),
                                                Routing::Multicast::MvpnEncapIntfTunnel(tree("T2")));
    e->vrfStatusIs(VrfId(4))->encapTunnelIs(rk("239.1.1.5"), Routing::Multicast::MvpnEncapTunnel(tree("T1")));
    e->vrfStatusIs(VrfId(2))->encapTunnelIs(rk("239.1.1.2"), Routing::Multicast::MvpnEncapTunnel(tree("T2")));
  }

  MapperWatch watch(mapper.get());
  EXPECT_FALSE(mapper->ready()) << "the earlier machine left ready false";
  if (GetParam().async) yieldAlways();
  auto again = start(GetParam().async ? async() : sync());
  if (GetParam().async) {
    EXPECT_FALSE(mapper->ready()) << "the scans and reconciliations run in tasks";
  }
  runUntilIdle();
  EXPECT_TRUE(mapper->ready());
  ASSERT_FALSE(watch.readies.empty());
  // Only the last value counts; ready must end true after the reconciliation.
  EXPECT_EQ(watch.readies.back(), true);
  EXPECT_EQ(dump(*mapper), dump(*fresh)) << "the restart computes what a clean start does";
  // Entries the scan produced were never removed on the way; only stale ones were.
  for (auto const &r : watch.removed)
    EXPECT_TRUE(r == "route 239.1.1.1" || r == "route 239.1.1.2" || r == "route 239.1.1.4" || r == "trees of 20" ||
                r == "tree T2")
        << r;
  // This route was added while no machine ran. Removing it even briefly would mean the
  // reconciliation had worked from an incomplete scan.
  EXPECT_EQ(std::count(watch.removed.begin(), watch.removed.end(), "route 239.1.1.5"), 0);
  EXPECT_EQ(again->mvpnMap(), mapper) << "the same mapper object, reconciled in place";
}

// The mode's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, MvpnMapperRestartTest,
                         ::testing::Values(Mode{"synchronous", false}, Mode{"yieldingAtEveryElement", true}),
                         [](auto const &info) { return std::string(info.param.name); });

TEST_F(MvpnMapperTest, ChangesDuringAYieldingStartEndInTheSameMaps) {
  ribIs("T1", 10);
  for (int i = 0; i < 6; ++i) route(1 + i % 3, fmt::format("239.1.1.{}", i).c_str(), "T1");
  yieldAlways();
  auto sm = start(async());
  EXPECT_FALSE(mapper->ready());
  // A few single turns let the start begin before the inputs change.
  for (int step = 0; step < 4; ++step) Tumo::eventLoop().runOnce();
  route(9, "239.9.9.9", "T1");
  routeDel(1, "239.1.1.0");
  ribIs("T2", 20);
  // This route exists already on T1, so the change is a move to T2, not an addition.
  route(2, "239.1.1.1", "T2");
  runUntilIdle();
  EXPECT_TRUE(mapper->ready());

  auto fresh = Vorn::make<MvpnMapper>(nullptr, nullptr);
  // A second, synchronous machine over the same final inputs gives the expected maps.
  auto clean = MvpnMapperSm::MvpnMapperSmIs(encap, rib, fresh, sync());
  EXPECT_EQ(dump(*mapper), dump(*fresh));
  EXPECT_EQ(sm->scheduler(), scheduler);
}
