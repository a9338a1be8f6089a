/*
 * Adds the remote side of a VXLAN VLAN to a PV set. PvSetRoot::addVxlanVlanFloodSet enters through
 * maybeAddVxlanVlanFloodSetToPvSet, which decides by route kind whether the VLAN floods to remote
 * VTEPs. addVxlanVlanFloodSetToPvSet then picks the source: the underlay route of the VLAN's flood
 * group if there is one, otherwise the core-side flood set. Members from either source pass
 * through maybeAddPvToPvSet, while the tunnels behind them are tracked separately in tvList and
 * ulTunnelFilter.
 */
#include "pvset/VxlanFloodSet.h"

#include "mira/MiraTrace.h"
#include "pvset/PvFilter.h"
#include "pvset/UnderlayPvSet.h"
#include "state/dirty/DirtyInfo.h"
#include "trace/BlockTimer.h"
#include "vesk/SafeRead.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
using Routing::Multicast::UnderlayRoute;

Vorn::DebugHandle *th() { return MiraTrace::mira(); }
Flitlog::TraceHandle *fh() { return MiraTrace::miraRing(); }

}  // namespace

void maybeAddVxlanVlanFloodSetToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr,
                                      RouteKeyType routeKeyType, PvSetRoot const &root,
                                      Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                      PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                      std::uint64_t &ulTunnelFilter, bool &toCpu, Vorn::Ptr<TVList> const &tvList) {
  DTRACE(th(), 9, "Mira::maybeAddVxlanVlanFloodSetToPvSet() for Vlan: {}", vlanId);
  Flitlog::BlockTimer const timer(fh(), "Mira::maybeAddVxlanVlanFloodSetToPvSet()");
  if (!root.isVxlanVlan(vlanId)) return;
  // Shared by the switch cases below, so the route kinds differ in their conditions but not in
  // what they add.
  auto addFloodSet = [&] {
    addVxlanVlanFloodSetToPvSet(vlanId, groupEthAddr, routeKeyType, root, vlanStatus, checkPortState, pvSet,
                                portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu, tvList);
  };
  switch (routeKeyType) {
    case RouteKeyType::vlanFloodset: addFloodSet(); return;
    // Unknown multicast has two conditions: the VLAN must not be VXLAN-PIM and, after the fall
    // through, IGMP proxy must be off. Ethernet groups enter at the second condition and skip the
    // PIM test.
    case RouteKeyType::multicastFloodset:
    case RouteKeyType::multicastV6Floodset:
      if (root.isVxlanPimVlan(vlanId)) return;
      [[fallthrough]];
    case RouteKeyType::ethGroup:
      if (root.igmpProxyDisabled(vlanId)) addFloodSet();
      return;
    // An (S,G) route does not use the flood set. It gets a single member made of the Vxlan1
    // interface and the VLAN's own number, so VLAN 100 gives (Vxlan1, 100), and tvList and the
    // underlay route are not consulted.
    case RouteKeyType::mroute: {
      MiraHelper const *h = root.miraHelper();
      if (!h || !h->floodToAllVteps()) return;
      static Nivo::IntfId const vxlan1("Vxlan1");
      PortVlan const member(vxlan1, vlanId.value());
      DTRACE(th(), 9, "Adding AP Vtep floodset, {}", member);
      maybeAddPvToPvSet(vlanId, member, groupEthAddr, RouteKeyType::mroute, root, vlanStatus, checkPortState, pvSet,
                        portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
      return;
    }
    default: return;
  }
}

void addVxlanVlanFloodSetToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr,
                                 RouteKeyType routeKeyType, PvSetRoot const &root,
                                 Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                 PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                 std::uint64_t &ulTunnelFilter, bool &toCpu, Vorn::Ptr<TVList> const &tvList) {
  // Both sources below go through this filter, so core-side and underlay members are admitted
  // under the same rules and update the same filters, portStateSeen and toCpu.
  auto admit = [&](PortVlan const &m) {
    maybeAddPvToPvSet(vlanId, m, groupEthAddr, routeKeyType, root, vlanStatus, checkPortState, pvSet, portStateSeen,
                      vlanPortFilter, ulTunnelFilter, toCpu);
  };
  MiraHelper const *h = root.miraHelper();
  UnderlayRoute const underlay = getUnderlayRouteForFloodGroup(root, vlanId);
  if (!underlay) {
    // The core-side set is a fallback for a VLAN without a flood group, and needs a hook object
    // that asks for it. The null test comes first because h may be absent here.
    if (!h || !h->useVxlanCoreSideFloodset()) return;
    PortVlanSet const coreSide = computeVxlanCoreSideFloodset(root, vlanId, routeKeyType, ulTunnelFilter, tvList);
    for (PortVlan const &m : coreSide) {
      DTRACE(th(), 9, "Vtep path: (port: {} outLif: {} )", m.port, m.outLif);
      admit(m);
    }
    return;
  }
  // The kind test applies only together with a hook object that declines underlay groups. With no
  // hook object the condition is false and the underlay members are added.
  if ((routeKeyType == RouteKeyType::vlanFloodset || routeKeyType == RouteKeyType::multicastFloodset) && h &&
      !h->addUnderlayGroupsToMcastFloodSet()) {
    DUOTRACE(th(), fh(), 7, "No underlay multicast support for multicastFloodSet/VlanFloodSet yet");
    return;
  }
  DUOTRACE(th(), fh(), 7,
           "Mira::addVxlanVlanFloodSetToPvSet, add McastTunnel VlanFloodset vlan: {} routeType: {} underlay Mroute( "
           "{}, {} )",
           vlanId, routeKeyType, underlay.source, underlay.group);
  // Recorded before the set is computed, so the build depends on the underlay group even when the
  // computation yields no member.
  ulTunnelFilter |= DirtyInfo::ulTunnelBit(underlay.group);
  PortVlanSet const underlaySet = computeUnderlayPvSet(vlanId, vlanId, underlay, root, routeKeyType, tvList);
  for (PortVlan const &m : underlaySet) {
    DUOTRACE(th(), fh(), 7, "addUnderlayMroutePortsToPvSet, adding port {}, encap: {}", m.port, m.outLif);
    admit(m);
  }
}

