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

// The deadline heap, inline so that the hot path is not called through the shared library's
// interposable symbols. The children are compared as a tournament the compiler can turn into
// conditional moves, since which child wins is not predictable.
inline std::size_t EventLoop::earliestChild(Armed const *h, std::size_t first, std::size_t n) noexcept {
  if (first + 4 <= n) {
    std::size_t const a = earlier(h[first + 1], h[first]) ? first + 1 : first;
    std::size_t const b = earlier(h[first + 3], h[first + 2]) ? first + 3 : first + 2;
    return earlier(h[b], h[a]) ? b : a;
  }
  std::size_t best = first;
  for (std::size_t c = first + 1; c < n; ++c) best = earlier(h[c], h[best]) ? c : best;
  return best;
}

inline void EventLoop::heapSiftUp(std::size_t i) noexcept {
  // Through a local pointer: the index stores into reactors would otherwise reload the vector.
  Armed *const h = heap_.data();
  Armed const a = h[i];
  while (i > 0) {
    std::size_t const parent = (i - 1) / 4;
    if (!earlier(a, h[parent])) break;
    h[i] = h[parent];
    h[i].reactor->armSlot_ = i;
    i = parent;
  }
  h[i] = a;
  a.reactor->armSlot_ = i;
}

inline void EventLoop::heapSiftDown(std::size_t i) noexcept {
  Armed *const h = heap_.data();
  std::size_t const n = heap_.size();
  Armed const a = h[i];
  for (std::size_t first = 4 * i + 1; first < n; first = 4 * i + 1) {
    std::size_t const best = earliestChild(h, first, n);
    if (!earlier(h[best], a)) break;
    h[i] = h[best];
    h[i].reactor->armSlot_ = i;
    i = best;
  }
  h[i] = a;
  a.reactor->armSlot_ = i;
}

inline void EventLoop::heapPush(Armed const &a) {
  heap_.push_back(a);
  heapSiftUp(heap_.size() - 1);
}

inline EventLoop::Armed EventLoop::heapPopTop() noexcept {
  Armed const top = heap_.front();
  Armed const last = heap_.back();
  heap_.pop_back();
  std::size_t const n = heap_.size();
  if (n == 0) return top;
  // The last entry nearly always belongs near the bottom: move the hole down along the earliest
  // children without comparing against it, then sift it up from there.
  Armed *const h = heap_.data();
  std::size_t i = 0;
  for (std::size_t first = 1; first < n; first = 4 * i + 1) {
    std::size_t const best = earliestChild(h, first, n);
    h[i] = h[best];
    h[i].reactor->armSlot_ = i;
    i = best;
  }
  h[i] = last;
  heapSiftUp(i);
  return top;
}

