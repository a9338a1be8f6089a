#pragma once
// The remote side of a VXLAN VLAN in a PV set: the underlay multicast route of the VLAN's flood
// group, or the core-side flood set (one encapsulated output per remote VTEP of the VLAN), each
// member fed through the candidate filter; the tunnels used go into the build's tunnel/version
// list, their underlay addresses into the underlay-tunnel word.
//
//   maybeAddVxlanVlanFloodSetToPvSet(vlan, groupMac, kind, root, vlanStatus, false, pvSet,
//                                    portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu, tvList);
//
// Whether the remote side enters the set depends on the route kind: always for a VLAN flood set
// (kind 1), for unknown multicast (2, 7; not on a VXLAN-PIM VLAN) and Ethernet groups (3) only
// while IGMP proxy is off on the VLAN, for (S,G) routes (8) only as the "Vxlan1" member of a
// platform flooding to all VTEPs, never for the other kinds. The core-side flood set is the
// platform's, or built here from the VLAN's OISM flood set (one BUM tunnel configuration per VTEP)
// when the platform asks for that; it is computed only with a hook object, and building it here
// without the OISM flood sets is an invariant failure ("mira->oismFloodSet()").

#include <cstdint>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

void maybeAddVxlanVlanFloodSetToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr,
                                      Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
                                      Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                      PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                      std::uint64_t &ulTunnelFilter, bool &toCpu, Vorn::Ptr<TVList> const &tvList);

// The VLAN's flood set regardless of kind: its underlay route's set, or the core-side flood set.
void addVxlanVlanFloodSetToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr,
                                 Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
                                 Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                 PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                 std::uint64_t &ulTunnelFilter, bool &toCpu, Vorn::Ptr<TVList> const &tvList);

// The first flood group of the VLAN; empty when it has none.
Routing::Multicast::UnderlayRoute getUnderlayRouteForFloodGroup(PvSetRoot const &root, Bridging::VlanId vlan);

// The core-side flood set of the VLAN; the root must have a hook object.
PortVlanSet computeVxlanCoreSideFloodset(PvSetRoot const &root, Bridging::VlanId vlan,
                                         Routing::Multicast::Fib::RouteKeyType routeKeyType,
                                         std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList);

}  // namespace Fanorel
