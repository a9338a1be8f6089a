/*
 * Computes the multicast tunnel members of a routed group by choosing between a VXLAN flood set
 * and a walk of snooping state. The choice rests on the accepting VLAN, its proxy setting and
 * whether MVPN is enabled. The flood path filters a ready-made tunnel set member by member; the
 * walk turns each tunnel interface it meets either into a pair queued on the director or into
 * members added at once. Both paths add to the caller's port and underlay-tunnel filters as they
 * go, so those bits grow along with the set. Queued pairs are absent from the returned set and
 * appear only when the director builds.
 */
#include "pvset/McastTunnelRoutePvSet.h"

#include "mira/Mira.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/McastTunnelPvSet.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/PvFilter.h"
#include "pvset/UnderlayPvSet.h"
#include "pvset/VxlanFloodSet.h"
#include "state/dirty/DirtyInfo.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
using Multicast::Tunnel::McastTunnelId;
using Multicast::Tunnel::McastTunnelIntfId;
using Routing::Multicast::UnderlayRoute;

Vorn::DebugHandle *th() { return MiraTrace::mira(); }
Flitlog::TraceHandle *fh() { return MiraTrace::miraRing(); }

// Gives null when the status directory is absent; callers pass the result on without testing it.
Vorn::PtrConst<Bridging::VlanStatus> vlanStatusOf(PvSetRoot const &root, Bridging::VlanId vlan) {
  Bridging::VlanStatusDir const *dir = root.vlanStatusDir();
  return dir ? Vorn::PtrConst<Bridging::VlanStatus>(dir->vlanStatus(vlan)) : nullptr;
}

// The lookup yields a pointer, so a VLAN interface without an entry counts as not running PIM, the
// same as an entry holding false.
bool runsPimOverVxlan(PvSetRoot const &root, Bridging::VlanId vlan) {
  Routing::Multicast::Vxlan::Status const *status = root.pimVxlanStatus();
  bool const *on = status ? status->vxlanIntf(Nivo::VlanIntfId::vlanIdToIntfId(vlan.value())) : nullptr;
  return on && *on;
}

// Case B: the accepting VLAN's VXLAN flood set, filtered as members of that VLAN.
PortVlanSet vxlanVlanFloodSet(PvSetRoot const &root, Bridging::VlanId vlan, std::uint64_t &vlanPortFilter,
                              std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList) {
  UnderlayRoute const underlay = getUnderlayRouteForFloodGroup(root, vlan);
  PortVlanSet tunnelSet;
  if (underlay) {
    DUOTRACE(th(), fh(), 7,
             "Mira::computeVxlanVlanFloodSet, compute McastTunnel VlanFloodset vlan: {} routeType: {} underlay "
             "Mroute( {}, {} )",
             vlan, RouteKeyType::mroute, underlay.source, underlay.group);
    // The route depends on the underlay route as the VLAN flood sets do (a change of the group's
    // route marks its underlay-tunnel bit).
    ulTunnelFilter |= DirtyInfo::ulTunnelBit(underlay.group);
    tunnelSet = computeUnderlayPvSet(vlan, vlan, underlay, root, RouteKeyType::mroute, tvList);
  } else if (MiraHelper const *h = root.miraHelper(); h && h->useVxlanCoreSideFloodset()) {
    // Consulted only when the VLAN has no underlay route. With neither source tunnelSet stays
    // empty, the loop below does nothing and the result is empty.
    tunnelSet = computeVxlanCoreSideFloodset(root, vlan, RouteKeyType::mroute, ulTunnelFilter, tvList);
  }
  PortVlanSet result;
  auto const vlanStatus = vlanStatusOf(root, vlan);
  bool portStateSeen = false;
  bool toCpu = false;
  for (PortVlan const &m : tunnelSet) {
    DTRACE(th(), 9, "Mcast tunnel path: ( port: {} outLif: {} overlay vlan: {} )", m.port, m.outLif, m.overlayVlan);
    // An empty MAC is passed because a flood set belongs to no single group. portStateSeen and
    // toCpu are locals that end here, so neither reaches the caller through this function's
    // parameters.
    maybeAddPvToPvSet(vlan, m, Nivo::EthAddr(), RouteKeyType::mroute, root, vlanStatus, false, result, portStateSeen,
                      vlanPortFilter, ulTunnelFilter, toCpu);
  }
  return result;
}

}  // namespace

