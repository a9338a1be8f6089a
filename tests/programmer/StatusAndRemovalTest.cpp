// Route hardware status (fastdrop poll times), group responses, and a route leaving its table:
// off every chip, out of every record, its chip counters given back, its room used by a failed
// route.
#include <set>

#include "ProgrammerHarness.h"
#include "zel/System.h"

namespace ProgrammerTest {
namespace {

using Fanorel::SimSwitchChip;

class RouteStatusAndRemoval : public Harness {
 protected:
  Vorn::Ptr<Fanorel::Mroute> fastdropRoute(Fanorel::MrouteTable &t, Key const &k,
                                           std::initializer_list<std::uint16_t> fastdrops) {
    auto r = t.mrouteIs(k);
    r->oifSetIs(oifSet({1}));
    r->acceptingVlanIdValueIs(10);
    for (auto v : fastdrops) r->fastdropIs(Bridging::VlanId(v), oifSet({5}));
    r->versionInc();
    return r;
  }
  static std::vector<std::string> deleted(SimSwitchChip const &chip) {
    std::vector<std::string> out;
    for (auto const &op : chip.opLog().of("doDeleteRoute")) out.push_back(op.arg("routeHandle"));
    return out;
  }
  static std::string handleOn(SimSwitchChip const &chip, Key const &k, std::uint16_t vlan) {
    for (auto const &r : routesOf(chip, k))
      if (r->key().vlanId == Bridging::VlanIdOrNone(vlan)) return std::to_string(r->routeHandle().value());
    return "";
  }
};

TEST_F(RouteStatusAndRemoval, FastdropPollTimesAreMadeOnceAndFollowTheRouteAndTheInterfaces) {
  addChip("a", 0);
  vlanIntfs({100});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = fastdropRoute(*t, k, {100, 200});  // VLAN 200 has no interface
  start();
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->fastdropLastPollTimeCount(), 1u);
  ASSERT_TRUE(rs->fastdropLastPollTimeHas("Vlan100"));
  double const made = rs->fastdropLastPollTime("Vlan100");
  EXPECT_EQ(made, Zel::System::currentTime());
  Tumo::eventLoop().advanceTime(5);
  r->versionInc();
  EXPECT_EQ(rs->fastdropLastPollTime("Vlan100"), made);
  // The interface loses its internal VLAN: the entry goes although the fastdrop stays.
  ivt->internalVlanIdDel(Nivo::IntfId("Vlan100"));
  EXPECT_FALSE(rs->fastdropLastPollTimeHas("Vlan100"));
  vlanIntfs({100});
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan100"));
  // The fastdrop goes: so does the entry.
  r->fastdropDel(Bridging::VlanId(100));
  r->versionInc();
  EXPECT_EQ(rs->fastdropLastPollTimeCount(), 0u);
}

TEST_F(RouteStatusAndRemoval, GroupResponsesAreAnsweredOnEveryPassWithdrawnOnFailureAndRemovedWithTheRoute) {
  auto a = addChip("a", 0);
  auto t = table();
  Multicast::Group::GroupKey const gk(3, 42);
  Key const k = Key::makeRouteKeyMcastGroup(gk);
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(10);
  r->mcastGroupRequestIdIs(7);
  r->versionInc();
  Key const other = sg("10.0.0.1", "239.1.1.1");
  route(*t, other, 10);
  start();
  auto response = groups->response(gk);
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->success());
  EXPECT_EQ(response->requestId(), 7u);
  EXPECT_EQ(response->responseId(), 1u);
  r->mcastGroupRequestIdIs(8);
  r->versionInc();
  EXPECT_TRUE(response->success());
  EXPECT_EQ(response->requestId(), 8u);
  EXPECT_EQ(response->responseId(), 2u);
  EXPECT_EQ(response->multicastId(), 0u);  // what the simulated chip answers

  // The chip has no room for the route any more: the requester is told, once.
  a->routeTotalIs(1);
  r->acceptingVlanIdValueIs(20);
  r->versionInc();
  ASSERT_TRUE(vrfSm()->failedMrouteHas(k));
  EXPECT_FALSE(response->success());
  EXPECT_EQ(response->multicastId(), 0u);
  EXPECT_EQ(response->requestId(), 8u);
  EXPECT_EQ(response->responseId(), 3u);
  r->versionInc();
  EXPECT_EQ(response->responseId(), 3u);

