// The walk machine's policy: scheduling, slices, aborts, restarts and trace events.
#include <functional>
#include <utility>

#include "LoopFixture.h"
#include "tumo/WalkSmBase.h"

namespace {

using Tumo::WalkSmBase;
using Event = WalkSmBase::TraceEvent;

// Walks `backlog` items, asking mustYield() after each; every hook call lands in the log.
class Walker : public WalkSmBase {
 public:
  // The log belongs to the caller and is held by reference, so it must outlive the walker.
  Walker(Vorn::Ptr<Tumo::TaskScheduler> s, std::vector<std::string> &log, bool restarts)
      : WalkSmBase(std::move(s), 3, "Walker"), log_(log), restarts_(restarts) {}

  bool allowWalkRestarts() const override { return restarts_; }
  void handleTaskBusy() override { log_.push_back("busy"); }
  void walkScheduledNotification() override { log_.push_back("scheduled"); }
  void walkAbortedNotification() override { log_.push_back("aborted"); }
  // Decides whether a scheduled run becomes a walk: returning false makes the base abort it.
  bool walkStartedNotification() override {
    EXPECT_FALSE(walking()) << "walkStartedNotification during walk()";
    log_.push_back("started?");
    // Queued work joins the backlog only when a walk starts. Items that arrive during a walk
    // therefore stay out of it and show up as a separate walk in the log.
    backlog += std::exchange(incoming, 0);
    return backlog > 0;
  }
  WalkResult walk() override {
    std::uint32_t n = 0;
    while (backlog > 0) {
      --backlog;
      ++n;
      // Emptied before it is called, so the hook fires once, on the first item, and not again for
      // later items or slices.
      if (duringWalk) std::exchange(duringWalk, {})();
      // Asked after the last item too. A yield there does no harm, because the result then reports
      // no more work and the walk finishes.
      if (mustYield()) break;
    }
    log_.push_back("walk " + std::to_string(n));
    // The second value tells the base whether work is left. It decides between another slice and
    // the end of the walk, subject to untilNoMoreWork().
    return {n, backlog > 0};
  }
  void walkFinishedNotification() override { log_.push_back("finished"); }
  void traceEvent(Event e) const override { events.push_back(traceEventName(e)); }
  double initialScheduleDelay() const override { return delay; }
  bool untilNoMoreWork() const override { return untilDone; }

  int backlog = 0;
  int incoming = 0;  // work queued for the next walk
  double delay = 0.0;
  bool untilDone = true;
  std::function<void()> duringWalk;
  // Mutable because the trace hook is const.
  mutable std::vector<std::string> events;

