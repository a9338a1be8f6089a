// Completion of a pass's transactions: once the step has succeeded on every chip the route is
// committed on every chip (the handles and sets in force before the pass go only now), its reason
// settled and its status written; the first failure on any chip tears the route down.

#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
auto *const ring = AsyncTrace::ring();
using Tumo::XactResult;
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;

bool ZelMroute::xactSucceeded(ChipInfo &ci, XactStep step) {
  bool const alloc = step == XactStep::oifAlloc;
  XactPtr const x = alloc ? ci.oifAllocXact() : ci.setIngressXact();
  if (!x) return false;
  DTRACE(th, 5, "{} {} xact id {} result {}", key_.pretty(), alloc ? "oif alloc" : "ingress", x->id(), x->result());
  if (alloc)
    FLTRACE(ring, 5, "handleOifAllocXact(): %s xact %s %s", key_.pretty(), x->id(), Tumo::xactResultName(x->result()));
  else
    FLTRACE(ring, 5, "handleSetIngressXact(): %s xact %s %s", key_.pretty(), x->id(),
            Tumo::xactResultName(x->result()));
  // The pass checks every chip itself once it has issued to all of them.
  if (issuing_ || !asyncMrouteSm_) return false;
  if (x->result() == XactResult::failure) {
    handleXactFailure(alloc ? ci.chip()->doGetOifSetXactFailureReason(x) : ci.chip()->doGetIngressXactFailureReason(x));
    return false;
  }
  return x->result() == XactResult::success;
}

void ZelMroute::handleOifAllocXact(ChipInfo &ci) {
  if (!xactSucceeded(ci, XactStep::oifAlloc)) return;
  if (ci.chip()->needIngressProgramming(ci.routeType())) {
    // The chip runs the ingress after this allocation; its transaction completes the route.
    DTRACE(th, 8, "Programming is succcessful but also needingressProgramming {}", key_.pretty());
    return;
  }
  tryComplete(XactStep::oifAlloc);
}

void ZelMroute::handleSetIngressXact(ChipInfo &ci) {
  if (xactSucceeded(ci, XactStep::setIngress)) tryComplete(XactStep::setIngress);
}

bool ZelMroute::allSucceeded(XactStep step) const {
  if (chipInfo_.empty()) return false;
  for (auto const &[index, nested] : chipInfo_) {
    ChipInfo const *ci = nested->chipInfo();
    XactPtr const &x = step == XactStep::oifAlloc ? ci->oifAllocXact() : ci->setIngressXact();
    if (!x || x->result() != XactResult::success) return false;
  }
  return true;
}

void ZelMroute::tryComplete(XactStep step) {
  if (!inProgress_ || !allSucceeded(step)) return;
  commitRoute(step == XactStep::setIngress);
}

void ZelMroute::commitRoute(bool ingress) {
  Vorn::Hold hold(this);
  auto const states = chipInfoSnapshot();
  for (auto const &ci : states) {
    // The held old route leaves the chip before the old set it points at: a chip frees a set
    // only once no route waits behind it.
    if (ingress) ci->rpfRouteHandleCommit();
    ci->mtableOifSetCommit();
    ci->oifAllocXactIs(nullptr);
    if (ingress) ci->setIngressXactIs(nullptr);
  }
  settleReason();
  successSteps(!ingress);
}

// A change that came during the pass (in progress) or while programming was off (blocked) keeps
// the route for the review; a side route that failed in the pass keeps its bits, so the review
// issues it again. Everything else the route had failed for is over.
void ZelMroute::settleReason() {
  std::uint32_t next = 0;
  if (reason_.isBlocked())
    next = MrouteFailureReason::blocked;
  else if (reason_.isInProgress())
    next = MrouteFailureReason::inProgress;
  subRouteBits_ = sideRouteReason_;
  subRouteResource_ = sideRouteResource_;
  reasonIs(MrouteFailureReason(next | sideRouteReason_));
}

void ZelMroute::successSteps(bool fromAlloc) {
  doUpdateStatus();
  doSetRouteProgrammed();
  if (fromAlloc) DTRACE(th, 8, "Setting inProgress to false for: {}", key_.pretty());
  tunVersionInUse_ = std::exchange(tunVersionInProgress_, nullptr);
  vplsPwVersionInUse_ = std::exchange(vplsPwVersionInProgress_, nullptr);
  inProgress_ = false;
}

}  // namespace Fanorel
