// The review of a VRF's routes: queue phase then table phase in time slices, generations,
// bookmarks by key, completion and deletion of a VRF.

#include "MiraFixture.h"
#include "trace/Flitlog.h"

namespace MiraTest {
namespace {

class MiraReviewTest : public MiraFixture {};

TEST_F(MiraReviewTest, QueuedRoutesAreReviewedTenPerSliceThenOneTableRoutePerSlice) {
  makeMira();
  runUntilIdle();  // the initial review of the empty table
  auto routes = addRoutes(25);
  for (auto const &r : routes) queue(r);
  mira->doKickReview();
  yieldAlways();

  std::vector<std::size_t> perRun;
  std::vector<std::size_t> walkedTablePerRun;
  while (mira->task()->taskScheduled()) {
    std::size_t const before = recomputed.size();
    runOnce();
    perRun.push_back(recomputed.size() - before);
  }
  // 10, 10, 5 from the queue; then the table walk visits one route per slice: 25 slices in all
  // for it, the first sharing the third slice.
  ASSERT_EQ(perRun.size(), 27u);
  EXPECT_EQ(perRun[0], 10u);
  EXPECT_EQ(perRun[1], 10u);
  EXPECT_EQ(perRun[2], 5u);
  for (std::size_t i = 3; i < perRun.size(); ++i) EXPECT_EQ(perRun[i], 0u) << "slice " << i;
  for (auto const &r : routes) {
    EXPECT_EQ(recomputedCount(r->key()), 1u) << r->key().pretty();
    EXPECT_FALSE(r->dirty());
    EXPECT_EQ(r->review(), mira->review());
  }
  EXPECT_FALSE(mira->reviewPending());
  EXPECT_FALSE(mira->reviewInProgress());
  EXPECT_TRUE(mira->currentBookmark().isEmpty());
  EXPECT_EQ(mira->task()->taskWorkCount(), 25u);
}

TEST_F(MiraReviewTest, FullQueueSetsTheRouteDirtyFlagAndTheWalkFindsTheRoute) {
  makeMira();
  runUntilIdle();
  auto routes = addRoutes(10002);
  for (unsigned i = 0; i < 9999; ++i) queue(routes[i]);
  queue(routes[9999]);  // 9999 queued: the 10000th still fits
  EXPECT_EQ(mira->dirtyMrouteCount(), 10000u);
  EXPECT_FALSE(table->dirtyInfo()->walkAllMroutes());
  traceOn();
  queue(routes[10000]);  // refused: flagged instead
  EXPECT_EQ(mira->dirtyMrouteCount(), 10000u);
  EXPECT_TRUE(routes[10000]->dirty());
  EXPECT_TRUE(table->dirtyInfo()->walkAllMroutes());
  EXPECT_EQ(traced("markMrouteDirty(): dirty mroute queue full"), 1u);

  mira->doKickReview();
  runUntilIdle();
  for (unsigned i = 0; i <= 10000; ++i) ASSERT_EQ(recomputedCount(routes[i]->key()), 1u) << i;
  EXPECT_EQ(recomputedCount(routes[10001]->key()), 0u);  // never marked
  EXPECT_EQ(mira->dirtyMrouteCount(), 0u);
}

TEST_F(MiraReviewTest, NewDirtMidWalkExtendsTheWalkToAFullCircle) {
  auto routes = addRoutes(10, 10);
  for (auto const &r : routes)
    r->vlanFilterIs(r->vlanFilter() | Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20)));
  makeMira();
  runUntilIdle();  // the initial review recomputes all
  recomputed.clear();

  yieldAlways();
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  for (int i = 0; i < 4; ++i) runOnce();  // walk visited routes 0..3
  ASSERT_EQ(recomputed.size(), 4u);
  std::uint32_t const first = mira->review();
  EXPECT_EQ(mira->currentBookmark(), routes[4]->key());

  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(20));
  runsUntilIdle();
  std::uint32_t const second = mira->review();
  EXPECT_NE(first, second);
  // From route 4 to the end and round to route 3, once each, in the new generation.
  std::vector<Recompute> expected;
  for (unsigned i = 0; i < 4; ++i) expected.push_back({routes[i]->key(), first});
  for (unsigned i = 4; i < 10; ++i) expected.push_back({routes[i]->key(), second});
  for (unsigned i = 0; i < 4; ++i) expected.push_back({routes[i]->key(), second});
  EXPECT_EQ(recomputed, expected);
}

