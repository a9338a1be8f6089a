// Keyed-output reconciliation: flat, two-level and group-by outputs.
#include "FlatSmFixture.h"

namespace QuorxTest {
namespace {

class ReconcileTest : public FlatSmTest {};

TEST_F(ReconcileTest, DeletesExactlyTheKeysNoEventNamed) {
  struct Case {
    std::map<int, int> input, stale, result;
    std::size_t deletions;
  };
  for (Case const &c :
       {Case{{{1, 10}, {3, 30}}, {{1, 1}, {5, 5}, {7, 7}}, {{1, 10}, {3, 30}}, 2}, Case{{}, {{1, 1}, {2, 2}}, {}, 2},
        Case{{{1, 1}}, {}, {{1, 1}}, 0}, Case{{{4, 4}}, {{4, 0}}, {{4, 4}}, 0}}) {
    auto i = Vorn::make<Values>("in");
    auto o = Vorn::make<OutMap>("out");
    for (auto [k, v] : c.input) i->valueIs(k, v);
    for (auto [k, v] : c.stale) o->entryIs(k, v);
    auto sm = Flat::FlatSmIs(i, o, sync());
    std::map<int, int> got(o->entryColl().begin(), o->entryColl().end());
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(o->deletions, c.deletions);
    EXPECT_FALSE(sm->output()->reconciling());
    EXPECT_TRUE(sm->output()->seen().empty());
  }
}

TEST_F(ReconcileTest, AnEmptyOutputIsNotReconciled) {
  traceOn("FlatSm");
  in->valueIs(1, 1);
  auto sm = Flat::FlatSmIs(in, out, sync());
  EXPECT_EQ(traced("Reconciling outEntryOutput: false"), 1u);
  EXPECT_FALSE(tracedWith("Deletion scan"));
  EXPECT_TRUE(sm->ready());
}

TEST_F(ReconcileTest, TheWalkHandlesOneKeyOutsideItsTaskAndYieldsOnlyInIt) {
  traceOn("FlatSm");
  for (int k = 1; k <= 5; ++k) out->entryIs(k, k);
  in->valueIs(3, 3);
  auto sm = Flat::FlatSmIs(in, out, async());
  while (!sm->initialScanDone()) runOnce();
  while (!sm->inputSmScanState()->scan("valueStream")) runOnce();
  // The second pass ended inside the scan task; the walk ran from that notification.
  EXPECT_EQ(traced("Yielding in reconciliation processing after processing 1 items, including 1 deletions ."), 1u);
  EXPECT_EQ(sm->output()->bookmark().k0, 2);
  EXPECT_TRUE(sm->output()->useBookmark());
  EXPECT_FALSE(sm->ready());
  in->valueIs(4, 40);  // an event while the walk is paused: 4 is seen
  yieldAlways();
  runOnce();  // in its own task the walk yields when the slice is used up: one key per run here
  EXPECT_EQ(traced("Yielding in reconciliation processing after processing 1 items, including 1 deletions ."), 2u);
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(output(), (std::map<int, int>{{3, 3}, {4, 40}}));
  EXPECT_EQ(out->deletions, 3u);
  EXPECT_EQ(sm->output()->reconciliationTask(), nullptr);
  EXPECT_TRUE(scheduler->tasksNamed("FlatSm-outEntryOutputTask").empty());
}

// The task run that comes while the machine is off is the one that would have resumed the paused
// walk; switching on must resume it.
TEST_F(ReconcileTest, SwitchedOffWhileTheWalkIsPausedFinishesWhenSwitchedOnAgain) {
  for (int k = 1; k <= 5; ++k) out->entryIs(k, k);
  in->valueIs(3, 3);
  auto sm = Flat::FlatSmIs(in, out, async());
  while (!sm->inputSmScanState()->scan("valueStream") || !sm->initialScanDone()) runOnce();
  ASSERT_TRUE(sm->output()->useBookmark());  // paused, its task scheduled
  sm->hasNotificationActiveIs(false);
  runUntilIdle();  // the run comes while off
  EXPECT_FALSE(sm->ready());
  sm->hasNotificationActiveIs(true);
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(output(), (std::map<int, int>{{3, 3}}));
  EXPECT_TRUE(scheduler->tasksNamed("FlatSm-outEntryOutputTask").empty());
}

TEST_F(ReconcileTest, AKeyDeletedByAnEventCountsAsSeen) {
  for (int k = 1; k <= 3; ++k) out->entryIs(k, k);
  in->valueIs(2, 2);
  auto sm = Flat::FlatSmIs(in, out, async());
  while (!sm->inputSmScanState()->scan("valueStream") || !sm->initialScanDone()) runOnce();
  in->valueDel(2);  // deleted by its event: the walk does not count it again
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_TRUE(out->entryColl().empty());
  EXPECT_EQ(out->deletions, 2u);
}

TEST_F(ReconcileTest, TwoLevelOutputRemovesUnseenMembersThenEmptiedEntries) {
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  dir->groupIs(1)->valueIs(2, 2);
  tree->memberIs(1, 1, 0);
  tree->memberIs(1, 2, 0);
  tree->memberIs(9, 1, 0);
  auto sm = TreeSm::TreeSmIs(dir, tree, sync());
  ASSERT_TRUE(sm->ready());
  ASSERT_EQ(tree->lagColl().size(), 1u);
  EXPECT_EQ(tree->lag(1)->entryColl().size(), 1u);
  EXPECT_EQ(tree->lag(1)->entryColl().get(2), 2);
}

TEST_F(ReconcileTest, TwoLevelWalkResumesAtTheEntryAfterADeletedBookmark) {
  traceOn("TreeSm");
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  for (int l = 1; l <= 3; ++l)
    for (int m = 1; m <= 2; ++m) tree->memberIs(l, m, 0);
  auto sm = TreeSm::TreeSmIs(dir, tree, async());
  while (!sm->initialScanDone() || !sm->inputSmScanState()->scan("memberStream")) runOnce();
  // Entered outside its task, the walk handled entry 1's first member and stopped at the second.
  EXPECT_EQ(sm->output()->bookmark().k0, 1);
  EXPECT_EQ(sm->output()->bookmark().k1, 2);
  EXPECT_TRUE(sm->output()->bookmark().k1Valid);
  tree->lagDel(1);  // the bookmarked entry goes meanwhile
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_TRUE(tree->lagColl().empty());
  EXPECT_EQ(traced("Deletion scan for reconciliation is done, last task run processed 6 items, deleting 6 items."), 1u);
}

TEST_F(ReconcileTest, GroupByOutputHoldsWritesBackThenInsertsThenDeletes) {
  traceOn("CountSm");
  for (int k = 1; k <= 3; ++k) in->valueIs(k, k == 3 ? 2 : 1);
  out->entryIs(1, 7);
  out->entryIs(9, 5);
  auto sm = CountSm::CountSmIs(in, out, async());
  EXPECT_EQ(sm->output()->reconciliationState(), CountSm::Output::skipBoth);
  while (!sm->initialScanDone() || !sm->inputSmScanState()->scan("valueStream")) runOnce();
  // Nothing was written during the passes; the insertion scan then writes from the seen map.
  EXPECT_EQ(sm->writes, 0u);
  EXPECT_EQ(traced("Setting reconciliationState to skip deletions for outEntryOutput"), 1u);
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(output(), (std::map<int, int>{{1, 2}, {2, 1}}));
  EXPECT_EQ(out->deletions, 1u);
  EXPECT_EQ(traced("Setting reconciliationState to skip nothing for outEntryOutput "), 1u);
  EXPECT_EQ(traced("Insertion scan for reconciliation is done after processing 1 items in last run. Total seen: 2"),
            1u);
  EXPECT_EQ(sm->output()->reconciliationState(), CountSm::Output::skipNothing);
  in->valueIs(1, 2);  // after readiness the into step writes at once
  EXPECT_EQ(output(), (std::map<int, int>{{1, 1}, {2, 2}}));
}

TEST_F(ReconcileTest, GroupByOutputIsReconciledEvenWhenEmpty) {
  traceOn("CountSm");
  in->valueIs(1, 4);
  auto sm = CountSm::CountSmIs(in, out, sync());
  EXPECT_EQ(traced("Reconciling outEntryOutput: true"), 1u);
  EXPECT_EQ(output(), (std::map<int, int>{{4, 1}}));
  EXPECT_TRUE(sm->ready());
}

}  // namespace
}  // namespace QuorxTest