 private:
  std::vector<std::string> &log_;
  bool restarts_;
};

class TumoWalkSmBase : public TumoTest::LoopTest {
 protected:
  Vorn::Ptr<Walker> walker(bool restarts) {
    auto w = Vorn::make<Walker>(scheduler, log, restarts);
    // Walkers are switched on here; while this is off, a walk accepts requests but does not run.
    w->hasNotificationActiveIs(true);
    return w;
  }
  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  using V = std::vector<std::string>;
};

TEST_F(TumoWalkSmBase, TraceEventsAreNamedAfterThemselves) {
  EXPECT_STREQ(WalkSmBase::traceEventName(Event::walkScheduled), "walkScheduled");
  EXPECT_STREQ(WalkSmBase::traceEventName(Event::walkStarted), "walkStarted");
  EXPECT_STREQ(WalkSmBase::traceEventName(Event::walkYielded), "walkYielded");
  EXPECT_STREQ(WalkSmBase::traceEventName(Event::walkFinished), "walkFinished");
  EXPECT_STREQ(WalkSmBase::traceEventName(Event::walkAborted), "walkAborted");
  EXPECT_STREQ(WalkSmBase::traceEventName(Event::walkRestarted), "walkRestarted");
}

TEST_F(TumoWalkSmBase, AScheduledWalkRunsInTheLoopToTheEnd) {
  auto w = walker(false);
  w->backlog = 3;
  w->scheduleWalk();
  w->scheduleWalk();  // before it starts: the same walk
  EXPECT_TRUE(w->walkScheduled());
  // The scheduled hook runs inside the first scheduleWalk() call, before any loop turn, and the
  // second call adds nothing.
  EXPECT_EQ(log, V{"scheduled"});
  loop().runUntilIdle();
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 3", "finished"}));
  EXPECT_EQ(w->events, (V{"walkScheduled", "walkStarted", "walkFinished"}));
  EXPECT_FALSE(w->walkInProgress());
  EXPECT_EQ(w->task()->taskName(), "Walker");
  EXPECT_EQ(w->task()->taskPriority(), 3);
}

TEST_F(TumoWalkSmBase, MoreWorkYieldsAndTheWalkGoesOnInLaterSlices) {
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::afterCalls(2));
  auto w = walker(false);
  w->backlog = 5;
  w->scheduleWalk();
  loop().runOnce();
  // Between slices the walk still counts as in progress, although walk() has returned.
  EXPECT_TRUE(w->walkInProgress());
  loop().runUntilIdle();
  // The second yield question ends a slice, so 5 items split into 2, 2 and 1. The started hook is
  // called once for the whole walk, not once per slice.
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 2", "walk 2", "walk 1", "finished"}));
  EXPECT_EQ(w->events, (V{"walkScheduled", "walkStarted", "walkYielded", "walkYielded", "walkFinished"}));
}

TEST_F(TumoWalkSmBase, WithoutUntilNoMoreWorkAWalkIsOneSlice) {
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto w = walker(false);
  w->untilDone = false;
  w->backlog = 3;
  w->scheduleWalk();
  loop().runUntilIdle();
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 1", "finished"}));
  // The slice ended with work left, but untilNoMoreWork() is false, so the walk finishes and the
  // other 2 items stay in the backlog.
  EXPECT_EQ(w->backlog, 2);
}

TEST_F(TumoWalkSmBase, ARunWithNothingToDoAborts) {
  auto w = walker(true);
  w->scheduleWalk();
  loop().runUntilIdle();
  EXPECT_EQ(log, (V{"scheduled", "started?", "aborted"}));
  // An aborted run has neither a walkStarted nor a walkFinished event, and the finished hook is
  // not called.
  EXPECT_EQ(w->events, (V{"walkScheduled", "walkAborted"}));
  EXPECT_FALSE(w->walkScheduled());
  EXPECT_FALSE(w->walkInProgress());
}

TEST_F(TumoWalkSmBase, ARequestInsideWalkRestartsOnlyWhenRestartsAreAllowed) {
  struct Case {
    bool restarts;
    V log;
    V events;
  };
  // When allowed, the request made during item 1 waits until both items are done; the restart then
  // picks up the one incoming item and is traced as walkRestarted, not walkScheduled. When
  // refused, busy comes before "walk 2" because walk() logs only at its end, and the incoming item
  // stays queued.
  std::vector<Case> cases = {
      {true, V{"scheduled", "started?", "walk 2", "finished", "scheduled", "started?", "walk 1", "finished"},
       V{"walkScheduled", "walkStarted", "walkFinished", "walkRestarted", "walkStarted", "walkFinished"}},
      {false, V{"scheduled", "started?", "busy", "walk 2", "finished"},
       V{"walkScheduled", "walkStarted", "walkFinished"}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.restarts ? "restarts allowed" : "restarts refused");
    // The log is shared by all cases, while each case makes its own walker with its own events.
    log.clear();
    auto w = walker(c.restarts);
    w->backlog = 2;
    // New work for the next walk arrives inside walk(), as a reaction to the walk's own changes.
    w->duringWalk = [&w] {
      w->incoming += 1;
      w->scheduleWalk();
    };
    w->scheduleWalk();
    loop().runUntilIdle();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(w->events, c.events);
    EXPECT_FALSE(w->restartPending());
  }
}

