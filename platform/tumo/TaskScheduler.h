#pragma once
// Tumo::TaskScheduler: runs named tasks in the event loop, one slice per scheduled task per turn,
// higher Tumo::TaskPriority first and FIFO within a priority.
//
// Slices: in real mode a task's taskShouldYield() turns true 10 ms after its slice started. In
// virtual mode the scheduler's yield policy answers (never by default), so tests decide exactly
// where a walk pauses.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vorn/Ptr.h"

namespace Tumo {

class Task;
using TaskPriority = std::uint8_t;

// The answer to taskShouldYield() in virtual mode. askCount counts the questions of the current
// run, from 1.
class YieldPolicy {
 public:
  using Fn = std::function<bool(Task &, std::uint32_t askCount)>;

  YieldPolicy() = default;  // never
  YieldPolicy(Fn fn) : fn_(std::move(fn)) {}

  static YieldPolicy never() { return YieldPolicy(); }
  static YieldPolicy always();
  // True from the n-th question of a run on.
  static YieldPolicy afterCalls(std::uint32_t n);

  bool shouldYield(Task &t, std::uint32_t askCount) const { return fn_ ? fn_(t, askCount) : false; }

 private:
  Fn fn_;
};

class TaskScheduler : public Vorn::Node {
 public:
  static constexpr double realSliceSeconds = 0.010;

  TaskScheduler();
  ~TaskScheduler() override;

  void yieldPolicyIs(YieldPolicy p) { yieldPolicy_ = std::move(p); }
  YieldPolicy const &yieldPolicy() const noexcept { return yieldPolicy_; }

  // Names are not unique: every task of that name, in creation order.
  std::vector<Task *> tasksNamed(std::string const &name) const;
  std::size_t taskCount() const noexcept { return tasks_.size(); }

 private:
  friend class Task;
  void taskAdd(Task *t);
  void taskDel(Task *t);

  YieldPolicy yieldPolicy_;
  std::multimap<std::string, Task *> tasks_;
};

class TaskSchedulerRoot {
 public:
  // The process's default scheduler, created on first use.
  static Vorn::Ptr<TaskScheduler> const &findOrCreateScheduler();
};

}  // namespace Tumo