TEST_F(MiraReviewTest, DeletedBookmarksResumeAtTheNextKey) {
  auto routes = addRoutes(10, 10);
  for (auto const &r : routes)
    r->vlanFilterIs(r->vlanFilter() | Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20)));
  makeMira();
  runUntilIdle();
  recomputed.clear();

  yieldAlways();
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  for (int i = 0; i < 4; ++i) runOnce();
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(20));
  runOnce();  // new generation from route 4: visits it, pauses at route 5
  std::uint32_t const gen = mira->review();
  ASSERT_EQ(mira->startingBookmark(), routes[4]->key());
  ASSERT_EQ(mira->currentBookmark(), routes[5]->key());
  table->mrouteDel(routes[4]->key());  // where the walk started
  table->mrouteDel(routes[5]->key());  // where it resumes
  recomputed.clear();
  runsUntilIdle();
  // Routes 6..9, then 0..3: the circle still closes at the start's successor.
  std::vector<Recompute> expected;
  for (unsigned i : {6u, 7u, 8u, 9u, 0u, 1u, 2u, 3u}) expected.push_back({routes[i]->key(), gen});
  EXPECT_EQ(recomputed, expected);
  EXPECT_FALSE(mira->reviewInProgress());
}

// Routes deleted under a paused circle, wherever they stand: the circle still visits every
// remaining route exactly once and completes, whether it goes on one route per slice or to its
// end in one slice.
//
// How a route goes: withdrawn (marked for deletion and queued: the queue phase deletes it),
// marked for deletion only (the walk deletes it when it gets there), or removed from the table.
enum class Gone { withdrawn, marked, removed };
struct DeletionCase {
  char const *name;
  unsigned pausedAt;           // where the first walk pauses when new dirt arrives
  unsigned slicesAfterDirt;    // slices of the new circle before the deletions
  std::vector<unsigned> gone;  // routes deleted then
  Gone how;
};
void PrintTo(DeletionCase const &c, std::ostream *os) { *os << c.name; }

class ReviewCircleDeletion : public MiraReviewTest,
                             public ::testing::WithParamInterface<std::tuple<DeletionCase, bool>> {};

TEST_P(ReviewCircleDeletion, EndsAfterVisitingEveryRemainingRouteOnce) {
  auto const &[c, sliced] = GetParam();
  auto routes = addRoutes(10, 10);
  for (auto const &r : routes)
    r->vlanFilterIs(r->vlanFilter() | Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20)));
  makeMira();
  runUntilIdle();
  status->batchNotifyIs(true);
  status->routingEnabledIs(false);
  std::uint32_t const batch = table->mrouteBatchVersion();
  yieldAlways();
  traceOn("Mira::MrouteTableReview", 7);

  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  for (unsigned i = 0; i < c.pausedAt; ++i) runOnce();
  ASSERT_EQ(mira->currentBookmark(), routes[c.pausedAt]->key());
  recomputed.clear();
  traces.clear();
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(20));  // every route dirty again: each visit recomputes
  for (unsigned i = 0; i < c.slicesAfterDirt; ++i) runOnce();
  for (unsigned i : c.gone) {
    if (c.how == Gone::removed) {
      table->mrouteDel(routes[i]->key());
      continue;
    }
    routes[i]->markedForDeletionIs(true);
    if (c.how == Gone::withdrawn) queue(routes[i]);
  }
  mira->doKickReview();
  // Whole: a slice long enough for the circle, yet bounded, so that a circle without end still
  // shows as one that never completes.
  if (!sliced) scheduler->yieldPolicyIs(Tumo::YieldPolicy::afterCalls(100));

  unsigned const runs = runsUntilIdle(1000);
  ASSERT_LT(runs, 1000u) << "the review never completes";
  EXPECT_FALSE(mira->reviewInProgress());
  EXPECT_FALSE(mira->reviewPending());
  EXPECT_TRUE(mira->currentBookmark().isEmpty());
  EXPECT_TRUE(mira->startingBookmark().isEmpty());
  EXPECT_EQ(table->mrouteBatchVersion(), batch + 1);
  EXPECT_TRUE(status->routingEnabled());
  for (auto const &r : recomputed) EXPECT_EQ(r.generation, mira->review()) << r.key.pretty();
  for (unsigned i = 0; i < routes.size(); ++i) {
    bool const deleted = std::find(c.gone.begin(), c.gone.end(), i) != c.gone.end();
    EXPECT_EQ(table->mrouteHas(routes[i]->key()), !deleted) << i;
    if (!deleted) {
      EXPECT_EQ(recomputedCount(routes[i]->key()), 1u) << i;
    }
  }
  // A route the circle meets a second time is stamped already and would be skipped.
  EXPECT_EQ(traced("Skipping "), 0u);
}

