/*
 * Default bodies of the route and output-set requests, meant to be overridden by a driver. Each
 * but doLeftRoutes ends in Zel::notImplemented, naming the call that was reached, and those with a
 * result have no return statement, so that function must not return.
 */
#include "chip/AsyncSwitchChip.h"

#include <utility>

#include "zel/Exception.h"

namespace Fanorel {

AsyncSwitchChip::AsyncSwitchChip(std::string name, std::uint32_t index) : SwitchChipBase(std::move(name), index) {}

// Returning null instead would look like a chip that refused the request, and the caller would
// then read an mrouteFailureReason that nobody had set.
AsyncSwitchChip::XactPtr AsyncSwitchChip::doAllocateMtableOifSet(RouteKeyInfo const &, Vorn::PtrConst<OifSet> const &,
                                                                 XactPtr const &, std::uint32_t, bool) {
  Zel::notImplemented("doAllocateMtableOifSet");
}
void AsyncSwitchChip::doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &, Bridging::VlanIdOrNone, bool,
                                      Routing::Multicast::Fib::RpaIndex, L3::VrfName const &, bool) {
  Zel::notImplemented("doAllocateRoute");
}
AsyncSwitchChip::XactPtr AsyncSwitchChip::doSetMtableOifSet(RouteHandle, Vorn::Ptr<MtableOifSet> const &,
                                                            XactPtr const &) {
  Zel::notImplemented("doSetMtableOifSet");
}
void AsyncSwitchChip::doDeleteRoute(RouteHandle) { Zel::notImplemented("doDeleteRoute"); }
void AsyncSwitchChip::doSetBridgeAction(RouteHandle, bool) { Zel::notImplemented("doSetBridgeAction"); }
void AsyncSwitchChip::doActivateRoute(RouteHandle) { Zel::notImplemented("doActivateRoute"); }
Vorn::PtrConst<OifSet> AsyncSwitchChip::doGetOifSet(Vorn::PtrConst<MtableOifSet> const &) {
  Zel::notImplemented("doGetOifSet");
}
// The texts are the interface's own, spelling included.
std::uint32_t AsyncSwitchChip::doGetMulticastId(Vorn::PtrConst<MtableOifSet> const &) {
  Zel::notImplemented("doGetMulticast");
}
// There is no neutral answer to fall back on: either value would decide for the driver whether
// routes get an ingress step.
bool AsyncSwitchChip::needIngressProgramming(Routing::Multicast::Fib::RouteKeyType) const {
  Zel::notImplemented("needIngerssProgramming");
}
MrouteFailureReason AsyncSwitchChip::doGetOifSetXactFailureReason(XactPtr const &) {
  Zel::notImplemented("doGetOifSetXactFailureReason");
}
MrouteFailureReason AsyncSwitchChip::doGetIngressXactFailureReason(XactPtr const &) {
  Zel::notImplemented("doGetIngressXactFailureReason");
}
// An empty list is a valid answer, so a caller can loop over it without knowing whether the driver
// overrides this.
std::vector<RouteHandle> AsyncSwitchChip::doLeftRoutes() { return {}; }

}  // namespace Fanorel
