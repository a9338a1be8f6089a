#include "pvset/FastdropSets.h"

#include <utility>
#include <vector>

#include "mira/MiraTrace.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/SideOutputSets.h"
#include "pvset/VlanExpansion.h"
#include "state/dirty/DirtyInfo.h"

namespace Fanorel {

bool computePortVlanSetFastdrop(Mroute &mroute, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                                std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter,
                                std::uint64_t &mcastTunnelFilter, Vorn::Ptr<TVList> const &tvList) {
  if (mroute.fastdrop().empty()) return false;
  auto *const th = MiraTrace::mira();
  MiraRouteDirector *const secondary = root.secondaryRouteDirector();
  MiraPvDirector *const secondaryPv = secondary ? secondary->pvDirector().get() : nullptr;
  MiraPvDirector *const main = root.pvDirector();
  IntfVlanId::Table const *const intfVlan = root.intfVlanIdTable();
  auto const &key = mroute.key();
  Nivo::EthAddr const groupMac = key.kind() == Routing::Multicast::Fib::RouteKeyType::mroute
                                     ? DirtyInfo::groupEthAddr(key.groupAddr())
                                     : key.ethAddr();

  // The VLANs first: storing a set rewrites the collection being walked.
  std::vector<std::pair<std::uint16_t, Vorn::PtrConst<OifSet>>> const entries(mroute.fastdrop().begin(),
                                                                              mroute.fastdrop().end());
  bool changed = false;
  for (auto const &[vlan, oldSet] : entries) {
    if (vlan < Bridging::VlanId::min() || vlan > Bridging::VlanId::max()) {
      // A stored number no VLAN can have: leave the entry alone rather than build on it.
      root.invalidVlanDropsInc();
      DTRACE(th, 1, "computePortVlanSetFastdrop: fastdrop vlan {} out of range, skipped", vlan);
      continue;
    }
    Bridging::VlanId const vid(vlan);
    Nivo::IntfId const intf = intfVlan ? intfVlan->vlanIdToIntfId(vid) : Nivo::IntfId();
    PortVlanSet side;
    bool toCpu = false;
    if (main) main->scratchpad().filterVlan(Bridging::VlanIdOrNone(vlan));
    DTRACE(th, 4, "<Building Fastdrop>");

    auto fastdropCtx = ctx.clone();
    fastdropCtx->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan));
    fastdropCtx->acceptingIntfIdIs(intf);
    fastdropCtx->fastdropIs(true);
    // Installed before the expansion, so ports handed to the secondary port/tunnel director belong
    // to this build.
    if (secondaryPv) secondaryPv->routeCtxIs(fastdropCtx);

    VlanMemberOutputs out{side, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, tvList, tvList, secondaryPv};
    addVlanToPortVlanSet(vlan, groupMac, *fastdropCtx, root, false, out);
    maybePruneFromOif(root, side, Bridging::VlanIdOrNone(vlan));

    if (secondary) {
      secondary->addLegacyPvSet(side, false);
      secondary->build();
    }
    side = secondaryPv ? secondaryPv->getPvSet() : PortVlanSet();
    if (main && secondaryPv) main->scratchpad().mergeFilter(secondaryPv->getFilter());
    if (tvList && secondaryPv) tvList->merge(secondaryPv->getTunnelUse());

    if (!oldSet)
      changed = true;
    else if (!changed)
      changed = !oldSet->doCmpPortVlanSet(side);
    mroute.fastdropIs(vid, root.getOifSet(side));
  }
  return changed;
}

}  // namespace Fanorel
