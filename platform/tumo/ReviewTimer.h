#pragma once
// Tumo::ReviewTimer: a credit-based rate limiter that drives one clock reactor's deadline.
//
// A token bucket of maxCredits credits refilled one per fill interval:
//   1. it starts full;
//   2. every call first refills: credits = min(maxCredits, credits + elapsed / fill);
//   3. an armed reactor keeps its deadline: never moved later, no credit used;
//   4. otherwise delay = minDelay while a whole credit is left, else
//      clamp((1 - credits) * fill, minDelay, maxDelay);
//   5. then credits = max(0, credits - 1) and the deadline is now + delay.
// So reviews come no sooner than minDelay and no later than maxDelay from the request, later as
// the credits run out. The last-review time is the owners' record; the arithmetic ignores it.
// The timer does not own the reactor: the owner keeps both and drops the timer first.

#include <cstdint>

#include "tumo/Clock.h"

namespace Tumo {

class ReviewTimer : public Vorn::Node {
 public:
  ReviewTimer(Zel::Clock::NotifieeConst *reactor, double fillInterval, std::uint32_t maxCredits, double minDelay,
              double maxDelay);

  Zel::Clock::NotifieeConst *reactor() const noexcept { return reactor_; }
  // Re-parameterises in place (the owners' xReviewTimerIs on the same reactor); credits above the
  // new maximum are cut to it.
  void parametersIs(double fillInterval, std::uint32_t maxCredits, double minDelay, double maxDelay);

  double fillInterval() const noexcept { return fill_; }
  std::uint32_t maxCredits() const noexcept { return maxCredits_; }
  double minDelay() const noexcept { return minDelay_; }
  double maxDelay() const noexcept { return maxDelay_; }
  // Credits as of the last call (not refilled by reading).
  double credits() const noexcept { return credits_; }

  bool reviewPending() const noexcept { return reactor_ && reactor_->armed(); }
  void doUpdateNextReview();
  // Arms the reactor now (or keeps an earlier deadline) without using a credit.
  void doUpdateNextReviewImmediately();

  double lastReviewTime() const noexcept { return lastReviewTime_; }
  void lastReviewTimeIs(double t) noexcept { lastReviewTime_ = t; }

 private:
  void refill(double now);

  Zel::Clock::NotifieeConst *reactor_;
  double fill_;
  std::uint32_t maxCredits_;
  double minDelay_;
  double maxDelay_;
  double credits_;
  double lastRefill_;
  double lastReviewTime_ = 0.0;
};

}  // namespace Tumo
