/*
 * Expands one (VXLAN multicast tunnel, VLAN) pair into the scratchpad of the port/tunnel director
 * that asks. expand first records what the result depends on, then applies the answer of toCpu,
 * and last merges the members that the platform hook returns. toCpu only computes its answer and
 * changes nothing. Neither keeps results between calls.
 */
#include "pvset/VxlanMcastTunnelBuilder.h"

#include "trace/DebugHandle.h"
#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::VxlanMcastTunnelBuilder, &Fanorel::VxlanMcastTunnelBuilder::VxlanMcastTunnelBuilderIs);

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder::VxlanMcast");
  return h;
}

}  // namespace

VxlanMcastTunnelBuilder::VxlanMcastTunnelBuilder(
    Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfigDir)
    : TunnelBuilderBase(Multicast::Tunnel::TunnelType::vxlanMcast),
      miraHelper_(std::move(miraHelper)),
      tunnelConfigDir_(std::move(tunnelConfigDir)) {}

bool VxlanMcastTunnelBuilder::toCpu(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) const {
  MrouteBuilderContext const *routeCtx = ctx ? ctx->routeCtx().get() : nullptr;
  if (!routeCtx) return false;
  switch (routeCtx->forwardingType()) {
    case RouteKeyType::multicastFloodset:
    case RouteKeyType::ethGroup:
    case RouteKeyType::mroute: break;
    default: return false;
  }
  auto const config = tunnelConfigDir_ ? tunnelConfigDir_->vxlanMcastTunnelConfig(l2.tunnel) : nullptr;
  // For the route kinds let through above, a tunnel without a configuration counts as not ready,
  // so the route goes to the CPU.
  if (!config || config->markedForDeletion()) return true;
  return config->underlayPvSet().toCpu();
}

void VxlanMcastTunnelBuilder::expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) {
  DTRACE(th(), 8, "expand{}", l2);
  MrouteBuilderContext const *routeCtx = ctx ? ctx->routeCtx().get() : nullptr;
  if (!routeCtx || !routeCtx->acceptingVlanId()) {
    DTRACE(th(), 9, "Need accepting VLAN ID to determine expansion");
    return;
  }
  // ctx needs no further check: a non-null routeCtx can only have come from a non-null ctx.
  BuilderScratchpad &pad = ctx->scratchpad();
  Nivo::IpGenAddr const group = l2.tunnel.vxlan();
  // The filters come before the later returns, so a pair that yields no members now still leaves
  // its dependencies on record.
  pad.filterIpTunnel(group);
  pad.filterVlan(l2.vlanId);
  if (Bridging::VlanIdOrNone const sbd = routeCtx->sbdVlanId()) pad.filterVlan(sbd);
  if (toCpu(ctx, l2)) pad.setToCpu(true);
  auto const config = tunnelConfigDir_ ? tunnelConfigDir_->vxlanMcastTunnelConfig(l2.tunnel) : nullptr;
  if (config && config->markedForDeletion()) {
    DTRACE(th(), 9, "Tunnel marked for deletion dont expand");
    return;
  }
  if (!miraHelper_) return;
  // The hook gets both VLANs because the pair's VLAN can differ from the one the route accepts on.
  TunnelPortVlanSet const info = miraHelper_->doGetVxlanTunnelEncapInfo(
      group, Bridging::VlanId(routeCtx->acceptingVlanId().value()), l2.vlanId, routeCtx->forwardingType());
  if (info.isEq(TunnelPortVlanSet())) return;
  // Version and members come from the same answer, so the recorded version belongs to the set
  // merged below.
  pad.tunnelVersionIs(l2.tunnel, info.version);
  pad.mergePvSet(info.pvSet, true);
}

}  // namespace Fanorel
