/*
 * Holds one ready flag per output and derives the machine's overall readiness from them,
 * publishing both on change.
 */
#include "quorx/OutputState.h"

#include <algorithm>

#include "zel/Assert.h"

namespace Quorx {

OutputState::OutputState(std::vector<std::string> outputs) : names_(std::move(outputs)), flags_(names_.size(), 0) {}

bool OutputState::outputReady(std::string_view name) const {
  auto it = std::find(names_.begin(), names_.end(), name);
  ZEL_ASSERT_TEXT(it != names_.end(), "unknown output " + std::string(name));
  return outputReady(static_cast<std::size_t>(it - names_.begin()));
}

bool OutputState::conjunction() const noexcept {
  return std::all_of(flags_.begin(), flags_.end(), [](char f) { return f != 0; });
}

void OutputState::outputReadyIs(std::size_t i, bool v) {
  char &f = flags_.at(i);
  if ((f != 0) == v) return;
  f = v ? 1 : 0;
  // Updates the overall value first, so a listener to the keyed change already sees it. With flags
  // {1, 0}, setting output 1 publishes ready, then outputReady for key 1.
  handleReady();
  notify(attrOutputReady_, Zel::Change::keyed(i));
}

void OutputState::handleReady() {
  bool const r = conjunction();
  if (r == ready_) return;
  ready_ = r;
  notify(attrReady_);
}

}  // namespace Quorx
