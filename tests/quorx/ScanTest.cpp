// Input machines: resumable scans with bookmarks, nested levels, reactions, corruption.
#include "FlatSmFixture.h"

namespace QuorxTest {
namespace {

class ScanTest : public FlatSmTest {};

// Each run handles one key, and the bookmark names the next one to do: after key 1 it is 2. Keys 2
// and 3 are deleted before the scan has reported them, so they appear in no event, not even as
// withdrawals.
TEST_F(ScanTest, YieldingScanResumesAfterItsBookmarkedKeyWasDeleted) {
  yieldAlways();
  for (int k = 1; k <= 5; ++k) in->valueIs(k, k);
  auto sm = Flat::FlatSmIs(in, out, async());
  auto &scan = sm->valuesSm0()->scan0;
  Tumo::Task *task = scan.ownTask();
  runOnce();
  EXPECT_EQ(scan.inputScanState(), Quorx::ScanLevel::yielded);
  EXPECT_EQ(scan.inputScanBookmark(), std::optional<int>(2));
  EXPECT_EQ(task->taskWorkCount(), 1u);
  EXPECT_EQ(task->taskWorkPending(), 5u);
  in->valueDel(2);
  in->valueDel(3);
  runOnce();  // resumes at 4, the key after the deleted bookmark
  EXPECT_EQ(scan.inputScanBookmark(), std::optional<int>(5));
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(sm->events, (std::vector<Event>{{0, 1, 1}, {0, 4, 4}, {0, 5, 5}}));
}

// The policy grants a yield after key 1, but no key is left to bookmark, so one run is enough and
// no yield is traced.
TEST_F(ScanTest, YieldGrantedAtTheLastKeyCompletesTheScan) {
  traceOn("FlatSm");
  yieldAlways();
  in->valueIs(1, 1);
  auto sm = Flat::FlatSmIs(in, out, async());
  runOnce();
  EXPECT_TRUE(sm->initialScanDone());
  EXPECT_FALSE(tracedWith("yielding after"));
}

// The policy still allows a yield at each key, yet the checks follow groupIs and groupDel without
// running the loop, so all five events must have been sent within those calls.
TEST_F(ScanTest, ScansInsideAReactionNeverYield) {
  yieldAlways();
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  auto sm = TreeSm::TreeSmIs(dir, tree, async());
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  // A group with five members arrives in one change: its new child scans inside the reaction.
  auto g = Vorn::make<Group>("g");
  for (int m = 1; m <= 5; ++m) g->valueIs(m, m);
  dir->groupIs(4, g);
  EXPECT_EQ(sm->events.size(), 5u);
  EXPECT_EQ(sm->groupDirSm0()->children.get(4)->scan0.inputScanState(), Quorx::ScanLevel::complete);
  sm->events.clear();
  dir->groupDel(4);
  EXPECT_EQ(sm->events.size(), 5u);  // the removed child's withdrawal
  EXPECT_EQ(tree->members(), 0u);
}

// After the first run the parent's bookmark is still 1, not 2, because member 3 of group 1 is
// outstanding. The expected events show that group 1 is completed before group 2 begins and that
// no member is sent twice.
TEST_F(ScanTest, AChildThatYieldsMakesItsParentYieldAtTheSameKey) {
  traceOn("TreeSm", 8);
  yieldAlways();
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  auto g1 = dir->groupIs(1);
  for (int m = 1; m <= 3; ++m) g1->valueIs(m, m);
  dir->groupIs(2)->valueIs(1, 1);
  auto sm = TreeSm::TreeSmIs(dir, tree, async());
  auto *top = sm->groupDirSm0();
  runOnce();
  // The new child scanned member 1 at its creation and member 2 when the parent ran it.
  EXPECT_EQ(top->scan0.inputScanBookmark(), std::optional<int>(1));
  ASSERT_NE(top->children.get(1), nullptr);
  EXPECT_EQ(top->children.get(1)->scan0.inputScanBookmark(), std::optional<int>(3));
  EXPECT_TRUE(tracedWith(" child yielding after 0 iterations (2 total items)"));
  EXPECT_TRUE(tracedWith("1 2 yielding after 1 iterations (3 total items)"));
  runOnce();  // the child finishes first, then the parent moves on to group 2
  EXPECT_EQ(top->children.get(1)->scan0.inputScanState(), Quorx::ScanLevel::initialComplete);
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  EXPECT_EQ(sm->events, (std::vector<Event>{{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {2, 1, 1}}));
  EXPECT_EQ(tree->members(), 4u);
}

// The order matters when both groups hold the same member: a withdrawal sent after the new value
// would delete that value from the output.
TEST_F(ScanTest, AReplacedElementFirstWithdrawsItsOldValues) {
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  dir->groupIs(1)->valueIs(1, 1);
  auto sm = TreeSm::TreeSmIs(dir, tree, sync());
  sm->events.clear();
  auto fresh = Vorn::make<Group>("replacement");
  fresh->valueIs(2, 2);
  dir->groupIs(1, fresh);
  EXPECT_EQ(sm->events, (std::vector<Event>{{1, 1, {}}, {1, 2, 2}}));
  EXPECT_EQ(sm->groupDirSm0()->children.get(1)->en(), fresh.get());
  EXPECT_EQ(tree->members(), 1u);
}

// Stale key 99 must survive until a scan has succeeded, because after a failed one an unnamed key
// may still be in the input. Running until idle does not reach the delayed retry; the clock has to
// be moved for that.
TEST_F(ScanTest, ACorruptedScanStaysIncompleteAndNothingIsReconciledOnIt) {
  auto table = Vorn::make<ValueTable>("table");
  for (int k = 1; k <= 3; ++k) table->valueIs(Row{k, k});
  out->entryIs(1, 0);
  out->entryIs(99, 99);
  // Injected before the machine exists so that its first scan meets the damage; once lets the
  // retry succeed.
  table->valueColl().corruptionInjectIs({.onIterStart = true, .once = true});
  auto sm = FlatSm<ValueTable>::FlatSmIs(table, out, async());
  runUntilIdle();
  EXPECT_EQ(table->valueColl().corruptionCount(), 1u);
  EXPECT_FALSE(sm->inputSmScanState()->scan("valueStream"));
  EXPECT_FALSE(sm->initialScanDone());
  EXPECT_TRUE(out->entryColl().has(99));
  // The retry and the reconciliation after it both finish inside this call, so no further loop run
  // is needed before the checks.
  Tumo::eventLoop().advanceTime(Quorx::ScanLevel::corruptionRetryDelay);
  EXPECT_TRUE(sm->ready());
  EXPECT_FALSE(out->entryColl().has(99));
  EXPECT_EQ(out->entryColl().size(), 3u);
}

TEST_F(ScanTest, ACorruptedSecondPassHoldsTheReconciliationBack) {
  // Yielding at each key spreads the work over several runs, which lets the test stop between the
  // first pass and the second and inject the damage there.
  yieldAlways();
  auto table = Vorn::make<ValueTable>("table");
  for (int k = 1; k <= 3; ++k) table->valueIs(Row{k, k});
  out->entryIs(99, 99);
  auto sm = FlatSm<ValueTable>::FlatSmIs(table, out, async());
  while (!sm->initialScanDone()) runOnce();
  // The second pass meets a damaged lookup on its first key.
  table->valueColl().corruptionInjectIs({.onLookup = true, .once = true});
  runUntilIdle();
  EXPECT_EQ(table->valueColl().corruptionCount(), 1u);
  // A completed first pass is not enough for readiness: the failed second pass keeps the walk from
  // starting, and 99 stays.
  EXPECT_FALSE(sm->ready());
  EXPECT_TRUE(out->entryColl().has(99));
  Tumo::eventLoop().advanceTime(Quorx::ScanLevel::corruptionRetryDelay);
  EXPECT_TRUE(sm->ready());
  EXPECT_FALSE(out->entryColl().has(99));
  EXPECT_EQ(out->entryColl().size(), 3u);
}

// The input machine is built by hand with a null entity and a valid root. Construction succeeds,
// and switching it on raises the assertion, which can be caught because the fixture installs a
// throwing handler.
TEST_F(ScanTest, AMissingInputAtAScanFailsTheAssertion) {
  auto sm = Flat::FlatSmIs(in, out, sync());
  auto orphan = Vorn::make<Flat::ValuesSm>(nullptr, sm.get());
  try {
    orphan->hasNotificationActiveIs(true);
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "en() && \"Sm args can only be null if marked as Optional in the SM type declaration\"");
  }
}

}  // namespace
}  // namespace QuorxTest
