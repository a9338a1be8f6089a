// The turn, deferred calls, virtual time and advanceTime.
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>

#include "LoopFixture.h"
#include "tumo/Clock.h"
#include "tumo/FileDescriptor.h"
#include "tumo/Task.h"
#include "zel/Assert.h"
#include "zel/System.h"

namespace {

using TumoTest::LoopTest;

// A clock reactor that logs "<name>@<time>" and may run an extra action.
class Alarm : public Zel::Clock::NotifieeConst {
 public:
  Alarm(std::vector<std::string> &log, std::string name)
      : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()), log_(log), name_(std::move(name)) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    // Other attributes are ignored, so the log holds deadline firings only.
    if (a != Zel::Clock::attrTimeMin_) return;
    // Writes the time in tenths of a second as a whole number: 1002.5 becomes "10025". Rounding,
    // not truncating, keeps a value just below the tenth from losing one.
    log_.push_back(name_ + "@" + std::to_string(static_cast<int>(std::lround(Tumo::eventLoop().now() * 10))));
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::vector<std::string> &log_;
  std::string name_;
};

// Logs into the same vector as the other probes, so the place of the task within a turn can be
// compared with theirs.
class TaskLogger : public Tumo::Task::NotifieeConst {
 public:
  TaskLogger(Tumo::Task *t, std::vector<std::string> &log) : Tumo::Task::NotifieeConst(t), log_(log) {
    notificationActiveIs(true);
  }
  void handleTaskRun() override { log_.push_back("task " + task()->taskName()); }

 private:
  std::vector<std::string> &log_;
};

class FdLogger : public Zel::FileDescriptor::NotifieeConst {
 public:
  FdLogger(Zel::FileDescriptor *fd, std::vector<std::string> &log) : Zel::FileDescriptor::NotifieeConst(fd), log_(log) {
    notificationActiveIs(true);
  }
  // Does not read the data, so the descriptor stays readable and would be reported again on each
  // turn. Tests using this probe must count turns with runOnce; runUntilIdle would not come to an
  // end.
  void handleReadable() override { log_.push_back("readable"); }

 private:
  std::vector<std::string> &log_;
};

using TumoEventLoop = LoopTest;

TEST_F(TumoEventLoop, VirtualTimeStartsAt1000AndIsTheProcessTime) {
  EXPECT_TRUE(loop().virtualTime());
  EXPECT_EQ(loop().now(), 1000.0);
  EXPECT_EQ(Zel::System::currentTime(), 1000.0);
  loop().timeIs(1234.5);
  EXPECT_EQ(Zel::System::currentTime(), 1234.5);
  EXPECT_EQ(Zel::ActivityFacility::clock()->now(), 1234.5);
}

TEST_F(TumoEventLoop, PostRunsOnTheNextTurnAndPostsMadeThereWaitAnotherTurn) {
  loop().post([&] {
    log.push_back("a");
    // Queued while the posts of this turn are running. It lands behind b and is left for the next
    // turn, so a post that posts itself again cannot hold up a turn.
    loop().post([&] { log.push_back("c"); });
  });
  loop().post([&] { log.push_back("b"); });
  EXPECT_TRUE(log.empty());
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(loop().idle());
}

