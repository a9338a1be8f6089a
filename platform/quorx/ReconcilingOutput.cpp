/*
 * Carries a reconciliation through as many task runs as it needs. A new task and each unblocked
 * task run enter the readiness handler; reconcile() guards the subclass's walk(), whose scan asks
 * mustStop() before a key. A stop goes through stopScan(), which schedules the next run; a full
 * pass ends in deletionScanDone(). reconcileEnd() then clears the flag, the seen set and the task.
 */
#include "quorx/ReconcilingOutput.h"

#include "quorx/Root.h"

namespace Quorx {

ReconcilingOutput::ReconcilingOutput(Root &root, std::string name, Feeds feeds)
    : Output(root, std::move(name), std::move(feeds)), task_([this] {
        if (!root_.reactionsBlocked()) handleInputReady();
      }) {
  task_.activeIs(true);
}

void ReconcilingOutput::initializeTask() {
  reconciliationTaskIs(root_.scheduler(), root_.priority(), root_.className() + "-" + name_ + "Task");
}

void ReconcilingOutput::reconciliationTaskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                             Tumo::TaskPriority priority, std::string const &name) {
  if (task_.taskIs(scheduler, priority, name)) handleInputReady();
}

void ReconcilingOutput::initializeReconciling() {
  bool const r = !outputEmpty();
  QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9, "Reconciling {}: {:}", name_, r);
  reconciling_ = r;
}

bool ReconcilingOutput::reconcile() {
  // With no reconciliation and no walk running this returns true at once; a call made from inside
  // a walk returns false.
  if (!reconciling_ || walking_) return !walking_;
  walking_ = true;
  struct Done {
    bool &f;
    ~Done() { f = false; }
  } done{walking_};
  return walk();
}

void ReconcilingOutput::reconcileEnd() {
  reconciling_ = false;
  seenClear();
  task_.taskDel();
}

bool ReconcilingOutput::mustStop(std::size_t handledInRun) const {
  // With 0 keys handled the answer is false, so a run whose slice is already used up still moves
  // forward by one key.
  if (handledInRun == 0 || root_.synchronous() || !task_) return false;
  return !task_.running() || task_.shouldYield();
}

void ReconcilingOutput::stopScan(std::size_t processed, std::size_t deletions) {
  useBookmark_ = true;
  QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9,
              "Yielding in reconciliation processing after processing {} items, including {} deletions .", processed,
              deletions);
  if (Tumo::Task *t = task_.task()) {
    t->taskWorkCountInc(processed);
    t->scheduleTask();
  }
}

void ReconcilingOutput::deletionScanDone(std::size_t processed, std::size_t deletions) {
  QUORX_TRACE(root_.traceHandle(), root_.traceClass(), 9,
              "Deletion scan for reconciliation is done, last task run processed {} items, deleting {} items.",
              processed, deletions);
  if (Tumo::Task *t = task_.task()) t->taskWorkCountInc(processed);
  useBookmark_ = false;
}

}  // namespace Quorx
