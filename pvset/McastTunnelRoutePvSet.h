#pragma once
// The multicast-tunnel PV set of a routed (S,G) route of a VRF with a VXLAN SBD VLAN: the remote
// VTEPs and underlay trees that want the group. The route computation asks for it once per build
// when the SBD VLAN is among the route's interfaces. By the route's accepting VLAN I:
//   A: I is not a VXLAN VLAN (and not an IGMP-proxy VLAN of an MVPN VRF): the snooping state of
//      the SBD VLAN, encapsulated in the SBD VLAN;
//   B: I is a VXLAN VLAN without IGMP proxy: I's VXLAN flood set (its underlay route's set, or the
//      core-side flood set), never to the CPU; nothing when I's VLAN interface runs PIM over VXLAN;
//   C: I runs IGMP proxy and is a VXLAN VLAN or the VRF runs MVPN: the snooping state of I, then
//      of the SBD VLAN, both encapsulated in I.
// The snooping walk (computeMcastTunnelPvSetForVlan) visits the VLAN's mrouter ports, then the
// members of the route's group, and expands every multicast tunnel interface among them once per
// route: those a port builder serves go to the main port/tunnel director (expanded later in the
// same build), the others through the tunnel set of pvset/McastTunnelPvSet.h.
//
//   PortVlanSet s = computeMcastTunnelPvSetForMroute(root, ctx, sbdVlan, mira, groupMac,
//                                                    vlanPortFilter, ulTunnelFilter, tvList);
//
// A build without an accepting VLAN or SBD VLAN contributes nothing (trace at level 1); one
// without the director skips the interfaces a port builder serves (PvSetRoot::contributionSkipped).

#include <cstdint>
#include <set>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class Mira;

PortVlanSet computeMcastTunnelPvSetForMroute(PvSetRoot const &root, MrouteBuilderContext const &builderContext,
                                             Bridging::VlanIdOrNone sbdVlan, Mira const &mira,
                                             Nivo::EthAddr const &groupEthAddr, std::uint64_t &vlanPortFilter,
                                             std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList);

// The walk of one VLAN into pvSet; seenTunnels holds the tunnels already expanded for the route.
void computeMcastTunnelPvSetForVlan(PvSetRoot const &root, MrouteBuilderContext const &builderContext,
                                    Bridging::VlanId vlanId, Bridging::VlanId encapVlan, Bridging::VlanIdOrNone sbdVlan,
                                    Nivo::EthAddr const &groupEthAddr, std::uint64_t &vlanPortFilter,
                                    std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList,
                                    std::set<Multicast::Tunnel::McastTunnelId> &seenTunnels, PortVlanSet &pvSet);

}  // namespace Fanorel
