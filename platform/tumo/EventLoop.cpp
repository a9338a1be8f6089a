#include "tumo/EventLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

#include "tumo/FileDescriptor.h"
#include "tumo/Task.h"
#include "tumo/TaskScheduler.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Tumo {

namespace {
Zel::Seconds loopTime() { return eventLoop().now(); }
constexpr double never = Zel::Clock::never;
}  // namespace

EventLoop &eventLoop() {
  static EventLoop *const loop = new EventLoop;
  return *loop;
}

namespace {
// Installs loop time as the process time source before main().
[[maybe_unused]] EventLoop &gProcessLoop = eventLoop();
}  // namespace

EventLoop::EventLoop() {
  epfd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epfd_ < 0) throw Zel::Errno(errno, "creating epoll instance");
  Zel::System::timeSourceIs(&loopTime);
}

EventLoop::~EventLoop() {
  if (epfd_ >= 0) ::close(epfd_);
}

double EventLoop::rawNow() const { return virtual_ ? virtualNow_ : Zel::System::monotonicTime(); }

double EventLoop::now() const {
  if (!virtual_) return Zel::System::monotonicTime();
  virtualNow_ += readAdvance_;
  return virtualNow_;
}

void EventLoop::virtualTimeIs(bool v) {
  if (v == virtual_) return;
  double const before = rawNow();
  virtual_ = v;
  double const shift = rawNow() - before;
  if (armed_.empty() || shift == 0.0) return;
  std::set<Armed, ArmedLess> moved;
  for (Armed a : armed_) {
    a.t += shift;
    a.reactor->deadline_ = a.t;
    moved.insert(a);
  }
  armed_.swap(moved);
}

void EventLoop::timeIs(double t) {
  ZEL_ASSERT_TEXT(virtual_, "Tumo::EventLoop::timeIs needs virtual time");
  ZEL_ASSERT_TEXT(!std::isnan(t), "Tumo::EventLoop::timeIs: not a number");
  virtualNow_ = t;
}

void EventLoop::readAdvanceIs(double delta) {
  ZEL_ASSERT_TEXT(delta >= 0.0 && std::isfinite(delta),
                  "Tumo::EventLoop::readAdvanceIs: delta must be finite and >= 0");
  readAdvance_ = delta;
}

void EventLoop::post(std::function<void()> fn) {
  if (fn) posts_.push_back(std::move(fn));
}

double EventLoop::nextDeadline() const noexcept { return armed_.empty() ? never : armed_.begin()->t; }

bool EventLoop::hasWork() const {
  if (!posts_.empty() || !ready_.empty()) return true;
  if (!armed_.empty() && armed_.begin()->t <= rawNow()) return true;
  return !descriptors_.empty() && !readableFds().empty();
}

bool EventLoop::idle() const { return !hasWork(); }

void EventLoop::runOnce() {
  ++turns_;
  double const turnTime = rawNow();
  std::uint64_t const turnSeq = seq_;
  runDeferred();
  runClocks(turnTime, turnSeq);
  runReadable();
  runTasks(turnSeq);
}

void EventLoop::runUntilIdle() {
  while (hasWork()) runOnce();
}

void EventLoop::advanceTime(double dt) {
  ZEL_ASSERT_TEXT(virtual_, "Tumo::EventLoop::advanceTime needs virtual time");
  ZEL_ASSERT_TEXT(dt >= 0.0 && std::isfinite(dt), "Tumo::EventLoop::advanceTime: dt must be finite and >= 0");
  double const target = virtualNow_ + dt;
  runUntilIdle();
  // Idle means nothing is due, so the first armed deadline lies ahead.
  while (!armed_.empty() && armed_.begin()->t <= target) {
    virtualNow_ = std::max(virtualNow_, armed_.begin()->t);
    runUntilIdle();
  }
  virtualNow_ = std::max(virtualNow_, target);
  runUntilIdle();
}

void EventLoop::run() {
  if (virtual_) {
    runUntilIdle();
    return;
  }
  stop_ = false;
  while (!stop_) {
    if (hasWork()) {
      runOnce();
      continue;
    }
    double const next = nextDeadline();
    syncDescriptors();
    if (next == never && registered_.empty()) return;  // nothing can ever happen
    int timeout = -1;
    if (next != never) {
      double const ms = std::ceil((next - rawNow()) * 1000.0);
      timeout = ms <= 0.0 ? 0 : ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    }
    epoll_event ev[8];
    if (::epoll_wait(epfd_, ev, 8, timeout) < 0 && errno != EINTR) throw Zel::Errno(errno, "epoll_wait");
  }
}

void EventLoop::runDeferred() {
  // Calls posted by these calls sit behind the batch and wait for the next turn.
  for (std::size_t n = posts_.size(); n > 0 && !posts_.empty(); --n) {
    std::function<void()> fn = std::move(posts_.front());
    posts_.pop_front();
    fn();
  }
}

void EventLoop::runClocks(double turnTime, std::uint64_t turnSeq) {
  if (armed_.empty() || armed_.begin()->t > turnTime) return;
  // Due at the turn's start and armed before it; an earlier handler may disarm, re-arm or
  // destroy a later one, so each is looked up again before its call.
  std::vector<Armed> due;
  for (auto it = armed_.begin(); it != armed_.end() && it->t <= turnTime; ++it)
    if (it->seq < turnSeq) due.push_back(*it);
  for (Armed const &d : due) {
    auto it = armed_.find(d);
    if (it == armed_.end()) continue;
    Zel::Clock::NotifieeConst *r = it->reactor;
    armed_.erase(it);
    r->deadline_ = never;
    r->armSeq_ = 0;
    if (!r->clock() || !r->notificationActive() || r->isZombie()) continue;
    Vorn::Hold hold(r);
    r->onAttribute(Zel::Clock::attrTimeMin_, Zel::Change{});
  }
}

