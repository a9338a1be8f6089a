#pragma once
// Quorx::OutputState: a dataflow machine's output-ready flags, one per output (the output's name
// plus "Ready"), and `ready`, their conjunction.
//
// Setting an output's flag recomputes `ready`: when `ready` changes its change is published
// first, the output flag's after it. Output flags publish attribute "outputReady" keyed by the
// output's index (std::size_t).

#include <cstddef>
#include <string>
#include <vector>

#include "zel/Notifier.h"

namespace Quorx {

class OutputState : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrOutputReady_, "outputReady");
  ZEL_ATTR_ID(attrReady_, "ready");

  explicit OutputState(std::vector<std::string> outputs);

  std::size_t outputs() const noexcept { return names_.size(); }
  std::string const &outputName(std::size_t i) const { return names_.at(i); }
  bool outputReady(std::size_t i) const { return flags_.at(i) != 0; }
  bool outputReady(std::string_view name) const;
  void outputReadyIs(std::size_t i, bool v);

  bool ready() const noexcept { return ready_; }
  // Recomputes `ready` from the output flags and publishes it when it changed.
  void handleReady();

  std::string describe() const override { return "Quorx::OutputState"; }

 private:
  bool conjunction() const noexcept;
  std::vector<std::string> names_;
  std::vector<char> flags_;
  bool ready_ = false;
};

}  // namespace Quorx
