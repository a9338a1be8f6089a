/*
 * Drives the task behind a deferred stream: queued() clears the idle flag and schedules, and
 * handleStream() drains keys through runNext(), rescheduling while keys remain. The generation
 * counter in the scan state ties this to readiness: handleInputReady() sets the target, and a run
 * that drains the backlog advances towards it.
 */
#include "quorx/DeferredStream.h"

namespace Quorx {

DeferredStreamBase::DeferredStreamBase(Root &root, std::string stream, Feeds feeds)
    : Consumer(root, stream + "Codef", std::move(feeds)), stream_(std::move(stream)), task_([this] {
        if (!root_.reactionsBlocked()) handleStream();
      }) {
  task_.activeIs(true);
  root.hasDeferredStream_ = true;
}

bool DeferredStreamBase::idle() const {
  InputSmScanState const *s = root_.inputSmScanState();
  return !s || s->streamIdle();
}

void DeferredStreamBase::initializeTask() {
  if (task_.taskIs(root_.scheduler(), root_.priority(), root_.className() + "-" + stream_ + "Task")) handleStream();
}

void DeferredStreamBase::queued() {
  InputSmScanState *s = root_.inputSmScanState();
  if (s && s->streamIdle()) s->streamIdleIs(false);
  task_.schedule();
}

void DeferredStreamBase::handleInputReady() {
  Root &r = root_;
  if (!r.initialized()) return;
  QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "");
  if (!feeds_.complete(r)) return;
  if (!r.initialScanDone()) {
    r.handleInitialScanDone();
    return;
  }
  QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "Inputs for {} ready", name_);
  InputSmScanState *s = r.inputSmScanState();
  // The target is set before either branch moves the counter. From generation 4 it is 6, which a
  // task run reaches even with an empty backlog: 5 on completion, 6 on going idle.
  s->streamDoneGenIs(s->streamGeneration() + 2);
  if (r.synchronous())
    s->streamGenerationInc(2);
  else
    task_.schedule();
}

void DeferredStreamBase::handleStream() {
  Root &r = root_;
  if (!r.initialized()) return;
  Vorn::Hold hold(&r);
  QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "");
  InputSmScanState *s = r.inputSmScanState();
  // Read before the state is overwritten: a yielded run leaves it at running, which makes
  // runNext() start from the bookmark.
  bool const resume = scanState_ == running;
  scanState_ = running;
  std::size_t count = 0;
  bool yielded = false;
  while (runNext(resume)) {
    ++count;
    if (task_.shouldYield()) {
      // A yield request after the last key still counts as completion.
      yielded = !backlogEmpty();
      break;
    }
  }
  if (!yielded) {
    QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, " {} scan completed.", stream_);
    bookmarkReset();
    scanState_ = finished;
    s->streamGenerationInc(1);
  }
  if (Tumo::Task *t = task_.task()) {
    t->taskWorkCountInc(count);
    t->taskWorkPendingIs(backlogSize());
  }
  if (!backlogEmpty()) {
    QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "yielding after {}/{} iterations", count, backlogSize());
    task_.schedule();
    return;
  }
  s->streamIdleIs(true);
  s->streamGenerationInc(1);
}

}  // namespace Quorx
