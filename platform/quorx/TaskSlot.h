#pragma once
// Quorx::TaskSlot: one task of a dataflow machine (a scan task, a reconciliation task, a stream
// task) with the machine's subscription to its runs.
//
// taskIs(scheduler, priority, name) keeps a present task whose scheduler and name are the given
// ones (only its priority is set) and otherwise replaces it by a new task; the subscription
// follows the slot's active flag. Every granted run calls the slot's run function.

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
      if (slot_) slot_->onRun_();
    }
    void slotDel() noexcept { slot_ = nullptr; }

   private:
    TaskSlot *slot_;
  };

  std::function<void()> onRun_;
  Vorn::Ptr<Tumo::Task> task_;
  Vorn::Ptr<Reactor> reactor_;
  bool active_ = false;
};

}  // namespace Quorx
