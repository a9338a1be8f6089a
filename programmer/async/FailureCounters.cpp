/*
 * Moves the failure counters of a programmer's routes by one as a route's state changes.
 * updateCounters takes a route that starts or stops failing, updateHwOverflowCounters a change in
 * its hardware-failure state, which can also raise a per-VLAN message. Both choose the field by
 * key kind and change it through step. Nothing here remembers which routes were counted, so a step
 * up must later be matched by one step down for the same key.
 */
#include "programmer/async/FailureCounters.h"

#include "programmer/async/AsyncMrouteLog.h"
#include "programmer/async/AsyncTrace.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
using Kind = Routing::Multicast::Fib::RouteKeyType;
}  // namespace

void FailureCounters::updateCounters(RouteKey const &key, MrouteFailureReason reason, bool addOrRemove) {
  bool const up = addOrRemove;
  switch (key.kind()) {
    case Kind::mroute: step(failedMroutes_, attrFailedMroutes_, up); break;
    case Kind::ethGroup: step(failedEthGroups_, attrFailedEthGroups_, up); break;
    case Kind::multicastV6Floodset:
      step(failedUnknownMulticastV6_, attrFailedUnknownMulticastV6_, up);
      step(failedUnknownMulticast_, attrFailedUnknownMulticast_, up);
      break;
    case Kind::multicastFloodset: step(failedUnknownMulticast_, attrFailedUnknownMulticast_, up); break;
    case Kind::vlanFloodset: step(failedVlanFloodset_, attrFailedVlanFloodset_, up); break;
    case Kind::mcastGroup: step(failedMcastGroup_, attrFailedMcastGroup_, up); break;
    case Kind::vxlanCoreSideFloodset: step(failedVxlanCoreSideFloodset_, attrFailedVxlanCoreSideFloodset_, up); break;
    case Kind::evpnMultihomeFloodset: step(failedEvpnMultihomeFloodset_, attrFailedEvpnMultihomeFloodset_, up); break;
    case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); break;
  }
  // At most one of the three moves, and a reason that is none of them moves only the kind counter.
  // The removal must pass the reason the route was added with: adding as blocked and removing as
  // timed out would leave blockedRoutes at 1 and take timeoutRoutes from 0 to 4294967295.
  if (reason.isBlocked())
    step(blockedRoutes_, attrBlockedRoutes_, up);
  else if (reason.isTimedOut())
    step(timeoutRoutes_, attrTimeoutRoutes_, up);
  else if (reason.isInProgress())
    step(inProgressRoutes_, attrInProgressRoutes_, up);
}

void FailureCounters::updateHwOverflowCounters(RouteKey const &key, MrouteFailureReason newReason,
                                               MrouteFailureReason) {
  bool const up = newReason.hwFailure();
  // Stored only on the way up, so the last hardware failure can still be read after the route
  // recovers.
  if (up) lastHwOverflowReasonIs(newReason);
  switch (key.kind()) {
    case Kind::mroute: step(failedMroutesHwOverflow_, attrFailedMroutesHwOverflow_, up); break;
    case Kind::ethGroup: step(failedEthGroupsHwOverflow_, attrFailedEthGroupsHwOverflow_, up); break;
    case Kind::multicastFloodset:
      step(failedUnknownMulticastHwOverflow_, attrFailedUnknownMulticastHwOverflow_, up);
      break;
    case Kind::multicastV6Floodset:
      step(failedUnknownMulticastV6HwOverflow_, attrFailedUnknownMulticastV6HwOverflow_, up);
      break;
    case Kind::vlanFloodset: step(failedVlanFloodsetHwOverflow_, attrFailedVlanFloodsetHwOverflow_, up); break;
    case Kind::mcastGroup: step(failedMcastGroupHwOverflow_, attrFailedMcastGroupHwOverflow_, up); break;
    case Kind::vxlanCoreSideFloodset:
      step(failedVxlanCoreSideFloodsetHwOverflow_, attrFailedVxlanCoreSideFloodsetHwOverflow_, up);
      break;
    case Kind::evpnMultihomeFloodset:
      step(failedEvpnMultihomeFloodsetHwOverflow_, attrFailedEvpnMultihomeFloodsetHwOverflow_, up);
      if (up)
        DTRACE(th, 2, "Evpn multihome floodset for vlan {} and VTEP {} failed to program with reason {}",
               key.vlanId().value(), key.evpnTepIp(), newReason.pretty());
      else
        DTRACE(th, 2, "Evpn multihome floodset for vlan {} and VTEP {} back to normal", key.vlanId().value(),
               key.evpnTepIp());
      // This kind has traced its own message, with the VTEP, and must not reach the per-VLAN
      // messages below.
      return;
    case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); return;
  }
  unsigned const kind = static_cast<unsigned>(key.kind());
  int const vlan = key.vlanId().value();
  if (up) {
    // A null handle means that this kind has no message to raise.
    if (auto *h = AsyncMrouteLog::forwardingDisabled(kind)) h->raise(vlan, newReason.logExplain());
  } else if (auto *h = AsyncMrouteLog::forwardingResumed(kind)) {
    h->raise(vlan);
  }
}

std::uint64_t FailureCounters::failedTotal() const noexcept {
  // Widening the first operand makes the whole sum 64-bit: 4294967295 and 1 give 4294967296, not
  // 0.
  return std::uint64_t{failedMroutes_} + failedEthGroups_ + failedUnknownMulticast_ + failedMcastGroup_ +
         failedVlanFloodset_ + failedVxlanCoreSideFloodset_ + failedEvpnMultihomeFloodset_;
}

}  // namespace Fanorel
