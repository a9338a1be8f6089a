/*
 * Expands a (tunnel, VLAN) pair of a head-end-replication tunnel into PV set members through the
 * build's scratchpad. expand records the filters, picks the encapsulation VLAN with the help of
 * inOismFloodSet, has the hook fill the director's answer object, and merges that answer with its
 * version.
 */
#include "pvset/VxlanMcastHerTunnelBuilder.h"

#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"
#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::VxlanMcastHerTunnelBuilder,
                       &Fanorel::VxlanMcastHerTunnelBuilder::VxlanMcastHerTunnelBuilderIs);

namespace {

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::Builder::VxlanMcastHER");
  return h;
}

}  // namespace

VxlanMcastHerTunnelBuilder::VxlanMcastHerTunnelBuilder(
    Vorn::Ptr<MiraHelper> miraHelper, Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> tunnelConfigDir,
    Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet)
    : TunnelBuilderBase(Multicast::Tunnel::TunnelType::vxlanIR),
      miraHelper_(std::move(miraHelper)),
      tunnelConfigDir_(std::move(tunnelConfigDir)),
      oismFloodSet_(std::move(oismFloodSet)) {}

// Without flood sets, or without an entry for the VLAN, the answer is false, which sends expand to
// the SBD VLAN.
bool VxlanMcastHerTunnelBuilder::inOismFloodSet(Bridging::VlanId vlan, Nivo::IpGenAddr const &vtep) const {
  if (!oismFloodSet_) return false;
  auto const floodSet = ZelSharedMem::lookup(oismFloodSet_->floodSetColl(), vlan);
  return floodSet && ZelSharedMem::contains(floodSet->vtepColl(), vtep);
}

void VxlanMcastHerTunnelBuilder::expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) {
  DTRACE(th(), 8, "expand{}", l2);
  MrouteBuilderContext const *routeCtx = ctx ? ctx->routeCtx().get() : nullptr;
  if (!routeCtx || !routeCtx->acceptingVlanId()) {
    DTRACE(th(), 9, "Need accepting VLAN ID to determine expansion");
    return;
  }
  BuilderScratchpad &pad = ctx->scratchpad();
  Nivo::IpGenAddr const vtep = l2.tunnel.vxlan();
  Bridging::VlanIdOrNone const sbd = routeCtx->sbdVlanId();
  // The filters are set before the returns below, so a build that adds no member here still
  // records what it depends on.
  pad.filterIpTunnel(vtep);
  pad.filterVlan(l2.vlanId);
  if (sbd) pad.filterVlan(sbd);
  auto const config = tunnelConfigDir_ ? tunnelConfigDir_->vxlanMcastHerTunnelConfig(l2.tunnel) : nullptr;
  if (config && config->markedForDeletion()) {
    DTRACE(th(), 9, "Tunnel marked for deletion dont expand");
    return;
  }
  // With pair VLAN 10 and SBD VLAN 500, a VTEP listed in VLAN 10's flood set is encapsulated in
  // 10, and an unlisted one in 500. Unlisted and without an SBD VLAN, the value is none and
  // nothing is merged.
  Bridging::VlanIdOrNone const encapVlan = inOismFloodSet(l2.vlanId, vtep) ? Bridging::VlanIdOrNone(l2.vlanId) : sbd;
  if (!encapVlan || !miraHelper_) return;
  TunnelPortVlanSet &info = ctx->hookAnswer();
  miraHelper_->vxlanHerTunnelEncapInfoInto(vtep, Bridging::VlanId(encapVlan.value()), routeCtx->forwardingType(), info);
  // An answer equal to a default one means no encapsulation: no version is recorded and
  // smetPresent is left as it was.
  if (info.isEq(TunnelPortVlanSet())) return;
  pad.tunnelVersionIs(l2.tunnel, info.version);
  pad.mergePvSet(info.pvSet, true);
  if (config) config->smetPresentIs(true);
}

}  // namespace Fanorel
