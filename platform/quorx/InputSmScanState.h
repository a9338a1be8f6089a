#pragma once
// Quorx::InputSmScanState: a dataflow machine's scan flags, one per stream, and its idle flag.
//
// A stream's flag (the stream's name plus "Scan") is set when the input level that feeds the
// stream completes its scan; the root clears every flag once, when the first pass ends. Flags
// publish attribute "scan" keyed by the stream's index (std::size_t), in declaration order; only
// real changes publish. A machine with a deferred stream also keeps that stream's idle flag,
// which `idle` follows, and its generations.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zel/Notifier.h"

namespace Quorx {

class InputSmScanState : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrScan_, "scan");
  ZEL_ATTR_ID(attrIdle_, "idle");
  ZEL_ATTR_ID(attrStreamIdle_, "streamIdle");
  ZEL_ATTR_ID(attrStreamGeneration_, "streamGeneration");
  ZEL_ATTR_ID(attrStreamDoneGen_, "streamDoneGen");

  InputSmScanState(std::vector<std::string> streams, bool idle);

  std::size_t streams() const noexcept { return streams_.size(); }
  std::string const &streamName(std::size_t i) const { return streams_.at(i); }
  // The index of a stream by name; a name that is not declared fails the assertion.
  std::size_t streamIndex(std::string_view name) const;

  bool scan(std::size_t i) const { return scans_.at(i) != 0; }
  bool scan(std::string_view name) const { return scan(streamIndex(name)); }
  void scanIs(std::size_t i, bool v);
  bool allScans() const noexcept;

  bool idle() const noexcept { return idle_; }
  void idleIs(bool v);
  void handleIdle() { idleIs(true); }

  // The deferred stream's bookkeeping.
  bool streamIdle() const noexcept { return streamIdle_; }
  // Also sets `idle` when it differs.
  void streamIdleIs(bool v);
  std::uint64_t streamGeneration() const noexcept { return generation_; }
  void streamGenerationInc(std::uint64_t n);
  std::uint64_t streamDoneGen() const noexcept { return doneGen_; }
  void streamDoneGenIs(std::uint64_t v);

  std::string describe() const override { return "Quorx::InputSmScanState"; }

 private:
  std::vector<std::string> streams_;
  std::vector<char> scans_;
  bool idle_;
  bool streamIdle_ = true;
  std::uint64_t generation_ = 0;
  std::uint64_t doneGen_ = 0;
};

}  // namespace Quorx
