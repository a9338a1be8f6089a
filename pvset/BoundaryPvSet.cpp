#include "pvset/BoundaryPvSet.h"

#include "mira/MiraTrace.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/VlanExpansion.h"
#include "state/tunnel/TVList.h"

namespace Fanorel {

Mira::BoundaryPvSet computeBoundaryPvSet(Mira &mira, PvSetRoot const &root, Mira::RouteKey const &key,
                                         Bridging::VlanId vlan, Bridging::VlanIdOrNone acceptingVlan) {
  Mira::BoundaryPvSet r;
  MiraRouteDirector *const director = root.routeDirector();
  if (!director) {
    DTRACE(MiraTrace::mira(), 1, "computeBoundaryPvSet: no route director, empty set for {}", key.pretty());
    return r;
  }
  MiraPvDirector *const pv = director->pvDirector().get();
  auto const ctx = mrouteBuilderContextFactory();
  ctx->routeKeyIs(key);
  ctx->vrfNameIs(mira.vrfName());
  ctx->acceptingVlanIdIs(acceptingVlan);
  if (pv) pv->routeCtxIs(ctx);

  PortVlanSet expanded;
  std::uint64_t mcastTunnelFilter = 0;
  bool toCpu = false;
  VlanMemberOutputs out{expanded, r.vlanPortFilter, r.ulTunnelFilter, mcastTunnelFilter, toCpu, Vorn::make<TVList>(),
                        nullptr, pv};
  addVlanToPortVlanSet(vlan.value(), key.groupAddr().mcastEtherAddress(), *ctx, root, false, out);
  director->addLegacyPvSet(expanded, false);
  director->build();
  if (pv) r.pvSet = pv->getPvSet();
  return r;
}

}  // namespace Fanorel
