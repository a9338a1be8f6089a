#pragma once
// The output sets of a route's fastdrop VLANs. Each fastdrop VLAN is expanded as an accepting
// VLAN of its own (the route's group on that VLAN, the VLAN's single own port pruned) and built on
// the secondary route director, so the main build's scratchpad keeps its result; what the
// fastdrop builds depend on goes into the main build's filter and the route's tunnel list.
//
//   bool const changed = computePortVlanSetFastdrop(*route, *ctx, root, vlanPortFilter, ulTunnelFilter,
//                                                   mcastTunnelFilter, allTunnels);
//
// Only the sets of the route's existing fastdrop entries are rewritten; no entry is added or
// removed. Call it after the main build has been read: it installs another context in the
// secondary director, never in the main one.

#include <cstdint>

#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "state/route/Mroute.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// ctx is the route's main build context (cloned, never changed); the filter words and tvList
// (null: versions not recorded) are the main computation's. True when a fastdrop VLAN's set
// differs from the one the route held for it.
bool computePortVlanSetFastdrop(Mroute &mroute, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                                std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter,
                                std::uint64_t &mcastTunnelFilter, Vorn::Ptr<TVList> const &tvList);

}  // namespace Fanorel