TEST_F(TumoEventLoop, OneTurnRunsPostsThenClocksThenDescriptorsThenTasks) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
  auto fd = Vorn::make<Zel::FileDescriptor>("sock");
  fd->descriptorIs(sv[0]);
  auto fdLogger = Vorn::make<FdLogger>(fd.get(), log);
  // Makes the watched end readable before the turn starts, so that all four kinds of work are
  // pending together.
  ASSERT_EQ(::write(sv[1], "x", 1), 1);

  auto task = Vorn::make<Tumo::Task>(Tumo::TaskSchedulerRoot::findOrCreateScheduler(), 3, "t");
  auto taskLogger = Vorn::make<TaskLogger>(task.get(), log);
  auto alarm = Vorn::make<Alarm>(log, "clock");

  // Requested in reverse order of the turn's phases.
  task->scheduleTask();
  // Long past, so due at once. The log shows the loop's time, 1000.0, and not the deadline:
  // "clock@10000".
  alarm->timeMinIs(0.0);
  loop().post([&] { log.push_back("post"); });
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"post", "clock@10000", "readable", "task t"}));

  // Detached before the close below, so the loop does not go on watching a number that is no
  // longer open.
  fd->descriptorIs(-1);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST_F(TumoEventLoop, WorkCreatedDuringATurnWaitsForTheNextTurn) {
  auto task = Vorn::make<Tumo::Task>(Tumo::TaskSchedulerRoot::findOrCreateScheduler(), 3, "t");
  auto taskLogger = Vorn::make<TaskLogger>(task.get(), log);
  auto alarm = Vorn::make<Alarm>(log, "clock");
  // Posts come first in a turn, so the clock and task phases are still ahead when both requests
  // are made. They must wait all the same.
  loop().post([&] {
    log.push_back("post");
    alarm->timeMinIs(loop().now());
    task->scheduleTask();
  });
  loop().runOnce();
  EXPECT_EQ(log, std::vector<std::string>{"post"});
  loop().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"post", "clock@10000", "task t"}));
}

TEST_F(TumoEventLoop, RunUntilIdleNeverAdvancesTime) {
  auto alarm = Vorn::make<Alarm>(log, "later");
  alarm->timeMinIs(1000.5);
  loop().post([&] { log.push_back("post"); });
  loop().runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"post"});
  EXPECT_EQ(loop().now(), 1000.0);
  // An armed deadline that is not yet due does not count as work; otherwise runUntilIdle could not
  // return here.
  EXPECT_TRUE(loop().idle());
  EXPECT_EQ(loop().nextDeadline(), 1000.5);
}