DeletionCase const deletionCases[] = {
    // The circle starts at the last route, which goes before the walk has moved.
    DeletionCase{"startAtLastRouteWithdrawn", 9, 0, {9}, Gone::withdrawn},
    DeletionCase{"startAtLastRouteMarked", 9, 0, {9}, Gone::marked},
    DeletionCase{"startAtLastRouteRemoved", 9, 0, {9}, Gone::removed},
    // The circle started at the last route and has wrapped to the first when that route goes.
    DeletionCase{"wrappedStartAtLastRouteWithdrawn", 9, 1, {9}, Gone::withdrawn},
    DeletionCase{"wrappedStartAtLastRouteRemoved", 9, 1, {9}, Gone::removed},
    DeletionCase{"wrappedBookmarkRemoved", 9, 1, {0}, Gone::removed},
    // Started at route 4, resumes at route 5.
    DeletionCase{"startWithdrawn", 4, 1, {4}, Gone::withdrawn},
    DeletionCase{"startRemoved", 4, 1, {4}, Gone::removed},
    DeletionCase{"bookmarkWithdrawn", 4, 1, {5}, Gone::withdrawn},
    DeletionCase{"bookmarkMarked", 4, 1, {5}, Gone::marked},
    DeletionCase{"bookmarkRemoved", 4, 1, {5}, Gone::removed},
    DeletionCase{"lastRouteWithdrawn", 4, 1, {9}, Gone::withdrawn},
    DeletionCase{"lastRouteMarked", 4, 1, {9}, Gone::marked},
    DeletionCase{"lastRouteRemoved", 4, 1, {9}, Gone::removed},
    // Start and bookmark are the last two routes.
    DeletionCase{"startBookmarkAndLastWithdrawn", 8, 1, {8, 9}, Gone::withdrawn},
    DeletionCase{"startBookmarkAndLastRemoved", 8, 1, {8, 9}, Gone::removed},
    DeletionCase{"bookmarkAndLastMarked", 8, 1, {9}, Gone::marked},
    DeletionCase{"everyRouteFromTheStartRemoved", 6, 1, {6, 7, 8, 9}, Gone::removed},
    // Routes the circle meets only after wrapping go before it wraps.
    DeletionCase{"firstRoutesWithdrawn", 4, 1, {0, 1, 2}, Gone::withdrawn},
    DeletionCase{"firstRoutesMarked", 4, 1, {0, 1, 2}, Gone::marked},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReviewCircleDeletion,
                         ::testing::Combine(::testing::ValuesIn(deletionCases), ::testing::Bool()),
                         [](auto const &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Sliced" : "Whole");
                         });

TEST_F(MiraReviewTest, RouteDirtyFromQueueAndDirtInfoIsRecomputedOncePerGeneration) {
  auto routes = addRoutes(3, 10);
  makeMira();
  runUntilIdle();
  recomputed.clear();
  queue(routes[1]);
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  runUntilIdle();
  EXPECT_EQ(recomputedCount(routes[0]->key()), 1u);
  EXPECT_EQ(recomputedCount(routes[1]->key()), 1u);  // queue stamped it with the walk's generation
  EXPECT_EQ(recomputedCount(routes[2]->key()), 1u);
}

TEST_F(MiraReviewTest, ReviewGenerationWrapsToOneNeverZero) {
  makeMira();
  runUntilIdle();
  mira->reviewInc(4294967295u - mira->review());
  ASSERT_EQ(mira->review(), 4294967295u);
  auto r = addRoute(sgKey(1));
  queue(r);
  mira->doKickReview();
  runUntilIdle();
  EXPECT_EQ(mira->review(), 1u);  // a run from the beginning: one new generation
  EXPECT_EQ(r->review(), 1u);
}

TEST_F(MiraReviewTest, TableCountsAsInitialisedOnlyAfterTheFirstCompleteReview) {
  addRoutes(3, 10);
  table->mroutesInitializedIs(true);
  yieldAlways();
  makeMira();
  EXPECT_FALSE(table->mroutesInitialized());
  runOnce();
  runOnce();
  EXPECT_FALSE(table->mroutesInitialized());  // mid-walk
  runsUntilIdle();
  EXPECT_TRUE(table->mroutesInitialized());
}

