#pragma once
// Tumo::TimerTask: a task that becomes scheduled when its due time comes, then runs (and
// publishes its run notification) once like any task. The due time lives on a reactor of the
// process activity clock, so advancing loop time reaches it. It dies with its owner, and with it
// any run still due.

#include "tumo/Clock.h"
#include "tumo/Task.h"

namespace Tumo {

class TimerTask : public Task {
 public:
  TimerTask(Vorn::Ptr<TaskScheduler> scheduler, TaskPriority priority, std::string name);
  ~TimerTask() override;

  // due = min(current due, now + d): an earlier due time (or a run already requested) stays.
  void scheduleTaskLowestDelay(double d);
  // due = now + d, replacing the current due time and any run already requested.
  void scheduleTaskDelay(double d);
  // Cancels the due time and any run already requested.
  void stopTimerTask();

  // The due time; +infinity when none is pending (also once due, while the run waits).
  double timerDue() const noexcept { return due_.timeMin(); }
  bool timerPending() const noexcept { return due_.armed() || taskScheduled(); }

 private:
  class Due : public Zel::Clock::NotifieeConst {
   public:
    explicit Due(TimerTask *owner);
    void onAttribute(Zel::AttrId a, Zel::Change const &) override;

   private:
    TimerTask *owner_;
  };
  Due due_;
};

}  // namespace Tumo
