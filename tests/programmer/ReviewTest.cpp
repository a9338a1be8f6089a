// The failed-route review: resource-full bookkeeping and messages, kicks, the review timer's
// delays in virtual time, the walks.
#include "ProgrammerHarness.h"

namespace ProgrammerTest {
namespace {

class Review : public Harness {
 protected:
  double now() const { return Tumo::eventLoop().now(); }
};

TEST_F(Review, ResourceFullAndRecoveryWhenTheChipFreesRoom) {
  auto a = addChip("a", 0, 2);
  auto t = table();
  Key const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.1.2"), k3 = sg("10.0.0.3", "239.1.1.3");
  route(*t, k1, 10);
  route(*t, k2, 10);
  start();
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 0u);
  route(*t, k3, 10);
  auto *vrf = vrfSm();
  EXPECT_TRUE(vrf->failedMrouteHas(k3));
  EXPECT_TRUE(vrf->routeAllocFailedMrouteHas(k3));
  EXPECT_EQ(vrf->zelChip("a")->routeFailed(), 1u);
  EXPECT_TRUE(mfib->hwResourceFull());
  EXPECT_EQ(vrfStatus()->failedMroutes(), 1u);
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
  EXPECT_EQ(Log::recorder().entries().back().text,
            "Hardware resources are insufficient to program all multicast routes.");
  EXPECT_EQ(routeStatus(k3)->hwFlags().value(), 1);
  EXPECT_EQ(vrf->timeMin(), Zel::Clock::never);

