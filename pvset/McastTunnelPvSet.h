#pragma once
// The PV set of one multicast tunnel (Multicast::Tunnel::McastTunnelId) that the snooping state of
// a VLAN names as an mrouter port or a member of a snooped group: not the tunnel interface, but
// the ports and encapsulations through which the tunnel leaves the switch, each member fed through
// the candidate filter.
//   type 1 (VXLAN head-end replication to one remote VTEP): the platform's encapsulation for the
//     VTEP; the tunnel's head-end-replication configuration gets the VLAN and smetPresent, and its
//     version goes to the main director's scratchpad;
//   type 2 (VXLAN multicast into an underlay group, route kinds 2, 3 and 8): the underlay set of
//     the group the forwarding status maps the VLAN and group to (pvset/UnderlayPvSet.h);
//   every other type: nothing.
//
//   doAddMcastTunnelPortVlanSet(root, vlan, ctx, tunnel, groupMac, vlanStatus, false, pvSet,
//                               portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu, tvList);
//
// Missing inputs (no forwarding status, no underlay route, no configuration directory) give an
// empty set. A type-2 tunnel in a build without an accepting VLAN adds nothing (trace at level 1).

#include <cstdint>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// The tunnel's set for the VLAN, unfiltered; ORs the underlay-tunnel bit it used.
PortVlanSet computeMcastTunnelPortVlanSet(PvSetRoot const &root, Bridging::VlanId vlanId,
                                          MrouteBuilderContext const &builderContext,
                                          Multicast::Tunnel::McastTunnelId const &tunnelId,
                                          Vorn::Ptr<TVList> const &tvList, std::uint64_t &ulTunnelFilter);

// The tunnel's set for the VLAN, filtered into pvSet (checkPortState as the caller says); the
// set's to-CPU flag is ORed into toCpu after its members.
void doAddMcastTunnelPortVlanSet(PvSetRoot const &root, Bridging::VlanId vlanId,
                                 MrouteBuilderContext const &builderContext,
                                 Multicast::Tunnel::McastTunnelId const &tunnelId, Nivo::EthAddr const &groupEthAddr,
                                 Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                 PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                 std::uint64_t &ulTunnelFilter, bool &toCpu, Vorn::Ptr<TVList> const &tvList);

// The tunnel's set computed for the encapsulation VLAN (for head-end replication the VLAN whose
// OISM flood set lists the VTEP, else the SBD VLAN), filtered into pvSet as members of vlanId
// without port-state reporting.
void computePvSetForUnderlayTunnel(PvSetRoot const &root, Multicast::Tunnel::McastTunnelId const &tunnelId,
                                   MrouteBuilderContext const &builderContext, Bridging::VlanId vlanId,
                                   Bridging::VlanId encapVlan, Bridging::VlanIdOrNone sbdVlan,
                                   Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                   Nivo::EthAddr const &groupEthAddr, std::uint64_t &vlanPortFilter,
                                   std::uint64_t &ulTunnelFilter, bool &portStateSeen,
                                   Routing::Multicast::Fib::RouteKeyType routeKeyType, Vorn::Ptr<TVList> const &tvList,
                                   PortVlanSet &pvSet, bool &toCpu);

}  // namespace Fanorel