TEST_F(TumoEventLoop, AdvanceTimeRunsDeadlinesInOrderAtTheirOwnTimes) {
  auto a = Vorn::make<Alarm>(log, "a");
  auto b = Vorn::make<Alarm>(log, "b");
  auto c = Vorn::make<Alarm>(log, "c");
  auto beyond = Vorn::make<Alarm>(log, "beyond");
  c->timeMinIs(1003.0);
  a->timeMinIs(1001.0);
  b->timeMinIs(1002.0);
  beyond->timeMinIs(1010.0);
  // b's handler arms a for a time still inside the window: it runs there too.
  b->action = [&] { a->timeMinIs(1002.5); };
  // Time stops at 1001.0, 1002.0, 1002.5 and 1003.0 and then moves on to the end of the window,
  // 1005.0. The deadline at 1010.0 stays armed.
  loop().advanceTime(5.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a@10010", "b@10020", "a@10025", "c@10030"}));
  EXPECT_EQ(loop().now(), 1005.0);
  EXPECT_TRUE(beyond->armed());
}

TEST_F(TumoEventLoop, ReadAdvanceMakesEveryTimeReadMoveTime) {
  // Each read adds the step first and then returns the result, whichever way time is read:
  // 1000.25, 1000.5, 1000.75.
  loop().readAdvanceIs(0.25);
  EXPECT_EQ(Zel::System::currentTime(), 1000.25);
  EXPECT_EQ(loop().now(), 1000.5);
  EXPECT_EQ(Zel::ActivityFacility::clock()->now(), 1000.75);
  loop().readAdvanceIs(0.0);
  // Switching the step off keeps the time already gained.
  EXPECT_EQ(loop().now(), 1000.75);
}

TEST_F(TumoEventLoop, AThrowingPostPropagatesAndLeavesTheRestQueued) {
  loop().post([] { throw std::runtime_error("boom"); });
  loop().post([&] { log.push_back("second"); });
  EXPECT_THROW(loop().runOnce(), std::runtime_error);
  // The throwing post has left the queue, so it does not run again; only the second one remains.
  EXPECT_EQ(loop().postedCount(), 1u);
  loop().runOnce();
  EXPECT_EQ(log, std::vector<std::string>{"second"});
}

TEST_F(TumoEventLoop, VirtualOnlyOperationsAndBadArgumentsAreRefused) {
  // The fixture installs throwOnAssert, which is why a refused call can be caught here as an
  // exception.
  EXPECT_THROW(loop().advanceTime(-1.0), Zel::AssertionFailure);
  EXPECT_THROW(loop().advanceTime(INFINITY), Zel::AssertionFailure);
  EXPECT_THROW(loop().timeIs(NAN), Zel::AssertionFailure);
  loop().virtualTimeIs(false);
  EXPECT_THROW(loop().timeIs(5.0), Zel::AssertionFailure);
  EXPECT_THROW(loop().advanceTime(1.0), Zel::AssertionFailure);
}

TEST_F(TumoEventLoop, SwitchingModesKeepsTheDistanceToArmedDeadlines) {
  auto alarm = Vorn::make<Alarm>(log, "a");
  alarm->timeMinIs(1030.0);
  loop().virtualTimeIs(false);
  double const real = loop().now();
  // Real time has quite another value than 1000.0, so the deadline was shifted to stay 30 seconds
  // ahead. The tolerance covers the time that passes between the reads.
  EXPECT_NEAR(alarm->timeMin() - real, 30.0, 1.0);
  EXPECT_NEAR(Zel::System::currentTime(), real, 1.0);
  loop().virtualTimeIs(true);
  EXPECT_NEAR(alarm->timeMin() - loop().now(), 30.0, 1.0);
}

TEST_F(TumoEventLoop, RealModeRunWaitsForTheDeadlineAndReturnsWhenNothingCanHappen) {
  loop().virtualTimeIs(false);
  auto alarm = Vorn::make<Alarm>(log, "a");
  double const start = loop().now();
  alarm->timeMinIs(start + 0.02);
  // Returns without stop(): once the alarm has fired, nothing is armed, posted or watched that
  // could wake the loop.
  loop().run();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_GE(loop().now(), start + 0.02);
}

TEST_F(TumoEventLoop, StopEndsARealModeRunAfterTheCurrentTurn) {
  loop().virtualTimeIs(false);
  auto alarm = Vorn::make<Alarm>(log, "a");
  int fired = 0;
  // Re-arms forever; only stop() ends the run.
  alarm->action = [&] {
    // The third firing asks for the stop and still re-arms on the next line, so the run ends with
    // a deadline pending and the count stays at 3.
    if (++fired == 3) loop().stop();
    alarm->timeMinIs(loop().now() + 0.001);
  };
  alarm->timeMinIs(loop().now());
  loop().run();
  EXPECT_EQ(fired, 3);
}

TEST_F(TumoEventLoop, ResetForTestClearsEverything) {
  auto alarm = Vorn::make<Alarm>(log, "a");
  alarm->timeMinIs(1001.0);
  auto task = Vorn::make<Tumo::Task>(Tumo::TaskSchedulerRoot::findOrCreateScheduler(), 3, "t");
  task->scheduleTask();
  Tumo::TaskSchedulerRoot::findOrCreateScheduler()->yieldPolicyIs(Tumo::YieldPolicy::always());
  loop().post([] {});
  loop().timeIs(2000.0);
  loop().readAdvanceIs(1.0);
  loop().virtualTimeIs(false);

  loop().resetForTest();
  EXPECT_TRUE(loop().virtualTime());
  EXPECT_EQ(loop().now(), 1000.0);
  // Read twice on purpose: a read advance left at 1.0 would show up as a difference between the
  // two.
  EXPECT_EQ(loop().now(), 1000.0);
  // The alarm and the task outlive the reset; only their pending work is dropped.
  EXPECT_FALSE(alarm->armed());
  EXPECT_FALSE(task->taskScheduled());
  EXPECT_EQ(loop().postedCount(), 0u);
  EXPECT_TRUE(loop().idle());
  // The scheduler is shared by the process, so a policy left at always() would carry over into
  // later tests.
  EXPECT_FALSE(Tumo::TaskSchedulerRoot::findOrCreateScheduler()->yieldPolicy().shouldYield(*task, 100));
  loop().runOnce();
  EXPECT_TRUE(log.empty());
}

}  // namespace
