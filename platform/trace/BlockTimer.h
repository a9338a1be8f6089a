#pragma once
// Times its scope on the steady clock and writes the duration to the ring buffer at exit:
//   Flitlog::BlockTimer t(fh, "Mira::getOifSet()");
// gives the record "Mira::getOifSet() took <n> ns". Nothing is measured when the handle's level
// is off at entry.

#include <chrono>

#include "trace/Flitlog.h"

namespace Flitlog {

class BlockTimer {
 public:
  static constexpr int defaultLevel = 9;

  // `name` must outlive the timer (normally a literal).
  BlockTimer(TraceHandle const *h, char const *name, int level = defaultLevel) noexcept;
  ~BlockTimer();
  BlockTimer(BlockTimer const &) = delete;
  BlockTimer &operator=(BlockTimer const &) = delete;

 private:
  TraceHandle const *handle_;
  char const *name_;
  int level_;
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace Flitlog
