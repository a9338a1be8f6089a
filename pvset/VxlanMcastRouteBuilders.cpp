/*
 * Adds extra ports to multicast routes that arrive on VXLAN VLANs, working on one route per call.
 * Both builders start from the route's accepting VLAN, use it as the key into their status tables,
 * and leave at the first test that fails. What passes goes to the port/tunnel director of the
 * route director given in the call, as (port, VLAN) pairs under the accepting VLAN. The builders
 * hold only their constant status pointers, so each call reads the tables anew and carries nothing
 * over from the route before.
 */
#include "pvset/VxlanMcastRouteBuilders.h"

#include <algorithm>

#include "state/tunnel/McastTunnelIntfId.h"
#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

// The handle is looked up on the first call and kept in a function static, which C++ initialises
// once even with concurrent callers.
Vorn::DebugHandle *irbTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("MiraRouteDirector::Irb");
  return h;
}

// The any (IPv4) or unspecified (IPv6) address, or no address at all.
bool noGroup(Nivo::IpGenAddr const &g) {
  // Tested before the bytes are read: an address of any other family counts as no group, whatever
  // its bytes hold.
  if (g.af() != Nivo::AddressFamily::ipv4 && g.af() != Nivo::AddressFamily::ipv6) return true;
  auto const &b = g.bytes();
  // One non-zero byte is enough to make it a real group.
  return std::all_of(b.begin(), b.end(), [](auto byte) { return byte == 0; });
}

}  // namespace

// --- VXLAN flood ---

VxlanMcastFloodRouteBuilder::VxlanMcastFloodRouteBuilder(
    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus, Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodGroupStatus)
    : MiraRouteBuilderBase(builderName),
      vxlanEnabledStatus_(std::move(vxlanEnabledStatus)),
      gmpProxyStatus_(std::move(gmpProxyStatus)),
      floodGroupStatus_(std::move(floodGroupStatus)) {}

void VxlanMcastFloodRouteBuilder::buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx,
                                             Vorn::Ptr<MrouteBuilderContext> const &routeCtx) {
  if (!ctx || !routeCtx) return;
  Bridging::VlanIdOrNone const accepting = routeCtx->acceptingVlanId();
  if (!accepting) return;
  Bridging::VlanId const vlan(accepting.value());
  // The VNI mapping and the flood group are separate conditions: a VLAN with a VNI but no underlay
  // group gets no tunnel port here.
  if (!vxlanEnabledStatus_ || !vxlanEnabledStatus_->vlanToVniMapped(vlan)) return;
  auto const floodGroup = floodGroupStatus_ ? floodGroupStatus_->vlanToFloodGroup(vlan) : nullptr;
  if (!floodGroup || floodGroup->floodGroup().empty()) return;
  switch (routeCtx->forwardingType()) {
    // Leaves before the proxy test below, so a GMP proxy on the VLAN does not take the tunnel out
    // of its flood set.
    case RouteKeyType::vlanFloodset: addPimTunnel(ctx, vlan); return;
    case RouteKeyType::multicastFloodset:
    case RouteKeyType::ethGroup:
    case RouteKeyType::multicastV6Floodset:
    case RouteKeyType::mroute:
      // An unreadable proxy table reads as no proxy: the tunnel port is added.
      if (gmpProxyStatus_ && ZelSharedMem::contains(gmpProxyStatus_->igmpProxyVlanColl(), vlan)) return;
      addPimTunnel(ctx, vlan);
      return;
    default: return;
  }
}

void VxlanMcastFloodRouteBuilder::addPimTunnel(Vorn::Ptr<MiraRouteDirector> const &ctx, Bridging::VlanId vlanId) {
  using Multicast::Tunnel::PimVxlanTunnel;
  MiraPvDirector *const pv = ctx ? ctx->pvDirector().get() : nullptr;
  if (!pv) return;
  // The interface id is built from the tunnel type alone, so it is the same for each VLAN; the
  // VLAN argument tells the pairs apart. The flood group found in buildRoute only decides whether
  // to come here and is not passed on.
  pv->addPort(PimVxlanTunnel::makeTunnel(PimVxlanTunnel::PimTunnelType::local).intfId(), vlanId);
}

