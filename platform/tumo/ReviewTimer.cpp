/*
 * Turns review requests into deadlines on one clock reactor, spacing them by a credit balance that
 * is topped up from elapsed time only when a request comes in. Both request methods refill first,
 * but only doUpdateNextReview spends a credit.
 */
#include "tumo/ReviewTimer.h"

#include <algorithm>

#include "zel/Exception.h"

namespace Tumo {

ReviewTimer::ReviewTimer(Zel::Clock::NotifieeConst *reactor, double fillInterval, std::uint32_t maxCredits,
                         double minDelay, double maxDelay)
    : reactor_(reactor),
      fill_(fillInterval),
      maxCredits_(maxCredits),
      minDelay_(minDelay),
      maxDelay_(maxDelay),
      credits_(maxCredits),
      lastRefill_(Zel::System::currentTime()) {
  if (!reactor_) throw Zel::NullArgumentException("Tumo::ReviewTimer", "reactor");
}

void ReviewTimer::parametersIs(double fillInterval, std::uint32_t maxCredits, double minDelay, double maxDelay) {
  fill_ = fillInterval;
  maxCredits_ = maxCredits;
  minDelay_ = minDelay;
  maxDelay_ = maxDelay;
  credits_ = std::min(credits_, static_cast<double>(maxCredits_));
}

void ReviewTimer::refill(double now) {
  double const elapsed = now - lastRefill_;
  // Moves even when nothing is credited, so after a backward clock step refilling counts from the
  // new time.
  lastRefill_ = now;
  if (elapsed <= 0.0) return;
  credits_ = fill_ > 0.0 ? credits_ + elapsed / fill_ : static_cast<double>(maxCredits_);
  credits_ = std::min(credits_, static_cast<double>(maxCredits_));
}

void ReviewTimer::doUpdateNextReview() {
  double const now = Zel::System::currentTime();
  refill(now);
  if (reactor_->armed()) return;
  double delay = minDelay_;
  // With credits 0.25, fill 10, minDelay 1 and maxDelay 5, (1 - 0.25) * 10 = 7.5 is cut to 5.
  // minDelay is applied last, so it wins over a smaller maxDelay.
  if (credits_ < 1.0) delay = std::max(minDelay_, std::min(maxDelay_, (1.0 - credits_) * fill_));
  credits_ = std::max(0.0, credits_ - 1.0);
  reactor_->timeMinIs(now + delay);
}

void ReviewTimer::doUpdateNextReviewImmediately() {
  double const now = Zel::System::currentTime();
  refill(now);
  if (reactor_->timeMin() > now) reactor_->timeMinIs(now);
}

}  // namespace Tumo