void EventLoop::runReadable() {
  if (descriptors_.empty()) return;
  std::vector<int> const fds = readableFds();
  if (fds.empty()) return;
  auto readable = [&fds](Zel::FileDescriptor const *d) {
    return d->fd_ >= 0 && d->hasNotifiees() && std::binary_search(fds.begin(), fds.end(), d->fd_);
  };
  std::vector<std::uint64_t> ids;
  for (auto const &[id, d] : descriptors_)
    if (readable(d)) ids.push_back(id);
  for (std::uint64_t id : ids) {
    auto it = descriptors_.find(id);
    if (it == descriptors_.end() || !readable(it->second)) continue;
    Zel::FileDescriptor *d = it->second;
    Vorn::Hold hold(d);
    d->notify(Zel::FileDescriptor::attrReadable_);
  }
}

void EventLoop::runTasks(std::uint64_t turnSeq) {
  if (ready_.empty()) return;
  struct Ready {
    TaskPriority priority;
    std::uint64_t seq;
  };
  std::vector<Ready> batch;
  for (auto it = ready_.begin(); it != ready_.end() && it->first < turnSeq; ++it)
    batch.push_back({it->second->taskPriority(), it->first});
  // The map is in request order, so a stable sort keeps FIFO within a priority.
  std::stable_sort(batch.begin(), batch.end(), [](Ready const &a, Ready const &b) { return a.priority > b.priority; });
  for (Ready const &r : batch) {
    auto it = ready_.find(r.seq);
    if (it == ready_.end()) continue;  // withdrawn or destroyed meanwhile
    Task *t = it->second;
    ready_.erase(it);
    t->readySeq_ = 0;
    t->runSlice();
  }
}

void EventLoop::arm(Zel::Clock::NotifieeConst &r, double t) {
  if (r.armSeq_) armed_.erase(Armed{r.deadline_, r.armSeq_, nullptr});
  r.deadline_ = t;
  r.armSeq_ = 0;
  if (t == never) return;
  r.armSeq_ = seq_++;
  armed_.insert(Armed{t, r.armSeq_, &r});
}

void EventLoop::disarm(Zel::Clock::NotifieeConst &r) { arm(r, never); }

void EventLoop::taskReadyIs(Task &t) {
  if (t.readySeq_) return;
  t.readySeq_ = seq_++;
  ready_.emplace(t.readySeq_, &t);
}

void EventLoop::taskReadyDel(Task &t) {
  if (!t.readySeq_) return;
  ready_.erase(t.readySeq_);
  t.readySeq_ = 0;
}

void EventLoop::schedulerDel(TaskScheduler *s) { std::erase(schedulers_, s); }

std::uint64_t EventLoop::descriptorAdd(Zel::FileDescriptor *fd) {
  std::uint64_t const id = nextDescriptorId_++;
  descriptors_.emplace(id, fd);
  return id;
}

void EventLoop::descriptorDel(std::uint64_t id) { descriptors_.erase(id); }

void EventLoop::descriptorChanged(int, int newFd) {
  // A descriptor number may have been closed and reused since it was registered: register the
  // new one afresh.
  if (newFd >= 0 && registered_.erase(newFd)) ::epoll_ctl(epfd_, EPOLL_CTL_DEL, newFd, nullptr);
}

void EventLoop::syncDescriptors() const {
  std::set<int> want;
  for (auto const &[id, d] : descriptors_)
    if (d->fd_ >= 0 && !d->registrationFailed_ && d->hasNotifiees()) want.insert(d->fd_);
  for (auto it = registered_.begin(); it != registered_.end();) {
    if (want.count(*it)) {
      ++it;
      continue;
    }
    ::epoll_ctl(epfd_, EPOLL_CTL_DEL, *it, nullptr);  // fails harmlessly when already closed
    it = registered_.erase(it);
  }
  for (int fd : want) {
    if (registered_.count(fd)) continue;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) == 0 ||
        (errno == EEXIST && ::epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &ev) == 0)) {
      registered_.insert(fd);
      continue;
    }
    ++registrationFailures_;
    for (auto const &[id, d] : descriptors_)
      if (d->fd_ == fd) d->registrationFailed_ = true;
  }
}

std::vector<int> EventLoop::readableFds() const {
  syncDescriptors();
  std::vector<int> fds;
  if (registered_.empty()) return fds;
  std::vector<epoll_event> ev(registered_.size());
  int const n = ::epoll_wait(epfd_, ev.data(), static_cast<int>(ev.size()), 0);
  if (n < 0) {
    if (errno == EINTR) return fds;
    throw Zel::Errno(errno, "epoll_wait");
  }
  for (int i = 0; i < n; ++i) fds.push_back(ev[i].data.fd);
  std::sort(fds.begin(), fds.end());
  return fds;
}

void EventLoop::resetForTest() {
  // Destroying a deferred call may release objects that post or schedule again.
  while (!posts_.empty()) {
    std::deque<std::function<void()>> old;
    old.swap(posts_);
  }
  for (Armed const &a : armed_) {
    a.reactor->deadline_ = never;
    a.reactor->armSeq_ = 0;
  }
  armed_.clear();
  for (auto const &[seq, t] : ready_) t->readySeq_ = 0;
  ready_.clear();
  for (TaskScheduler *s : schedulers_) s->yieldPolicyIs(YieldPolicy());
  virtual_ = true;
  virtualNow_ = virtualStartTime;
  readAdvance_ = 0.0;
  stop_ = false;
}

}  // namespace Tumo