// --- VXLAN IRB ---

VxlanMcastIRBRouteBuilder::VxlanMcastIRBRouteBuilder(Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                                                     Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus)
    : MiraRouteBuilderBase(builderName), snoopingStatus_(std::move(snoopingStatus)), irbStatus_(std::move(irbStatus)) {}

// Answers false for a null context, so it can be called without the check that buildRoute makes
// first.
bool VxlanMcastIRBRouteBuilder::supportedRouteType(Vorn::Ptr<MrouteBuilderContext> const &routeCtx) const {
  bool supported = false;
  if (routeCtx) {
    switch (routeCtx->forwardingType()) {
      case RouteKeyType::multicastFloodset:
      case RouteKeyType::ethGroup:
      case RouteKeyType::multicastV6Floodset:
      case RouteKeyType::mroute: supported = true; break;
      default: break;
    }
  }
  DTRACE(irbTrace(), 9, "supportedRouteType: {}", supported ? "True" : "False");
  return supported;
}

void VxlanMcastIRBRouteBuilder::buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx,
                                           Vorn::Ptr<MrouteBuilderContext> const &routeCtx) {
  auto *const th = irbTrace();
  if (!ctx || !routeCtx) return;
  Bridging::VlanIdOrNone const accepting = routeCtx->acceptingVlanId();
  if (!accepting) {
    DTRACE(th, 9, "buildRoute No AcceptingVlanId");
    return;
  }
  if (!supportedRouteType(routeCtx)) {
    DTRACE(th, 9, "buildRoute Not supported route type");
    return;
  }
  Bridging::VlanId const vlan(accepting.value());
  Irb::Multicast::VlanToSbd const entry =
      irbStatus_ ? ZelSharedMem::lookup(irbStatus_->vlanToSbdColl(), vlan) : Irb::Multicast::VlanToSbd();
  // A missing status gives a default entry above, so this one comparison covers it together with a
  // lookup that finds nothing.
  if (Irb::Multicast::VlanToSbd::isEq(entry, Irb::Multicast::VlanToSbd())) {
    DTRACE(th, 9, "buildRoute No corresponding SBD VLAN");
    return;
  }
  Bridging::VlanId const sbd = entry.sbdVlanId;
  DTRACE(th, 9, "buildRoute Mapped to SBD VLAN{}", sbd.value());
  // Snooping state is read under the SBD VLAN, but the ports are added under the accepting VLAN.
  // With VLAN 10 mapped to SBD VLAN 400, a router port P of VLAN 400 becomes the pair (P, 10).
  auto const snooped = snoopingStatus_ ? snoopingStatus_->vlanStatus(sbd) : nullptr;
  if (!snooped) {
    DTRACE(th, 9, "buildRoute No snoopingVlanStatus{}", sbd.value());
    return;
  }
  MiraPvDirector *const pv = ctx->pvDirector().get();
  if (!pv) return;
  // Router ports go in before the group is looked at, so a route without a group still gets them.
  for (Nivo::IntfId const port : snooped->routerIntf()) pv->addPort(port, vlan);
  Nivo::IpGenAddr const &group = routeCtx->group();
  if (noGroup(group)) return;
  // The lookup is by Ethernet address, which holds only the low 23 bits of an IPv4 group. 32 IPv4
  // groups share each such address, so members that joined another of them are added too.
  auto const ethGroup = snooped->ethGroup(group.mcastEtherAddress());
  if (!ethGroup) return;
  // A port that is both router port and member is handed over twice, as the same pair.
  for (Nivo::IntfId const port : ethGroup->intf()) pv->addPort(port, vlan);
}

}  // namespace Fanorel
