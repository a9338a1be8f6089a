/*
 * Makes status entries on demand: the first request for a VRF or a route creates its entry, and
 * later requests get that same entry back, so writers need no existence check of their own.
 */
#include "pkg/routing/FibHardwareStatus.h"

#include "pkg/MountPath.h"

namespace Routing::Multicast::Fib::Hardware {

std::string RouteStatus::describe() const { return "RouteStatus " + key_.pretty(); }

// Found or made in one descent: the programmer asks for every route it programs.
Vorn::Ptr<RouteStatus> VrfStatus::routeIs(IpGenRouteKey const &key) {
  bool made = false;
  return route_.getOrSetNew(key, [&] { return Vorn::make<RouteStatus>(key); }, &made);
}

std::string Status::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/fib/hardware/status", "routing6/multicast/fib/hardware/status");
}

Vorn::Ptr<VrfStatus> Status::vrfStatusIs(L3::VrfName const &vrf) {
  // An existing VRF keeps its object, along with the routes and counts already recorded in it.
  if (auto v = vrfStatus_.get(vrf)) return v;
  auto v = Vorn::make<VrfStatus>(vrf.value());
  vrfStatus_.set(vrf, v);
  return v;
}

}  // namespace Routing::Multicast::Fib::Hardware

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::Hardware::Status);
