#pragma once
// Tumo::Task: a named unit of cooperative work on a scheduler.
//
// scheduleTask() asks for a run. Requests made before a run coalesce into that one run (each is
// still counted); a request made during the task's own run asks for a later run. Every run
// publishes attribute "run" once, so each subscriber's handler runs once per granted run. The
// running handler asks taskShouldYield() and, when told to, keeps a bookmark, schedules the task
// again and returns. A task without a scheduler is inert: requests are counted, nothing runs.

#include <cstdint>
#include <string>

#include "tumo/TaskScheduler.h"
#include "zel/Notifier.h"

namespace Tumo {

class EventLoop;

class Task : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrRun_, "run");

  Task(Vorn::Ptr<TaskScheduler> scheduler, TaskPriority priority, std::string name);
  ~Task() override;

  Vorn::Ptr<TaskScheduler> const &taskScheduler() const noexcept { return scheduler_; }
  std::string const &taskName() const noexcept { return name_; }
  TaskPriority taskPriority() const noexcept { return priority_; }
  // Takes effect from the next turn's ordering, also for a run already requested.
  void taskPriorityIs(TaskPriority p) noexcept { priority_ = p; }

  void scheduleTask();
  // A run has been requested and not yet granted.
  bool taskScheduled() const noexcept { return readySeq_ != 0; }
  std::uint64_t scheduleCount() const noexcept { return scheduleCount_; }
  std::uint64_t runCount() const noexcept { return runCount_; }

  bool taskCurrentlyRunning() const noexcept { return running_; }
  // False outside the task's own run. Inside: the real 10 ms slice or the scheduler's virtual
  // yield policy. Every call during a run is one question.
  bool taskShouldYield() const;
  // In real mode the clock is read on the first and then every realClockStride-th question only.
  static constexpr std::uint32_t realClockStride = 8;
  std::uint32_t taskYieldQuestions() const noexcept { return askCount_; }

  void taskWorkCountInc(std::uint64_t n) noexcept { workCount_ += n; }
  std::uint64_t taskWorkCount() const noexcept { return workCount_; }
  void taskWorkPendingIs(std::uint64_t n) noexcept { workPending_ = n; }
  std::uint64_t taskWorkPending() const noexcept { return workPending_; }

  std::string describe() const override;

  // A reactor on a task's runs: handleTaskRun() once per granted run.
  class NotifieeConst : public Zel::NotifieeConst {
   public:
    explicit NotifieeConst(Task const *t = nullptr) : Zel::NotifieeConst(t) {}
    Task const *task() const noexcept { return static_cast<Task const *>(notifier()); }
    void onAttribute(Zel::AttrId a, Zel::Change const &) override {
      if (a == attrRun_) handleTaskRun();
    }
    virtual void handleTaskRun() {}
  };

 protected:
  // Withdraws a requested run that has not been granted yet.
  void unscheduleTask();

 private:
  friend class EventLoop;
  friend class TaskScheduler;
  void runSlice();  // one granted run, called by the loop

  Vorn::Ptr<TaskScheduler> scheduler_;
  TaskPriority priority_;
  std::string const name_;
  std::uint64_t readySeq_ = 0;  // the loop's ready-queue key; 0 = no run requested
  std::uint64_t scheduleCount_ = 0;
  std::uint64_t runCount_ = 0;
  std::uint64_t workCount_ = 0;
  std::uint64_t workPending_ = 0;
  bool running_ = false;
  bool virtualSlice_ = false;  // the loop's time mode when the slice began
  mutable std::uint32_t askCount_ = 0;
  double sliceStart_ = 0.0;
};

}  // namespace Tumo
