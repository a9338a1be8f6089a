// Tasks and the scheduler: coalescing, ordering, slices and yield policies.
#include <chrono>
#include <thread>

#include "LoopFixture.h"
#include "tumo/Task.h"
#include "tumo/TaskScheduler.h"
#include "zel/Subscription.h"

namespace {

using Tumo::Task;
using Tumo::TaskScheduler;
using Tumo::YieldPolicy;

// Checks how scheduleTask() requests turn into runs granted by the test loop, and where a run
// should stop. Each test builds tasks on its own scheduler, attaches reactors that count or record
// runs, then turns the loop, because a request alone runs nothing. Requests wait in the loop,
// ordered by priority and then by age, and several requests made before a run give a single run.
// The yield policy sits on the scheduler, so it must be set before the loop runs the tasks it is
// meant for. A long walk combines both halves: it asks whether to yield, requests itself again and
// carries on from its bookmark.
class TumoTask : public TumoTest::LoopTest {
 protected:
  Vorn::Ptr<TaskScheduler> scheduler = Vorn::make<TaskScheduler>();
};

// Runs a handler per granted run.
class Runner : public Task::NotifieeConst {
 public:
  // Activates itself here, so a Runner sees runs as soon as it is built. An empty fn leaves it as
  // a plain run counter.
  explicit Runner(Task *t, std::function<void()> fn = {}) : Task::NotifieeConst(t), fn_(std::move(fn)) {
    notificationActiveIs(true);
  }
  void handleTaskRun() override {
    // Counted before the callback, so a callback that reads runs sees the current run included.
    // The callback comes last because it may drop the pointer that owns this Runner.
    ++runs;
    if (fn_) fn_();
  }
  int runs = 0;

 private:
  std::function<void()> fn_;
};

// A resumable walk over `total` items that asks to yield every `quantum` items, keeping a
// bookmark and rescheduling itself.
struct Walk {
  // Keeps a reference to the task, since run() uses it for the yield question, the new request and
  // the work count.
  Walk(Vorn::Ptr<Task> t, int n, int q) : task(std::move(t)), total(n), quantum(q) {}
  Vorn::Ptr<Task> task;
  int total;
  int quantum;
  // Lives outside run(), so progress survives from one slice to the next.
  int bookmark = 0;
  std::vector<int> slices;

