/*
 * Forwards clock reads and reactor deadlines to the process event loop.
 */
#include "tumo/Clock.h"

#include <cmath>

#include "tumo/EventLoop.h"
#include "zel/Exception.h"

namespace Zel {

Seconds Clock::now() const { return Tumo::eventLoop().now(); }

Clock::NotifieeConst::~NotifieeConst() {
  // The loop keeps a raw pointer to an armed reactor.
  if (armSeq_) Tumo::eventLoop().disarm(*this);
}

void Clock::NotifieeConst::timeMinIs(Seconds t) {
  // NaN compares false with every deadline, which would break the heap order.
  if (std::isnan(t)) throw RangeException("Zel::Clock::NotifieeConst::timeMin: not a number");
  if (t == deadline_) return;
  Tumo::eventLoop().arm(*this, t);
}

Vorn::Ptr<Clock> const &ActivityFacility::clock() {
  static auto *const clock = new Vorn::Ptr<Clock>(Vorn::make<Clock>());
  return *clock;
}

}  // namespace Zel
