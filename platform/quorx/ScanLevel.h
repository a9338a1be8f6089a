#pragma once
// Quorx::ScanLevel: the scan of one input level of an input machine, and Quorx::ScalarScan, the
// scan of a level without a collection (a scalar attribute, a reference, a built-in flag).
//
// Scan state: 0 not started; 1 yielded (resume at the bookmark); 2 complete (the second pass
// has finished); 3 first pass complete (waiting for the second pass). inputScanComplete() is
// state 2, or state 3 while the root's first pass is not over.
//
// doInputScan (the level's scan operation): nothing before the machine is initialized, while
// its notifications are off or without a root; the entry trace "{}" (a child's key); a level-0
// collection also traces " scan complete: {} resumed: {} scan: {}"; nothing in state 2, or in
// state 3 during the first pass; the watched entity must be present ("en() && \"Sm args can
// only be null if marked as Optional in the SM type declaration\""); then the walk.
//
// Completion: in the second pass state 2, and a level-0 level drops its task; in the first pass
// state 3 and the traced name gets " initial". A level-0 level sets its stream's scan flag
// (publishing, which runs the root's readiness handlers), then traces "{} scan, and parent scan,
// complete."; a child traces "{} scan complete. " (a collection child "{} scan complete.
// Processed {} children. ").
//
// A walk that meets a corrupted read (a shared-memory table) is not complete: the level stays in
// state 1 at its bookmark, its scan flag stays unset, and a level-0 level tries again after
// corruptionRetryDelay seconds, so no output it feeds is reconciled on an incomplete view.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorx/TaskSlot.h"

namespace Quorx {

class InputSm;
class Root;

class ScanLevel {
 public:
  enum : std::uint8_t { notStarted = 0, yielded = 1, complete = 2, initialComplete = 3 };
  static constexpr double corruptionRetryDelay = 1.0;

  // `stream`: the scan flag a level-0 level sets; children have none.
  ScanLevel(InputSm &sm, unsigned number, std::optional<std::size_t> stream);
  ScanLevel(ScanLevel const &) = delete;
  ScanLevel &operator=(ScanLevel const &) = delete;
  virtual ~ScanLevel();

  unsigned number() const noexcept { return number_; }
  InputSm &sm() const noexcept { return sm_; }
  std::uint8_t inputScanState() const noexcept { return state_; }
  bool inputScanComplete() const;
  // The last run met a corrupted read.
  bool corrupted() const noexcept { return corrupted_; }
  // The task this level yields through: its own (level-0) or its parent's of the same number.
  Tumo::Task *task() const;
  Tumo::Task *ownTask() const noexcept { return task_.task(); }
  // The task exists, the machine is not in a reaction, and the task says the slice is used up.
  bool shouldYield() const;
  // The task exists and runs now.
  bool inTask() const;
  std::uint32_t version() const noexcept { return version_; }
  void versionIs(std::uint32_t v) noexcept { version_ = v; }

  void doInputScan();
  // Level-0: the scan now (synchronous machine, or a task without scheduler), else its task.
  void runOrSchedule();
  // doDeleteAll's withdrawal of the level's elements.
  virtual void deleteAll() {}

 protected:
  friend class InputSm;
  void initializeTask();
  void activeIs(bool on);
  // A completed second pass walks again from the start.
  void restart();

  virtual bool enPresent() const;
  virtual bool scanLine() const { return false; }
  virtual void walk() = 0;
  virtual void bookmarkReset() {}
  virtual void traceComplete(std::string const &name, std::size_t handled);

  Root &root() const;
  void finish(std::size_t handled);
  void yieldAt(std::string_view first, std::string_view second, std::size_t iterations, std::size_t total);
  void corruptionMet();

  InputSm &sm_;
  unsigned const number_;
  std::optional<std::size_t> const stream_;
  std::uint8_t state_ = notStarted;
  bool corrupted_ = false;
  std::uint32_t version_ = 0;
  TaskSlot task_;

 private:
  class RetryTimer;
  Vorn::Ptr<RetryTimer> retry_;
};

class ScalarScan : public ScanLevel {
 public:
  struct Hooks {
    std::function<void()> emit;      // the level's value through the pipeline (the stream gates it)
    std::function<void()> onRemove;  // doDeleteAll's removal, when the level has one
    bool needsEn = true;             // built-in levels watch the root itself
  };
  ScalarScan(InputSm &sm, unsigned number, std::optional<std::size_t> stream, Hooks hooks)
      : ScanLevel(sm, number, stream), hooks_(std::move(hooks)) {}
  void deleteAll() override {
    if (hooks_.onRemove) hooks_.onRemove();
  }

 protected:
  bool enPresent() const override { return !hooks_.needsEn || ScanLevel::enPresent(); }
  void walk() override {
    if (hooks_.emit) hooks_.emit();
    finish(1);
  }

 private:
  Hooks hooks_;
};

}  // namespace Quorx
