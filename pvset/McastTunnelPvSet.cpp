/*
 * Computes the members that a multicast tunnel contributes to a VLAN's PV set and merges them into
 * the caller's set. computeMcastTunnelPortVlanSet picks the method by tunnel type: a PIM VXLAN
 * tunnel takes the PV set of its underlay route, a head-end-replication tunnel takes the
 * encapsulation the platform helper returns. The two adding functions pass each resulting member
 * through maybeAddPvToPvSet and then merge the CPU flag. Filters, flags and the PV set are in-out
 * arguments that gather results over several calls, so callers initialise them once.
 */
#include "pvset/McastTunnelPvSet.h"

#include "mira/MiraTrace.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/PvFilter.h"
#include "pvset/UnderlayPvSet.h"
#include "state/dirty/DirtyInfo.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
using Multicast::Tunnel::McastTunnelId;
using Multicast::Tunnel::McastTunnelType;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::UnderlayRoute;

Vorn::DebugHandle *th() { return MiraTrace::mira(); }
Flitlog::TraceHandle *fh() { return MiraTrace::miraRing(); }

// Reads the VTEP out of the tunnel's interface id and widens the IPv4 address to the generic type
// used by the filter and the tunnel id.
Nivo::IpGenAddr herVtep(McastTunnelId const &tunnelId) {
  return Nivo::IpGenAddr(Multicast::Tunnel::IrVxlanIpv4TunnelId::vtepIp(tunnelId.intfId()));
}

// The PV set of the underlay route that carries this VLAN and group, or an empty set when the
// route type is not supported or something needed is absent.
PortVlanSet pimVxlanSet(PvSetRoot const &root, Bridging::VlanId vlanId, MrouteBuilderContext const &ctx,
                        RouteKeyType kind, Vorn::Ptr<TVList> const &tvList, std::uint64_t &ulTunnelFilter) {
  if (kind != RouteKeyType::multicastFloodset && kind != RouteKeyType::ethGroup && kind != RouteKeyType::mroute)
    return {};
  // For this route type the helper must agree to underlay groups in the flood set; ethGroup and
  // mroute do not ask it.
  if (kind == RouteKeyType::multicastFloodset && !root.miraHelperOrDefault().addUnderlayGroupsToMcastFloodSet()) {
    DTRACE(th(), 6, "No underlay multicast support for multicastFloodSet yet");
    return {};
  }
  DTRACE(th(), 6, "Looking for underlayRoute for : {}, {}", vlanId, ctx.group());
  Routing::Multicast::IpTunnelForwardingStatus const *status = root.tunnelForwardingStatus();
  // A null status and a failed lookup both give an empty route, so one test handles them.
  UnderlayRoute const underlay = status ? status->lookupVlanGroup(vlanId, ctx.group(), ctx.sbdVlanId()) : UnderlayRoute();
  if (!underlay) {
    FLTRACE(fh(), 6, ", no underlay route found for vlan: %s", vlanId);
    return {};
  }
  DTRACE(th(), 9, "Add McastTunnel multicastGroup pvSet vlan: {}, underlayRoute: {}", vlanId, underlay);
  // The bit is set before the accepting-VLAN check, so the caller's filter names the underlay
  // group even if no member results.
  ulTunnelFilter |= DirtyInfo::ulTunnelBit(underlay.group);
  // The accepting VLAN is the first argument of the underlay computation, and there is no
  // substitute for it.
  Bridging::VlanIdOrNone const accepting = ctx.acceptingVlanId();
  if (!accepting) {
    DTRACE(th(), 1, "computeMcastTunnelPortVlanSet: build without an accepting VLAN, tunnel {} not expanded", vlanId);
    return {};
  }
  // The two VLANs have distinct roles and must not be swapped: the accepting VLAN comes first,
  // then the VLAN for which the underlay route was looked up.
  return computeUnderlayPvSet(Bridging::VlanId(accepting.value()), vlanId, underlay, root, kind, tvList);
}