PortVlanSet computeMcastTunnelPvSetForMroute(PvSetRoot const &root, MrouteBuilderContext const &builderContext,
                                             Bridging::VlanIdOrNone sbdVlan, Mira const &mira,
                                             Nivo::EthAddr const &groupEthAddr, std::uint64_t &vlanPortFilter,
                                             std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList) {
  Bridging::VlanIdOrNone const accepting = builderContext.acceptingVlanId();
  DTRACE(th(), 9, "Mira::computeMcastTunnelPvSetForMroute()sbdVlan: {} iifVlan: {}", sbdVlan, accepting);
  PortVlanSet result;
  // Both VLANs are required even for case B, which uses only the accepting one. The two value()
  // calls below rely on this check.
  if (!accepting || !sbdVlan) {
    DTRACE(th(), 1, "computeMcastTunnelPvSetForMroute: accepting VLAN {} or SBD VLAN {} missing, no tunnel members",
           accepting, sbdVlan);
    return result;
  }
  Bridging::VlanId const iif(accepting.value());
  Bridging::VlanId const sbd(sbdVlan.value());
  bool const vxlan = root.isVxlanVlan(iif);
  bool const proxyOff = root.igmpProxyDisabled(iif);
  // Shared by both walks of case C, so a tunnel expanded for the accepting VLAN is not expanded
  // again for the SBD VLAN.
  std::set<McastTunnelId> seen;
  if (vxlan && proxyOff) {  // case B
    // Returns before the flood set is computed, so neither filter gains a bit on this path.
    if (runsPimOverVxlan(root, iif)) return result;
    result = vxlanVlanFloodSet(root, iif, vlanPortFilter, ulTunnelFilter, tvList);
    result.toCpuIs(false);
    return result;
  }
  // A non-VXLAN accepting VLAN with proxy enabled gets here only if MVPN is enabled; with MVPN off
  // it falls through to case A and only the SBD VLAN is walked.
  if (!proxyOff && (vxlan || mira.mvpnEnabled())) {  // case C
    // The order matters: a tunnel known in both VLANs is expanded by this first walk, as a member
    // of the accepting VLAN, and skipped by the second.
    computeMcastTunnelPvSetForVlan(root, builderContext, iif, iif, sbdVlan, groupEthAddr, vlanPortFilter,
                                   ulTunnelFilter, tvList, seen, result);
    computeMcastTunnelPvSetForVlan(root, builderContext, sbd, iif, sbdVlan, groupEthAddr, vlanPortFilter,
                                   ulTunnelFilter, tvList, seen, result);
    return result;
  }
  // case A
  computeMcastTunnelPvSetForVlan(root, builderContext, sbd, sbd, sbdVlan, groupEthAddr, vlanPortFilter, ulTunnelFilter,
                                 tvList, seen, result);
  return result;
}

// Adds to pvSet and the filters without clearing them, which lets a caller chain walks over
// several VLANs. vlanId selects the snooping state and the membership, while encapVlan is only
// handed on to the tunnel computation.
void computeMcastTunnelPvSetForVlan(PvSetRoot const &root, MrouteBuilderContext const &builderContext,
                                    Bridging::VlanId vlanId, Bridging::VlanId encapVlan, Bridging::VlanIdOrNone sbdVlan,
                                    Nivo::EthAddr const &groupEthAddr, std::uint64_t &vlanPortFilter,
                                    std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList,
                                    std::set<McastTunnelId> &seenTunnels, PortVlanSet &pvSet) {
  DTRACE(th(), 9, "Mira::computeMcastTunnelPvSetForVlan() vlan: {} encapVlan: {}", vlanId, encapVlan);
  Bridging::IgmpSnooping::Status const *snooping = root.snoopingStatus();
  auto const vlanSnooping = snooping ? snooping->vlanStatus(vlanId) : nullptr;
  if (!vlanSnooping) {
    DTRACE(th(), 9, " No snooping status for vlan: {}", vlanId);
    return;
  }
  auto const vlanStatus = vlanStatusOf(root, vlanId);
  bool toCpu = false;
  bool portStateSeen = false;
  // Applied to router ports and group members alike; ordinary ports are ignored here because only
  // tunnels are wanted.
  auto visit = [&](Nivo::IntfId intf) {
    if (!McastTunnelIntfId::isMcastTunnelIntfId(intf)) return;
    // This branch returns before seenTunnels is consulted or updated. Repeats are absorbed by the
    // director, which keeps a given port and VLAN pair once.
    if (MiraPvDirector::portBuilderSupport(intf)) {
      if (MiraPvDirector *const director = root.pvDirector())
        director->addPort(intf, vlanId);
      else
        root.contributionSkipped("multicast tunnel port without a port/tunnel director");
      return;
    }
    McastTunnelId const tunnel = McastTunnelIntfId::tunnelId(intf);
    // A tunnel can be both a router port and a member of the group; the second encounter stops
    // here.
    if (seenTunnels.count(tunnel)) return;
    computePvSetForUnderlayTunnel(root, tunnel, builderContext, vlanId, encapVlan, sbdVlan, vlanStatus, groupEthAddr,
                                  vlanPortFilter, ulTunnelFilter, portStateSeen, RouteKeyType::mroute, tvList, pvSet,
                                  toCpu);
    seenTunnels.insert(tunnel);
  };
  for (Nivo::IntfId const intf : vlanSnooping->routerIntf()) visit(intf);
  // Without an entry for the group, only the router ports contribute.
  if (auto const group = vlanSnooping->ethGroup(groupEthAddr))
    for (Nivo::IntfId const intf : group->intf()) visit(intf);
  // The flag is only ever raised, so a second walk that saw no CPU member cannot undo what the
  // first one set.
  if (toCpu) pvSet.toCpuIs(true);
}

// The Fanorel qualifier is needed: inside the class the plain name finds this member and hides the
// free function.
PortVlanSet PvSetRoot::computeMcastTunnelPvSetForMroute(MrouteBuilderContext const &ctx, Bridging::VlanIdOrNone sbdVlan,
                                                        Mira const &mira, Nivo::EthAddr const &groupMac,
                                                        std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter,
                                                        Vorn::Ptr<TVList> const &tvList) const {
  return Fanorel::computeMcastTunnelPvSetForMroute(*this, ctx, sbdVlan, mira, groupMac, vlanPortFilter,
                                                   ulTunnelFilter, tvList);
}

}  // namespace Fanorel
