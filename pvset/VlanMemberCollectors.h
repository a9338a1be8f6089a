#pragma once
// The member collectors of one VLAN of a build: the snooped members of a group with the VLAN's
// multicast router ports, the router ports alone, and flooding (every forwarding port of the VLAN
// with the MLAG peer-link rules). Each candidate port goes to the port/tunnel director of the build
// when a port builder expands its kind, to the root's multicast-tunnel or pseudowire source when it
// is one of those, and otherwise through maybeAddPvToPvSet.
//
//   VlanMemberOutputs out{pvSet, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu,
//                         tunnelTvList, vplsTvList};
//   doAddSnoopingEthGroupPorts(vlan, groupMac, *ctx, root, vlanStatus, out);
//
// Missing snooping state, group, topology or VLAN configuration ends the step quietly. Each
// collection is walked once; nothing is allocated per port.

#include <span>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"

namespace Fanorel {

// Each with the VLAN's status already looked up (null: the VLAN has none), as the expansion of one
// VLAN passes it on.
//
// The snooped members of ethAddr on the VLAN, then its router ports (doAddMrouterPorts, without
// the multicast tunnels added here), then, with "VplsPwSnooping" on, every forwarding pseudowire.
void doAddSnoopingEthGroupPorts(Bridging::VlanId vlanId, Nivo::EthAddr const &ethAddr, MrouteBuilderContext const &ctx,
                                PvSetRoot const &root, Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                VlanMemberOutputs &out);

// The VLAN's VXLAN and EVPN tunnel flood sets, then its multicast router ports. A multicast tunnel
// interface in excludedTunnels is not added again. A CPU router port leaves out.toCpu alone.
void doAddMrouterPorts(Bridging::VlanId vlanId, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                       std::span<Nivo::IntfId const> excludedTunnels,
                       Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out);

// Floods the VLAN: its forwarding ports by topology (or, with configuredLagMembersInOifSet, its
// configured and active members), the MLAG peer link when the kind or an orphan port needs it, the
// VXLAN and EVPN tunnel flood sets, and plainVlanFloodset for unknown multicast.
void doAddVlanPorts(Bridging::VlanId vlanId, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                    Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out);

}  // namespace Fanorel