// Besides returning members, this writes to the tunnel's config entry and records the tunnel's
// version in the director's scratchpad, so it is not a pure query.
PortVlanSet herSet(PvSetRoot const &root, Bridging::VlanId vlanId, McastTunnelId const &tunnelId, RouteKeyType kind,
                   std::uint64_t &ulTunnelFilter) {
  Nivo::IpGenAddr const vtep = herVtep(tunnelId);
  // Tests the IPv4 address itself, before it is used in the filter, as a key or in the helper
  // call.
  if (!Multicast::Tunnel::IrVxlanIpv4TunnelId::vtepIp(tunnelId.intfId())) {
    DTRACE(th(), 1, "computeMcastTunnelPortVlanSet: {} names no remote VTEP, not expanded", tunnelId.intfId());
    return {};
  }
  // Set ahead of the directory check, so the VTEP is in the filter even when the set comes back
  // empty.
  ulTunnelFilter |= DirtyInfo::ulTunnelBit(vtep);
  DTRACE(th(), 9, ", HER vtep: {}", vtep);
  auto *const dir = root.vxlanMcastHerTunnelConfigDir();
  if (!dir) {
    DTRACE(th(), 9, "vxlanMcastHerTunnelConfigDir is nil");
    return {};
  }
  TunnelId const tunnel = TunnelId::fromVxlanIR(vtep);
  // The entry is obtained by tunnel and given the VLAN before the helper is asked for the
  // encapsulation.
  auto const config = dir->vxlanMcastHerTunnelConfigIs(tunnel);
  config->vlanListIs(vlanId);
  DTRACE(th(), 9, "HerTunnelConfig entry added for vtep {}, vlan {}", vtep, vlanId);
  TunnelPortVlanSet const info = root.miraHelperOrDefault().doGetVxlanHerTunnelEncapInfo(vtep, vlanId, kind);
  config->smetPresentIs(true);
  // The version goes with the members just obtained. Without a director there is nowhere to store
  // it; the skip is reported to the root and the members are still returned.
  if (MiraPvDirector *const director = root.pvDirector())
    director->scratchpad().tunnelVersionIs(tunnel, info.version);
  else
    root.contributionSkipped("head-end-replication tunnel version without a port/tunnel director");
  return info.pvSet;
}

}  // namespace

// Tunnel types other than these two give an empty set and leave the filter as it was. Bits are
// only ORed into the filter, so a running value can be passed in.
PortVlanSet computeMcastTunnelPortVlanSet(PvSetRoot const &root, Bridging::VlanId vlanId,
                                          MrouteBuilderContext const &builderContext, McastTunnelId const &tunnelId,
                                          Vorn::Ptr<TVList> const &tvList, std::uint64_t &ulTunnelFilter) {
  RouteKeyType const kind = builderContext.forwardingType();
  DTRACE(th(), 9, "Mira::computeMcastTunnelPortVlanSet, vlan: {}, routeType: {}, tunnelId: {}", vlanId, kind,
         tunnelId.stringValue());
  switch (tunnelId.tunnelType()) {
    case McastTunnelType::pimVxlan: return pimVxlanSet(root, vlanId, builderContext, kind, tvList, ulTunnelFilter);
    case McastTunnelType::vxlanIR: return herSet(root, vlanId, tunnelId, kind, ulTunnelFilter);
    default: return {};
  }
}

// Here one VLAN serves both as the VLAN of the tunnel lookup and as the VLAN the members are added
// for; computePvSetForUnderlayTunnel keeps the two apart.
void doAddMcastTunnelPortVlanSet(PvSetRoot const &root, Bridging::VlanId vlanId,
                                 MrouteBuilderContext const &builderContext, McastTunnelId const &tunnelId,
                                 Nivo::EthAddr const &groupEthAddr, Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                 bool checkPortState, PortVlanSet &pvSet, bool &portStateSeen,
                                 std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter, bool &toCpu,
                                 Vorn::Ptr<TVList> const &tvList) {
  RouteKeyType const kind = builderContext.forwardingType();
  DTRACE(th(), 9, "Mira::doAddMcastTunnelPortVlanSet, vlan: {}, routeType: {}, tunnelId: {}", vlanId, kind,
         tunnelId.stringValue());
  PortVlanSet const tunnelSet = computeMcastTunnelPortVlanSet(root, vlanId, builderContext, tunnelId, tvList,
                                                              ulTunnelFilter);
  for (PortVlan const &m : tunnelSet) {
    DTRACE(th(), 7, "doAddMcastTunnelPortVlanSet, adding port {}, encap: {}", m.port.shortName(), m.outLif);
    maybeAddPvToPvSet(vlanId, m, groupEthAddr, kind, root, vlanStatus, checkPortState, pvSet, portStateSeen,
                      vlanPortFilter, ulTunnelFilter, toCpu);
  }
  DTRACE(th(), 7, "doAddMcastTunnelPortVlanSet, Cpu in underaly multicast mroute: {}", tunnelSet.toCpu());
  // The tunnel set's CPU flag is separate from its members, so the loop alone would lose it. The
  // OR keeps a true set earlier.
  toCpu = toCpu || tunnelSet.toCpu();
}

