/*
 * Keeps per-stream scan flags, the idle flags and the generation counters, and notifies only after
 * a stored value has changed, so a handler reads the new value.
 */
#include "quorx/InputSmScanState.h"

#include <algorithm>

#include "zel/Assert.h"

namespace Quorx {

InputSmScanState::InputSmScanState(std::vector<std::string> streams, bool idle)
    : streams_(std::move(streams)), scans_(streams_.size(), 0), idle_(idle) {}

std::size_t InputSmScanState::streamIndex(std::string_view name) const {
  auto it = std::find(streams_.begin(), streams_.end(), name);
  ZEL_ASSERT_TEXT(it != streams_.end(), "unknown stream " + std::string(name));
  return static_cast<std::size_t>(it - streams_.begin());
}

void InputSmScanState::scanIs(std::size_t i, bool v) {
  char &f = scans_.at(i);
  if ((f != 0) == v) return;
  f = v ? 1 : 0;
  notify(attrScan_, Zel::Change::keyed(i));
}

bool InputSmScanState::allScans() const noexcept {
  // With no streams declared this is true.
  return std::all_of(scans_.begin(), scans_.end(), [](char f) { return f != 0; });
}

void InputSmScanState::idleIs(bool v) {
  if (idle_ == v) return;
  idle_ = v;
  notify(attrIdle_);
}

void InputSmScanState::streamIdleIs(bool v) {
  if (streamIdle_ != v) {
    streamIdle_ = v;
    notify(attrStreamIdle_);
  }
  // Runs even when streamIdle_ was unchanged, because handleIdle can move idle_ alone: with
  // streamIdle_ false and idle_ true, streamIdleIs(false) publishes just the idle change.
  idleIs(v);
}

void InputSmScanState::streamGenerationInc(std::uint64_t n) {
  if (n == 0) return;
  generation_ += n;
  notify(attrStreamGeneration_);
}

void InputSmScanState::streamDoneGenIs(std::uint64_t v) {
  if (doneGen_ == v) return;
  doneGen_ = v;
  notify(attrStreamDoneGen_);
}

}  // namespace Quorx
