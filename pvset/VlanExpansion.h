#pragma once
// The expansion of one VLAN of a build into members of a PV set for one group Ethernet address:
// the legacy GRE member of a VLAN that stands for a GRE tunnel interface, the static FDB group
// ports, the snooped members with the router ports, the router ports alone, flooding, or nothing,
// as the route kind and the VLAN's snooping state decide. The filter words and tunnel lists of
// out accumulate what the result depends on.
//
//   VlanMemberOutputs out{pvSet, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu,
//                         tunnelTvList, vplsTvList};
//   addVlanToPortVlanSet(vlan, groupMac, *ctx, root, false, out);
//   routeDirector->addLegacyPvSet(pvSet, false);
//
// Missing state (VLAN status, snooping state, FDB group, GRE encapsulation) ends the expansion
// quietly. Never: expand EVPN multihome flood sets here, or a prefix group of a kind other than 8
// (both asserted).

#include <cstdint>

#include "nivo/EthAddr.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"

namespace Fanorel {

// vlan is the VLAN number as the caller read it: 0 or above 4094 is dropped, counted on the root
// (invalidVlanDropsInc) and traced at level 1.
void addVlanToPortVlanSet(std::uint32_t vlan, Nivo::EthAddr const &ethAddr, MrouteBuilderContext const &ctx,
                          PvSetRoot const &root, bool isPrefixGroup, VlanMemberOutputs &out);

// The static FDB group ethAddr of the VLAN, each valid port through maybeAddPvToPvSet.
void doAddFdbConfigEthGroupPorts(Bridging::VlanId vlanId, Nivo::EthAddr const &ethAddr, MrouteBuilderContext const &ctx,
                                 PvSetRoot const &root, VlanMemberOutputs &out);

}  // namespace Fanorel