  // Removing another kind of route leaves the responses; removing the group route removes its own.
  t->mrouteDel(other);
  EXPECT_TRUE(groups->responseHas(gk));
  t->mrouteDel(k);
  EXPECT_FALSE(groups->responseHas(gk));
}

TEST_F(RouteStatusAndRemoval, RemovalDeletesEveryHardwareRoutePerChipInOrder) {
  auto a = addChip("a", 0), b = addChip("b", 1);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(5);
  r->notifyingVlanIdValueIs(6);
  r->notifyOifSetIs(oifSet({2}));
  r->fastdropIs(Bridging::VlanId(10), oifSet({3}));
  r->fastdropIs(Bridging::VlanId(20), oifSet({4}));
  r->versionInc();
  start();
  std::vector<std::vector<std::string>> expected;
  for (auto const *chip : {a.get(), b.get()}) {
    ASSERT_EQ(chip->simRouteCount(), 4u);
    expected.push_back({handleOn(*chip, k, 5), handleOn(*chip, k, 6), handleOn(*chip, k, 10), handleOn(*chip, k, 20)});
  }
  a->opLog().clear();
  b->opLog().clear();
  t->mrouteDel(k);
  EXPECT_EQ(deleted(*a), expected[0]);
  EXPECT_EQ(deleted(*b), expected[1]);
  // All of a's deletions come before b's.
  EXPECT_LT(a->opLog().ops().back().seq, b->opLog().ops().front().seq);
  for (auto const *chip : {a.get(), b.get()}) {
    EXPECT_EQ(chip->simRouteCount(), 0u);
    EXPECT_EQ(chip->simMtableOifSetCount(), 0u);
  }
  EXPECT_FALSE(routeStatus(k));
  EXPECT_FALSE(vrfSm()->zelMroute(k));
}

TEST_F(RouteStatusAndRemoval, RemovedFailedRoutesGiveTheirChipCountsBack) {
  struct Case {
    char const *what;
    std::uint32_t chipIndex;
    bool routeFull;  // else output sets full
  };
  for (auto const &c : {Case{"route failed on chip 2", 2, true}, Case{"output set failed on chip 5", 5, false}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    fabric = Fanorel::fabricFactory("fabric");
    sim = Fanorel::simFabricFactory("sim");
    mfib = Vorn::make<HwStatus>("status");
    coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    addChip("a", 0);
    addChip("x", c.chipIndex, c.routeFull ? 0 : 1000, c.routeFull ? 100000 : 0);
    auto t = table();
    Key const k = sg("10.0.0.1", "239.1.1.1");
    route(*t, k, 10);
    start();
    auto *vrf = vrfSm();
    std::uint64_t const bit = std::uint64_t{1} << (c.routeFull ? 16 + c.chipIndex : c.chipIndex);
    ASSERT_EQ(vrf->zelMroute(k)->reason(), bit);
    // Torn down on failure: the route has no chip record left, only its mask.
    EXPECT_TRUE(vrf->zelMroute(k)->chipInfoColl().empty());
    auto *zc = vrf->zelChip("x");
    EXPECT_EQ(c.routeFull ? zc->routeFailed() : zc->oifFailed(), 1u);
    t->mrouteDel(k);
    EXPECT_EQ(zc->routeFailed(), 0u);
    EXPECT_EQ(zc->oifFailed(), 0u);
    EXPECT_EQ(vrf->zelChip("a")->routeFailed(), 0u);
    EXPECT_FALSE(vrf->failedMrouteHas(k));
    EXPECT_FALSE(vrf->routeAllocFailedMrouteHas(k));
    TearDown();
  }
}

TEST_F(RouteStatusAndRemoval, RemovingAProgrammedRouteKicksTheReviewOfFailedRoutes) {
  addChip("a", 0);
  auto t = table();
  Key const good = sg("10.0.0.1", "239.1.1.1"), bad = sg("10.0.0.2", "239.1.1.2"), bad2 = sg("10.0.0.3", "239.1.1.3");
  route(*t, good, 10);
  route(*t, bad, 5000);  // out of range: failed without a chip call or chip signal
  route(*t, bad2, 5000);
  start();
  auto *vrf = vrfSm();
  ASSERT_EQ(vrf->failedMrouteCount(), 2u);
  ASSERT_EQ(vrf->timeMin(), Zel::Clock::never);
  // A failed route leaving kicks nothing; nor does a route without status.
  t->mrouteDel(bad);
  EXPECT_EQ(vrf->timeMin(), Zel::Clock::never);
  // A route programmed everywhere leaving frees room: the review is armed.
  t->mrouteDel(good);
  EXPECT_NE(vrf->timeMin(), Zel::Clock::never);
}

TEST_F(RouteStatusAndRemoval, RoomFreedByARemovedRouteProgramsAFailedRoute) {
  auto a = addChip("a", 0, 3);
  auto t = table();
  Key const big = sg("10.0.0.1", "239.1.1.1"), waiting = sg("10.0.0.2", "239.1.1.2");
  fastdropRoute(*t, big, {20, 30});  // three route entries
  route(*t, waiting, 10);
  start();
  auto *vrf = vrfSm();
  ASSERT_TRUE(vrf->failedMrouteHas(waiting));
  ASSERT_EQ(vrf->zelChip("a")->routeFailed(), 1u);
  t->mrouteDel(big);
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_FALSE(vrf->failedMrouteHas(waiting));
  EXPECT_EQ(routesOf(*a, waiting).size(), 1u);
  EXPECT_EQ(vrf->zelChip("a")->routeFailed(), 0u);
}

TEST_F(RouteStatusAndRemoval, RemovalActsOnceOnEnteringTheZombieStateAndARevivedRouteIsProgrammedAgain) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  fastdropRoute(*t, k, {20});
  start();
  auto *zm = vrfSm()->zelMroute(k);
  ASSERT_EQ(a->simRouteCount(), 2u);
  a->opLog().clear();
  zm->zelDoZombieReactors(true);
  zm->zelDoZombieReactors(true);
  EXPECT_EQ(a->opLog().count("doDeleteRoute"), 2u);
  EXPECT_EQ(a->simRouteCount(), 0u);
  zm->zelDoZombieReactors(false);
  EXPECT_EQ(a->simRouteCount(), 2u);
  zm->zelDoZombieReactors(true);
  // Every handle deleted exactly once.
  auto const gone = deleted(*a);
  EXPECT_EQ(gone.size(), 4u);
  EXPECT_EQ(std::set<std::string>(gone.begin(), gone.end()).size(), 4u);
  for (auto const &op : a->opLog().of("doDeleteRoute")) EXPECT_NE(op.result, "unknown");
  EXPECT_EQ(a->simRouteCount(), 0u);
}

