#pragma once
// Output-set helpers of route computation, shared by the route PV-set computation, the L2
// flood-set computation, the RPF-failure intake, the boundary fastdrop review and the DF port
// update: interning a computed PV set, pruning the incoming VLAN when that is safe, storing a
// route's de-duplicated tunnel/version list, the multicast MAC of a group and the MLAG
// orphan-peer test. Stateless; they read the family's root.
//
//   maybePruneFromOif(root, pvSet, iifVlan);
//   route->oifSetIs(getOifSet(root, pvSet));
//   updateTunnelVersionSet(root, *route, director.getTunnelUse());
//
// Never: prune a set that is already interned (interned sets are constant and shared).

#include <cstdint>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/mlag/MlagStatus.h"
#include "state/pvset/OifSet.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/Mroute.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Bridging {
class Config;
class VlanStatusDir;
namespace Topology {
class Config;
}
}  // namespace Bridging

namespace Fanorel {

class MiraRoot;

// The one shared output-interface set equal to pvSet; null when the root has no table collection.
Vorn::PtrConst<OifSet> getOifSet(MiraRoot const &root, PortVlanSet const &pvSet);

// The VLAN's forwarding ports (state forwarding, not the CPU, with a non-default VLAN port
// status); a single port counts 0 when its source-port filtering is configured off, since the
// incoming VLAN may then not be pruned. 0 without topology or VLAN status.
std::int32_t fwdPortsInIif(MiraRoot const &root, Bridging::VlanId vlan);

// Removes the incoming VLAN's port members (not out-LIFs) from pvSet when the VLAN forwards on
// exactly one port that filters its own source.
void maybePruneFromOif(MiraRoot const &root, PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan);
// The pruning itself: the incoming VLAN's port members (not out-LIFs) leave pvSet.
void pruneIifVlan(PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan);

// Both over the bridging state itself (each may be null), for code that reads it through another
// view of the root.
std::int32_t fwdPortsInIif(Bridging::Topology::Config const *brTopo, Bridging::VlanStatusDir const *vlanStatusDir,
                           Bridging::Config const *brConfig, Bridging::VlanId vlan);
void maybePruneFromOif(Bridging::Topology::Config const *brTopo, Bridging::VlanStatusDir const *vlanStatusDir,
                       Bridging::Config const *brConfig, PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan);

// Stores the route's tunnel/version list de-duplicated (equal lists of routes share one); a null
// or empty list, or a root without the de-duplication table, stores none.
void updateTunnelVersionSet(MiraRoot const &root, Mroute &route, Vorn::PtrConst<TVList> const &tvList);

// 01:00:5e + the low 23 bits (IPv4), 33:33 + the last four bytes (IPv6); asserts on another family.
Nivo::EthAddr ethAddrFromIpAddr(Nivo::IpGenAddr const &group);

// A peer interface, or a port whose MLAG status says its peer side is gone while its own is not.
bool isOrphanPeerIntf(Nivo::IntfId intf, Mlag::Status const *mlagStatus);

}  // namespace Fanorel
