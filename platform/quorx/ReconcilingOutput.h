#pragma once
// Quorx::ReconcilingOutput: what every keyed-collection output of a dataflow machine has in
// common: the reconciling flag, the use-bookmark flag, the reconciliation task and the stop
// rule of its scans.
//
// Reconciliation makes an output that outlives its machine exact before the machine reports it
// ready: while the second pass and the events since the start run, the output records every
// key its into step handles (the seen set); when the scans that feed it are complete, its scan
// deletes every entry the seen set does not name.
//
// Task: asynchronous machines only, named "<Class>-<output>Task", created at initialization with
// the machine's scheduler and priority (a task of the same scheduler and name is kept); each run
// re-enters the output's readiness handler. It is dropped when the output becomes ready, so a
// ready machine holds no task.
//
// Stop rule, before each key after the first one handled in a run, when the machine is
// asynchronous and the task exists: stop when the task is not the one running now (the scan was
// entered from a reaction or from the frame's readiness call), otherwise when the task says the
// slice is used up. A stop keeps the bookmark, sets the use-bookmark flag, reports the work and
// schedules the task.

#include <cstddef>
#include <optional>
#include <string>

#include "quorx/Output.h"
#include "quorx/TaskSlot.h"
#include "quorx/View.h"

namespace Quorx {

class ReconcilingOutput : public Output {
 public:
  ReconcilingOutput(Root &root, std::string name, Feeds feeds);

  bool reconciling() const noexcept { return reconciling_; }
  bool useBookmark() const noexcept { return useBookmark_; }
  Tumo::Task *reconciliationTask() const noexcept { return task_.task(); }
  // Creates (or keeps) the task and subscribes to its runs; a new task runs the readiness
  // handler once.
  void reconciliationTaskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Tumo::TaskPriority priority,
                            std::string const &name);
  Vorn::Ptr<Tumo::Task> reconciliationTaskDel() { return task_.taskDel(); }

 protected:
  void initializeTask() override;
  // Reconciles when the output holds an entry: traces "Reconciling <output>: <flag>".
  void initializeReconciling() override;
  void activeIs(bool on) override { task_.activeIs(on); }
  bool reconciledOutput() const noexcept override { return true; }
  // Runs walk() while reconciling. A deletion made by the walk may re-enter the readiness
  // handler; that inner call finds the walk running and reports not done, leaving the ready
  // flag to the outer one.
  bool reconcile() final;
  void reconcileEnd() override;

  // Whether the output holds any entry, for the decision at initialization.
  virtual bool outputEmpty() const = 0;
  virtual void seenClear() = 0;
  // The reconciliation scans; false when they stopped and the task resumes them.
  virtual bool walk() = 0;

  bool mustStop(std::size_t handledInRun) const;
  // Stop: use-bookmark, trace, work count, schedule. The caller has stored the bookmark.
  void stopScan(std::size_t processed, std::size_t deletions);
  // End of the deletion scan: trace, work count; the task is dropped with the output's ready.
  void deletionScanDone(std::size_t processed, std::size_t deletions);

  // The key of an output with one key level: k0, validated.
  template <class KeyType, class K0>
  static KeyType flatKey(K0 const &k0) {
    KeyType k;
    k.k0 = k0;
    k.validate();
    return k;
  }
  // The deletion scan of an output with one key level: walks `keys`, from the bookmark when
  // resuming, and deletes through `del` every key that `seen` does not name; a stop keeps its
  // key in `bookmark`. `handled` counts the keys this run handled before the scan.
  template <class KeyType, class K0, class Seen, class Del>
  bool deleteUnseen(View<K0> const &keys, Seen const &seen, Del const &del, KeyType &bookmark,
                    std::size_t handled = 0) {
    std::size_t processed = 0, deletions = 0;
    auto w = useBookmark_ && bookmark.k0Valid ? keys.walk(bookmark.k0) : keys.walk();
    for (; !w->done(); w->advance()) {
      K0 const k = w->key();
      if (mustStop(handled + processed)) {
        bookmark = flatKey<KeyType>(k);
        stopScan(processed, deletions);
        return false;
      }
      if (!seen.has(flatKey<KeyType>(k))) {
        ++deletions;
        del(k);
      }
      ++processed;
    }
    deletionScanDone(processed, deletions);
    bookmark = KeyType();
    return true;
  }

  bool reconciling_ = false;
  bool useBookmark_ = false;
  bool walking_ = false;
  TaskSlot task_;
};

}  // namespace Quorx
