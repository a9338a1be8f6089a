#pragma once
// The underlay of a VXLAN multicast tunnel. computeUnderlayPvSet: an overlay route or flood set
// carried over VXLAN with a multicast underlay replicates into an underlay group, whose ports are
// the output set of the underlay (S,G) route the default VRF's table computes. The function
// records that set in the tunnel's configuration (for the tunnel programmers), asks the platform
// for the tunnel's encapsulated form, returns it with the underlay set's to-CPU flag, and records
// the tunnel and its version in the overlay build's list so that a new version makes the overlay
// route dirty.
//
//   PortVlanSet s = computeUnderlayPvSet(acceptingVlan, vlan, underlayRoute, root, kind, tvList);
//
// skipPvSetForUnderlayRoute: whether a route that is itself a VXLAN underlay route (sourced at
// the local VTEP), or whose group is decapsulated here, leaves a VLAN out of its set.
//
// Without the underlay route the result is empty and goes to the CPU (until the route exists);
// without its output set, or without the configuration directory, it is empty. A family without a
// default-VRF table skips the contribution (PvSetRoot::contributionSkipped). Without a hook
// object the default one answers.

#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

PortVlanSet computeUnderlayPvSet(Bridging::VlanId iifVlan, Bridging::VlanId encapVlan,
                                 Routing::Multicast::UnderlayRoute const &underlayRoute, PvSetRoot const &root,
                                 Routing::Multicast::Fib::RouteKeyType routeKeyType, Vorn::Ptr<TVList> const &tvList);

bool skipPvSetForUnderlayRoute(PvSetRoot const &root, Routing::Multicast::Fib::IpGenRouteKey const &routeKey,
                               MrouteBuilderContext const &builderContext, Bridging::VlanId vlanId);

// The route's half of that test, alike for each of its VLANs: a computation asks once per route
// and hands it to the test of each VLAN.
struct UnderlayRouteInfo {
  bool decapsulated = false;  // the group's (*,G) has a decapsulation entry
  bool underlay = false;      // sourced at the local VTEP (asked only when not decapsulated)
};
UnderlayRouteInfo underlayRouteInfo(PvSetRoot const &root, Routing::Multicast::Fib::IpGenRouteKey const &routeKey);
bool skipPvSetForUnderlayRoute(PvSetRoot const &root, UnderlayRouteInfo const &info,
                               Routing::Multicast::Fib::IpGenRouteKey const &routeKey,
                               MrouteBuilderContext const &builderContext, Bridging::VlanId vlanId);

}  // namespace Fanorel