TEST_F(MiraReviewTest, EmptyTableCompletesAtOnceAndLeavesTheQueue) {
  makeMira();
  runUntilIdle();
  mira->dirtyMrouteEnq(sgKey(7));
  status->batchNotifyIs(true);
  std::uint32_t const batch = table->mrouteBatchVersion();
  mira->doKickReview();
  runUntilIdle();
  EXPECT_EQ(mira->dirtyMrouteCount(), 1u);
  EXPECT_TRUE(table->mroutesInitialized());
  EXPECT_FALSE(mira->reviewPending());
  EXPECT_EQ(table->mrouteBatchVersion(), batch + 1);
}

TEST_F(MiraReviewTest, CompletionReportsRoutingToTheHardwareStatus) {
  makeMira();
  runUntilIdle();
  EXPECT_TRUE(status->routingEnabled());
  EXPECT_EQ(status->waitForRoutingDisabledCnt(), 0u);
  status->routingAllowedIs(false);  // l3Enabled drops; the review still runs without the gate
  EXPECT_FALSE(mira->l3Enabled());
  mira->doKickReview();
  runUntilIdle();
  EXPECT_FALSE(status->routingEnabled());
  EXPECT_EQ(status->waitForRoutingDisabledCnt(), 1u);
}

TEST_F(MiraReviewTest, VrfWhoseRoutesAllGoIsDeletedByTheReviewThatEmptiesIt) {
  auto routes = addRoutes(5);
  makeMira();
  runUntilIdle();
  queue(routes[2]);  // still recomputed first
  yieldAlways();
  initializeRoot();
  root->doDeleteMira(L3::VrfName("red"));
  ASSERT_TRUE(root->mira(L3::VrfName("red")));
  EXPECT_TRUE(mira->markedForDeletion());
  Vorn::Ptr<Tumo::Task> task = mira->task();
  mira = nullptr;  // the root holds the only reference now
  unsigned runs = 0;
  while (task->taskScheduled() && runs < 100) {
    runOnce();
    ++runs;
  }
  EXPECT_EQ(recomputedCount(routes[2]->key()), 1u);
  EXPECT_EQ(table->mrouteCount(), 0u);
  EXPECT_FALSE(root->mira(L3::VrfName("red")));
  EXPECT_FALSE(coll->vrfMrouteTableHas(L3::VrfName("red")));
  EXPECT_FALSE(reviewInfo->reviewHas(L3::VrfName("red")));
}

// Routing enabled and no MFIB adapter closes the review's gate; a VRF that is going still loses
// its routes and then its state.
TEST_F(MiraReviewTest, VrfGoingWithoutItsMfibAdapterIsStillDeleted) {
  for (bool hadAdapter : {false, true}) {
    SCOPED_TRACE(hadAdapter ? "adapter lost" : "never had one");
    table = coll->vrfMrouteTableIs(L3::VrfName("red"));
    auto routes = addRoutes(3);
    mira = makeMira(table, hadAdapter);
    runUntilIdle();
    if (hadAdapter) mira->mfibVrfAdapterDel();
    queue(routes[1]);
    mira->doKickReview();
    runUntilIdle();
    ASSERT_TRUE(mira->l3Enabled());
    ASSERT_TRUE(mira->reviewPending()) << "the gate is closed";
    if (!root->initialized()) initializeRoot();

    root->doDeleteMira(L3::VrfName("red"));
    mira = nullptr;
    runUntilIdle();
    EXPECT_EQ(table->mrouteCount(), 0u);
    EXPECT_FALSE(root->mira(L3::VrfName("red")));
    EXPECT_FALSE(coll->vrfMrouteTableHas(L3::VrfName("red")));
    root->miraDel(L3::VrfName("red"));
  }
}

TEST_F(MiraReviewTest, RoutesMarkedForDeletionLeaveFromTheQueueAndFromTheWalk) {
  auto routes = addRoutes(4, 10);
  makeMira();
  runUntilIdle();
  recomputed.clear();
  routes[0]->markedForDeletionIs(true);
  queue(routes[0]);
  routes[3]->markedForDeletionIs(true);
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  runUntilIdle();
  EXPECT_FALSE(table->mrouteHas(routes[0]->key()));
  EXPECT_FALSE(table->mrouteHas(routes[3]->key()));
  EXPECT_EQ(recomputed.size(), 2u);
}

