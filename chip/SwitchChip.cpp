/*
 * Supplies the default bodies of the chip's virtual driver calls: each one passes its own name to
 * Zel::notImplemented, so the text names the operation a driver lacks. Construction hands name and
 * index on to SwitchChipBase.
 */
#include "chip/SwitchChip.h"

#include <utility>

namespace Fanorel {

SwitchChip::SwitchChip(std::string name, std::uint32_t index) : SwitchChipBase(std::move(name), index) {}

// The return type needs a value but the body has no return statement, so this relies on
// Zel::notImplemented not coming back; the same goes for doSetFilteredMtableOifSet.
MrouteFailureReason SwitchChip::doAllocateMtableOifSet(Vorn::PtrConst<OifSet> const &) {
  Zel::notImplemented("doAllocateMtableOifSet");
}
void SwitchChip::doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &, Bridging::VlanIdOrNone, bool,
                                 Vorn::Ptr<MtableOifSet> const &, bool, bool, Routing::Multicast::Fib::RpaIndex,
                                 L3::VrfName const &) {
  Zel::notImplemented("doAllocateRoute");
}
void SwitchChip::doSetMtableOifSet(RouteHandle, Vorn::Ptr<MtableOifSet> const &) {
  Zel::notImplemented("doSetMtableOifSet");
}
MrouteFailureReason SwitchChip::doSetFilteredMtableOifSet(Routing::Multicast::Fib::IpGenRouteKey const &,
                                                          Bridging::VlanIdOrNone, Vorn::PtrConst<OifSet> const &) {
  Zel::notImplemented("doSetFilteredMtableOifSet");
}
void SwitchChip::doSetBridgeAction(RouteHandle, bool) { Zel::notImplemented("doSetBridgeAction"); }
void SwitchChip::doDeleteRoute(RouteHandle) { Zel::notImplemented("doDeleteRoute"); }
void SwitchChip::doActivateRoute(RouteHandle) { Zel::notImplemented("doActivateRoute"); }
void SwitchChip::doCommitRouteBatch() { Zel::notImplemented("doCommitRouteBatch"); }

}  // namespace Fanorel
