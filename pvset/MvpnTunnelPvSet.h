#pragma once
// The MVPN tunnel members of a route: doMaybeAddMvpnTunnelPvSet adds the entries of the route's
// MVPN provider tunnel for the VRF's PMSI VLAN to the set under construction and records them on
// the route (mvpnTunnelPvSet); doDelMvpnTunnelPvSet takes the recorded entries out again and
// clears the record and the route's MVPN version pair. With "MvpnMiraRefactor" ("MvpnLib.json",
// default on) the entries come from the port/tunnel director's tunnel builders, else from the
// platform hook's doGetMcastTunnelEncapInfo.
//
//   doMaybeAddMvpnTunnelPvSet(root, mira.pmsiVlan(), mira.getMvpnTunnelId(key, iif), *route, pvSet);
//   doDelMvpnTunnelPvSet(root, *route, pvSet);
//
// A recorded port-channel entry that the set no longer holds was resolved into members: every
// member entry with the recorded out-LIF leaves, whatever its property word.

#include "pkg/bridging/VlanId.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/Mroute.h"
#include "state/tunnel/McastTunnel.h"

namespace Fanorel {

// The director path refuses a PMSI VLAN of none with the VLAN range error; callers pass the PMSI
// VLAN of an MVPN-enabled VRF.
void doMaybeAddMvpnTunnelPvSet(PvSetRoot const &root, Bridging::VlanIdOrNone vlan,
                               Multicast::Tunnel::TunnelId const &tunnelId, Mroute &route, PortVlanSet &pvSet);
void doDelMvpnTunnelPvSet(PvSetRoot const &root, Mroute &route, PortVlanSet &pvSet);

}  // namespace Fanorel