TEST_F(MiraReviewTest, GroupRoutesAreStampedButNeverRecomputed) {
  auto const groupKey = RouteKey::makeRouteKeyMcastGroup(Multicast::Group::GroupKey(1, 7));
  makeMira();
  runUntilIdle();
  auto g = addRoute(groupKey);
  queue(g);
  mira->doKickReview();
  runUntilIdle();
  EXPECT_EQ(recomputedCount(groupKey), 0u);
  EXPECT_EQ(g->review(), mira->review());

  // Left to the group programmer: not even looked at.
  config->mcastGroupProgrammerBuilderIs(true);
  Toggle::overrideIs("McastGroupProgrammerReview", true);
  g->reviewIs(0);
  queue(g);
  mira->doKickReview();
  runUntilIdle();
  EXPECT_EQ(g->review(), 0u);
  EXPECT_TRUE(g->dirty());
}

TEST_F(MiraReviewTest, GateHoldsWhileRoutingHasNoAdapterExceptDefaultVrfWithL2) {
  struct Case {
    char const *vrf;
    bool l2Enabled;
    bool reviews;
  };
  for (Case const c : {Case{"red", false, false}, Case{"default", false, false}, Case{"default", true, true}}) {
    SCOPED_TRACE(c.vrf);
    recomputed.clear();
    makeRoot(c.l2Enabled);
    auto t = coll->vrfMrouteTableIs(L3::VrfName(c.vrf));
    auto m = makeMira(t, false);
    auto r = t->mrouteIs(sgKey(1));
    m->markMrouteDirty(r);
    m->doKickReview();
    runUntilIdle();
    EXPECT_EQ(recomputed.size(), c.reviews ? 1u : 0u);
    EXPECT_EQ(m->reviewPending(), !c.reviews);
    EXPECT_FALSE(m->task()->taskScheduled());  // a gated run does not reschedule
    coll->vrfMrouteTableDel(t->vrfName());
  }
}

TEST_F(MiraReviewTest, MarkingOneRoute) {
  makeMira();
  runUntilIdle();
  mira->markMrouteDirty(nullptr);
  EXPECT_EQ(mira->dirtyMrouteCount(), 0u);
  auto r = addRoute(sgKey(3));
  queue(r);
  queue(r);
  EXPECT_EQ(mira->dirtyMrouteCount(), 2u);
  EXPECT_EQ(mira->dirtyMrouteFront(), r->key());
  EXPECT_EQ(mira->dirtyMrouteBack(), r->key());
  EXPECT_TRUE(r->dirty());
  EXPECT_FALSE(mira->task()->taskScheduled());  // marking starts no review

  mira->reviewDisabledIs(true);
  mira->doKickReview();
  EXPECT_FALSE(mira->reviewPending());
  EXPECT_FALSE(mira->task()->taskScheduled());
}

TEST_F(MiraReviewTest, TaskIsKeepsTheSameTaskAndReplacesAnother) {
  makeMira();
  runUntilIdle();
  auto const task = mira->task();
  EXPECT_EQ(task->taskName(), "Mira:Review");
  EXPECT_EQ(task->taskPriority(), 3);
  auto r = addRoute(sgKey(1));
  queue(r);
  EXPECT_EQ(mira->taskIs(scheduler, 4, "Mira:Review"), task);
  EXPECT_EQ(task->taskPriority(), 4);
  EXPECT_EQ(recomputed.size(), 0u);  // no review ran
  auto const other = mira->taskIs(scheduler, 3, "Mira:Other");
  EXPECT_NE(other, task);
  EXPECT_EQ(recomputed.size(), 1u);  // the new task reviewed at once
}

TEST_F(MiraReviewTest, WithoutReviewUpdateAllDirtStaysInTheWorkingSet) {
  Toggle::overrideIs("MrouteReviewUpdate", false);
  auto routes = addRoutes(4, 10);
  makeMira();
  EXPECT_FALSE(mira->newDirtyInfo());
  EXPECT_FALSE(mira->oldDirtyInfo());
  runUntilIdle();
  EXPECT_EQ(recomputed.size(), 4u);
  yieldAlways();
  recomputed.clear();
  mira->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  runOnce();
  EXPECT_TRUE(mira->dirtyInfo()->isDirty());  // kept between slices
  runsUntilIdle();
  EXPECT_EQ(recomputed.size(), 4u);
  EXPECT_FALSE(mira->dirtyInfo()->isDirty());
}

