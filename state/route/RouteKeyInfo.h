#pragma once
// Fanorel::RouteKeyInfo: which route an output set is allocated for, handed to the chips'
// output-set allocation: the VRF name, the accepting VLAN and the route key, in that order.

#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct RouteKeyInfo {
  L3::VrfName vrfName;
  Bridging::VlanIdOrNone vlanId;
  Routing::Multicast::Fib::IpGenRouteKey routeKey;

  RouteKeyInfo() = default;
  RouteKeyInfo(L3::VrfName vrf, Bridging::VlanIdOrNone vlan, Routing::Multicast::Fib::IpGenRouteKey const &key)
      : vrfName(std::move(vrf)), vlanId(vlan), routeKey(key) {}

  ZEL_VALUE_FIELDS(RouteKeyInfo, "Fanorel::RouteKeyInfo", vrfName, vlanId, routeKey);
};

}  // namespace Fanorel