TEST_F(TumoWalkSmBase, ANewRequestBetweenSlicesRestartsTheWalkAfterItFinishes) {
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto w = walker(true);
  w->backlog = 2;
  w->scheduleWalk();
  loop().runOnce();
  ASSERT_TRUE(w->walkInProgress());
  w->scheduleWalk();
  // The request is only remembered here; the slice still to come belongs to the first walk.
  EXPECT_TRUE(w->restartPending());
  // The second slice finishes the walk; the restart walk finds nothing left and aborts.
  loop().runUntilIdle();
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 1", "walk 1", "finished", "scheduled", "started?", "aborted"}));
  EXPECT_EQ(w->events,
            (V{"walkScheduled", "walkStarted", "walkYielded", "walkFinished", "walkRestarted", "walkAborted"}));
}

TEST_F(TumoWalkSmBase, WithoutRestartsARequestDuringAWalkCallsHandleTaskBusy) {
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto w = walker(false);
  w->backlog = 2;
  w->scheduleWalk();
  loop().runOnce();
  w->scheduleWalk();
  EXPECT_FALSE(w->restartPending());
  loop().runUntilIdle();
  // The busy hook is called at once, between the two slices, and the walk in progress carries on
  // undisturbed.
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 1", "busy", "walk 1", "finished"}));
}

TEST_F(TumoWalkSmBase, AnInitialDelayHoldsTheFirstRunBack) {
  auto w = walker(false);
  w->delay = 2.0;
  w->backlog = 1;
  w->scheduleWalk();
  loop().runUntilIdle();
  // Running until idle does not move the clock, so the delayed walk stays waiting.
  EXPECT_EQ(log, V{"scheduled"});
  loop().advanceTime(1.0);
  // Now 1 s in, a new delay would end at 3 s. The check below is made at 2.5 s, so it passes only
  // if the first due time of 2 s was kept.
  w->scheduleWalk();  // keeps the earlier due time
  loop().advanceTime(1.5);
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 1", "finished"}));
}

TEST_F(TumoWalkSmBase, OffOrZombieWalksIgnoreRunsAndResumeWhenBackOn) {
  auto w = walker(false);
  w->backlog = 1;
  w->hasNotificationActiveIs(false);
  w->scheduleWalk();
  loop().runUntilIdle();
  // A request made while switched off is still announced and kept, only not run.
  EXPECT_EQ(log, V{"scheduled"});
  w->hasNotificationActiveIs(true);
  // No new scheduleWalk() is needed: switching back on is enough to get the kept request run.
  loop().runUntilIdle();
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 1", "finished"}));

  log.clear();
  w->backlog = 1;
  // The zombie state must act like the switch above: the request is held and then run once the
  // state is lifted.
  w->zelDoZombieReactors(true);
  EXPECT_TRUE(w->isZombie());
  EXPECT_FALSE(w->notificationActive());
  w->scheduleWalk();
  loop().runUntilIdle();
  EXPECT_EQ(log, V{"scheduled"});
  w->zelDoZombieReactors(false);
  loop().runUntilIdle();
  EXPECT_EQ(log, (V{"scheduled", "started?", "walk 1", "finished"}));
}

TEST_F(TumoWalkSmBase, MustYieldIsFalseOutsideTheWalksTask) {
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto w = walker(false);
  // The policy would say yes to every question, so the false comes from being outside the task's
  // run.
  EXPECT_FALSE(w->mustYield());
}

TEST_F(TumoWalkSmBase, ADestroyedWalkLeavesNothingBehind) {
  auto w = walker(false);
  w->backlog = 1;
  w->scheduleWalk();
  w = nullptr;
  loop().runUntilIdle();
  // Destroying a scheduled walk calls no aborted or finished hook; its request just disappears
  // from the loop.
  EXPECT_TRUE(log.size() == 1 && log[0] == "scheduled");
  EXPECT_EQ(loop().scheduledTaskCount(), 0u);
}

}  // namespace
