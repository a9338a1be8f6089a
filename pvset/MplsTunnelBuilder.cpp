/*
 * Decides for each MPLS tunnel and VLAN pair whether the tunnel's ports join the route being
 * built, and merges them if so. expand records the tunnel in the build's filter, asks allowed,
 * then fetches the platform's answer through the hook object. allowed splits the pairs by
 * isOismMplsTunnel: OISM pairs need only a known accepting VLAN, the others go through
 * allowedMvpn, and both kinds then face the tunnel configuration's deletion mark.
 */
#include "pvset/MplsTunnelBuilder.h"

#include "nivo/IntfIdKinds.h"
#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder::MplsTunnelBuilder");
  return h;
}

}  // namespace

MplsTunnelBuilder::MplsTunnelBuilder(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                                     Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                                     Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mplsIntfStatus,
                                     Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatus,
                                     Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> tunnelConfigDir,
                                     Vorn::Ptr<MiraHelper> miraHelper)
    : TunnelBuilderBase(Multicast::Tunnel::TunnelType::mpls),
      gmpProxyStatus_(std::move(gmpProxyStatus)),
      vxlanEnabledStatus_(std::move(vxlanEnabledStatus)),
      mplsIntfStatus_(std::move(mplsIntfStatus)),
      mplsTunnelEncapStatus_(std::move(mplsTunnelEncapStatus)),
      tunnelConfigDir_(std::move(tunnelConfigDir)),
      miraHelper_(std::move(miraHelper)) {}

bool MplsTunnelBuilder::isOismMplsTunnel(L2TunnelVlan const &l2) const {
  // Either source is enough, and a null status counts as a no. A pair matching neither is treated
  // as MVPN.
  if (gmpProxyStatus_ && ZelSharedMem::contains(gmpProxyStatus_->igmpProxyVlanColl(), l2.vlanId)) return true;
  return vxlanEnabledStatus_ && vxlanEnabledStatus_->sbdVlanToVrfHas(l2.vlanId.value());
}

// Steps a to e of an MVPN pair.
bool MplsTunnelBuilder::allowedMvpn(MrouteBuilderContext const &routeCtx, L2TunnelVlan const &l2) const {
  auto const vrfId = routeCtx.vrfId();
  // Presence is checked first, so the later lookup of this VRF's interface starts from an entry
  // that was seen to exist.
  if (!mplsIntfStatus_ || !ZelSharedMem::contains(mplsIntfStatus_->vrfIntfIdColl(), vrfId)) {
    DTRACE(th(), 9, "allowed MvpnIntfStatus not found for VRF {} {}", routeCtx.vrfName(), vrfId.value());
    return false;
  }
  if (!mplsTunnelEncapStatus_ || !mplsTunnelEncapStatus_->vrfStatusHas(vrfId)) {
    DTRACE(th(), 9, "allowed Encap Status not found for VRF {} {}", routeCtx.vrfName(), vrfId.value());
    return false;
  }
  // Shared memory written by another process against the VRF's PMSI VLAN the route computation
  // used: they can disagree until the VRF has reacted to the change, which recomputes the route.
  Nivo::IntfId const pmsiIntf = ZelSharedMem::lookup(mplsIntfStatus_->vrfIntfIdColl(), vrfId).intfId;
  std::uint16_t const pmsiVlanId = Nivo::VlanIntfId::vlanId(pmsiIntf);
  if (pmsiVlanId != l2.vlanId.value()) {
    // Counts refusals, not routes. Example: the status names the interface of VLAN 1010 while the
    // pair carries VLAN 1009; each call for that pair adds one and returns false.
    ++pmsiVlanMismatches_;
    DTRACE(th(), 1, "allowed PMSI VLAN {} of {} differs from the tunnel's VLAN {}: tunnel dropped", pmsiVlanId,
           pmsiIntf, l2.vlanId.value());
    return false;
  }
  if (routeCtx.forwardingType() != RouteKeyType::mroute) {
    DTRACE(th(), 9, "allowed Unsupported forwarding type{}", routeCtx.forwardingType());
    return false;
  }
  Bridging::VlanIdOrNone const accepting = routeCtx.acceptingVlanId();
  // When traffic arrives on the PMSI VLAN, expanding the tunnel would send it back where it came
  // from. A route without an accepting VLAN passes this check.
  if (accepting && accepting.value() == l2.vlanId.value()) {
    DTRACE(th(), 9, "allowed Tunnels not allowed in OIF if IIF is PMSI");
    return false;
  }
  return true;
}

bool MplsTunnelBuilder::allowed(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) const {
  // Tested ahead of the context and the statuses, since a zero value names no tunnel; expand
  // applies the same test before recording one.
  if (l2.tunnel.mpls().value() == 0) {
    DTRACE(th(), 9, "allowed Invalid tunnel {}", l2.tunnel);
    return false;
  }
  MrouteBuilderContext const *routeCtx = ctx ? ctx->routeCtx().get() : nullptr;
  if (!routeCtx) {
    DTRACE(th(), 1, "allowed no builder context: tunnel not expanded");
    return false;
  }
  if (isOismMplsTunnel(l2)) {
    // Only the presence of the accepting VLAN matters here; its value is not compared with the
    // pair's VLAN.
    if (!routeCtx->acceptingVlanId()) {
      DTRACE(th(), 9, "Need accepting VLAN ID to determine expansion");
      return false;
    }
  } else if (!allowedMvpn(*routeCtx, l2)) {
    return false;
  }
  // A missing directory or configuration does not refuse the tunnel; only an existing
  // configuration marked for deletion does.
  if (!tunnelConfigDir_ || !tunnelConfigDir_->tunnelConfigHas(l2.tunnel)) return true;
  auto const config = tunnelConfigDir_->tunnelConfig(l2.tunnel);
  if (config && config->markedForDeletion()) {
    DTRACE(th(), 9, "Tunnel marked for deletion. Dont allow expansion");
    return false;
  }
  return true;
}

void MplsTunnelBuilder::expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) {
  DTRACE(th(), 8, "void Fanorel::MplsTunnelBuilder::expand(Vorn::Ptr<MiraPvDirector> const &, L2TunnelVlan const &) {}",
         l2);
  if (!ctx) return;
  BuilderScratchpad &pad = ctx->scratchpad();
  // Must stay ahead of the allowed check: a refused tunnel returns early, and without this record
  // a later change to it would not lead back to the route.
  if (l2.tunnel.mpls().value() != 0) pad.filterTunnel(l2.tunnel);
  if (!allowed(ctx, l2)) {
    DTRACE(th(), 9, "Tunnel not allowed by policy");
    return;
  }
  if (isOismMplsTunnel(l2)) {
    pad.filterVlan(l2.vlanId);
    // The context can be dereferenced without a test because allowed has already refused a null
    // one.
    if (Bridging::VlanIdOrNone const sbd = ctx->routeCtx()->sbdVlanId()) pad.filterVlan(sbd);
  }
  if (!miraHelper_) return;
  // A reference to storage owned by the port/tunnel director, so the answer is used up before this
  // call returns.
  TunnelPortVlanSet &info = ctx->hookAnswer();
  miraHelper_->mcastTunnelEncapInfoInto(l2.tunnel, info);
  // Without the flag neither version nor ports are taken, but the filter entries made above
  // remain.
  if (!info.flag) return;
  pad.tunnelVersionIs(l2.tunnel, info.version);
  // Passing true marks the ports as tunnel ports, so they also enter the tunnel PV set.
  pad.mergePvSet(info.pvSet, true);
}

}  // namespace Fanorel
