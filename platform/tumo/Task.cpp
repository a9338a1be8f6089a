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
  if (eventLoop().virtualTime())
    return scheduler_ && scheduler_->yieldPolicy().shouldYield(const_cast<Task &>(*this), askCount_);
  return Zel::System::monotonicTime() - sliceStart_ >= TaskScheduler::realSliceSeconds;
}

void Task::runSlice() {
  Vorn::Hold hold(this);  // a subscriber may release the task's last owner
  running_ = true;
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
