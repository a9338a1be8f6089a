// Timer tasks: due times, lowest-delay scheduling, cancelling, dying with the owner.
#include <cmath>

#include "LoopFixture.h"
#include "tumo/TimerTask.h"

namespace {

// Checks timer tasks on a virtual clock that starts at 1000. A delay arms a due time; when that
// time comes the loop requests a task run, and the reactor records the clock at that run. Arming
// and running are thus two stages, and replacing, keeping or cancelling a delay has to hold in
// both.
class Runs : public Tumo::Task::NotifieeConst {
 public:
  explicit Runs(Tumo::Task *t) : Tumo::Task::NotifieeConst(t) { notificationActiveIs(true); }
  void handleTaskRun() override { at.push_back(Tumo::eventLoop().now()); }
  std::vector<double> at;
};

class TumoTimerTask : public TumoTest::LoopTest {
 protected:
  Vorn::Ptr<Tumo::TimerTask> task =
      Vorn::make<Tumo::TimerTask>(Tumo::TaskSchedulerRoot::findOrCreateScheduler(), 4, "VxlanCleanupTask");
  Vorn::Ptr<Runs> runs = Vorn::make<Runs>(task.get());
};

TEST_F(TumoTimerTask, ItRunsOnceWhenItsDueTimeComes) {
  task->scheduleTaskDelay(15.0);
  EXPECT_EQ(task->timerDue(), 1015.0);
  loop().advanceTime(14.9);
  EXPECT_TRUE(runs->at.empty());
  // Jumps far past the due time, yet the run is recorded at 1015: the clock stops at each deadline
  // on the way.
  loop().advanceTime(100.0);
  EXPECT_EQ(runs->at, std::vector<double>{1015.0});
  EXPECT_FALSE(task->timerPending());
}

TEST_F(TumoTimerTask, LowestDelayKeepsAnEarlierDueTime) {
  task->scheduleTaskLowestDelay(15.0);
  loop().advanceTime(5.0);
  task->scheduleTaskLowestDelay(15.0);  // would be 1020: the earlier 1015 stays
  EXPECT_EQ(task->timerDue(), 1015.0);
  task->scheduleTaskLowestDelay(2.0);  // earlier: taken
  EXPECT_EQ(task->timerDue(), 1007.0);
  loop().advanceTime(20.0);
  EXPECT_EQ(runs->at, std::vector<double>{1007.0});
}

TEST_F(TumoTimerTask, LowestDelayKeepsARunThatIsAlreadyDue) {
  task->scheduleTaskDelay(1.0);
  loop().timeIs(1001.0);
  loop().runOnce();  // due: the run is requested for the next turn
  ASSERT_TRUE(task->taskScheduled());
  // Would be due at 1011, but the run already requested wins and no second run follows.
  task->scheduleTaskLowestDelay(10.0);
  loop().advanceTime(20.0);
  EXPECT_EQ(runs->at, std::vector<double>{1001.0});
}

TEST_F(TumoTimerTask, DelayReplacesTheDueTime) {
  task->scheduleTaskDelay(2.0);
  task->scheduleTaskDelay(5.0);
  // The later 1005 replaces the earlier 1002, unlike with the lowest-delay call.
  loop().advanceTime(10.0);
  EXPECT_EQ(runs->at, std::vector<double>{1005.0});
}

TEST_F(TumoTimerTask, StopCancelsADueTimeAndARequestedRun) {
  task->scheduleTaskDelay(2.0);
  task->stopTimerTask();
  EXPECT_EQ(task->timerDue(), INFINITY);
  loop().advanceTime(10.0);
  // Even a zero delay goes through the timer first, so one turn leaves a requested run for the
  // stop below to cancel.
  task->scheduleTaskDelay(0.0);
  loop().runOnce();
  ASSERT_TRUE(task->taskScheduled());
  task->stopTimerTask();
  loop().advanceTime(10.0);
  EXPECT_TRUE(runs->at.empty());
}

TEST_F(TumoTimerTask, ItDiesWithItsOwnerAndWithItTheRunStillDue) {
  task->scheduleTaskDelay(1.0);
  runs = nullptr;
  task = nullptr;
  EXPECT_EQ(loop().armedCount(), 0u);
  loop().advanceTime(5.0);
  EXPECT_EQ(loop().scheduledTaskCount(), 0u);
}

}  // namespace