TEST_F(RouteStatusAndRemoval, ChipCountersNeverDropBelowZero) {
  addChip("a", 0, 1);
  auto t = table();
  Key const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.1.2");
  route(*t, k1, 10);
  auto r2 = route(*t, k2, 10);
  start(false, true);
  auto *zc = vrfSm()->zelChip("a");
  ASSERT_EQ(zc->routeFailed(), 1u);
  // Failures repeated, DF changes, removals in every order.
  r2->versionInc();
  r2->dfVersionInc();
  t->mrouteDel(k1);
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_EQ(zc->routeFailed(), 0u);
  t->mrouteDel(k2);
  EXPECT_EQ(zc->routeFailed(), 0u);
  EXPECT_EQ(zc->oifFailed(), 0u);
  // A decrement the bookkeeping does not back stops at 0.
  EXPECT_EQ(zc->routeFailedDec(1), 0u);
  EXPECT_EQ(zc->oifFailedDec(3), 0u);
}

TEST_F(RouteStatusAndRemoval, RouteWhoseKeyHasABoundaryRouteLeavesTheStatusToIt) {
  addChip("a", 0);
  vlanIntfs({10, 40});
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  route(*t, k, 10);
  t->boundaryMrouteIs(k)->fastdropIs(Bridging::VlanId(40), oifSet({4}));
  start();
  ASSERT_EQ(routeStatus(k)->acceptingIntfId(), Nivo::IntfId("Vlan10"));
  t->mrouteDel(k);
  auto rs = routeStatus(k);
  ASSERT_TRUE(rs);
  // What the route wrote goes; the boundary route's poll time stays.
  EXPECT_EQ(rs->acceptingIntfId(), Nivo::IntfId());
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan40"));
  EXPECT_EQ(rs->hwFlags().value(), 0);
}

}  // namespace
}  // namespace ProgrammerTest
