/*
 * Supplies the retry pacing for the shared boundary base class on chips that report no free flag.
 * The first refusal arms a short one-off deadline; after that, hooks called around each retry pass
 * tell the review timer when a pass starts and, while interfaces still wait, ask it for the next
 * one. The timer drives the base's clock reactor, so the destructor drops it before the base goes.
 */
#include "boundary/AsyncBoundarySm.h"

#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::AsyncBoundarySm, &Fanorel::AsyncBoundarySm::AsyncBoundarySmIs);

AsyncBoundarySm::AsyncBoundarySm(Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<Fabric> fabric,
                                 Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable)
    : BoundaryMachine(std::move(mfibStatus), std::move(fabric), std::move(clock), std::move(intfVlanIdTable),
                      "Fanorel::AsyncBoundarySm") {
  // Called here and not in the base, whose constructor could not reach the overrides below.
  handleInitialized();
}

AsyncBoundarySm::~AsyncBoundarySm() {
  // The timer drives the clock reactor, which goes with the base.
  reviewTimer_ = nullptr;
  // Run while this class still exists, so that its overrides can still be reached.
  teardown();
}

Vorn::Ptr<AsyncBoundarySm> AsyncBoundarySm::AsyncBoundarySmIs(
    Vorn::PtrConst<Routing::Multicast::Fib::Status> mfibStatus, Vorn::Ptr<Fabric> fabric,
    Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  auto sm = Vorn::make<AsyncBoundarySm>(std::move(mfibStatus), std::move(fabric), std::move(clock),
                                        std::move(intfVlanIdTable));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void AsyncBoundarySm::reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval, std::uint32_t maxCredits,
                                    double minDelay, double maxDelay) {
  if (reviewTimer_ && reviewTimer_->reactor() == reactor) {
    reviewTimer_->parametersIs(fillInterval, maxCredits, minDelay, maxDelay);
    return;
  }
  reviewTimer_ = Vorn::make<Tumo::ReviewTimer>(reactor, fillInterval, maxCredits, minDelay, maxDelay);
}

void AsyncBoundarySm::initializing() {
  reviewTimerIs(clockReactor(), retryFillInterval, retryCredits, retryMinDelay, retryMaxDelay);
}

void AsyncBoundarySm::refusalQueued(bool) {
  // Inside a pass the pass asks the review timer when it stops. Otherwise this is the first
  // retry; one already armed keeps its deadline.
  if (retrying() || retryTime() != Zel::Clock::never) return;
  retryAt(now() + retryDelay);
}

void AsyncBoundarySm::retryStarted() {
  if (reviewTimer_) reviewTimer_->lastReviewTimeIs(now());
}

void AsyncBoundarySm::retryStopped() {
  // With no interface left waiting, no further review is asked for.
  if (reviewTimer_ && unprogrammedIntfCount() != 0) reviewTimer_->doUpdateNextReview();
}

}  // namespace Fanorel
