#pragma once
// The L2 flood-set computation: the port/VLAN set of one route of a family's L2 flood-set table,
// and the route brought up to date with it (accepting VLAN, tunnel version lists, shared output
// set, version, filters, dirty flag). The route key's kind selects the expansion: the VLAN
// expansion for one pseudo group address per kind (an Ethernet group's own address), or, for an
// EVPN multihome flood set, the ports of the peer TEP's flood filter. The route and PV directors
// then run their builders and resolvers over the set, as for a routed route.
//
//   L2FloodsetSettings s{root.allowL2FloodsetSharing(), root.noL2FloodsetSharingEthGroup(), dir};
//   bool replaced = computeL2Floodset(view, s, route);
//
// The version rises on every computation, changed or not: it also tells the programmers about
// changes the output set does not show (filters, tunnel lists). Missing bridging state leaves an
// empty set; a missing hook object answers as the default one.

#include <memory>

#include "mira/MiraL2.h"
#include "nivo/EthAddr.h"
#include "pkg/evpn/EvpnVlanFilteredFloodSet.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/PvSetRoot.h"
#include "state/route/Mroute.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MiraRoot;

// What the flood-set computation reads of the routing root beyond the PV-set root.
struct L2FloodsetSettings {
  bool allowL2FloodsetSharing = false;
  bool noL2FloodsetSharingEthGroup = false;
  Evpn::EvpnVlanFilteredFloodSetDir const *vlanFilteredFloodSetDir = nullptr;
};

// The pseudo group address the VLAN expansion is handed for a flood-set key of this kind.
Nivo::EthAddr l2FloodsetGroupAddr(Routing::Multicast::Fib::IpGenRouteKey const &key);

// True when the route's output-interface set was replaced.
bool computeL2Floodset(PvSetRoot const &root, L2FloodsetSettings const &settings, Vorn::Ptr<Mroute> const &mroute);

// The computation and the DF port update over a view of the root, for the root's L2 review.
MiraL2::FloodsetComputations l2FloodsetComputations(std::shared_ptr<PvSetRoot const> view, MiraRoot const &root);

}  // namespace Fanorel