  // Removing a programmed route frees a TCAM entry: the chip says so, the review is armed at
  // the timer's minimum delay.
  t->mrouteDel(k1);
  double const armedAt = now();
  EXPECT_DOUBLE_EQ(vrf->timeMin(), armedAt + Fanorel::MrouteSm::reviewMinDelay);
  Tumo::eventLoop().advanceTime(0.05);
  EXPECT_TRUE(vrf->failedMrouteHas(k3));
  Tumo::eventLoop().advanceTime(0.06);
  EXPECT_FALSE(vrf->failedMrouteHas(k3));
  EXPECT_EQ(routesOf(*a, k3).size(), 1u);
  EXPECT_EQ(routeStatus(k3)->hwFlags().value(), 0);
  EXPECT_EQ(vrf->zelChip("a")->routeFailed(), 0u);
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_EQ(vrfStatus()->failedMroutes(), 0u);
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  EXPECT_DOUBLE_EQ(vrf->reviewTimer()->lastReviewTime(), armedAt + Fanorel::MrouteSm::reviewMinDelay);
  EXPECT_EQ(vrf->timeMin(), Zel::Clock::never);
}

TEST_F(Review, TimerDelaysGrowFromTheMinimumToTheMaximumAsCreditsRunOut) {
  addChip("a", 0);
  table();
  start();
  auto *vrf = vrfSm();
  // Each kick followed at once by its review: the four credits go, the fifth kick waits the most.
  for (unsigned i = 0; i < Fanorel::MrouteSm::reviewCredits; ++i) {
    vrf->doKickReview();
    EXPECT_DOUBLE_EQ(vrf->timeMin(), now() + Fanorel::MrouteSm::reviewMinDelay) << i;
    vrf->handleClock();
    EXPECT_EQ(vrf->timeMin(), Zel::Clock::never);
  }
  vrf->doKickReview();
  EXPECT_DOUBLE_EQ(vrf->timeMin(), now() + Fanorel::MrouteSm::reviewMaxDelay);
  // A second kick keeps the armed deadline.
  vrf->doKickReview();
  EXPECT_DOUBLE_EQ(vrf->timeMin(), now() + Fanorel::MrouteSm::reviewMaxDelay);
  Tumo::eventLoop().advanceTime(Fanorel::MrouteSm::reviewMaxDelay);
  EXPECT_EQ(vrf->timeMin(), Zel::Clock::never);
}

TEST_F(Review, FailedWalkStopsAtTheFirstRouteThatStillFails) {
  auto a = addChip("a", 0, 1);
  auto t = table();
  std::vector<Key> keys{sg("10.0.0.1", "239.1.1.1"), sg("10.0.0.2", "239.1.1.2"), sg("10.0.0.3", "239.1.1.3"),
                        sg("10.0.0.4", "239.1.1.4")};
  for (auto const &k : keys) route(*t, k, 10);
  start();
  auto *vrf = vrfSm();
  ASSERT_EQ(vrf->failedMrouteCount(), 3u);
  a->opLog().clear();
  a->routeTotalIs(2);
  a->mrouteTcamFreeIs(true);  // the driver reports room
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_FALSE(vrf->failedMrouteHas(keys[1]));
  EXPECT_TRUE(vrf->failedMrouteHas(keys[2]));
  EXPECT_TRUE(vrf->failedMrouteHas(keys[3]));
  for (auto const &op : a->opLog().of("doAllocateRoute")) EXPECT_NE(op.arg("sg"), keys[3].pretty());
  EXPECT_EQ(activeRoutes(*a), 2u);
}

// No review can program a route whose values are out of range: at the head of the walk it must
// not hold back the routes that failed for room.
TEST_F(Review, AnOutOfRangeRouteAtTheHeadOfTheWalkDoesNotBlockTheRoutesBehindIt) {
  auto a = addChip("a", 0, 1);
  auto t = table();
  Key const bad = sg("10.0.0.1", "239.1.1.1"), held = sg("10.0.0.2", "239.1.1.2"), full = sg("10.0.0.3", "239.1.1.3");
  route(*t, bad, 5000);
  route(*t, held, 10);
  route(*t, full, 10);
  start();
  auto *vrf = vrfSm();
  ASSERT_TRUE(vrf->failedMrouteHas(bad));
  ASSERT_EQ(vrf->failedMrouteColl().begin()->first, bad);
  ASSERT_TRUE(vrf->failedMrouteHas(full));
  a->opLog().clear();
  a->routeTotalIs(2);
  a->mrouteTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_FALSE(vrf->failedMrouteHas(full));
  EXPECT_EQ(routesOf(*a, full).size(), 1u);
  EXPECT_TRUE(vrf->failedMrouteHas(bad));
  for (auto const &op : a->opLog().of("doAllocateRoute")) EXPECT_NE(op.arg("sg"), bad.pretty());
}

// Values out of range written by another process fail the route, but no hardware is short.
TEST_F(Review, AnOutOfRangeRouteIsNoResourceFailure) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  start();
  route(*t, k, 5000);
  auto *vrf = vrfSm();
  EXPECT_TRUE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrfStatus()->failedMroutes(), 1u);
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 0u);
  // A route that fails for room beside it is one.
  auto const full = sg("10.0.0.2", "239.1.1.2");
  a->routeTotalIs(0);
  route(*t, full, 10);
  EXPECT_TRUE(mfib->hwResourceFull());
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
  // It goes; the out-of-range one stays failed, and the family is back to normal.
  t->mrouteDel(full);
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  EXPECT_TRUE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrfStatus()->failedMroutes(), 1u);
}

TEST_F(Review, FamilyFlagStaysWhileAnyVrfHasFailures) {
  auto a = addChip("a", 0, 2);
  auto red = table("red"), blue = table("blue");
  Key const r1 = sg("10.0.0.1", "239.1.1.1"), r2 = sg("10.0.0.2", "239.1.1.2");
  Key const b1 = sg("10.0.1.1", "239.1.2.1"), b2 = sg("10.0.1.2", "239.1.2.2");
  start();
  route(*red, r1, 10);
  route(*blue, b1, 10);
  route(*red, r2, 10);   // fails
  route(*blue, b2, 10);  // fails
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
  EXPECT_TRUE(mfib->hwResourceFull());
  // Blue's failed route goes: red still fails, so the family stays full.
  blue->mrouteDel(b2);
  EXPECT_FALSE(vrfSm("blue")->failedMrouteHas(b2));
  EXPECT_TRUE(mfib->hwResourceFull());
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 0u);
  // Room on the chip: red's route is programmed at the next review.
  blue->mrouteDel(b1);
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_FALSE(vrfSm("red")->failedMrouteHas(r2));
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
}

