#pragma once
// Fanorel::RouteComputationScratch: the storage one route computation leaves to the next on the
// same root (the builder context, the PV sets, the tunnel/version lists, the Vesk entry of a
// prefix group), so that a computation allocates only what it hands to the route. An object is
// taken again only while nothing but the scratch (and, for the context, the main port/tunnel
// director the last computation installed it in) holds it; anything still held elsewhere is
// left to its holders and replaced. A computation that starts while another one uses the
// scratch works on storage of its own. A copy starts empty.

#include <cstdint>
#include <vector>

#include "nivo/IntfId.h"
#include "pkg/routing/PelgarMfib.h"
#include "pkg/routing/VeskMfib.h"
#include "pvset/MrouteBuilderContext.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

struct RouteComputationScratch {
  RouteComputationScratch() = default;
  RouteComputationScratch(RouteComputationScratch const &) noexcept {}
  RouteComputationScratch &operator=(RouteComputationScratch const &) noexcept { return *this; }

  bool inUse = false;
  Vorn::Ptr<MrouteBuilderContext> ctx;
  PortVlanSet pvSet;
  PortVlanSet tunnelPvSet;
  PortVlanSet snapshotTunnelPvSet;
  PortVlanSet snapshotMvpnTunnelPvSet;
  Vorn::Ptr<TVList> tunnelTvList;
  Vorn::Ptr<TVList> vplsTvList;
  Vorn::Ptr<TVList> allTunnels;
  Vesk::Multicast::Fib::Route veskEntry;
  Vesk::Multicast::Fib::Route veskDiff;
  Vesk::Multicast::Fib::Route veskAdded;
  Vesk::Multicast::Fib::Route veskDeleted;
  std::vector<std::uint16_t> deletedVlans;
  std::vector<std::uint16_t> cachedVlans;
  std::vector<Nivo::IntfId> walkIntfs;
  std::vector<Nivo::IntfId> greIntfs;  // the GRE step's interfaces of the whole entry
  // The Pelgar form's interfaces with their flags, as read from the entry for the walk.
  std::vector<Pelgar::Multicast::Fib::RouteIntfIteratorConst::Intf> pelgarIntfs;
  std::vector<Pelgar::Multicast::Fib::RouteIntfIteratorConst::Intf> pelgarEntryIntfs;  // the GRE step's read
};

}  // namespace Fanorel