  void run() {
    int done = 0;
    while (bookmark < total) {
      ++bookmark;
      ++done;
      // The order of these tests matters. Asking is counted by the task and by policies such as
      // afterCalls, so the question comes last and only on a quantum boundary. The bookmark <
      // total test keeps the final item from asking; otherwise a yield there would add an empty
      // slice.
      if (done % quantum == 0 && bookmark < total && task->taskShouldYield()) {
        // Without this request nothing would bring the walk back, and the items after the bookmark
        // would stay undone.
        task->scheduleTask();
        break;
      }
    }
    // Adds this slice's items only; the task keeps the total over all slices.
    task->taskWorkCountInc(static_cast<std::uint64_t>(done));
    slices.push_back(done);
  }
};

TEST_F(TumoTask, RequestsBeforeARunCoalesceButAreCounted) {
  auto task = Vorn::make<Task>(scheduler, 3, "t");
  auto r = Vorn::make<Runner>(task.get());
  task->scheduleTask();
  task->scheduleTask();
  EXPECT_TRUE(task->taskScheduled());
  // Scheduling never calls the handler directly; the run has to wait for the loop.
  EXPECT_EQ(r->runs, 0);
  loop().runUntilIdle();
  EXPECT_EQ(r->runs, 1);
  // Two requests, one run: scheduleCount() counts calls, runCount() counts grants.
  EXPECT_EQ(task->scheduleCount(), 2u);
  EXPECT_EQ(task->runCount(), 1u);
  EXPECT_FALSE(task->taskScheduled());
}

TEST_F(TumoTask, ARequestDuringTheTasksOwnRunGivesALaterRun) {
  auto task = Vorn::make<Task>(scheduler, 3, "t");
  // Declared before it is assigned so that the callback can capture it by reference and read runs
  // once the loop calls it.
  Vorn::Ptr<Runner> r;
  r = Vorn::make<Runner>(task.get(), [&] {
    if (r->runs < 3) task->scheduleTask();
  });
  task->scheduleTask();
  loop().runOnce();
  // One turn gives one run, even though the handler asked again; the new request waits for a later
  // turn. Requests come from runs 1 and 2, so the total stops at 3.
  EXPECT_EQ(r->runs, 1);
  EXPECT_TRUE(task->taskScheduled());
  loop().runUntilIdle();
  EXPECT_EQ(r->runs, 3);
}

TEST_F(TumoTask, EverySubscriberRunsOncePerGrantedRun) {
  auto task = Vorn::make<Task>(scheduler, 3, "t");
  auto a = Vorn::make<Runner>(task.get());
  auto b = Vorn::make<Runner>(task.get());
  // Listens through a plain member function instead of deriving from the task's reactor type. It
  // receives an attribute id, so it has to pick out the run attribute itself.
  struct Owner {
    int runs = 0;
    void dispatch(Zel::AttrId attr, Zel::Change const &) {
      if (attr == Task::attrRun_) ++runs;
    }
  } owner;
  auto sub = Vorn::make<Zel::Subscription<Owner>>(&owner, &Owner::dispatch, task.get());
  sub->notificationActiveIs(true);
  task->scheduleTask();
  task->scheduleTask();
  loop().runUntilIdle();
  task->scheduleTask();
  loop().runUntilIdle();
  // Three requests, but the first two merge, so each listener sees two runs.
  EXPECT_EQ(a->runs, 2);
  EXPECT_EQ(b->runs, 2);
  EXPECT_EQ(owner.runs, 2);
}

TEST_F(TumoTask, HigherPriorityRunsFirstAndFifoWithinAPriority) {
  std::vector<std::string> order;
  std::vector<Vorn::Ptr<Task>> tasks;
  std::vector<Vorn::Ptr<Runner>> runners;
  struct Spec {
    char const *name;
    Tumo::TaskPriority priority;
  };
  for (Spec s : {Spec{"low1", 3}, Spec{"high1", 4}, Spec{"low2", 3}, Spec{"high2", 4}, Spec{"low3", 3}}) {
    tasks.push_back(Vorn::make<Task>(scheduler, s.priority, s.name));
    // The raw task pointer is copied into the callback now. Reading tasks.back() when the callback
    // runs would give low3 for all of them.
    runners.push_back(
        Vorn::make<Runner>(tasks.back().get(), [&order, t = tasks.back().get()] { order.push_back(t->taskName()); }));
    tasks.back()->scheduleTask();
  }
  // A priority change of a waiting task counts at the turn.
  tasks[2]->taskPriorityIs(5);
  loop().runOnce();
  EXPECT_EQ(order, (std::vector<std::string>{"low2", "high1", "high2", "low1", "low3"}));
}

TEST_F(TumoTask, SchedulersShareOneOrderingInTheLoop) {
  auto other = Vorn::make<TaskScheduler>();
  std::vector<std::string> order;
  auto a = Vorn::make<Task>(scheduler, 3, "a");
  auto b = Vorn::make<Task>(other, 4, "b");
  auto ra = Vorn::make<Runner>(a.get(), [&] { order.push_back("a"); });
  auto rb = Vorn::make<Runner>(b.get(), [&] { order.push_back("b"); });
  // The lower priority is requested first, on a different scheduler, so neither request order nor
  // a queue per scheduler would give b before a.
  a->scheduleTask();
  b->scheduleTask();
  loop().runOnce();
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TumoTask, AlwaysYieldSlicesAWalkAndItResumesFromItsBookmark) {
  scheduler->yieldPolicyIs(YieldPolicy::always());
  Walk w{Vorn::make<Task>(scheduler, 3, "walk"), 25, 10};
  auto r = Vorn::make<Runner>(w.task.get(), [&] { w.run(); });
  w.task->scheduleTask();
  loop().runUntilIdle();
  // The walk asks after items 10 and 20 and yields both times; the last 5 items never reach a
  // quantum boundary.
  EXPECT_EQ(w.slices, (std::vector<int>{10, 10, 5}));
  EXPECT_EQ(w.bookmark, 25);
  EXPECT_EQ(w.task->taskWorkCount(), 25u);
}

TEST_F(TumoTask, YieldPoliciesDecideWhereAVirtualSliceEnds) {
  struct Case {
    char const *what;
    YieldPolicy policy;
    // Items handled per run, for 7 items with a question after each one except the last.
    std::vector<int> slices;
  };
  // With afterCalls(3) the third question ends a run and the count starts afresh in the next, so 7
  // items split into 3, 3 and 1. The callable yields after item 2 of run 1, then lets run 2 finish
  // the other 5.
  std::vector<Case> cases = {
      {"never", YieldPolicy::never(), {7}},
      {"always", YieldPolicy::always(), {1, 1, 1, 1, 1, 1, 1}},
      {"afterCalls(3)", YieldPolicy::afterCalls(3), {3, 3, 1}},
      // A script: yield on the second question of the first run only.
      {"callable", YieldPolicy([](Task &t, std::uint32_t ask) { return t.runCount() == 1 && ask == 2; }), {2, 5}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    scheduler->yieldPolicyIs(c.policy);
    // A fresh task per case starts with a run count of zero, which the callable relies on: it
    // expects runCount() to be 1 during the first run.
    Walk w{Vorn::make<Task>(scheduler, 3, "walk"), 7, 1};
    auto r = Vorn::make<Runner>(w.task.get(), [&] { w.run(); });
    w.task->scheduleTask();
    loop().runUntilIdle();
    EXPECT_EQ(w.slices, c.slices);
  }
}

TEST_F(TumoTask, RunningAndYieldQuestionsOnlyMeanSomethingInsideTheTasksRun) {
  scheduler->yieldPolicyIs(YieldPolicy::always());
  auto task = Vorn::make<Task>(scheduler, 3, "t");
  auto other = Vorn::make<Task>(scheduler, 3, "other");
  // Each flag starts as the opposite of what is expected, so a handler that never ran would fail
  // the checks below.
  bool running = false, otherRunning = true, yield = false;
  auto r = Vorn::make<Runner>(task.get(), [&] {
    running = task->taskCurrentlyRunning();
    otherRunning = other->taskCurrentlyRunning();
    yield = task->taskShouldYield();
    EXPECT_FALSE(other->taskShouldYield());
  });
  EXPECT_FALSE(task->taskShouldYield());
  task->scheduleTask();
  loop().runUntilIdle();
  EXPECT_TRUE(running);
  EXPECT_FALSE(otherRunning);
  EXPECT_TRUE(yield);
  // Only the question asked inside the run shows here; the one asked before scheduling is not part
  // of it.
  EXPECT_EQ(task->taskYieldQuestions(), 1u);
  EXPECT_FALSE(task->taskCurrentlyRunning());
  EXPECT_FALSE(task->taskShouldYield());
}

TEST_F(TumoTask, RealSlicesEndTenMillisecondsAfterTheyStart) {
  loop().virtualTimeIs(false);
  scheduler->yieldPolicyIs(YieldPolicy::never());  // ignored in real mode
  auto task = Vorn::make<Task>(scheduler, 3, "t");
  bool late = false;
  auto r = Vorn::make<Runner>(task.get(), [&] {
    // Sleeps well past the end of the slice. Since the policy would answer no, a yes can only come
    // from the real clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    late = task->taskShouldYield();
  });
  task->scheduleTask();
  loop().runOnce();
  EXPECT_TRUE(late);
}

TEST_F(TumoTask, ATaskWithoutSchedulerIsInert) {
  auto task = Vorn::make<Task>(nullptr, 3, "t");
  auto r = Vorn::make<Runner>(task.get());
  task->scheduleTask();
  // The request is still counted, but with no scheduler there is nowhere to queue it.
  EXPECT_EQ(task->scheduleCount(), 1u);
  EXPECT_FALSE(task->taskScheduled());
  loop().runUntilIdle();
  EXPECT_EQ(r->runs, 0);
}

TEST_F(TumoTask, ADestroyedTaskNeverRunsAndATaskMayBeReleasedDuringItsRun) {
  auto a = Vorn::make<Task>(scheduler, 3, "a");
  auto b = Vorn::make<Task>(scheduler, 3, "b");
  auto c = Vorn::make<Task>(scheduler, 3, "c");
  std::vector<std::string> order;
  Vorn::Ptr<Runner> ra;
  // Captures the owning pointers by reference, so the handler really releases the tasks. Task b is
  // already queued behind a when it goes, yet c must still get its turn.
  ra = Vorn::make<Runner>(a.get(), [&] {
    order.push_back("a");
    b = nullptr;  // scheduled for this turn: dropped
    a = nullptr;  // the task's owner lets go of it and of its reactor while it runs
    ra = nullptr;
  });
  auto rc = Vorn::make<Runner>(c.get(), [&] { order.push_back("c"); });
  a->scheduleTask();
  b->scheduleTask();
  c->scheduleTask();
  loop().runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
  // Neither the dropped request nor the task released during its run may leave an entry in the
  // loop.
  EXPECT_EQ(loop().scheduledTaskCount(), 0u);
}

TEST_F(TumoTask, TheSchedulerIndexesTasksByNonUniqueNames) {
  auto a = Vorn::make<Task>(scheduler, 3, "Mira:Review");
  auto b = Vorn::make<Task>(scheduler, 3, "Mira:Review");
  auto c = Vorn::make<Task>(scheduler, 4, "Other");
  // Tasks sharing a name are listed in creation order, and destroying one takes it out of the
  // index while the other stays.
  EXPECT_EQ(scheduler->tasksNamed("Mira:Review"), (std::vector<Task *>{a.get(), b.get()}));
  EXPECT_EQ(scheduler->taskCount(), 3u);
  a = nullptr;
  EXPECT_EQ(scheduler->tasksNamed("Mira:Review"), (std::vector<Task *>{b.get()}));
  EXPECT_TRUE(scheduler->tasksNamed("none").empty());
}

TEST_F(TumoTask, FindOrCreateSchedulerReturnsTheOneProcessScheduler) {
  auto const &s = Tumo::TaskSchedulerRoot::findOrCreateScheduler();
  ASSERT_TRUE(s);
  EXPECT_EQ(s.get(), Tumo::TaskSchedulerRoot::findOrCreateScheduler().get());
}

TEST_F(TumoTask, WorkStatisticsAreReadable) {
  auto task = Vorn::make<Task>(scheduler, 3, "t");
  task->taskWorkCountInc(5);
  task->taskWorkCountInc(2);
  task->taskWorkPendingIs(9);
  // Increments add up, 5 + 2 = 7, while the pending figure reads back as it was set.
  EXPECT_EQ(task->taskWorkCount(), 7u);
  EXPECT_EQ(task->taskWorkPending(), 9u);
}

}  // namespace
