/*
 * Keeps an index by name of the tasks that use a scheduler and supplies the canned yield policies.
 * Tasks enter the index from their constructor and leave it from their destructor, so its raw
 * pointers own nothing.
 */
#include "tumo/TaskScheduler.h"

#include "tumo/EventLoop.h"
#include "tumo/Task.h"

namespace Tumo {

YieldPolicy YieldPolicy::always() {
  return YieldPolicy([](Task &, std::uint32_t) { return true; });
}

YieldPolicy YieldPolicy::afterCalls(std::uint32_t n) {
  // With n = 3, questions 1 and 2 get false and the third gets true; n = 0 acts like always().
  return YieldPolicy([n](Task &, std::uint32_t askCount) { return askCount >= n; });
}

TaskScheduler::TaskScheduler() { eventLoop().schedulerAdd(this); }

TaskScheduler::~TaskScheduler() { eventLoop().schedulerDel(this); }

std::vector<Task *> TaskScheduler::tasksNamed(std::string const &name) const {
  std::vector<Task *> out;
  auto [b, e] = tasks_.equal_range(name);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

void TaskScheduler::taskAdd(Task *t) { tasks_.emplace(t->taskName(), t); }

void TaskScheduler::taskDel(Task *t) {
  auto [b, e] = tasks_.equal_range(t->taskName());
  for (auto it = b; it != e; ++it) {
    // Names may repeat, so the pointer decides which entry goes.
    if (it->second == t) {
      tasks_.erase(it);
      return;
    }
  }
}

Vorn::Ptr<TaskScheduler> const &TaskSchedulerRoot::findOrCreateScheduler() {
  // The Ptr is allocated once and not deleted, so static destruction at exit does not release the
  // scheduler.
  static auto *const scheduler = new Vorn::Ptr<TaskScheduler>;
  if (!*scheduler) *scheduler = Vorn::make<TaskScheduler>();
  return *scheduler;
}

}  // namespace Tumo