inline void EventLoop::heapErase(std::size_t i) noexcept {
  Armed const last = heap_.back();
  heap_.pop_back();
  if (i == heap_.size()) return;
  Armed const gone = heap_[i];
  heap_[i] = last;
  if (earlier(last, gone))
    heapSiftUp(i);
  else
    heapSiftDown(i);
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
  if (shift == 0.0) return;
  for (Armed &a : due_) {
    if (!a.reactor) continue;
    a.t += shift;
    a.reactor->deadline_ = a.t;
  }
  for (Armed &a : heap_) {
    a.t += shift;
    a.reactor->deadline_ = a.t;
  }
  // The shift keeps the order, except that close deadlines may round to one: heapify again.
  for (std::size_t i = heap_.size(); i-- > 0;) heapSiftDown(i);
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

double EventLoop::nextDeadline() const noexcept {
  double const next = heap_.empty() ? never : heap_.front().t;
  // Inside a turn, the due reactors not called yet were taken out of the heap.
  if (dueLive_)
    for (std::size_t i = dueNext_; i < due_.size(); ++i)
      if (due_[i].reactor) return std::min(next, due_[i].t);
  return next;
}

bool EventLoop::hasWork() const {
  if (!posts_.empty() || !ready_.empty() || dueLive_) return true;
  if (!heap_.empty() && heap_.front().t <= rawNow()) return true;
  return !descriptors_.empty() && !readableFds().empty();
}

bool EventLoop::idle() const { return !hasWork(); }

void EventLoop::runOnce() {
  ++turns_;
  double const turnTime = rawNow();
  std::uint64_t const turnSeq = seq_;
  {
    // Due reactors a throwing post or handler leaves uncalled go back to the heap.
    struct Restore {
      EventLoop &loop;
      ~Restore() {
        if (!loop.due_.empty()) loop.restoreDue();
      }
    } const restore{*this};
    takeDue(turnTime);
    runDeferred();
    runClocks();
  }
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
  for (double next = nextDeadline(); next <= target; next = nextDeadline()) {
    virtualNow_ = std::max(virtualNow_, next);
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

void EventLoop::takeDue(double turnTime) {
  // A turn run from inside a handler takes over the reactors the outer turn has not called yet.
  if (!due_.empty()) restoreDue();
  // Taken before the turn's posts run, so whatever they arm waits for the next turn.
  while (!heap_.empty() && heap_.front().t <= turnTime) {
    due_.push_back(heap_.front());
    Armed const a = heapPopTop();
    a.reactor->armDue_ = true;
    a.reactor->armSlot_ = due_.size() - 1;
  }
  dueLive_ = due_.size();
  dueNext_ = 0;
}

void EventLoop::restoreDue() {
  for (Armed const &a : due_) {
    if (!a.reactor) continue;
    a.reactor->armDue_ = false;
    heapPush(a);
  }
  due_.clear();
  dueNext_ = 0;
  dueLive_ = 0;
}

void EventLoop::runClocks() {
  // An earlier handler may disarm, re-arm or destroy a later reactor: that empties its slot.
  for (dueNext_ = 0; dueNext_ < due_.size(); ++dueNext_) {
    Zel::Clock::NotifieeConst *r = due_[dueNext_].reactor;
    if (!r) continue;
    due_[dueNext_].reactor = nullptr;
    --dueLive_;
    r->deadline_ = never;
    r->armSeq_ = 0;
    r->armDue_ = false;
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

inline void EventLoop::dueDrop(Zel::Clock::NotifieeConst &r) noexcept {
  due_[r.armSlot_].reactor = nullptr;
  --dueLive_;
  r.armDue_ = false;
  r.deadline_ = never;
  r.armSeq_ = 0;
}

void EventLoop::arm(Zel::Clock::NotifieeConst &r, double t) {
  if (r.armDue_) dueDrop(r);
  if (t == never) {
    if (r.armSeq_) heapErase(r.armSlot_);
    r.deadline_ = never;
    r.armSeq_ = 0;
    return;
  }
  std::uint64_t const seq = seq_;
  if (r.armSeq_) {
    // Moved in place: a sift from where it is, not an erase and an insert.
    Armed &a = heap_[r.armSlot_];
    Armed const old = a;
    a.t = t;
    a.seq = seq;
    if (earlier(a, old))
      heapSiftUp(r.armSlot_);
    else
      heapSiftDown(r.armSlot_);
  } else {
    heapPush(Armed{t, seq, &r});
  }
  ++seq_;
  r.deadline_ = t;
  r.armSeq_ = seq;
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
  for (std::vector<Armed> *v : {&heap_, &due_})
    for (Armed const &a : *v) {
      if (!a.reactor) continue;
      a.reactor->deadline_ = never;
      a.reactor->armSeq_ = 0;
      a.reactor->armDue_ = false;
    }
  heap_.clear();
  due_.clear();
  dueNext_ = 0;
  dueLive_ = 0;
  for (auto const &[seq, t] : ready_) t->readySeq_ = 0;
  ready_.clear();
  for (TaskScheduler *s : schedulers_) s->yieldPolicyIs(YieldPolicy());
  virtual_ = true;
  virtualNow_ = virtualStartTime;
  readAdvance_ = 0.0;
  stop_ = false;
}

}  // namespace Tumo
