#pragma once
// The port/VLAN candidate filter: every (port, VLAN) pair the PV-set computation wants in a route's
// set passes through maybeAddPvToPvSet. It decides whether the candidate may carry the route,
// rewrites it into the stored form (parent port of a sub-interface, VLAN cleared for L2 groups,
// property bits), records the dirty-filter bit through which a later change of the (VLAN, port)
// pair finds the route again, turns the CPU port into the set's to-CPU decision, and inserts the
// result unless an equal member is there. maybeAddEvpnTunnelsToPvSet feeds the platform's EVPN
// tunnel flood set of a VLAN through the same filter.
//
//   maybeAddPvToPvSet(vlan, PortVlan(port, vlan), groupMac, kind, root, vlanStatus, true, pvSet,
//                     portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
//
// A refused candidate leaves the set and the accumulators exactly as they were. Without the VLAN's
// status a candidate that needs a membership test is refused; without a hook object the default
// hook answers. Per candidate: interface-kind tests, a few keyed look-ups and one sorted insert.

#include <cstdint>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlan.h"
#include "state/pvset/PortVlanSet.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// Inserts the stored form of portVlan into pvSet when the filter admits it, ORs its (VLAN, port)
// bit into vlanPortFilter and, with checkPortState, ORs "its VLAN port state is 2" into
// portStateSeen. A CPU candidate is never a member: it writes toCpu instead. groupEthAddr and
// ulTunnelFilter are not consulted.
void maybeAddPvToPvSet(Bridging::VlanId vlanId, PortVlan const &portVlan, Nivo::EthAddr const &groupEthAddr,
                       Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
                       Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState, PortVlanSet &pvSet,
                       bool &portStateSeen, std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter, bool &toCpu);

// For kinds 1, 2, 3 and 7 with a hook object: the hook's EVPN tunnel flood set of the VLAN, each
// member through maybeAddPvToPvSet.
void maybeAddEvpnTunnelsToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr,
                                Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
                                Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                std::uint64_t &ulTunnelFilter, bool &toCpu);

}  // namespace Fanorel