// Each missing piece (status, VLAN entry, flood group) gives an empty route, which the caller
// tests as false and takes as the signal to try the core-side set. The emptiness check must stay
// ahead of the begin() dereference.
UnderlayRoute getUnderlayRouteForFloodGroup(PvSetRoot const &root, Bridging::VlanId vlan) {
  Routing::Multicast::IpTunnelVlanGroupStatus const *status = root.tunnelVlanGrpStatus();
  if (!status) {
    DTRACE(th(), 6, "IpTunnelVlanGroupStatus is not set");
    return UnderlayRoute();
  }
  auto const entry = status->vlanToFloodGroup(vlan);
  if (!entry) {
    DTRACE(th(), 6, "vlanToFloodGroup for vlan: {} is empty", vlan);
    return UnderlayRoute();
  }
  if (entry->floodGroup().empty()) {
    DUOTRACE(th(), fh(), 6, "Mira::getUnderlayRouteForFloodGroup, No floodGroups for vlan: {}", vlan);
    return UnderlayRoute();
  }
  return *entry->floodGroup().begin();
}

PortVlanSet computeVxlanCoreSideFloodset(PvSetRoot const &root, Bridging::VlanId vlan, RouteKeyType routeKeyType,
                                         std::uint64_t &ulTunnelFilter, Vorn::Ptr<TVList> const &tvList) {
  MiraHelper const &h = root.miraHelperOrDefault();
  bool const inLibrary = h.buildVxlanCoreSideFloodsetInMira();
  DUOTRACE(th(), fh(), 7,
           "Mira::computeVxlanCoreSideFloodset compute coreSideFloodSet for vlan: {} routeType: {} "
           "buildVxlanCoreSideFloodsetInMira: {}",
           vlan, routeKeyType, inLibrary);
  if (!inLibrary) {
    DUOTRACE(th(), fh(), 7, "Mira::computeVxlanCoreSideFloodset Add coreSideFloodSet for vlan: {} routeType: {}", vlan,
             routeKeyType);
    // The platform's set is returned as it is. On this path neither tvList nor ulTunnelFilter is
    // touched.
    return h.doGetVtepFloodsetPortOutLifSet(vlan, routeKeyType);
  }
  Routing::Multicast::Evpn::OismFloodSet const *oism = root.oismFloodSet();
  ZEL_ASSERT_TEXT(oism, "mira->oismFloodSet()");
  PortVlanSet result;
  // An unreadable table or set reads as absent or ends early; its handler counts and traces it.
  auto const floodSet = ZelSharedMem::lookup(oism->floodSetColl(), vlan);
  // The directory is required as well as the flood set, because the walk below creates a
  // configuration entry for each VTEP. If either is absent the result is empty and no dependency
  // is recorded.
  auto *const dir = root.vxlanBumTunnelConfigDir();
  if (!floodSet || !dir) {
    DTRACE(th(), 9, "Mira::computeVxlanCoreSideFloodsetInMira vlanFloodSet: {} vxlanBumTunnelConfigDir: {}",
           floodSet ? "present" : "None", dir ? "present" : "None");
    return result;
  }
  // For each VTEP the configuration entry is created first, then the hook is asked for its
  // encapsulation. The version and the filter bit are recorded even if the hook returns no
  // members: with two VTEPs of which one has no encapsulation yet, tvList still receives two pairs
  // while the result holds the members of one.
  ZelSharedMem::walk(floodSet->vtepColl(), [&](Nivo::IpGenAddr const &vtep) {
    auto const tunnelId = Multicast::Tunnel::TunnelId::fromVxlanBum(vtep);
    dir->vxlanBumTunnelConfigIs(tunnelId);
    TunnelPortVlanSet const info = h.doGetVxlanBumTunnelEncapInfo(vtep, vlan, routeKeyType);
    if (tvList) tvList->tVPairIs(TVPair{tunnelId, info.version});
    ulTunnelFilter |= DirtyInfo::ulTunnelBit(vtep);
    DTRACE(th(), 9, "Mira::computeVxlanCoreSideFloodsetInMira adding core PV set {} corresponding to VTEP {} for VLAN {}",
           info.pvSet.pretty(), vtep, vlan);
    for (PortVlan const &m : info.pvSet) result.portVlanIs(m);
  });
  return result;
}

// The root's VXLAN flood set of a VLAN expansion.
void PvSetRoot::addVxlanVlanFloodSet(Bridging::VlanId vlan, MrouteBuilderContext const &ctx,
                                     Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                     VlanMemberOutputs &out) const {
  // Required by the callee's signature; the value is dropped here. Port state checking is off
  // (false below), and the group address is a default one because this expansion concerns the VLAN
  // and not one group.
  bool portStateSeen = false;
  maybeAddVxlanVlanFloodSetToPvSet(vlan, Nivo::EthAddr(), ctx.forwardingType(), *this, vlanStatus, false, out.pvSet,
                                   portStateSeen, out.vlanPortFilter, out.ulTunnelFilter, out.toCpu, out.tunnelTvList);
}

}  // namespace Fanorel
