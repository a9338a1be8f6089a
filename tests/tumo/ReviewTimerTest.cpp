// The review timer's token bucket: delays within [min, max], later as credits run out.
#include <cmath>

#include "LoopFixture.h"
#include "tumo/ReviewTimer.h"
#include "zel/Exception.h"

namespace {

using Tumo::ReviewTimer;

// A clock reactor whose owner reviews on every wake-up and asks for the next review at once,
// as a machine with endless work does.
class Reviewer : public Zel::Clock::NotifieeConst {
 public:
  Reviewer() : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId, Zel::Change const &) override {
    wakeups.push_back(Tumo::eventLoop().now());
    EXPECT_FALSE(timer->reviewPending());
    timer->lastReviewTimeIs(Tumo::eventLoop().now());
    if (demand) timer->doUpdateNextReview();
  }
  ReviewTimer *timer = nullptr;
  bool demand = true;
  std::vector<double> wakeups;
};

class TumoReviewTimer : public TumoTest::LoopTest {
 protected:
  Vorn::Ptr<ReviewTimer> make(double fill, std::uint32_t credits, double lo, double hi) {
    auto t = Vorn::make<ReviewTimer>(reviewer.get(), fill, credits, lo, hi);
    reviewer->timer = t.get();
    return t;
  }
  // Delays between the request and the first wake-up, then between wake-ups.
  std::vector<double> delays(double from) const {
    std::vector<double> d;
    for (double w : reviewer->wakeups) {
      d.push_back(w - from);
      from = w;
    }
    return d;
  }
  Vorn::Ptr<Reviewer> reviewer = Vorn::make<Reviewer>();
};

void expectNear(std::vector<double> const &got, std::vector<double> const &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "delay " << i;
}

TEST_F(TumoReviewTimer, DelaysStayWithinMinAndMaxAsCreditsRunOutAndRefill) {
  struct Case {
    double fill;
    std::uint32_t credits;
    double lo, hi;
    std::vector<double> delays;  // under continuous demand, first 8 wake-ups
  };
  std::vector<Case> cases = {
      // Four credits at the minimum, then the deficit of a fill interval, shared out.
      {1.0, 4, 0.1, 1.0, {0.1, 0.1, 0.1, 0.1, 0.6, 0.4, 0.6, 0.4}},
      // The deficit is clamped to the maximum.
      {1.0, 4, 0.01, 0.05, {0.01, 0.01, 0.01, 0.01, 0.05, 0.05, 0.05, 0.05}},
      {0.5, 4, 0.01, 0.2, {0.01, 0.01, 0.01, 0.01, 0.2, 0.2, 0.2, 0.2}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.fill);
    loop().resetForTest();
    reviewer->wakeups.clear();
    reviewer->demand = true;
    auto timer = make(c.fill, c.credits, c.lo, c.hi);
    double const start = loop().now();
    timer->doUpdateNextReview();
    EXPECT_TRUE(timer->reviewPending());
    while (reviewer->wakeups.size() < 8) loop().advanceTime(c.hi);
    reviewer->demand = false;
    loop().runUntilIdle();
    auto const got = delays(start);
    expectNear(std::vector<double>(got.begin(), got.begin() + 8), c.delays);
    for (double d : got) {
      EXPECT_GE(d, c.lo - 1e-9);
      EXPECT_LE(d, c.hi + 1e-9);
    }

    // Idle for a while: the bucket refills, and reviews come at the minimum again.
    loop().advanceTime(100.0);
    reviewer->wakeups.clear();
    double const again = loop().now();
    reviewer->demand = true;
    timer->doUpdateNextReview();
    while (reviewer->wakeups.size() < c.credits) loop().advanceTime(c.hi);
    reviewer->demand = false;
    loop().advanceTime(10.0);
    auto const refilled = delays(again);
    for (std::size_t i = 0; i < c.credits; ++i) EXPECT_NEAR(refilled[i], c.lo, 1e-9);
  }
}

