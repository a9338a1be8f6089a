#pragma once
// Fanorel::TcamRetryBackoff: when the synchronous TCAM machines retry without a chip's signal.
// Their retries wait for a change of a chip's free flag (or a chip joining), then run 0.0001 s
// later. A chip that refuses while its flag still reads true gives no such signal, so its refusal
// is retried on its own, each time twice as late, up to 1 s, until the next signal starts again.
//
//   backoff_.refusedIs(chip->boundaryTcamFree());              // a chip refused
//   if (auto d = backoff_.nextRetryDelay()) retryAt(now + *d);  // the refusal is queued
//   backoff_.signalled();                                       // a flag changed, a chip joined

#include <algorithm>
#include <optional>

namespace Fanorel {

class TcamRetryBackoff {
 public:
  static constexpr double firstDelay = 0.0001;
  static constexpr double maxDelay = 1.0;

  // The delay of the last retry without a signal (the first delay after a signal).
  double delay() const noexcept { return delay_; }
  // A chip's flag changed or a chip joined: the retries are signalled again.
  void signalled() noexcept { delay_ = firstDelay; }
  // A chip refused; `flagStillTrue`: its free flag read true right after the refusal.
  void refusedIs(bool flagStillTrue) noexcept { refusedWithRoom_ = flagStillTrue; }
  // After the refusal was queued: the delay of a retry on its own, or none when the chip cleared
  // its flag (its next change is the signal).
  std::optional<double> nextRetryDelay() noexcept {
    if (!refusedWithRoom_) return std::nullopt;
    delay_ = std::min(delay_ * 2, maxDelay);
    return delay_;
  }

 private:
  double delay_ = firstDelay;
  bool refusedWithRoom_ = false;
};

}  // namespace Fanorel
