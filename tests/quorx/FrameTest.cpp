// The dataflow frame on small machines: the two-pass start, modes, readiness, doDeleteAll, the
// notification switch and the argument checks.
#include "FlatSmFixture.h"
#include "zel/Reflect.h"

namespace QuorxTest {
namespace {

// Runs small machines over the fixture's `in` and `out` collections and compares the events they
// record, their readiness and the tasks left on the scheduler. A synchronous machine has finished
// both passes when its creation returns, so those tests check results at once. An asynchronous one
// advances only when the test turns the loop, one turn with `runOnce` or to the end with
// `runUntilIdle`. An `Event` ends with the key and the value, and an empty value stands for a
// removal. Tests often clear `events` after start-up so that later comparisons see only the change
// under test.
class FrameTest : public FlatSmTest {};

TEST_F(FrameTest, SynchronousMachineRunsBothPassesAndReconcilesInsideItsCreation) {
  in->valueIs(1, 10);
  in->valueIs(2, 20);
  // The output starts out of step with the input on purpose. Key 1 holds 11 and is overwritten
  // with 10, while key 5 has no input and must be deleted, so `deletions` ends at 1 and not 2.
  out->entryIs(1, 11);
  out->entryIs(5, 50);
  // This scheduler is shared beyond the test, so its count is compared with the earlier value
  // instead of with zero.
  std::size_t const tasksBefore = Tumo::TaskSchedulerRoot::findOrCreateScheduler()->taskCount();
  auto sm = Flat::FlatSmIs(in, out, sync());
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(sm->idle(), sm->ready());
  EXPECT_TRUE(sm->initialScanDone());
  // The first pass sends nothing; the second pass sends each value once.
  EXPECT_EQ(sm->events, (std::vector<Event>{{0, 1, 10}, {0, 2, 20}}));
  EXPECT_EQ(output(), (std::map<int, int>{{1, 10}, {2, 20}}));
  EXPECT_EQ(out->deletions, 1u);
  EXPECT_EQ(scheduler->taskCount(), 0u);
  EXPECT_EQ(Tumo::TaskSchedulerRoot::findOrCreateScheduler()->taskCount(), tasksBefore);
  EXPECT_EQ(sm->valuesSm0()->scan0.inputScanState(), Quorx::ScanLevel::complete);
}

TEST_F(FrameTest, AsynchronousMachineWaitsForItsTasks) {
  for (int k = 1; k <= 3; ++k) in->valueIs(k, k * 10);
  auto sm = Flat::FlatSmIs(in, out, async());
  EXPECT_FALSE(sm->ready());
  EXPECT_FALSE(sm->idle());
  ASSERT_EQ(scheduler->tasksNamed("QuorxTest::FlatSm-ValuesSm0InputScanTask0").size(), 1u);
  ASSERT_EQ(scheduler->tasksNamed("FlatSm-outEntryOutputTask").size(), 1u);
  // All three keys fit into this one turn, yet `events` stays empty because sending is left to the
  // second pass.
  runOnce();  // the first pass
  EXPECT_TRUE(sm->initialScanDone());
  EXPECT_TRUE(sm->events.empty());
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  EXPECT_TRUE(sm->idle());
  EXPECT_EQ(sm->events.size(), 3u);
  // A ready machine holds no task.
  EXPECT_EQ(scheduler->taskCount(), 0u);
}

TEST_F(FrameTest, EventsOfTheFirstPassAreDroppedButBuildTheTree) {
  // With a yield after each key, one turn cannot finish the first pass, which leaves a window to
  // change the input while the scan is still open.
  yieldAlways();
  for (int k = 1; k <= 3; ++k) in->valueIs(k, k);
  auto sm = Flat::FlatSmIs(in, out, async());
  runOnce();  // the first pass handles key 1 and yields
  ASSERT_FALSE(sm->initialScanDone());
  in->valueIs(7, 7);  // handled at once, its stream call dropped at the closed entry
  // Key 1 was already visited with value 1. The change is not lost, because the second pass reads
  // the input again and sends 100.
  in->valueIs(1, 100);
  EXPECT_TRUE(sm->events.empty());
  runUntilIdle();
  ASSERT_TRUE(sm->ready());
  // The second pass sends every key once, with its value at that time.
  EXPECT_EQ(sm->events, (std::vector<Event>{{0, 1, 100}, {0, 2, 2}, {0, 3, 3}, {0, 7, 7}}));
  // The machine is ready now, so a change is sent within the call, with no loop turn needed.
  in->valueIs(2, 22);
  EXPECT_EQ(sm->events.back(), (Event{0, 2, 22}));
}

TEST_F(FrameTest, ReadinessNeverGoesBack) {
  in->valueIs(1, 1);
  auto sm = Flat::FlatSmIs(in, out, sync());
  ASSERT_TRUE(sm->ready());
  // Tracing starts after the machine is ready, so the count at the end covers only the steps
  // below.
  traceOn("FlatSm");
  in->valueDel(1);
  sm->doDeleteAll();
  sm->hasNotificationActiveIs(false);
  sm->hasNotificationActiveIs(true);
  sm->runReadinessHandlers();
  EXPECT_TRUE(sm->ready());
  EXPECT_TRUE(sm->output()->outputReady());
  EXPECT_TRUE(sm->outputState()->outputReady("outEntryOutput"));
  EXPECT_EQ(traced(" already ready, not reconciling."), 1u);
}

TEST_F(FrameTest, SynchronousChoiceOfTheControlBlock) {
  struct Case {
    std::uint8_t choice;
    bool typeDefault;
    bool synchronous;
  };
  // Choice 0 follows the type's default, 1 forces synchronous and 2 forces asynchronous, each
  // against the opposite default. The out-of-range 7 behaves like 0.
  for (Case c : {Case{0, true, true}, Case{0, false, false}, Case{1, false, true}, Case{2, true, false},
                 Case{7, true, true}, Case{7, false, false}}) {
    Quorx::SmControl control;
    control.scheduler = scheduler;
    control.synchronous = c.choice;
    auto sm = Flat::FlatSmIs(in, out, control, c.typeDefault);
    EXPECT_EQ(sm->synchronous(), c.synchronous) << int(c.choice) << " " << c.typeDefault;
    // No loop turn has run yet, so only a synchronous machine can be ready here.
    EXPECT_EQ(sm->ready(), c.synchronous);
    // The machines of all cases share `in` and `out`, so each is switched off before the next is
    // created.
    sm->hasNotificationActiveIs(false);
  }
}

TEST_F(FrameTest, AsynchronousMachineWithoutSchedulerTakesTheAgentsOne) {
  Quorx::SmControl control;
  control.synchronous = Quorx::SmControl::asynchronousMode;
  auto sm = Flat::FlatSmIs(in, out, control);
  // The control block passed in has no scheduler set; the machine's own copy must show the one it
  // took.
  EXPECT_EQ(sm->quorrControl().scheduler, Tumo::TaskSchedulerRoot::findOrCreateScheduler());
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
}

TEST_F(FrameTest, NullArgumentFailsWithItsOwnName) {
  try {
    Flat::FlatSmIs(in, nullptr, sync());
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    // The text is compared whole, and its leading `out()` is what tells which argument was null.
    EXPECT_STREQ(e.what(), "out() && \"Pointer SM args cannot be null unless they are marked Optional\"");
  }
}

TEST_F(FrameTest, DoDeleteAllSendsEveryRemovalOnceTheFirstPassIsOver) {
  for (int k = 1; k <= 3; ++k) in->valueIs(k, k);
  auto sm = Flat::FlatSmIs(in, out, async());
  sm->doDeleteAll();  // before the first pass ends: nothing
  EXPECT_TRUE(sm->events.empty());
  runUntilIdle();
  // Drops the three sends of the second pass, leaving only the removals to compare.
  sm->events.clear();
  // Called by name through reflection: this method yields no value, whereas `ready` and `idle`
  // below yield a bool.
  EXPECT_FALSE(Zel::call(*sm, "doDeleteAll").has_value());
  EXPECT_EQ(sm->events, (std::vector<Event>{{0, 1, {}}, {0, 2, {}}, {0, 3, {}}}));
  EXPECT_TRUE(out->entryColl().empty());
  EXPECT_EQ(std::get<bool>(*Zel::call(*sm, "ready")), true);
  EXPECT_EQ(std::get<bool>(*Zel::call(*sm, "idle")), true);
}

TEST_F(FrameTest, LostNotificationsAreCountedAndTheRemovalsStillSent) {
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  auto g = dir->groupIs(1);
  g->valueIs(1, 1);
  auto sm = TreeSm::TreeSmIs(dir, tree, sync());
  ASSERT_TRUE(sm->ready());
  // Key 2 enters the group without the machine being told, so the group's removal meets a key it
  // never saw. That counts as one drop, and a removal is still sent for both keys.
  g->valueIsUnnotified(2, 2);
  sm->events.clear();
  dir->groupDel(1);  // no assertion leaves the reaction
  EXPECT_EQ(sm->dropCount(), 1u);
  EXPECT_EQ(sm->events, (std::vector<Event>{{1, 1, {}}, {1, 2, {}}}));
  runUntilIdle();  // the rescan of a reconciling machine
  EXPECT_EQ(tree->members(), 0u);
}

TEST_F(FrameTest, ChangesWhileSwitchedOffAreLost) {
  auto sm = Flat::FlatSmIs(in, out, sync());
  sm->hasNotificationActiveIs(false);
  in->valueIs(1, 1);
  // Switching on again does not rescan: key 1 is still in the input but is never sent, and only
  // the later key 2 arrives.
  sm->hasNotificationActiveIs(true);
  EXPECT_TRUE(sm->events.empty());
  in->valueIs(2, 2);
  EXPECT_EQ(sm->events, (std::vector<Event>{{0, 2, 2}}));
}

// A zombie reacts to no change of its inputs, however deep; revived, it reacts again.
TEST_F(FrameTest, AZombieIgnoresItsInputMachinesNotificationsUntilRevived) {
  auto dir = Vorn::make<GroupDir>("dir");
  auto tree = Vorn::make<OutTree>("tree");
  // Group 1 exists before the tree machine starts, so the later change inside it is at the child's
  // level, while adding group 2 is a change at the top.
  dir->groupIs(1)->valueIs(1, 1);
  auto flat = Flat::FlatSmIs(in, out, sync());
  auto treeSm = TreeSm::TreeSmIs(dir, tree, sync());
  treeSm->events.clear();
  flat->zelDoZombieReactors(true);
  treeSm->zelDoZombieReactors(true);
  in->valueIs(1, 1);
  dir->groupIs(1)->valueIs(2, 2);  // a change a child machine follows
  dir->groupIs(2)->valueIs(1, 1);
  EXPECT_TRUE(flat->events.empty());
  EXPECT_TRUE(treeSm->events.empty());
  EXPECT_TRUE(output().empty());
  // Reviving replays nothing. The flat machine sends key 2 but not key 1, and the tree machine's
  // single event comes from value 3 alone.
  flat->zelDoZombieReactors(false);
  treeSm->zelDoZombieReactors(false);
  in->valueIs(2, 2);
  dir->groupIs(1)->valueIs(3, 3);
  EXPECT_EQ(flat->events, (std::vector<Event>{{0, 2, 2}}));
  EXPECT_EQ(treeSm->events.size(), 1u);
}

TEST_F(FrameTest, DroppingTheMachineLeavesItsOutputs) {
  in->valueIs(1, 1);
  {
    // The test's pointer to the machine ends with this block, while `in` and `out` belong to the
    // fixture and live on.
    auto sm = Flat::FlatSmIs(in, out, sync());
    sm->hasNotificationActiveIs(false);
  }
  EXPECT_EQ(output(), (std::map<int, int>{{1, 1}}));
  in->valueIs(2, 2);  // nobody reacts
  EXPECT_EQ(output(), (std::map<int, int>{{1, 1}}));
}

TEST_F(FrameTest, FrameTracesCarryTheMachinesClassesAndTexts) {
  traceOn("FlatSm");
  in->valueIs(1, 1);
  // Key 9 has no input. The deletion scan therefore meets keys 1 and 9 and deletes one, which
  // gives the "processed 2 items, deleting 1 items" text below.
  out->entryIs(9, 9);
  auto sm = Flat::FlatSmIs(in, out, sync());
  std::vector<std::string> const expected = {"Reconciling outEntryOutput: true", "create local SMs",
                                             "create non-public arg SMs",
                                             "ValuesSm0 initial scan, and parent scan, complete.", "initialized",
                                             "Initial scan done for child SMs. Now scanning with events triggered.",
                                             "valueStream = from( in.value[] ): k=1 v=Optional( 1 )",
                                             // the flag is published before the scan's own line
                                             "Input scans for outEntryOutput complete",
                                             "Deletion scan for reconciliation is done, last task run processed 2 "
                                             "items, deleting 1 items.",
                                             "ValuesSm0 scan, and parent scan, complete."};
  // Only lines listed in `expected` are kept, in order of arrival. Other traces may come and go
  // freely, but a missing, repeated or reordered listed line fails the comparison.
  std::vector<std::string> seen;
  for (auto const &t : traces)
    if (std::find(expected.begin(), expected.end(), t) != expected.end()) seen.push_back(t);
  EXPECT_EQ(seen, expected);
  auto at = std::find(traces.begin(), traces.end(), "ValuesSm0 scan, and parent scan, complete.");
  // `classes` runs parallel to `traces`, so a line's position in one gives its class in the other.
  EXPECT_EQ(classes[static_cast<std::size_t>(at - traces.begin())], "QuorxTest::QuorrCode::FlatSm::ValuesSm0");
  at = std::find(traces.begin(), traces.end(), "initialized");
  EXPECT_EQ(classes[static_cast<std::size_t>(at - traces.begin())], "QuorxTest::FlatSm");
  EXPECT_EQ(traced("k: 1"), 2u);  // both passes
}

}  // namespace
}  // namespace QuorxTest
