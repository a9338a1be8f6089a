/*
 * Owns one task and the reactor subscribed to its runs; the reactor points back at the slot, so
 * replacement and destruction both go through taskDel(), which cuts that link.
 */
#include "quorx/TaskSlot.h"

#include <utility>

namespace Quorx {

TaskSlot::TaskSlot(std::function<void()> onRun) : onRun_(std::move(onRun)) {}

TaskSlot::~TaskSlot() { taskDel(); }

bool TaskSlot::taskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Tumo::TaskPriority priority,
                      std::string const &name) {
  if (task_) {
    task_->taskPriorityIs(priority);
    if (task_->taskScheduler() == scheduler && task_->taskName() == name) return false;
    // active_ is left as it was, so the new task's runs are treated as the old one's were.
    taskDel();
  }
  task_ = Vorn::make<Tumo::Task>(scheduler, priority, name);
  reactor_ = Vorn::make<Reactor>(task_.get(), this);
  reactor_->notificationActiveIs(true);
  missedRun_ = false;
  return true;
}

Vorn::Ptr<Tumo::Task> TaskSlot::taskDel() {
  if (reactor_) {
    reactor_->notificationActiveIs(false);
    // A reactor still referenced elsewhere then ignores runs instead of calling into a destroyed
    // slot.
    reactor_->slotDel();
    reactor_.reset();
  }
  missedRun_ = false;
  return std::exchange(task_, nullptr);
}

void TaskSlot::activeIs(bool on) {
  active_ = on;
  // The flag is cleared before scheduling, so several runs missed while off lead to one request.
  if (on && std::exchange(missedRun_, false)) schedule();
}

}  // namespace Quorx