// Members are added for vlanId, while the tunnel is resolved in encapVlan. The lookup takes its
// route type from the builder context, but the adding step uses the routeKeyType argument, so the
// two may differ.
void computePvSetForUnderlayTunnel(PvSetRoot const &root, McastTunnelId const &tunnelId,
                                   MrouteBuilderContext const &builderContext, Bridging::VlanId vlanId,
                                   Bridging::VlanId encapVlan, Bridging::VlanIdOrNone sbdVlan,
                                   Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                   Nivo::EthAddr const &groupEthAddr, std::uint64_t &vlanPortFilter,
                                   std::uint64_t &ulTunnelFilter, bool &portStateSeen, RouteKeyType routeKeyType,
                                   Vorn::Ptr<TVList> const &tvList, PortVlanSet &pvSet, bool &toCpu) {
  DTRACE(th(), 9, "Mira::computePvSetForUnderlayTunnel() Mcast Tunnel ID: {} SBD VLAN: {} encapVlan: {}",
         tunnelId.stringValue(), sbdVlan, encapVlan);
  // A head-end-replication tunnel is encapsulated in the VLAN whose OISM flood set lists its VTEP,
  // otherwise in the SBD VLAN.
  if (tunnelId.tunnelType() == McastTunnelType::vxlanIR && sbdVlan && sbdVlan.value() != encapVlan.value()) {
    Nivo::IpGenAddr const vtep = herVtep(tunnelId);
    Routing::Multicast::Evpn::OismFloodSet const *oism = root.oismFloodSet();
    // With encapVlan 10 and SBD VLAN 20, a VTEP listed in the flood set of VLAN 10 keeps 10. If it
    // is not listed, or VLAN 10 has no flood set, or there is no OISM set at all, 20 is used.
    auto const floodSet = oism ? ZelSharedMem::lookup(oism->floodSetColl(), encapVlan) : nullptr;
    if (floodSet && ZelSharedMem::contains(floodSet->vtepColl(), vtep)) {
      DTRACE(th(), 9, " For VLAN: {} VTEP: {} - Using same VLAN as encapVlan for HER", encapVlan, vtep);
    } else {
      DTRACE(th(), 9, " For VLAN: {} VTEP: {} - Using SBD VLAN: {} as encapVlan for HER", encapVlan, vtep, sbdVlan);
      // The parameter is a copy, so the change affects the lookup below but not the caller.
      encapVlan = Bridging::VlanId(sbdVlan.value());
    }
  }
  PortVlanSet const tunnelSet =
      computeMcastTunnelPortVlanSet(root, encapVlan, builderContext, tunnelId, tvList, ulTunnelFilter);
  for (PortVlan const &m : tunnelSet) {
    DTRACE(th(), 9, "Mcast tunnel path: ( port: {} outLif: {} overlay vlan: {})", m.port, m.outLif, m.overlayVlan);
    // Port state checking is switched off for these members by the literal false.
    maybeAddPvToPvSet(vlanId, m, groupEthAddr, routeKeyType, root, vlanStatus, false, pvSet, portStateSeen,
                      vlanPortFilter, ulTunnelFilter, toCpu);
  }
  toCpu = toCpu || tunnelSet.toCpu();
}

// The root's multicast tunnel members of a VLAN expansion.
void PvSetRoot::addMcastTunnelMembers(Bridging::VlanId vlan, MrouteBuilderContext const &ctx, Nivo::IntfId tunnelIntf,
                                      Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                      VlanMemberOutputs &out) const {
  // Only fills the out-argument; port state checking is off in this call and the value is dropped.
  // The other results go straight into the caller's output struct, which can thus collect several
  // tunnels of one VLAN.
  bool portStateSeen = false;
  doAddMcastTunnelPortVlanSet(*this, vlan, ctx, Multicast::Tunnel::McastTunnelIntfId::tunnelId(tunnelIntf),
                              ctx.ethAddr(), vlanStatus, false, out.pvSet, portStateSeen, out.vlanPortFilter,
                              out.ulTunnelFilter, out.toCpu, out.tunnelTvList);
}

}  // namespace Fanorel
