#pragma once
// Tumo::EventLoop: the one single-threaded event loop of the process (Tumo::eventLoop()).
//
// Time. The loop starts in virtual mode, at 1000.0 s, so that 0 ("already due") and "never polled"
// timestamps differ from now; tests and the demo stay there and move time with timeIs() and
// advanceTime(). A hosting agent switches to real mode with virtualTimeIs(false) before run():
// loop time is then CLOCK_MONOTONIC seconds and run() blocks in epoll_wait until the next deadline
// or a readable descriptor. The loop installs itself as Zel::System's time source, so
// Zel::System::currentTime() is loop time in both modes.
//
// One turn, in this order:
//   1. deferred calls posted before the turn (post());
//   2. clock reactors due at the turn's start, by deadline and then by arm order;
//   3. readable descriptors that have notifiees;
//   4. one slice of each task scheduled before the turn, higher priority first, FIFO within one.
// Work scheduled during a turn (posts, arming, task runs) waits for the next turn; notifications
// stay synchronous. An exception thrown by any of these propagates out of the running call; the
// work not yet done stays queued.

#include <sys/epoll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "tumo/Clock.h"

namespace Zel {
class FileDescriptor;
}

namespace Tumo {

class Task;
class TaskScheduler;

class EventLoop {
 public:
  static constexpr double virtualStartTime = 1000.0;

  EventLoop(EventLoop const &) = delete;
  EventLoop &operator=(EventLoop const &) = delete;

  // Mode. Switching keeps every armed deadline at the same distance from now.
  void virtualTimeIs(bool v);
  bool virtualTime() const noexcept { return virtual_; }

  // A time read: in virtual mode every read first adds the read advance to loop time, so
  // time-budgeted loops see time pass.
  double now() const;
  // Virtual mode only.
  void timeIs(double t);
  void readAdvanceIs(double delta);
  double readAdvance() const noexcept { return readAdvance_; }

  // Runs fn in the next turn (never inside this call).
  void post(std::function<void()> fn);

  void runOnce();
  // Turns until nothing is deferred, due, readable or scheduled; never advances time.
  void runUntilIdle();
  // Virtual mode only: jumps from deadline to deadline within now + dt, running until idle at
  // each, and finishes at now + dt (later only when read advance already moved past it).
  void advanceTime(double dt);
  // Real mode: turns until stop(), blocking between them, or until nothing can happen any more.
  // Virtual mode: runUntilIdle().
  void run();
  void stop() noexcept { stop_ = true; }

  bool idle() const;
  // The earliest armed deadline, +infinity when none.
  double nextDeadline() const noexcept;
  std::size_t armedCount() const noexcept { return heap_.size() + dueLive_; }
  std::size_t postedCount() const noexcept { return posts_.size(); }
  std::size_t scheduledTaskCount() const noexcept { return ready_.size(); }
  std::uint64_t turns() const noexcept { return turns_; }
  // Descriptors that epoll refused (not pollable, closed); they stay unwatched until re-set.
  std::uint64_t descriptorRegistrationFailures() const noexcept { return registrationFailures_; }

  // Between tests: virtual mode at 1000.0 s without read advance, no deferred call, every clock
  // reactor disarmed, no task scheduled, every scheduler back to its default yield policy.
  void resetForTest();

 private:
  friend EventLoop &eventLoop();
  friend class Zel::Clock::NotifieeConst;
  friend class Task;
  friend class TaskScheduler;
  friend class ::Zel::FileDescriptor;

  EventLoop();
  ~EventLoop();  // never runs: the process loop lives as long as the process

  struct Armed {
    double t;
    std::uint64_t seq;
    Zel::Clock::NotifieeConst *reactor;
  };
  // Bitwise, not short-circuit: no branch to mispredict when the heap picks among children.
  static bool earlier(Armed const &a, Armed const &b) noexcept {
    return (a.t < b.t) | ((a.t == b.t) & (a.seq < b.seq));
  }

  double rawNow() const;
  bool hasWork() const;
  void runDeferred();
  void takeDue(double turnTime);
  void restoreDue();
  void runClocks();
  void runReadable();
  void runTasks(std::uint64_t turnSeq);

  // Clock reactors.
  void arm(Zel::Clock::NotifieeConst &r, double t);
  void disarm(Zel::Clock::NotifieeConst &r);
  void dueDrop(Zel::Clock::NotifieeConst &r) noexcept;
  // The deadline heap. earliestChild: the earliest of the (up to four) children starting at `first`.
  static std::size_t earliestChild(Armed const *h, std::size_t first, std::size_t n) noexcept;
  void heapSiftUp(std::size_t i) noexcept;
  void heapSiftDown(std::size_t i) noexcept;
  void heapPush(Armed const &a);
  Armed heapPopTop() noexcept;
  void heapErase(std::size_t i) noexcept;
  // Tasks.
  void taskReadyIs(Task &t);
  void taskReadyDel(Task &t);
  void schedulerAdd(TaskScheduler *s) { schedulers_.push_back(s); }
  void schedulerDel(TaskScheduler *s);
  // Descriptors.
  std::uint64_t descriptorAdd(Zel::FileDescriptor *fd);
  void descriptorDel(std::uint64_t id);
  void descriptorChanged(int oldFd, int newFd);
  void syncDescriptors() const;
  std::vector<int> readableFds() const;

  bool virtual_ = true;
  mutable double virtualNow_ = virtualStartTime;
  double readAdvance_ = 0.0;
  bool stop_ = false;
  std::uint64_t seq_ = 1;
  std::uint64_t turns_ = 0;

  std::deque<std::function<void()>> posts_;
  // Armed clock reactors: a 4-ary min-heap on (deadline, arm order) in one vector, each reactor
  // holding its index, so arming, moving, dropping and firing cost O(log n) in contiguous memory.
  std::vector<Armed> heap_;
  // The reactors due at the turn's start, taken out of the heap in firing order before the turn's
  // posts run. A slot empties (null reactor) when its reactor is disarmed, re-armed or destroyed
  // before its call; what a throwing turn leaves goes back to the heap with its arm order.
  std::vector<Armed> due_;
  std::size_t dueNext_ = 0;
  std::size_t dueLive_ = 0;
  std::map<std::uint64_t, Task *> ready_;  // by scheduling sequence
  std::vector<TaskScheduler *> schedulers_;

  int epfd_ = -1;
  std::uint64_t nextDescriptorId_ = 1;
  std::map<std::uint64_t, Zel::FileDescriptor *> descriptors_;
  mutable std::set<int> registered_;
  mutable std::uint64_t registrationFailures_ = 0;
};

// The process loop.
EventLoop &eventLoop();

}  // namespace Tumo
