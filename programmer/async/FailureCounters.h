#pragma once
// Fanorel::FailureCounters: the failed routes of one asynchronous per-VRF programmer, by key kind,
// those failed for lack of hardware, and those blocked, timed out or in progress. The route state's
// reasonIs is the one caller of the two counting operations, so the per-kind counts always add up
// to the programmer's failed-route collection (failedUnknownMulticastV6 is a part of
// failedUnknownMulticast and not in that sum).
//
//   counters->updateCounters(key, reason, true);           // the route now fails with reason
//   counters->updateHwOverflowCounters(key, now, before);  // hwFailure() of the two differs
//
// Every counter publishes on change; the programmer watches failedMroutesHwOverflow,
// failedEthGroupsHwOverflow and blockedRoutes.

#include <cstdint>

#include "pkg/routing/IpGenRouteKey.h"
#include "state/route/MrouteFailureReason.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

// One u32 counter: attribute id, getter, setter, incrementer and decrementer (modulo 2^32).
#define FANOREL_FAILURE_COUNTER(name, Name)                                                               \
 public:                                                                                                  \
  ZEL_ATTR_ID(attr##Name##_, #name);                                                                      \
  std::uint32_t name() const noexcept { return name##_; }                                                 \
  void name##Is(std::uint32_t v) { Zel::assignAttr(*this, name##_, v, attr##Name##_); }                   \
  std::uint32_t name##Inc(std::uint32_t n = 1) { return Zel::incAttr(*this, name##_, n, attr##Name##_); } \
  std::uint32_t name##Dec(std::uint32_t n = 1) { return Zel::decAttr(*this, name##_, n, attr##Name##_); } \
                                                                                                          \
 private:                                                                                                 \
  std::uint32_t name##_ = 0

class FailureCounters : public Zel::Notifier {
  FANOREL_FAILURE_COUNTER(failedMroutes, FailedMroutes);
  FANOREL_FAILURE_COUNTER(failedEthGroups, FailedEthGroups);
  FANOREL_FAILURE_COUNTER(failedUnknownMulticast, FailedUnknownMulticast);
  FANOREL_FAILURE_COUNTER(failedUnknownMulticastV6, FailedUnknownMulticastV6);
  FANOREL_FAILURE_COUNTER(failedVlanFloodset, FailedVlanFloodset);
  FANOREL_FAILURE_COUNTER(failedMcastGroup, FailedMcastGroup);
  FANOREL_FAILURE_COUNTER(failedVxlanCoreSideFloodset, FailedVxlanCoreSideFloodset);
  FANOREL_FAILURE_COUNTER(failedEvpnMultihomeFloodset, FailedEvpnMultihomeFloodset);
  FANOREL_FAILURE_COUNTER(failedMroutesHwOverflow, FailedMroutesHwOverflow);
  FANOREL_FAILURE_COUNTER(failedEthGroupsHwOverflow, FailedEthGroupsHwOverflow);
  FANOREL_FAILURE_COUNTER(failedUnknownMulticastHwOverflow, FailedUnknownMulticastHwOverflow);
  FANOREL_FAILURE_COUNTER(failedUnknownMulticastV6HwOverflow, FailedUnknownMulticastV6HwOverflow);
  FANOREL_FAILURE_COUNTER(failedVlanFloodsetHwOverflow, FailedVlanFloodsetHwOverflow);
  FANOREL_FAILURE_COUNTER(failedMcastGroupHwOverflow, FailedMcastGroupHwOverflow);
  FANOREL_FAILURE_COUNTER(failedVxlanCoreSideFloodsetHwOverflow, FailedVxlanCoreSideFloodsetHwOverflow);
  FANOREL_FAILURE_COUNTER(failedEvpnMultihomeFloodsetHwOverflow, FailedEvpnMultihomeFloodsetHwOverflow);
  FANOREL_FAILURE_COUNTER(blockedRoutes, BlockedRoutes);
  FANOREL_FAILURE_COUNTER(inProgressRoutes, InProgressRoutes);
  FANOREL_FAILURE_COUNTER(timeoutRoutes, TimeoutRoutes);

 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  ZEL_ATTR_ID(attrLastHwOverflowReason_, "lastHwOverflowReason");

  FailureCounters() = default;

  MrouteFailureReason lastHwOverflowReason() const noexcept { return lastHwOverflowReason_; }
  void lastHwOverflowReasonIs(MrouteFailureReason r) {
    Zel::assignAttr(*this, lastHwOverflowReason_, r, attrLastHwOverflowReason_);
  }

  // The key's kind counter and the blocked / timed-out / in-progress counter of the reason move by
  // one: up when addOrRemove, down otherwise. Kind 0 is an invariant violation.
  void updateCounters(RouteKey const &key, MrouteFailureReason reason, bool addOrRemove);
  // The key's hardware-overflow counter follows newReason.hwFailure(), with the per-VLAN message
  // of the flood-set kinds; called only when the two reasons differ in hwFailure().
  void updateHwOverflowCounters(RouteKey const &key, MrouteFailureReason newReason, MrouteFailureReason oldReason);

  // The sum that must equal the failed-route collection's size.
  std::uint64_t failedTotal() const noexcept;

 private:
  // One up or down, modulo 2^32, published on change.
  void step(std::uint32_t &field, Zel::AttrId attr, bool up) {
    Zel::assignAttr(*this, field, static_cast<std::uint32_t>(up ? field + 1 : field - 1), attr);
  }

  MrouteFailureReason lastHwOverflowReason_;
};

#undef FANOREL_FAILURE_COUNTER

}  // namespace Fanorel