TEST_F(TumoReviewTimer, ALongIdleRefillsCreditsOnlyUpToTheMaximum) {
  auto timer = make(1.0, 4, 0.1, 1.0);
  // Three reviews in a row use most of the credits.
  timer->doUpdateNextReview();
  while (reviewer->wakeups.size() < 3) loop().advanceTime(0.1);
  reviewer->demand = false;
  loop().runUntilIdle();
  EXPECT_LT(timer->credits(), 2.0);

  // 100 s idle would be 100 credits unbounded; one update spends one of at most 4.
  loop().advanceTime(100.0);
  reviewer->wakeups.clear();
  double const start = loop().now();
  timer->doUpdateNextReview();
  EXPECT_EQ(timer->credits(), 3.0);
  reviewer->demand = true;
  while (reviewer->wakeups.size() < 5) loop().advanceTime(0.1);
  reviewer->demand = false;
  loop().runUntilIdle();
  // Four at the minimum, then the fifth waits for the deficit of a fill interval.
  expectNear(delays(start), {0.1, 0.1, 0.1, 0.1, 0.6});
}

TEST_F(TumoReviewTimer, AnArmedReactorKeepsItsDeadlineAndNoCreditIsUsed) {
  auto timer = make(1.0, 4, 0.1, 1.0);
  reviewer->timeMinIs(1000.05);  // earlier than the minimum: kept
  timer->doUpdateNextReview();
  EXPECT_EQ(reviewer->timeMin(), 1000.05);
  reviewer->timeMinIs(1100.0);  // later than the maximum: kept as well, never moved
  timer->doUpdateNextReview();
  EXPECT_EQ(reviewer->timeMin(), 1100.0);
  EXPECT_EQ(timer->credits(), 4.0);
}

TEST_F(TumoReviewTimer, ImmediatelyArmsNowWithoutACredit) {
  auto timer = make(1.0, 4, 0.1, 1.0);
  reviewer->demand = false;
  timer->doUpdateNextReviewImmediately();
  EXPECT_EQ(reviewer->timeMin(), 1000.0);
  EXPECT_EQ(timer->credits(), 4.0);
  loop().runUntilIdle();
  EXPECT_EQ(reviewer->wakeups, std::vector<double>{1000.0});
  EXPECT_FALSE(timer->reviewPending());
  // An earlier deadline stays; a later one is brought forward.
  reviewer->timeMinIs(999.0);
  timer->doUpdateNextReviewImmediately();
  EXPECT_EQ(reviewer->timeMin(), 999.0);
  reviewer->timeMinIs(1005.0);
  timer->doUpdateNextReviewImmediately();
  EXPECT_EQ(reviewer->timeMin(), 1000.0);
}

TEST_F(TumoReviewTimer, ReviewPendingFollowsTheDeadline) {
  auto timer = make(1.0, 4, 0.1, 1.0);
  reviewer->demand = false;
  EXPECT_FALSE(timer->reviewPending());
  timer->doUpdateNextReview();
  EXPECT_TRUE(timer->reviewPending());
  loop().advanceTime(0.1);
  EXPECT_FALSE(timer->reviewPending());
  EXPECT_EQ(timer->lastReviewTime(), 1000.1);
}

TEST_F(TumoReviewTimer, ReParameterisingKeepsTheTimerAndCutsCredits) {
  auto timer = make(1.0, 4, 0.1, 1.0);
  reviewer->demand = false;
  timer->parametersIs(0.5, 2, 0.01, 0.2);
  EXPECT_EQ(timer->reactor(), reviewer.get());
  EXPECT_EQ(timer->maxCredits(), 2u);
  EXPECT_EQ(timer->credits(), 2.0);
  timer->doUpdateNextReview();
  EXPECT_NEAR(reviewer->timeMin(), 1000.01, 1e-9);
}

TEST_F(TumoReviewTimer, ANullReactorIsRefused) {
  EXPECT_THROW(Vorn::make<ReviewTimer>(nullptr, 1.0, 4u, 0.1, 1.0), Zel::NullArgumentException);
}

}  // namespace
