#include "tumo/Task.h"

#include <ctime>

#include "tumo/EventLoop.h"

namespace Tumo {

Task::Task(Vorn::Ptr<TaskScheduler> scheduler, TaskPriority priority, std::string name)
    : scheduler_(std::move(scheduler)), priority_(priority), name_(std::move(name)) {
  if (scheduler_) scheduler_->taskAdd(this);
}

Task::~Task() {
  eventLoop().taskReadyDel(*this);
  if (scheduler_) scheduler_->taskDel(this);
}

void Task::scheduleTask() {
  ++scheduleCount_;
  if (scheduler_) eventLoop().taskReadyIs(*this);
}

void Task::unscheduleTask() { eventLoop().taskReadyDel(*this); }

bool Task::taskShouldYield() const {
  if (!running_) return false;
  ++askCount_;
  if (virtualSlice_) return scheduler_ && scheduler_->yieldPolicy().shouldYield(const_cast<Task &>(*this), askCount_);
  // A clock read costs as much as a cheap step of a walk: look every few questions. The slice
  // overshoots by at most that many steps.
  if ((askCount_ - 1) % realClockStride != 0) return false;
  return Zel::System::monotonicTime() - sliceStart_ >= TaskScheduler::realSliceSeconds;
}

void Task::runSlice() {
  Vorn::Hold hold(this);  // a subscriber may release the task's last owner
  running_ = true;
  virtualSlice_ = eventLoop().virtualTime();
  askCount_ = 0;
  sliceStart_ = Zel::System::monotonicTime();
  ++runCount_;
  struct Done {
    Task *t;
    ~Done() { t->running_ = false; }
  } done{this};
  notify(attrRun_);
}

std::string Task::describe() const { return "Tumo::Task " + name_; }

}  // namespace Tumo
