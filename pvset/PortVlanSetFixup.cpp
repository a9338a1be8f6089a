/*
 * Writes the accepting VLAN, the fastdrop flag, the route kind and the hook's feature flag to the
 * director's scratchpad. The order in resolve matters: the first three fields come before the hook
 * is asked, and the hash is saved last so that no field is written after it.
 */
#include "pvset/PortVlanSetFixup.h"

#include "nivo/IntfIdKinds.h"
#include "pvset/PvSetTrace.h"

namespace Fanorel {

MiraHelper &PortVlanSetFixup::miraHelper() const {
  if (config_)
    if (auto const &h = config_->miraHelper(af_)) return *h;
  return defaultMiraHelper();
}

bool PortVlanSetFixup::needAcceptingVlanId(Vorn::PtrConst<MrouteBuilderContext> const &ctx) const {
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
  RouteKeyType const kind = ctx->forwardingType();
  // Wider than the L2 group kinds of the candidate filter: each valid kind other than mroute
  // counts. An invalid kind is judged by its interface, as an mroute is.
  bool const l2Route = kind != RouteKeyType::invalid && kind != RouteKeyType::mroute;
  // Without a configuration the answer is yes for these kinds, while without a hardware status it
  // is no for the VLAN interfaces below.
  if (l2Route) return !(config_ && config_->ignoreVlanForL2Groups());
  if (Nivo::VlanIntfId::isVlanIntfId(ctx->acceptingIntfId())) return hwStatus_ && hwStatus_->acceptingVlanRequired();
  return false;
}

void PortVlanSetFixup::resolve(Vorn::Ptr<MiraRouteDirector> const &ctx,
                               Vorn::PtrConst<MrouteBuilderContext> const &routeCtx) {
  auto *const th = PvSetTrace::fixup();
  // Looked up once for the trace and the feature flag.
  Vorn::Ptr<MiraHelper> const hook = config_ ? config_->miraHelper(af_) : nullptr;
  if (!hook) DTRACE(th, 1, "no hook object for address family {}: default answers", static_cast<unsigned>(af_));
  auto const &pvDirector = ctx ? ctx->pvDirector() : nullptr;
  if (!pvDirector || !routeCtx) {
    DTRACE(th, 1, "resolve without a port/tunnel director or a context: nothing to fix up");
    return;
  }
  DTRACE(th, 8, "resolve{}", routeCtx->stringValue());

  // An mroute accepted on Vlan10 gives 10 if the hardware status asks for it; accepted on
  // Ethernet1 it gives 0, which replaces any value already on the pad.
  std::uint16_t const acceptingVlan = needAcceptingVlanId(routeCtx) ? routeCtx->acceptingVlanId().value() : 0;
  DTRACE(th, 9, "Accepting Vlan ={}", acceptingVlan);

  // The setters compare, so a field is written only when its value differs.
  BuilderScratchpad &pad = pvDirector->scratchpad();
  pad.acceptingVlanIdIs(acceptingVlan);
  pad.fastdropIs(routeCtx->fastdrop());
  pad.typeIs(static_cast<std::uint32_t>(routeCtx->forwardingType()));

  // The hook sees the set with every member and the three fields above final.
  std::uint32_t const featureFlag =
      (hook ? *hook : defaultMiraHelper())
          .doGetMiraFeatureFlag(routeCtx->vrfName(), routeCtx->routeKey(), pad.portVlanSet());
  pad.featureFlagIs(featureFlag);
  pad.saveHash();
}

}  // namespace Fanorel
