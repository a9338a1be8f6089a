#pragma once
// The members of one VPLS pseudowire of a VLAN: the (port, output-LIF) members the platform hook
// reports for the pseudowire, each through maybeAddPvToPvSet, with the pseudowire's tunnel and
// encapsulation version recorded as a dependency of the build. The pseudowire's encapsulation
// configuration entry is created on the way, so the platform learns that a route uses it.
//
//   VlanMemberOutputs out{pvSet, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu,
//                         tunnelTvList, vplsTvList};
//   addVplsPwToPvSet(vlan, pseudowire, ctx.forwardingType(), root, vlanStatus, out);
//
// A root without the tunnel de-duplication table or the encapsulation configuration directory
// adds nothing and records nothing. An empty hook answer adds no member but still records the
// tunnel with version 0.

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/PvSetRoot.h"
#include "state/route/Mroute.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// Uses out.pvSet, out.vlanPortFilter, out.mcastTunnelFilter, out.toCpu and out.vplsTvList (null:
// the version is not recorded).
void addVplsPwToPvSet(Bridging::VlanId vlanId, Nivo::IntfId pwIntf,
                      Routing::Multicast::Fib::RouteKeyType forwardingType, PvSetRoot const &root,
                      Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out);

// Stores on the route the shared form of the pseudowire (tunnel, version) pairs its computation
// collected, and the pseudowire filter word vplsFilter; an absent or empty list clears the list
// and sets the word to 0. Each attribute is written only when its value changes. Without the
// root's de-duplication table nothing changes.
void updateVplsPwVersionSet(PvSetRoot const &root, Mroute &route, Vorn::Ptr<TVList> const &tvList,
                            std::uint64_t vplsFilter);

}  // namespace Fanorel
