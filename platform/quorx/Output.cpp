/*
 * Decides when an output becomes ready. Handlers may run many times: each run checks the
 * conditions afresh and returns at the first unmet one, so a later notification or task run picks
 * up where it stopped. The ready flag is set last, after reconciliation has finished.
 */
#include "quorx/Output.h"

#include <algorithm>

#include "quorx/Root.h"

namespace Quorx {

bool Feeds::flag(std::size_t i) const {
  switch (kind_) {
    case Kind::all: return true;
    case Kind::some: return std::find(flags_.begin(), flags_.end(), i) != flags_.end();
    case Kind::generation: return false;
  }
  return false;
}

bool Feeds::complete(Root const &root) const {
  InputSmScanState const *s = root.inputSmScanState();
  if (!s) return false;
  switch (kind_) {
    case Kind::all: return s->allScans();
    case Kind::some: return std::all_of(flags_.begin(), flags_.end(), [s](std::size_t i) { return s->scan(i); });
    // No flag is consulted here; the wait on the generation is left to inputsGate.
    case Kind::generation: return true;
  }
  return false;
}

Consumer::Consumer(Root &root, std::string name, Feeds feeds)
    : root_(root), name_(std::move(name)), feeds_(std::move(feeds)) {}

Consumer::~Consumer() = default;

Output::Output(Root &root, std::string name, Feeds feeds)
    : Consumer(root, std::move(name), std::move(feeds)), index_(root.outputIndexIs()) {}

bool Output::outputReady() const {
  OutputState const *s = root_.outputState();
  return s && s->outputReady(index_);
}

bool Output::inputsGate() const {
  if (!feeds_.byGeneration() || root_.synchronous()) return true;
  InputSmScanState const *s = root_.inputSmScanState();
  std::uint64_t const done = s->streamDoneGen();
  // Zero means no generation has been recorded yet. With 5 recorded, a stream at 4 holds the
  // output back and one at 5 lets it through.
  return done != 0 && done <= s->streamGeneration();
}

void Output::handleInputReady() {
  Root &r = root_;
  if (!r.initialized()) return;
  Vorn::Hold hold(&r);
  QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "");
  if (outputReady()) {
    QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, " already ready, not reconciling.");
    return;
  }
  if (!feeds_.complete(r)) return;
  if (!r.initialScanDone()) {
    r.handleInitialScanDone();
    return;
  }
  if (!inputsGate()) return;
  QUORX_TRACE(r.traceHandle(), r.traceClass(), 9, "Input scans for {} complete", name_);
  // A yielded reconciliation leaves the flag unset, so the next call enters reconcile again.
  if (!reconcile()) return;
  reconcileEnd();
  if (OutputState *s = r.outputState()) s->outputReadyIs(index_, true);
}

}  // namespace Quorx
