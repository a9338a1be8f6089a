#pragma once
// Fanorel::TcamRetry: the retry clock of the synchronous bidirectional-PIM machines.
//
// Entries a chip refused wait until space may have become free: every change of a chip's free
// flag, and every chip that joins, arms the clock at now + 0.0001 s when something waits and no
// retry is pending. A chip that keeps refusing while its flag still reads "free" would be retried
// 10 000 times a second, so each retry pass that fails that way doubles the delay, up to 1 s;
// the next flag change starts again at 0.0001 s.
//
//   retry.freeSignal(clock, waiting);       // chip flag changed or chip attached
//   retry.refusedWhileFree(clock, inPass);  // a chip took nothing, flag still true
//   retry.passStarts();                     // the clock fired: disarm

#include <algorithm>

#include "tumo/Clock.h"

namespace Fanorel {

class TcamRetry : public Zel::Clock::NotifieeConst {
 public:
  static constexpr Zel::Seconds firstDelay = 0.0001;
  static constexpr Zel::Seconds maxDelay = 1.0;

  using Zel::Clock::NotifieeConst::NotifieeConst;

  Zel::Seconds delay() const noexcept { return delay_; }

  // A free-space signal: the back-off starts again, and a wait longer than the first delay is
  // cut short.
  void freeSignal(bool waiting) {
    delay_ = firstDelay;
    if (!waiting || !clock()) return;
    Zel::Seconds const soon = clock()->now() + firstDelay;
    if (timeMin() > soon) timeMinIs(soon);
  }
  // Arms at now + the current delay from the disarmed state only.
  void armIfIdle(bool waiting) {
    if (waiting && !armed() && clock()) timeMinIs(clock()->now() + delay_);
  }
  // A refusal with the free flag still set: inside a retry pass the delay doubles first.
  void refusedWhileFree(bool inPass) {
    if (inPass) delay_ = std::min(delay_ * 2, maxDelay);
    armIfIdle(true);
  }
  void disarm() { timeMinIs(Zel::Clock::never); }

 private:
  Zel::Seconds delay_ = firstDelay;
};

}  // namespace Fanorel
