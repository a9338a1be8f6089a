// Failures of a route: the one writer of its reason (which keeps the failed routes and the failure
// counters in step) and the teardown after a failed or refused request.

#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "programmer/async/FailureCounters.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;

void ZelMroute::reasonIs(MrouteFailureReason reason) {
  DTRACE(th, 8, "reasonIs {}", reason.pretty());
  MrouteFailureReason const old = reason_;
  reason_ = reason;
  // Step bits of sub-routes that have left the reason no longer stand for anything.
  subRouteBits_ &= reason.value();
  if (subRouteBits_ == 0) subRouteResource_ = 0;
  auto *sm = asyncMrouteSm_;
  if (!sm) return;
  Vorn::Hold hold(this);
  FailureCounters *counters = sm->failureCounters();
  // The new reason is counted before the old one is taken away.
  if (!reason.isNone()) {
    sm->failedMrouteIs(FailedMroute(key_, Vorn::Ptr<ZelMroute>(this)));
    if (counters) counters->updateCounters(key_, reason, true);
    sm->doKickReview(false);
  } else {
    sm->failedMrouteDel(key_);
  }
  if (!old.isNone() && counters) counters->updateCounters(key_, old, false);
  // A lack of hardware is what the chips answered, not a sub-route's step bit that shares a
  // table-full bit.
  MrouteFailureReason const resource(reason.isNone() ? 0u : (reason.value() & ~subRouteBits_) | subRouteResource_);
  if (counters) {
    if (resource.hwFailure() != countedResource_.hwFailure())
      counters->updateHwOverflowCounters(key_, resource, countedResource_);
    countedResource_ = resource;
  }
  if (counters)
    ZEL_ASSERT_TEXT(counters->failedTotal() == sm->failedMrouteColl().size(),
                    "failureCounters()->failedTotal() == failedMroute().size()");
}

void ZelMroute::handleXactFailure(MrouteFailureReason failed) {
  DTRACE(th, 8, "handleXactFailure");
  finishFailureCleanup(failed);
}

// Nothing is reverted: the handles in force go with the new ones, so the route holds nothing on
// any chip and the review programs it again from scratch.
void ZelMroute::finishFailureCleanup(MrouteFailureReason failed) {
  DTRACE(th, 2, "Route {} failed. Reason is: {}", key_.pretty(), failed.value());
  auto *sm = asyncMrouteSm_;
  if (!sm || !sm->initialized()) return;
  ZEL_ASSERT(failed);
  Vorn::Hold hold(this);
  dropChipStates();
  oifSet_ = nullptr;
  // The reason is the chip's answer alone now.
  sideRouteReason_ = sideRouteResource_ = subRouteBits_ = subRouteResource_ = 0;
  reasonIs(failed);
  if (asyncMrouteSm_) asyncMrouteSm_->doKickReview(false);
  doUpdateStatus();
  doUpdateFlags();
  doClearRouteStatus();
  tunVersionInProgress_ = nullptr;
  tunVersionInUse_ = nullptr;
  DTRACE(th, 8, "finishFailureCleanup DelAll vplsInProgress & InUse {}", key_.pretty());
  vplsPwVersionInProgress_ = nullptr;
  vplsPwVersionInUse_ = nullptr;
  inProgress_ = false;
}

}  // namespace Fanorel
