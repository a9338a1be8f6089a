#pragma once
// The output set of a boundary fastdrop: what flow (S,G) would be sent to on one VLAN, built by the
// root's route director from the L2 expansion of the VLAN for the group's MAC, with the VLAN-port
// and underlay-tunnel filter bits the expansion read. Installed into Mira's computations
// (routeComputations) for the VRF's boundary machine.
//
//   auto r = computeBoundaryPvSet(mira, root, key, Bridging::VlanId(10), Bridging::VlanIdOrNone());
//
// Without a route director the set is empty (traced at level 1); without a port/tunnel director
// too.

#include "mira/Mira.h"
#include "pvset/PvSetRoot.h"

namespace Fanorel {

Mira::BoundaryPvSet computeBoundaryPvSet(Mira &mira, PvSetRoot const &root, Mira::RouteKey const &key,
                                         Bridging::VlanId vlan, Bridging::VlanIdOrNone acceptingVlan);

}  // namespace Fanorel
