/*
 * Reads the clock when a scope is entered and left, and records the difference.
 */
#include "trace/BlockTimer.h"

namespace Flitlog {

// on_ is decided once, here: a null handle turns the timer off, and start_ is set only when on_ is
// true.
BlockTimer::BlockTimer(TraceHandle const *h, char const *name, int level) noexcept
    : handle_(h), name_(name), level_(level), on_(h && h->enabled(level)) {
  if (on_) start_ = std::chrono::steady_clock::now();
}

BlockTimer::~BlockTimer() {
  if (!on_) return;
  auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
  detail::record(*handle_, level_, Style::percent, "%s took %s ns", name_, static_cast<std::uint64_t>(ns.count()));
}

}  // namespace Flitlog
