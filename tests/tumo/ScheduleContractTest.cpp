// What the retry, review and walk machines rely on of the clock, the review timer and tasks,
// checked on a clock that moves on every read (as a busy agent's clock does).
#include "LoopFixture.h"
#include "tumo/ReviewTimer.h"
#include "tumo/Task.h"
#include "tumo/TaskScheduler.h"

namespace {

class Machine : public Zel::Clock::NotifieeConst {
 public:
  Machine() : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId, Zel::Change const &) override {
    ++fired;
    turnOfFiring = Tumo::eventLoop().turns();
    pendingInHandler = timer->reviewPending();
    deadlineInHandler = timeMin();
    if (rearmDue) {
      rearmDue = false;
      timer->doUpdateNextReviewImmediately();  // already due: the next turn, not this one
    }
    if (task) task->scheduleTask();
  }
  Tumo::ReviewTimer *timer = nullptr;
  Tumo::Task *task = nullptr;
  int fired = 0;
  std::uint64_t turnOfFiring = 0;
  bool pendingInHandler = true;
  double deadlineInHandler = 0;
  bool rearmDue = false;
};

class TumoScheduleContract : public TumoTest::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    loop().readAdvanceIs(0.5);  // every read of the time moves it on
    timer = Vorn::make<Tumo::ReviewTimer>(machine.get(), 1.0, 2, 0.0001, 1.0);
    machine->timer = timer.get();
  }
  void TearDown() override {
    loop().readAdvanceIs(0);
    LoopTest::TearDown();
  }
  Vorn::Ptr<Machine> machine = Vorn::make<Machine>();
  Vorn::Ptr<Tumo::ReviewTimer> timer;
};

TEST_F(TumoScheduleContract, ADeadlinePassedWhileItWasSetFiresOnTheNextTurnOnceAndDisarmedFirst) {
  machine->timeMinIs(loop().now());  // passed by the time the setter returns
  EXPECT_EQ(machine->fired, 0);
  EXPECT_TRUE(timer->reviewPending());
  std::uint64_t const turn = loop().turns();
  loop().runOnce();
  EXPECT_EQ(machine->fired, 1);
  EXPECT_EQ(machine->turnOfFiring, turn + 1);
  EXPECT_FALSE(machine->pendingInHandler);
  EXPECT_EQ(machine->deadlineInHandler, Zel::Clock::never);
  loop().runOnce();
  loop().advanceTime(10);
  EXPECT_EQ(machine->fired, 1);
}

TEST_F(TumoScheduleContract, ADueDeadlineSetInsideTheHandlerWaitsForTheNextTurn) {
  machine->rearmDue = true;
  timer->doUpdateNextReviewImmediately();
  loop().runOnce();
  EXPECT_EQ(machine->fired, 1);
  EXPECT_TRUE(timer->reviewPending());
  std::uint64_t const first = machine->turnOfFiring;
  loop().runOnce();
  EXPECT_EQ(machine->fired, 2);
  EXPECT_EQ(machine->turnOfFiring, first + 1);
}

TEST_F(TumoScheduleContract, AReviewAtTheMinimumDelayFiresThenAndTheTaskItAsksForRuns) {
  auto scheduler = Tumo::TaskSchedulerRoot::findOrCreateScheduler();
  auto task = Vorn::make<Tumo::Task>(scheduler, Tumo::TaskPriority{1}, "walk");
  machine->task = task.get();
  timer->doUpdateNextReview();  // at least the minimum delay ahead
  loop().runOnce();
  EXPECT_EQ(machine->fired, 0);
  loop().advanceTime(0.0001);
  EXPECT_EQ(machine->fired, 1);
  EXPECT_EQ(task->runCount(), 1u);  // advanceTime runs until idle: on the turn after the firing
  EXPECT_EQ(task->taskName(), "walk");
  machine->task = nullptr;
}

}  // namespace
