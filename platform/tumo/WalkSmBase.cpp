/*
 * Moves a walk through idle, scheduled and inProgress, one slice per run of its own task.
 * scheduleWalk() asks the task for a run; the granted run returns through the reactor to
 * handleRun(), which starts, continues or ends the walk.
 */
#include "tumo/WalkSmBase.h"

#include <utility>

namespace Tumo {

char const *WalkSmBase::traceEventName(TraceEvent e) noexcept {
  switch (e) {
    case TraceEvent::walkScheduled: return "walkScheduled";
    case TraceEvent::walkStarted: return "walkStarted";
    case TraceEvent::walkYielded: return "walkYielded";
    case TraceEvent::walkFinished: return "walkFinished";
    case TraceEvent::walkAborted: return "walkAborted";
    case TraceEvent::walkRestarted: return "walkRestarted";
  }
  return "unknown";
}

WalkSmBase::WalkSmBase(Vorn::Ptr<TaskScheduler> scheduler, TaskPriority priority, std::string name)
    : task_(Vorn::make<TimerTask>(std::move(scheduler), priority, std::move(name))),
      reactor_(Vorn::make<TaskReactor>(task_.get(), this)) {}

WalkSmBase::~WalkSmBase() {
  // With the back pointer cleared, a run that still reaches the reactor does nothing.
  reactor_->ownerDel();
  reactor_->notificationActiveIs(false);
  task_->stopTimerTask();
}

void WalkSmBase::requestRun() {
  double const delay = initialScheduleDelay();
  // Repeated delayed requests cannot postpone the walk, because the earlier due time wins.
  if (delay > 0.0)
    task_->scheduleTaskLowestDelay(delay);
  else
    task_->scheduleTask();
}

void WalkSmBase::scheduleWalk() {
  if (state_ == State::inProgress) {
    if (allowWalkRestarts())
      restartPending_ = true;
    else
      handleTaskBusy();
    return;
  }
  if (state_ == State::idle) {
    traceEvent(TraceEvent::walkScheduled);
    walkScheduledNotification();
    state_ = State::scheduled;
  }
  requestRun();
}

void WalkSmBase::handleRun() {
  if (zombie_) return;
  // A hook may drop the last reference to this object; the hold keeps it alive until return.
  Vorn::Hold self(this);
  if (state_ != State::inProgress) {
    if (!walkStartedNotification()) {
      // Idle is set before the hook, so a scheduleWalk() made there starts a fresh request.
      state_ = State::idle;
      traceEvent(TraceEvent::walkAborted);
      walkAbortedNotification();
      return;
    }
    state_ = State::inProgress;
    traceEvent(TraceEvent::walkStarted);
  }
  WalkResult result;
  {
    walking_ = true;
    // The destructor clears the flag even when walk() throws.
    struct Done {
      bool &walking;
      ~Done() { walking = false; }
    } done{walking_};
    result = walk();
  }
  // The state stays inProgress on a yield, so the next run skips the start hook and goes straight
  // to walk().
  if (result.more && untilNoMoreWork()) {
    traceEvent(TraceEvent::walkYielded);
    task_->scheduleTask();
    return;
  }
  state_ = State::idle;
  traceEvent(TraceEvent::walkFinished);
  walkFinishedNotification();
  // The mark is cleared even when no restart follows, so it cannot leak into a later walk.
  bool const restart = std::exchange(restartPending_, false);
  if (restart && state_ == State::idle) {  // the notification may have scheduled a walk itself
    traceEvent(TraceEvent::walkRestarted);
    walkScheduledNotification();
    state_ = State::scheduled;
    requestRun();
  }
}

void WalkSmBase::hasNotificationActiveIs(bool on) {
  if (on == reactor_->notificationActive()) return;
  reactor_->notificationActiveIs(on);
  // Runs granted while off were lost: pick up a walk that was scheduled or under way.
  if (on && !zombie_ && state_ != State::idle && !task_->timerPending()) task_->scheduleTask();
}

void WalkSmBase::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  Vorn::Hold self(this);
  // Must precede the next call, which resumes a walk only if zombie_ is already false.
  zombie_ = z;
  hasNotificationActiveIs(!z);
  handleZombieChange(z);
}

}  // namespace Tumo
