#pragma once
// Tumo::WalkSmBase: a resumable walk run in slices on its own task.
//
// Policy:
// - scheduleWalk() when no walk is under way: traceEvent(walkScheduled),
//   walkScheduledNotification(), then ask for a run (after initialScheduleDelay() when positive).
//   Further requests before the walk starts only renew that request.
// - scheduleWalk() while a walk is under way (started and not finished, also between slices):
//   marks a restart when allowWalkRestarts(), otherwise calls handleTaskBusy().
// - A run with no walk under way asks walkStartedNotification(): false traces walkAborted, calls
//   walkAbortedNotification() and stops; true traces walkStarted and goes on.
// - Then walk(). More work (and untilNoMoreWork()) traces walkYielded and asks for another run.
//   Otherwise the walk is finished: walkFinished, walkFinishedNotification(), and a pending
//   restart traces walkRestarted and asks for a run that starts the next walk.
// walkStartedNotification() is never called during walk(). A walk machine that is switched off
// or a zombie ignores its runs; switching it back on resumes a walk that was scheduled or under
// way. Trace output goes through the virtual traceEvent() only.

#include <cstdint>
#include <string>

#include "tumo/TimerTask.h"

namespace Tumo {

class WalkSmBase : public Vorn::Node {
 public:
  enum class TraceEvent : std::uint8_t {
    walkScheduled,
    walkStarted,
    walkYielded,
    walkFinished,
    walkAborted,
    walkRestarted,
  };
  static char const *traceEventName(TraceEvent e) noexcept;

  struct WalkResult {
    std::uint32_t processed = 0;
    bool more = false;
  };

  WalkSmBase(Vorn::Ptr<TaskScheduler> scheduler, TaskPriority priority, std::string name);
  ~WalkSmBase() override;

  void scheduleWalk();
  bool mustYield() const { return task_->taskShouldYield(); }

  Task *task() const noexcept { return task_.get(); }
  // Scheduled and not yet started.
  bool walkScheduled() const noexcept { return state_ == State::scheduled; }
  // Started and not finished (also between slices).
  bool walkInProgress() const noexcept { return state_ == State::inProgress; }
  bool restartPending() const noexcept { return restartPending_; }
  // Inside walk().
  bool walking() const noexcept { return walking_; }

  bool notificationActive() const noexcept { return reactor_->notificationActive(); }
  void hasNotificationActiveIs(bool on);
  void notificationActiveIs(bool on) { hasNotificationActiveIs(on); }
  bool isZombie() const noexcept { return zombie_; }
  // Unchanged does nothing; otherwise sets the flag, notifications to !z, then
  // handleZombieChange(z).
  virtual void zelDoZombieReactors(bool z);

  // The hooks; the walk's task calls them as the policy above says.
  virtual void handleTaskBusy() {}
  virtual double initialScheduleDelay() const { return 0.0; }
  virtual bool untilNoMoreWork() const { return true; }
  virtual bool allowWalkRestarts() const { return false; }
  virtual void walkScheduledNotification() {}
  virtual void walkAbortedNotification() {}
  virtual bool walkStartedNotification() { return true; }
  virtual WalkResult walk() = 0;
  virtual void walkFinishedNotification() {}
  virtual void traceEvent(TraceEvent) const {}

 protected:
  virtual void handleZombieChange(bool) {}

 private:
  enum class State : std::uint8_t { idle, scheduled, inProgress };
  class TaskReactor : public Task::NotifieeConst {
   public:
    TaskReactor(Task const *t, WalkSmBase *owner) : Task::NotifieeConst(t), owner_(owner) {}
    void handleTaskRun() override {
      if (owner_ && !isZombie()) owner_->handleRun();
    }
    void ownerDel() noexcept { owner_ = nullptr; }

   private:
    WalkSmBase *owner_;
  };

  void handleRun();
  void requestRun();

  Vorn::Ptr<TimerTask> task_;
  Vorn::Ptr<TaskReactor> reactor_;
  State state_ = State::idle;
  bool restartPending_ = false;
  bool walking_ = false;
  bool zombie_ = false;
};

}  // namespace Tumo
