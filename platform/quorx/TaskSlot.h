#pragma once
// Quorx::TaskSlot: one task of a dataflow machine (a scan task, a reconciliation task, a stream
// task) with the machine's subscription to its runs.
//
// taskIs(scheduler, priority, name) keeps a present task whose scheduler and name are the given
// ones (only its priority is set) and otherwise replaces it by a new task. Every granted run
// calls the slot's run function while the slot is active. A run granted while the slot is
// switched off is remembered and asked for again when it is switched back on: the run was the
// only thing that would have resumed paused work (a yielded scan, a paused reconciliation).

#include <functional>
#include <string>

#include "tumo/Task.h"

namespace Quorx {

class TaskSlot {
 public:
  explicit TaskSlot(std::function<void()> onRun);
  TaskSlot(TaskSlot const &) = delete;
  TaskSlot &operator=(TaskSlot const &) = delete;
  ~TaskSlot();

  Tumo::Task *task() const noexcept { return task_.get(); }
  explicit operator bool() const noexcept { return task_ != nullptr; }

  // True when a new task was made (the caller then runs its step once).
  bool taskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Tumo::TaskPriority priority, std::string const &name);
  // Unsubscribes and hands the task back (null when there is none).
  Vorn::Ptr<Tumo::Task> taskDel();

  void activeIs(bool on);
  bool active() const noexcept { return active_; }

  bool running() const noexcept { return task_ && task_->taskCurrentlyRunning(); }
  bool shouldYield() const { return task_ && task_->taskShouldYield(); }
  bool hasScheduler() const noexcept { return task_ && task_->taskScheduler(); }
  void schedule() {
    if (task_) task_->scheduleTask();
  }

 private:
  class Reactor : public Tumo::Task::NotifieeConst {
   public:
    Reactor(Tumo::Task const *t, TaskSlot *slot) : Tumo::Task::NotifieeConst(t), slot_(slot) {}
    void handleTaskRun() override {
      if (!slot_) return;
      if (slot_->active_)
        slot_->onRun_();
      else
        slot_->missedRun_ = true;
    }
    void slotDel() noexcept { slot_ = nullptr; }

   private:
    TaskSlot *slot_;
  };

  std::function<void()> onRun_;
  Vorn::Ptr<Tumo::Task> task_;
  Vorn::Ptr<Reactor> reactor_;
  bool active_ = false;
  bool missedRun_ = false;
};

}  // namespace Quorx