// LAG dirt alone: the walk steps through the routes filed under the LAG bits. Routes 0..29; LAG
// A on every third route, LAG B on every fifth. A's review pauses after four routes, then B's
// mark starts a new circle at the bookmark. With a record beside the LAG bits that concerns no
// route the whole table is walked instead, and the same routes are recomputed in the same order
// and generations.
class ReviewLagDirt : public MiraReviewTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  static constexpr std::uint32_t lagA = 1u << 4, lagB = 1u << 9;
  void mark(std::uint32_t lag, bool fullWalk) {
    auto const di = table->dirtyInfoIs();
    di->dirtyLagIs(di->dirtyLag() | lag);
    if (fullWalk) di->dirtyVlanPortIs(di->dirtyVlanPort() | (std::uint64_t{1} << 63));  // no route's
    mira->doKickReview();
  }
};

TEST_P(ReviewLagDirt, RecomputesWhatTheFullWalkDoesVisitingOnlyTheFiledRoutes) {
  auto const [fullWalk, reviewUpdate] = GetParam();
  Toggle::overrideIs("MrouteReviewUpdate", reviewUpdate);
  auto routes = addRoutes(30, 10);
  for (unsigned i = 0; i < routes.size(); ++i)
    routes[i]->lagFilterIs((i % 3 == 0 ? lagA : 0) | (i % 5 == 0 ? lagB : 0));
  makeMira();
  runUntilIdle();
  recomputed.clear();

  yieldAlways();
  mark(lagA, fullWalk);
  while (recomputed.size() < 4) runOnce();
  std::uint32_t const first = mira->review();
  mark(lagB, fullWalk);
  runsUntilIdle();
  std::uint32_t const second = mira->review();
  ASSERT_NE(first, second);
  std::vector<Recompute> expected;
  for (unsigned i : {0u, 3u, 6u, 9u}) expected.push_back({routes[i]->key(), first});
  for (unsigned i : {10u, 12u, 15u, 18u, 20u, 21u, 24u, 25u, 27u, 0u, 3u, 5u, 6u, 9u})
    expected.push_back({routes[i]->key(), second});
  EXPECT_EQ(recomputed, expected);
  EXPECT_FALSE(mira->reviewInProgress());
  EXPECT_TRUE(mira->currentBookmark().isEmpty());
  EXPECT_TRUE(table->mroutesInitialized());

  // In one slice from idle: the walk visits A's ten routes, not the table's thirty.
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::never());
  traceOn();
  Flitlog::clear();
  recomputed.clear();
  mark(lagA, fullWalk);
  runUntilIdle();
  EXPECT_EQ(recomputed.size(), 10u);
  auto const lines = Flitlog::lines();
  auto const finished = std::find_if(lines.begin(), lines.end(), [](Flitlog::Line const &l) {
    return l.text.find("Mira::doReview() finished.") != std::string::npos;
  });
  ASSERT_NE(finished, lines.end());
  EXPECT_NE(finished->text.find(fullWalk ? "walked 30 dirty 10" : "walked 10 dirty 10"), std::string::npos)
      << finished->text;
}

INSTANTIATE_TEST_SUITE_P(Walks, ReviewLagDirt, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// A computation that changes the LAG word of routes under the walk: the walk goes on from the
// route it stands at, meets a route newly filed ahead of it and skips one taken out.
TEST_F(MiraReviewTest, TheLagWalkFollowsTheFileAsComputationsChangeIt) {
  constexpr std::uint32_t lag = 1u << 2;
  auto routes = addRoutes(10, 10);
  for (unsigned i : {1u, 4u, 7u}) routes[i]->lagFilterIs(lag);
  makeMira();
  runUntilIdle();
  mira->pvSetComputationIs([&](Mira &owner, Vorn::Ptr<Mroute> const &r) {
    recomputed.push_back({r->key(), owner.review()});
    if (r.get() == routes[1].get()) {
      routes[5]->lagFilterIs(lag);  // filed ahead of the walk
      routes[7]->lagFilterIs(0);    // taken out
    }
    return true;
  });
  recomputed.clear();
  yieldAlways();
  table->dirtyInfoIs()->dirtyLagIs(lag);
  mira->doKickReview();
  runsUntilIdle();
  std::vector<RouteKey> keys;
  for (auto const &r : recomputed) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<RouteKey>{routes[1]->key(), routes[4]->key(), routes[5]->key()}));
}

}  // namespace
}  // namespace MiraTest
