#pragma once
// The notify, static-fastdrop and FRR output sets of one route: the side sets the hardware installs
// as routes of their own, for traffic that arrives on the notify, the persistent-fastdrop or the
// FRR incoming interface. The route computation hands each walked MFIB interface to interfaceIs;
// the first interface of each kind builds its side set on the root's secondary route director,
// so the main build's context and scratchpad stay as they are. After the main build completeFrr
// derives the FRR set from the main set; when the result is applied to the route, clearUntaken
// drops the side state the computation did not take.
//
//   SideBuildScope scope{root, *route, *ctx, groupMac, isPrefixGroup, vlanBits, vlanPortFilter,
//                        ulTunnelFilter, mcastTunnelFilter, tunnelList, pwList};
//   SideOutputSets sides(SideMfibFields{entry.iif(), entry.notify(), entry.fastdrop(), entry.programmable(),
//                                       hwStatus.acceptingVlanRequired()});
//   for (auto [intf, vlan, flags] : walk) { ...; sides.interfaceIs(scope, intf, vlan, flags); }
//   ... main build ...
//   changed |= sides.completeFrr(scope, mainPvSet);
//   ... route->acceptingVlanIdIs(ctx->acceptingVlanId()); sides.clearUntaken(*route);
//
// The FRR set is completed with the accepting interface the walk has chosen by its end, whatever
// the order of the FRR and accepting interfaces in the entry; without one the route keeps no FRR
// state. Never run a side build between installing the main context and reading the main result
// other than through this class: the side builds install contexts in the secondary director only.

#include <cstdint>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/Mroute.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// What the side builds share with the route's main computation; the words and lists are the
// computation's own and only accumulate. ctx is the main build's context: side builds clone it.
struct SideBuildScope {
  PvSetRoot const &root;
  Mroute &route;
  MrouteBuilderContext const &ctx;
  Nivo::EthAddr groupMac;
  bool isPrefixGroup = false;
  std::uint64_t &vlanFilter;  // the VLAN bits
  std::uint64_t &vlanPortFilter;
  std::uint64_t &ulTunnelFilter;
  std::uint64_t &mcastTunnelFilter;
  Vorn::Ptr<TVList> tunnelTvList;
  Vorn::Ptr<TVList> vplsTvList;
};

// The MFIB entry's fields the side builds read.
struct SideMfibFields {
  Nivo::IntfId iif;
  Nivo::IntfId notifyIntf;
  Nivo::IntfId staticFastdropIntf;
  bool notifyProgrammable = false;
  // The VRF's MFIB hardware status wants the notify set to carry its accepting VLAN.
  bool acceptingVlanRequired = false;
  // The static-fastdrop build's filter joins the main build's too (the Vesk computation's rule).
  bool mergeStaticFastdropFilter = false;
};

// The common side build: vid expanded into side (which may carry starting flags), then built on
// the secondary route director with a clone of the main context accepting on (vid, sideIntf) as a
// side build. The secondary director's result; an empty set without a secondary director.
PortVlanSet buildSideSet(SideBuildScope &scope, Nivo::IntfId sideIntf, Bridging::VlanId vid, PortVlanSet side);

// The VLAN's forwarding ports as the incoming-VLAN pruning counts them, and that pruning
// (mira/MiraOifSet.h), read through the view.
std::int32_t fwdPortsInIif(PvSetRoot const &root, Bridging::VlanId vlan);
void maybePruneFromOif(PvSetRoot const &root, PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan);

class SideOutputSets {
 public:
  explicit SideOutputSets(SideMfibFields const &mfib) : mfib_(mfib) {}

  // The MFIB flags that give an interface a side role; interfaceIs does nothing for one with none,
  // so a walk need not even make the scope for it.
  static constexpr std::uint8_t roleFlags = Routing::Multicast::Fib::IntfFlag::notify |
                                            Routing::Multicast::Fib::IntfFlag::persistentFastdrop |
                                            Routing::Multicast::Fib::IntfFlag::frr;
  // One interface of the walk with its VLAN (none: no side set can be built on it) and MFIB flag
  // byte (Routing::Multicast::Fib::IntfFlag): notify, static fastdrop, FRR, in this order.
  void interfaceIs(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanIdOrNone vid, std::uint8_t flags);

  bool notifyTaken() const noexcept { return notifyTaken_; }
  bool staticFastdropTaken() const noexcept { return staticFastdropTaken_; }
  bool frrTaken() const noexcept { return frrTaken_; }
  // The FRR set so far and the incoming interface it was completed with (empty before).
  PortVlanSet const &frrSet() const noexcept { return frrSet_; }
  Nivo::IntfId frrIif() const noexcept { return frrIif_; }

  // After the main build, with its PV set: completes the FRR set and stores it in the route when
  // it differs from the route's. True when the route's frrOifSet changed. An FRR interface taken
  // without any accepting interface chosen clears the route's FRR VLAN and set instead.
  bool completeFrr(SideBuildScope &scope, PortVlanSet const &mainPvSet);

  // Once the route holds its new accepting VLAN: clears the notify and static-fastdrop state not
  // taken here, and the FRR state when none was taken or its VLAN equals the accepting,
  // static-fastdrop or notifying VLAN.
  void clearUntaken(Mroute &route) const;

 private:
  void takeNotify(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanId vid, std::uint8_t flags);
  void takeStaticFastdrop(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanId vid, std::uint8_t flags);
  bool takeFrr(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanId vid);

  SideMfibFields const mfib_;
  bool notifyTaken_ = false;
  bool staticFastdropTaken_ = false;
  bool frrTaken_ = false;
  PortVlanSet frrSet_;
  Nivo::IntfId frrIif_;
};

}  // namespace Fanorel
