/*
 * Carries out the three steps of a per-VLAN route pass and its two clean-ups, all on the shared
 * slot array. In each slot the set comes first, then the route, then activation, and a later step
 * uses what the earlier ones stored there. The done flag, set at the end of activation, splits the
 * new routes afterwards: recordNew takes those that are done, undoAllocated deletes those that are
 * not.
 */
#include "programmer/common/ChipPass.h"

#include "programmer/common/MrouteTrace.h"

namespace Fanorel {

namespace {
auto *const th = MrouteTrace::debug();
}  // namespace

ChipStep VlanRoutePass::allocateSet(std::size_t i) {
  Slot &s = slots_[i];
  s.chip->doAllocateMtableOifSet(set_);
  s.set = s.chip->mtableOifSet();
  if (!s.set) {
    DTRACE(th, 8, "oifSet alloc failed for {} vlan {} chip {}", route_.key.pretty(), route_.vlan, s.chip->name());
    return ChipStep::setFailed;
  }
  return ChipStep::done;
}

ChipStep VlanRoutePass::route(std::size_t i) {
  Slot &s = slots_[i];
  // Leaving allocated null for a kept route is what later keeps recordNew and undoAllocated away
  // from it.
  if (s.kept) return ChipStep::done;
  DTRACE(th, 8, "Allocating route on vlan {}", route_.vlan);
  s.chip->doAllocateRoute(route_.key, route_.vlan, route_.bridgeAction, s.set, route_.fastdrop, route_.noRpf,
                          route_.rpaId, route_.vrfName);
  s.allocated = s.chip->routeHandle();
  DTRACE(th, 8, "   Route handle: {}", s.allocated);
  if (s.allocated.isNull()) {
    DTRACE(th, 8, "route alloc failed for {} vlan {} chip {}", route_.key.pretty(), route_.vlan, s.chip->name());
    return ChipStep::routeFailed;
  }
  return ChipStep::done;
}

ChipStep VlanRoutePass::activate(std::size_t i) {
  Slot &s = slots_[i];
  if (s.kept) {
    // The route in force stays; it follows its set when the set changed.
    if (s.kept->mtableOifSet() != s.set) {
      DTRACE(th, 8, "update oifSetIndex to {}", static_cast<void const *>(s.set.get()));
      s.chip->doSetMtableOifSet(s.kept->routeHandle(), s.set);
      // A record never activated (its set was never set) starts forwarding now.
      if (!s.kept->mtableOifSet()) s.chip->doActivateRoute(s.kept->routeHandle());
      // Stored last, because the null test above needs the record's former set.
      s.kept->mtableOifSetIs(s.set);
    }
  } else {
    // The set goes on before activation, so the route does not start forwarding without it.
    s.chip->doSetMtableOifSet(s.allocated, s.set);
    s.chip->doActivateRoute(s.allocated);
  }
  s.done = true;
  return ChipStep::done;
}

void VlanRoutePass::undoAllocated() {
  for (std::size_t i = 0; i < count_; ++i) {
    Slot &s = slots_[i];
    // Example, step by step with two new routes: if chip 1 refuses its route, slot 0 has a handle
    // but is not done and is deleted, while slot 1 is null and skipped.
    if (s.done || s.allocated.isNull()) continue;
    DTRACE(th, 6, "Cleaning up rh: {}", s.allocated);
    s.chip->doDeleteRoute(s.allocated);
    s.allocated = RouteHandle();
  }
}

void VlanRoutePass::release() {
  // Covers every chip in the list, including those after the one that stopped the pass.
  for (std::size_t i = 0; i < count_; ++i) slots_[i].chip->releasedIs(true);
}

}  // namespace Fanorel
