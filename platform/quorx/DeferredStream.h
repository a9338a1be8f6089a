#pragma once
// Quorx::DeferredStream<Key>: a merged stream that is deferred and coalesced under a key.
//
// In a synchronous machine every event runs the stream's program at once. In an asynchronous one
// an event puts its key into the backlog (a present key changes nothing), clears the stream's
// idle flag (and with it the scan state's `idle`) and schedules the stream task
// "<Class>-<stream>Task"; any number of events before the task's next run cost one computation.
//
// The stream run (each task run) walks the backlog from its bookmark (a yielded run) or from its
// start, removing each key and running the program for it, and asks after each key whether to
// yield. A run that empties the backlog completes (" <stream> scan completed.", generation + 1)
// and, once nothing is left, sets the idle flag and advances the generation once more; a run
// that yields with keys left traces "yielding after {}/{} iterations" and schedules again.
//
// Readiness ("<stream>Codef"): once every feeding scan flag is set and the first pass is over it
// traces "Inputs for <stream>Codef ready" and records the generation the stream must reach,
// the current one plus 2: it schedules the task (asynchronous) or advances the generation by 2
// at once (synchronous). Outputs declared with Feeds::generation() wait for that generation.

#include <cstdint>
#include <functional>
#include <string>

#include "quorx/Output.h"
#include "quorx/Root.h"
#include "quorx/TaskSlot.h"
#include "zel/Collections.h"

namespace Quorx {

class DeferredStreamBase : public Consumer {
 public:
  enum : std::uint8_t { notRun = 0, running = 1, finished = 2 };

  DeferredStreamBase(Root &root, std::string stream, Feeds feeds);

  std::string const &streamName() const noexcept { return stream_; }
  std::uint8_t scanState() const noexcept { return scanState_; }
  Tumo::Task *streamTask() const noexcept { return task_.task(); }
  bool idle() const;

  void handleInputReady() override;
  // The stream run: one run of the stream task.
  void handleStream();

 protected:
  void initializeTask() override;
  void activeIs(bool on) override { task_.activeIs(on); }
  void queued();  // after a key went into the backlog

  // The backlog, by the derived template.
  virtual bool backlogEmpty() const = 0;
  virtual std::size_t backlogSize() const = 0;
  // Removes the next key (from the bookmark in a resumed run), runs the program for it, and
  // moves the bookmark to the key after it. False when there is no key.
  virtual bool runNext(bool resume) = 0;
  virtual void bookmarkReset() = 0;

  std::string const stream_;
  std::uint8_t scanState_ = notRun;
  TaskSlot task_;
};

template <class Key>
class DeferredStream : public DeferredStreamBase {
 public:
  using Program = std::function<void(Key const &)>;

  DeferredStream(Root &root, std::string stream, Feeds feeds, Program program)
      : DeferredStreamBase(root, std::move(stream), std::move(feeds)), program_(std::move(program)) {}
  ~DeferredStream() override { backlog_.clear(); }

  // An event of the stream, after its from-line.
  void eventIs(Key const &key) {
    if (!root_.open()) return;
    if (root_.synchronous()) {
      program_(key);
      return;
    }
    backlog_.insert(key);
    queued();
  }

  Zel::OrderedSet<Key> const &backlog() const noexcept { return backlog_; }
  Key const &bookmark() const noexcept { return bookmark_; }

 protected:
  bool backlogEmpty() const override { return backlog_.empty(); }
  std::size_t backlogSize() const override { return backlog_.size(); }
  bool runNext(bool resume) override {
    // A resumed run starts at the bookmark; keys queued before it meanwhile come after the end.
    auto it = resume ? backlog_.lowerBound(bookmark_) : backlog_.begin();
    if (it == backlog_.end()) it = backlog_.begin();
    if (it == backlog_.end()) return false;
    Key const k = *it;
    backlog_.erase(k);
    bookmark_ = k;
    program_(k);
    auto next = backlog_.upperBound(k);
    if (next != backlog_.end()) bookmark_ = *next;
    return true;
  }
  void bookmarkReset() override { bookmark_ = Key(); }

 private:
  Program program_;
  Zel::OrderedSet<Key> backlog_;
  Key bookmark_{};
};

}  // namespace Quorx
