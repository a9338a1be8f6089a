// The per-VRF programmer: chips and their reactors, batch commits, start-up status cleanup,
// internal-VLAN changes, teardown.
#include "ProgrammerHarness.h"

namespace ProgrammerTest {
namespace {

class PerVrfProgrammer : public Harness {};

TEST_F(PerVrfProgrammer, EveryBatchVersionChangeCommitsOncePerChip) {
  auto a = addChip("a", 0), b = addChip("b", 1), c = addChip("c", 2);
  auto t = table();
  route(*t, sg("10.0.0.1", "239.1.1.1"), 10);
  // The route is programmed at start, yet the first version change below brings the count to
  // exactly 1, so starting commits nothing.
  startSm(t.get());
  t->mrouteBatchVersionInc();
  for (auto const *chip : {a.get(), b.get(), c.get()}) EXPECT_EQ(chip->commitCount(), 1u);
  t->mrouteBatchVersionInc();
  for (auto const *chip : {a.get(), b.get(), c.get()}) EXPECT_EQ(chip->commitCount(), 2u);
  // Route changes commit nothing.
  route(*t, sg("10.0.0.2", "239.1.1.2"), 10);
  EXPECT_EQ(a->commitCount(), 2u);
}

TEST_F(PerVrfProgrammer, StartUpDeletesOnlyTheStatusOfRoutesTheTableNoLongerHolds) {
  addChip("a", 0);
  auto t = table();
  Key const kept = sg("10.0.0.1", "239.1.1.1"), stale = sg("10.0.0.9", "239.1.1.9");
  route(*t, kept, 10);
  auto vs = mfib->vrfStatusIs(L3::VrfName("default"));
  // A nonzero flag set before the start, so that the 0 read afterwards can only come from a
  // rewrite.
  vs->routeIs(kept)->hwFlagsIs(Routing::Multicast::Fib::Hardware::RouteStatus::HwFlags(1));
  vs->routeIs(stale);
  // Another VRF's statuses are not this programmer's.
  auto other = mfib->vrfStatusIs(L3::VrfName("red"));
  other->routeIs(stale);
  startSm(t.get());
  EXPECT_TRUE(vs->routeHas(kept));
  EXPECT_EQ(vs->route(kept)->hwFlags().value(), 0);  // rewritten by the programming
  EXPECT_FALSE(vs->routeHas(stale));
  EXPECT_TRUE(other->routeHas(stale));
}

// Statuses of kept and stale keys interleaved: before, between and after the table's routes, and
// a key only a boundary route holds.
TEST_F(PerVrfProgrammer, StartUpKeepsExactlyTheStatusesTheTableBacksWhereverTheyFallInKeyOrder) {
  addChip("a", 0);
  auto t = table();
  auto vs = mfib->vrfStatusIs(L3::VrfName("default"));
  // held says what backs the key in the table: nothing, a computed route, or a boundary route
  // alone.
  struct Entry {
    Key key;
    enum { stale, route, boundary } held;
  };
  // The sources ascend from .10 to .80 in one group. Stale keys stand before the first route
  // (.10), twice in a row (.30 and .40) and after the last (.80), where a walk comparing two
  // ordered collections can easily slip.
  std::vector<Entry> const entries{
      {sg("10.0.0.10", "239.1.1.1"), Entry::stale},    {sg("10.0.0.20", "239.1.1.1"), Entry::route},
      {sg("10.0.0.30", "239.1.1.1"), Entry::stale},    {sg("10.0.0.40", "239.1.1.1"), Entry::stale},
      {sg("10.0.0.50", "239.1.1.1"), Entry::boundary}, {sg("10.0.0.60", "239.1.1.1"), Entry::route},
      {sg("10.0.0.70", "239.1.1.1"), Entry::route},    {sg("10.0.0.80", "239.1.1.1"), Entry::stale},
  };
  for (auto const &e : entries) {
    // Each key gets a status before the programmer exists, so what remains afterwards is decided
    // by the start-up cleanup.
    vs->routeIs(e.key);
    if (e.held == Entry::route) route(*t, e.key, 10);
    if (e.held == Entry::boundary) t->boundaryMrouteIs(e.key);
  }
  // Routes of the table not computed yet (so not programmed, without a status), between them.
  for (char const *source : {"10.0.0.31", "10.0.0.32", "10.0.0.51", "10.0.0.52"}) t->mrouteIs(sg(source, "239.1.1.1"));
  // The uncomputed routes .31 and .32 fall between two stale statuses, so the cleanup meets table
  // keys without a status as well as statuses without a table key.
  startSm(t.get());
  for (auto const &e : entries) EXPECT_EQ(vs->routeHas(e.key), e.held != Entry::stale) << e.key.pretty();
}

TEST_F(PerVrfProgrammer, ChipReplacedUnderItsNameKeepsItsReactorAndGetsTheFailedRoutes) {
  auto a = addChip("a", 0);
  // With room for no route, chip b refuses what chip a accepts, which leaves one failure to carry
  // over.
  auto b = addChip("b", 1, 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  route(*t, k, 10);
  startSm(t.get());
  auto *reactor = sm->zelChip("b");
  ASSERT_TRUE(reactor);
  EXPECT_EQ(reactor->routeFailed(), 1u);
  ASSERT_TRUE(sm->failedMrouteHas(k));
  // The driver brings up a new chip object under the same name.
  auto other = Fanorel::simFabricFactory("sim2");
  // A second simulated fabric yields a separate object with the same name and index. Its room and
  // ports are set before it enters the fabric, as addChip does.
  auto b2 = other->chipIs("b", 1);
  b2->routeTotalIs(10);
  b2->pvTotalIs(100);
  b2->pvNumFreeIs(100);
  for (int p = 1; p <= 8; ++p) b2->portIs(Nivo::IntfId("Ethernet" + std::to_string(p)), true);
  fabric->chipIs(b2);
  EXPECT_EQ(sm->zelChip("b"), reactor);
  EXPECT_EQ(reactor->chip(), b2.get());
  // The swap alone retries nothing: the failure stays counted until the review armed below has
  // run.
  EXPECT_EQ(reactor->routeFailed(), 1u);
  EXPECT_DOUBLE_EQ(sm->timeMin(), Tumo::eventLoop().now() + Fanorel::MrouteSm::reviewMinDelay);
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_FALSE(sm->failedMrouteHas(k));
  EXPECT_EQ(activeRoutes(*a), 1u);
  EXPECT_EQ(activeRoutes(*b2), 1u);
  EXPECT_EQ(b->opLog().count("doAllocateRoute"), 1u);  // the old chip object is not driven any more
  EXPECT_EQ(reactor->routeFailed(), 0u);
}

TEST_F(PerVrfProgrammer, ChipSignalsKickTheReviewOnlyWhenTheyCanHelp) {
  auto a = addChip("a", 0);
  auto t = table();
  startSm(t.get());
  auto *zc = sm->zelChip("a");
  // setUp creates the failure counts, signal is the chip's report, and kicks tells whether that
  // report must arm the review.
  struct Case {
    char const *what;
    std::function<void()> setUp;
    std::function<void()> signal;
    bool kicks;
  };
  std::vector<Case> const cases{
      {"table space, no output-set failures", [] {}, [&] { a->mtableFreeIs(false), a->mtableFreeIs(true); }, false},
      {"table space, output-set failures", [&] { zc->oifFailedInc(3); },
       [&] { a->mtableFreeIs(false), a->mtableFreeIs(true); }, true},
      {"review kick, no route failures", [&] { zc->oifFailedInc(3); }, [&] { a->mrouteReviewKickIs(7); }, false},
      {"review kick, route failures", [&] { zc->routeFailedInc(1); }, [&] { a->mrouteReviewKickIs(8); }, true},
      {"TCAM full, route failures", [&] { zc->routeFailedInc(1); }, [&] { a->mrouteTcamFreeIs(false); }, false},
      {"TCAM free, route failures",
       [&] {
         // The TCAM is made full during set-up, so the signal itself is only the change back to
         // free.
         zc->routeFailedInc(1);
         a->mrouteTcamFreeIs(false);
       },
       [&] { a->mrouteTcamFreeIs(true); }, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    zc->lastOifFailureIs(5);
    // Runs whatever review is armed, so that a finite timeMin below can only come from the signal.
    sm->handleClock();  // disarm
    c.signal();
    EXPECT_EQ(sm->timeMin() != Zel::Clock::never, c.kicks);
    // Takes off whatever is counted now, so each case starts from zero. This comes before the free
    // signals are restored, so those find no failures to review.
    zc->routeFailedDec(zc->routeFailed());
    zc->oifFailedDec(zc->oifFailed());
    a->mrouteTcamFreeIs(true);
    a->mtableFreeIs(true);
  }
  // Table space clears the remembered size of the last refused set.
  zc->lastOifFailureIs(5);
  a->mtableFreeIs(false);
  a->mtableFreeIs(true);
  EXPECT_EQ(zc->lastOifFailure(), 0u);
}

TEST_F(PerVrfProgrammer, ChipIndexesAbove15AreNotWatched) {
  auto a = addChip("a", 0, 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  route(*t, k, 10);
  startSm(t.get());
  // Added while the programmer runs: it gets no reactor and raises dropCount instead.
  auto high = addChip("high", 16);
  EXPECT_FALSE(sm->zelChip("high"));
  EXPECT_EQ(sm->dropCount(), 1u);
  route(*t, sg("10.0.0.2", "239.1.1.2"), 10);
  EXPECT_EQ(high->opLog().count("doAllocateRoute"), 0u);
  // The route bit of chip 0 is the only one: index 16 aliases nothing.
  EXPECT_EQ(sm->zelMroute(k)->reason(), std::uint64_t{1} << 16);
}

TEST_F(PerVrfProgrammer, ChipIndex15IsWatchedAndProgrammed) {
  auto t = table();
  startSm(t.get());
  // Room for one route: the first below is programmed, the second fails.
  auto top = addChip("top", 15, 1);
  ASSERT_TRUE(sm->zelChip("top"));
  EXPECT_EQ(sm->dropCount(), 0u);
  route(*t, sg("10.0.0.1", "239.1.1.1"), 10);
  EXPECT_EQ(activeRoutes(*top), 1u);
  // Its failures take the last bit of the masks.
  Key const k = sg("10.0.0.2", "239.1.1.2");
  route(*t, k, 10);
  // 16 + 15 = 31. The shifted one is 64 bits wide, so bit 31 is an ordinary positive value.
  EXPECT_EQ(sm->zelMroute(k)->reason(), std::uint64_t{1} << 31);
  EXPECT_EQ(sm->zelChip("top")->routeFailed(), 1u);
}

TEST_F(PerVrfProgrammer, FifteenChipsPassTheChipCountCheck) {
  std::vector<Vorn::Ptr<Fanorel::SimSwitchChip>> chips;
  for (std::uint32_t i = 0; i < 15; ++i) chips.push_back(addChip("chip" + std::to_string(i), i));
  auto t = table();
  route(*t, sg("10.0.0.1", "239.1.1.1"), 10);
  // Stops the test if starting throws, since sm would then be null in the checks that follow.
  ASSERT_NO_THROW(startSm(t.get()));
  EXPECT_EQ(sm->chips(), 15u);
  for (auto const &chip : chips) EXPECT_EQ(activeRoutes(*chip), 1u);
}

TEST_F(PerVrfProgrammer, InternalVlanChangeRewritesTheStatusOfEveryRoute) {
  addChip("a", 0);
  auto t = table();
  Key const k = sg("10.0.0.1", "239.1.1.1");
  // Built by hand because the route helper takes no fast-drop VLAN. The version goes up last, once
  // the values are complete.
  auto r = t->mrouteIs(k);
  r->oifSetIs(oifSet({1}));
  r->acceptingVlanIdValueIs(10);
  r->fastdropIs(Bridging::VlanId(30), oifSet({5}));
  r->versionInc();
  startSm(t.get());
  // No interface has internal VLAN 30 yet, so there is no name to keep a poll time under.
  EXPECT_EQ(routeStatus(k)->fastdropLastPollTimeCount(), 0u);
  ivt->internalVlanIdIs(Nivo::IntfId("Vlan30"), Bridging::VlanIdOrNone(30));
  ASSERT_TRUE(routeStatus(k)->fastdropLastPollTimeHas("Vlan30"));
  double const seen = routeStatus(k)->fastdropLastPollTime("Vlan30");
  // Moves the clock so that an entry stamped anew would differ from the time seen before.
  Tumo::eventLoop().advanceTime(5);
  // An unrelated VLAN: the existing Vlan30 entry must keep its old time.
  ivt->internalVlanIdIs(Nivo::IntfId("Vlan11"), Bridging::VlanIdOrNone(11));
  EXPECT_EQ(routeStatus(k)->fastdropLastPollTime("Vlan30"), seen);
  ivt->internalVlanIdDel(Nivo::IntfId("Vlan30"));
  EXPECT_FALSE(routeStatus(k)->fastdropLastPollTimeHas("Vlan30"));
}

TEST_F(PerVrfProgrammer, DestroyingAProgrammerWithFailedRoutesLeavesTheChipsClean) {
  auto a = addChip("a", 0, 1);
  auto t = table();
  route(*t, sg("10.0.0.1", "239.1.1.1"), 10);
  route(*t, sg("10.0.0.2", "239.1.1.2"), 10);
  a->allocateMtableOifSetReasonIs(0);
  startSm(t.get());
  ASSERT_EQ(sm->failedMrouteCount(), 1u);
  // Leaves a review pending when the programmer is destroyed.
  sm->doKickReview();
  sm.reset();
  // The first route was programmed, so its route and output set must be gone from the chip too,
  // not just the failure records.
  EXPECT_EQ(a->simRouteCount(), 0u);
  EXPECT_EQ(a->simMtableOifSetCount(), 0u);
  EXPECT_FALSE(mfib->hwResourceFull());
  // The armed review of the dead programmer does not run.
  EXPECT_NO_THROW(Tumo::eventLoop().advanceTime(1.0));
}

TEST_F(PerVrfProgrammer, NullArgumentsAreRefused) {
  auto t = table();
  startSm(t.get());
  EXPECT_THROW(sm->chipIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(sm->mrouteIs(nullptr), Zel::NullArgumentException);
  // Called directly, with no VLAN change being delivered, the handler raises an assertion failure,
  // not the null argument exception.
  EXPECT_THROW(sm->handleInternalVlanId(), Zel::AssertionFailure);
}

}  // namespace
}  // namespace ProgrammerTest