TEST_F(Review, OutputSetOnlyFailuresAreSilentWithNoLoggingForOifFailures) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    SetUp();
    mfib = Vorn::make<HwStatus>("status");
    fabric = Fanorel::fabricFactory("fabric");
    sim = Fanorel::simFabricFactory("sim");
    coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
    addChip("a", 0, 100, 1);
    auto t = table();
    Key const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.1.2");
    route(*t, k1, 10, {1});
    route(*t, k2, 10, {2});  // no port/VLAN entry left
    start(silent);
    auto *vrf = vrfSm();
    EXPECT_TRUE(vrf->failedMrouteHas(k2));
    EXPECT_EQ(vrf->failedMroute(k2).reason, 1u);
    EXPECT_FALSE(vrf->routeAllocFailedMrouteHas(k2));
    EXPECT_EQ(vrfStatus()->failedMroutes(), 1u);
    EXPECT_EQ(routeStatus(k2)->hwFlags().value(), 2);
    EXPECT_EQ(mfib->hwResourceFull(), !silent);
    EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), silent ? 0u : 1u);
    TearDown();
  }
}

TEST_F(Review, NotReadyInterfacesAreRetriedAtTheNextReview) {
  auto a = addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  a->allocateMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
  route(*t, k, 10);
  start();
  auto *vrf = vrfSm();
  EXPECT_TRUE(vrf->retryMrouteHas(k));
  EXPECT_FALSE(vrf->failedMrouteHas(k));
  // Still not ready at the review: it comes back for the next one.
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_TRUE(vrf->retryMrouteHas(k));
  EXPECT_EQ(a->simRouteCount(), 0u);
  a->allocateMtableOifSetReasonIs(0);
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_FALSE(vrf->retryMrouteHas(k));
  EXPECT_EQ(activeRoutes(*a), 1u);
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 0u);
}

TEST_F(Review, DirtyFailedRouteLeavesWithoutReprogrammingAndGivesBackItsCount) {
  auto a = addChip("a", 0, 1);
  auto t = table();
  Key const k1 = sg("10.0.0.1", "239.1.1.1"), k2 = sg("10.0.0.2", "239.1.1.2");
  route(*t, k1, 10);
  auto r2 = route(*t, k2, 10);
  start();
  auto *vrf = vrfSm();
  ASSERT_TRUE(vrf->failedMrouteHas(k2));
  t->dirtyInfoIs()->walkAllMroutesIs(true);
  r2->dirtyIs(true);
  a->opLog().clear();
  vrf->doKickReview();
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_FALSE(vrf->failedMrouteHas(k2));
  EXPECT_EQ(a->opLog().count("doAllocateRoute"), 0u);
  EXPECT_EQ(vrf->zelChip("a")->routeFailed(), 0u);
  EXPECT_FALSE(mfib->hwResourceFull());
}

TEST_F(Review, DfChangesAskForAReviewWithoutWrappingTheChipCount) {
  auto a = addChip("a", 0, 100, 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  auto r = route(*t, k, 10);
  start(false, true);
  auto *vrf = vrfSm();
  ASSERT_EQ(vrf->zelChip("a")->oifFailed(), 1u);
  a->mtableFreeIs(true);  // the driver reports room; the route still does not fit
  Tumo::eventLoop().advanceTime(1.0);
  for (int i = 0; i < 3; ++i) {
    r->dfVersionInc();
    EXPECT_EQ(vrf->zelChip("a")->oifFailed(), 1u);
  }
}

TEST_F(Review, RouteRemovedFromTheTableLeavesTheReview) {
  addChip("a", 0, 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  route(*t, k, 10);
  start();
  auto *vrf = vrfSm();
  ASSERT_TRUE(vrf->failedMrouteHas(k));
  t->mrouteDel(k);
  EXPECT_FALSE(vrf->failedMrouteHas(k));
  EXPECT_EQ(vrf->zelChip("a")->routeFailed(), 0u);
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 1u);
}

}  // namespace
}  // namespace ProgrammerTest
