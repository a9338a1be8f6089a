/*
 * Moves one scan level of an input machine through its two passes, in slices that resume at a
 * bookmark. doInputScan() is the common entry for the task, the retry timer and direct calls; it
 * skips a finished pass and otherwise runs walk(), which can end in finish(), yieldAt() or
 * corruptionMet(). Only a top machine owns a task, sets the root's scan flag and retries; a child
 * just records its state and leaves the resuming to its parent.
 */
#include "quorx/ScanLevel.h"

#include "quorx/InputSm.h"
#include "quorx/Root.h"
#include "tumo/Clock.h"
#include "zel/Assert.h"

namespace Quorx {

// Wakes the level again after a corrupted read, once the clock reaches the time set in
// corruptionMet(). The level pointer is not owning and is null after levelDel().
class ScanLevel::RetryTimer : public Zel::Clock::NotifieeConst {
 public:
  explicit RetryTimer(ScanLevel *level)
      : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()), level_(level) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::attrTimeMin_ && level_ && !level_->sm_.reactionsBlocked()) level_->runOrSchedule();
  }
  void levelDel() noexcept { level_ = nullptr; }

 private:
  ScanLevel *level_;
};

ScanLevel::ScanLevel(InputSm &sm, unsigned number, std::optional<std::size_t> stream)
    : sm_(sm), number_(number), stream_(stream), task_([this] {
        if (!sm_.reactionsBlocked()) doInputScan();
      }) {
  sm_.levelAdd(this);
}

ScanLevel::~ScanLevel() {
  if (retry_) {
    // The timer is counted and may outlive the level, so it is switched off and loses its pointer
    // here.
    retry_->notificationActiveIs(false);
    retry_->levelDel();
  }
}

Root &ScanLevel::root() const { return *sm_.root(); }

bool ScanLevel::inputScanComplete() const {
  // initialComplete counts only during the first pass. When the root opens its entries the same
  // state turns incomplete without being written, and the next doInputScan() walks again.
  return state_ == complete || (state_ == initialComplete && !sm_.initialScanDone());
}

Tumo::Task *ScanLevel::task() const {
  // A child climbs to the level with the same number in its parent until it reaches the top, so a
  // whole tree shares one task and one slice. A missing link gives null, meaning no yielding.
  if (sm_.isTop()) return task_.task();
  InputSm const *p = sm_.parentSm();
  ScanLevel const *l = p ? p->level(number_) : nullptr;
  return l ? l->task() : nullptr;
}

bool ScanLevel::shouldYield() const {
  Tumo::Task const *t = task();
  return t && !sm_.inReactor() && t->taskShouldYield();
}

bool ScanLevel::inTask() const {
  Tumo::Task const *t = task();
  return t && t->taskCurrentlyRunning();
}

bool ScanLevel::enPresent() const { return sm_.enNode() != nullptr; }

void ScanLevel::initializeTask() {
  Root &r = root();
  // Root "A::B", machine "C" and level 0 give "A::B-CInputScanTask0".
  std::string const name = r.fullName() + "-" + sm_.className() + "InputScanTask" + std::to_string(number_);
  if (task_.taskIs(r.scheduler(), r.priority(), name)) doInputScan();
}

void ScanLevel::activeIs(bool on) {
  task_.activeIs(on);
  if (retry_) retry_->notificationActiveIs(on);
}

void ScanLevel::runOrSchedule() {
  if (!sm_.root()) return;
  if (root().synchronous() || !task_.hasScheduler())
    doInputScan();
  else
    task_.schedule();
}

void ScanLevel::restart() {
  // An unfinished pass keeps its bookmark. A complete one becomes yielded with the bookmark
  // cleared, so the next doInputScan() starts from the beginning; nothing runs here.
  if (state_ != complete) return;
  state_ = yielded;
  bookmarkReset();
}

void ScanLevel::doInputScan() {
  if (!sm_.initialized() || !sm_.notificationActive() || !sm_.root()) return;
  Vorn::Hold hold(&sm_);
  corrupted_ = false;
  QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 9, "{}", sm_.smKeyText());
  if (scanLine()) {
    InputSmScanState const *s = root().inputSmScanState();
    QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 9, " scan complete: {} resumed: {} scan: {}", inputScanComplete(),
                state_ == yielded, s && stream_ && s->scan(*stream_));
  }
  if (state_ == complete || (state_ == initialComplete && !sm_.initialScanDone())) return;
  ZEL_ASSERT_TEXT(enPresent(), "en() && \"Sm args can only be null if marked as Optional in the SM type declaration\"");
  walk();
}

void ScanLevel::finish(std::size_t handled) {
  bool const second = sm_.initialScanDone();
  std::string name = sm_.className();
  if (!second) name += " initial";
  // Stored before the scan flag is set, because handlers reacting to the flag may ask whether this
  // scan is complete. The task survives the first pass, since the second still needs it.
  state_ = second ? complete : initialComplete;
  if (sm_.isTop()) {
    if (second) task_.taskDel();
    if (stream_) root().scanFlagIs(*stream_, true);
  }
  traceComplete(name, handled);
}

void ScanLevel::traceComplete(std::string const &name, std::size_t) {
  if (sm_.isTop())
    QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 9, "{} scan, and parent scan, complete.", name);
  else
    QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 9, "{} scan complete. ", name);
}

void ScanLevel::yieldAt(std::string_view first, std::string_view second, std::size_t iterations, std::size_t total) {
  QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 8, "{} {} yielding after {} iterations ({} total items)", first,
              second, iterations, total);
  state_ = yielded;
  if (!sm_.isTop()) return;  // the parent yields at this child's element
  if (Tumo::Task *t = task_.task()) {
    t->taskWorkCountInc(iterations);
    t->taskWorkPendingIs(total);
    t->scheduleTask();
  }
}

void ScanLevel::corruptionMet() {
  corrupted_ = true;
  // Staying yielded keeps finish() from being taken as reached, so the scan flag remains unset
  // until a later run gets through.
  state_ = yielded;
  QUORX_TRACE(sm_.traceHandle(), sm_.traceClass(), 1,
              "{} scan met a corrupted read; it stays incomplete and resumes at its bookmark", sm_.className());
  if (!sm_.isTop()) return;  // the parent retries
  if (!retry_) {
    retry_ = Vorn::make<RetryTimer>(this);
    retry_->notificationActiveIs(sm_.notificationActive());
  }
  retry_->timeMinIs(Zel::ActivityFacility::clock()->now() + corruptionRetryDelay);
}

}  // namespace Quorx
