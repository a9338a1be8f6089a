/*
 * Turns one L2 flood-set route key into output members and writes the result back into the route.
 * An expansion by VLAN, or by peer TEP for EVPN multihome, fills a local Expansion with members,
 * filter bits and tunnel lists. That set then passes through the root's route director and comes
 * back from its port/tunnel director, which must already hold the route's context. Only when
 * members and flags are final is the hash saved, the set compared with the route's present one,
 * and the version, filters and dirty flag written. The closures at the end bind this work to a
 * root for the L2 review.
 */
#include "pvset/L2Floodset.h"

#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/DfPortProperty.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/PvFilter.h"
#include "pvset/VlanExpansion.h"
#include "pvset/VplsPwMembers.h"
#include "state/dirty/DirtyInfo.h"
#include "trace/BlockTimer.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyType;

Vorn::DebugHandle *l2Trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::L2");
  return h;
}

Nivo::IpGenAddr unspecified(Nivo::AddressFamily af) {
  return af == Nivo::AddressFamily::ipv6 ? Nivo::IpGenAddr(Nivo::Ip6Addr()) : Nivo::IpGenAddr(Nivo::IpAddr());
}

// Null stands for "no tunnels": a missing list, an empty list and a root without a dedup table all
// give null, so callers never get an empty list object from here.
Vorn::PtrConst<DedupTVList> dedupList(PvSetRoot const &root, Vorn::Ptr<TVList> const &list) {
  DedupTVListTable *const table = root.mcastTunnelDedupTable();
  if (!list || list->empty() || !table) return nullptr;
  return table->dedup(list->entries());
}

// What either expansion leaves behind for the rest of the computation. The multihome path fills
// only the members, the VLAN port and underlay filters and the two flags, so the tunnel lists
// start as empty objects, not null, and can be merged without a check.
struct Expansion {
  PortVlanSet pvSet;
  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mcastTunnelFilter = 0;
  bool flag = false;
  bool toCpu = false;
  Vorn::Ptr<TVList> tunnelTvList = Vorn::make<TVList>();
  Vorn::Ptr<TVList> vplsTvList = Vorn::make<TVList>();
};

// The ports of the peer TEP's flood filter, each through the candidate filter.
void expandEvpnMultihome(PvSetRoot const &root, L2FloodsetSettings const &settings, IpGenRouteKey const &key,
                         Bridging::VlanId vlan, Expansion &x) {
  // Each missing piece of state ends the expansion early with x untouched. The route then gets an
  // empty set from this step, and computeL2Floodset still runs the directors and updates the
  // route.
  auto const *th = MiraTrace::mira();
  Nivo::IpGenAddr const tep = key.evpnTepIp();
  auto const *statusDir = root.vlanStatusDir();
  Vorn::PtrConst<Bridging::VlanStatus> const vlanStatus = statusDir ? statusDir->vlanStatus(vlan) : nullptr;
  if (!vlanStatus) {
    DTRACE(th, 8, "no vlan status for vid {}", vlan);
    return;
  }
  auto const *topo = root.brTopo();
  if (!topo || !topo->vidToTopoMap(vlan)) {
    DTRACE(th, 8, "no topoconfig for vlan {}", vlan);
    return;
  }
  if (root.disableL2Flooding()) {
    DTRACE(th, 8, "L2 flooding is disabled");
    return;
  }
  auto const floodSet =
      settings.vlanFilteredFloodSetDir ? settings.vlanFilteredFloodSetDir->vlanFloodSet(vlan) : nullptr;
  if (!floodSet) {
    DTRACE(th, 8, "no vlanFloodSet for vlan {}", vlan);
    return;
  }
  auto const peer = floodSet->tepFilter(tep);
  if (!peer) {
    // The route outlived its peer's status for a moment: nothing floods towards the TEP.
    DTRACE(th, 2, "no peer flood status for vlan {} tep {}", vlan, tep);
    return;
  }
  DTRACE(th, 8, "EVPN Multihome VID: {} Tep IP: {} Filter: {}", vlan, tep, peer->name());
  MiraHelper const &helper = root.miraHelperOrDefault();
  for (auto const &[port, on] : peer->floodFilter()) {
    // The peer's filter can hold a port with a false value. Such an entry must not flood, so
    // presence in the map is not enough.
    if (!on) continue;
    // The helper chooses the out-LIF value for this VLAN, port and key kind. The candidate is not
    // a member yet: maybeAddPvToPvSet decides that and also updates the filters and the CPU flag
    // in x.
    PortVlan const candidate(port, helper.doGetOutLifValue(vlan, port, key.kind()), 0, 0);
    maybeAddPvToPvSet(vlan, candidate, Nivo::EthAddr(), key.kind(), root, vlanStatus, true, x.pvSet, x.flag,
                      x.vlanPortFilter, x.ulTunnelFilter, x.toCpu);
  }
  DTRACE(th, 8, "EVPN Multihome PortVlanSet: {}", x.pvSet.pretty());
}

}  // namespace

// Kinds without a case of their own, such as multicastFloodset, get 00:00:00:00:00:01, and the
// VXLAN core side gets 00:00:00:00:00:02. The multihome value is not used for expansion, since
// computeL2Floodset takes that kind down a path that reads no group address.
Nivo::EthAddr l2FloodsetGroupAddr(IpGenRouteKey const &key) {
  switch (key.kind()) {
    case RouteKeyType::ethGroup:
      return key.ethAddr();
    case RouteKeyType::vlanFloodset:
    case RouteKeyType::evpnMultihomeFloodset:
      return Nivo::EthAddr();
    case RouteKeyType::vxlanCoreSideFloodset:
      return Nivo::EthAddr(Nivo::EthAddr::Bytes{0, 0, 0, 0, 0, 2});
    default:
      return Nivo::EthAddr(Nivo::EthAddr::Bytes{0, 0, 0, 0, 0, 1});
  }
}

// Needs a non-null route. The result tells only whether the output set object was replaced; a
// false result can still come with a new version, new filters and new tunnel lists.
bool computeL2Floodset(PvSetRoot const &root, L2FloodsetSettings const &settings, Vorn::Ptr<Mroute> const &mroute) {
  auto const *th = l2Trace();
  Mroute &route = *mroute;
  IpGenRouteKey const key = route.key();
  RouteKeyType const kind = key.kind();
  DTRACE(th, 8, "doComputeL2Floodset, {}", key.pretty());
  Flitlog::BlockTimer const timer(MiraTrace::reviewRing(), "MiraL2::doComputeL2Floodset()");
  Bridging::VlanId const vlan(key.vlanId().value());
  // Snapshot of a running count. Comparing it at the end shows whether this computation skipped a
  // contribution, whatever earlier ones had skipped.
  std::uint64_t const skippedAtStart = root.skippedContributions();

  auto ctx = MrouteBuilderContext::MrouteBuilderContextIs();
  ctx->routeKeyIs(key);
  ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan.value()));
  ctx->acceptingIntfIdIs(Nivo::VlanIntfId::vlanIdToIntfId(vlan.value()));
  ctx->vrfIdIs(Vrf::VrfIdMap::VrfId());
  auto const *coll = root.mrouteTableColl();
  ctx->groupIs(unspecified(coll ? coll->af() : Nivo::AddressFamily::ipv4));
  MiraRouteDirector *const director = root.routeDirector();
  MiraPvDirector *const pv = root.pvDirector();
  // The director gets the context before any expansion or build, so builders and resolvers see
  // this route's key and accepting VLAN and not those of the route computed before.
  if (pv) pv->routeCtxIs(ctx);

  // A GRE tunnel's internal VLAN: only platforms that program its flood sets get one.
  MiraHelper *const hook = root.miraHelper();
  // Two views of the same hook: the pointer may be null and then switches the optional CPU
  // features below off, while the reference can be called without a check.
  MiraHelper &helper = root.miraHelperOrDefault();
  auto const *intfVlans = root.intfVlanIdTable();
  Nivo::IntfId const vlanIntf = intfVlans ? intfVlans->vlanIdToIntfId(vlan) : Nivo::IntfId();
  bool const tunnelVlan = Nivo::TunnelIntfId::isTunnelIntfId(vlanIntf);
  // Leaves before the route is touched: version, output set, filters and dirty flag all stay as
  // they were.
  if (tunnelVlan && !helper.programGreTunnelL2Floodset()) return false;

  Nivo::EthAddr const group = l2FloodsetGroupAddr(key);
  std::uint64_t const vlanFilter = DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vlan.value()));
  Expansion x;
  if (kind != RouteKeyType::evpnMultihomeFloodset) {
    VlanMemberOutputs out{x.pvSet, x.vlanPortFilter, x.ulTunnelFilter, x.mcastTunnelFilter,
                          x.toCpu, x.tunnelTvList,   x.vplsTvList};
    addVlanToPortVlanSet(vlan.value(), group, *ctx, root, false, out);
  } else {
    expandEvpnMultihome(root, settings, key, vlan, x);
  }
  // Only the member set is moved out. The filters, tunnel lists and CPU flag in x are still read
  // further down.
  PortVlanSet pvSet = std::move(x.pvSet);

  // The second setting narrows the first for Ethernet groups only. With both true, an ethGroup key
  // gives true && !(true && true), so no sharing, while a vlanFloodset key still shares.
  pvSet.floodsetSharingIs(settings.allowL2FloodsetSharing &&
                          !(kind == RouteKeyType::ethGroup && settings.noL2FloodsetSharingEthGroup));

  bool const vxlanVlan = root.isVxlanVlan(vlan);
  // For these two kinds the expansion's CPU flag does not count by itself. It needs the underlay
  // hook and a VXLAN VLAN; otherwise PIM or IGMP on the VLAN has to ask for the CPU.
  if (kind == RouteKeyType::multicastFloodset || kind == RouteKeyType::multicastV6Floodset) {
    auto const *pim = root.pimEnabled();
    bool const toCpuForUnderlay = hook && hook->addUnderlayGroupsToMcastFloodSet() && vxlanVlan && x.toCpu;
    DTRACE(th, 8, "doComputeL2Floodset, toCpuForUnderlay: {}", toCpuForUnderlay);
    bool const igmpVlanEnabled =
        hook && hook->addCpuForIgmpEnabledVlan() && vxlanVlan && pim && pim->igmpVlanEnabled(vlan);
    DTRACE(th, 8, "doComputeL2Floodset, igmpVlanEnabled: {}", igmpVlanEnabled);
    pvSet.toCpuIs((pim && pim->pimVlanEnabled(vlan)) || igmpVlanEnabled || toCpuForUnderlay);
  } else {
    pvSet.toCpuIs(x.toCpu);
  }
  if (tunnelVlan && kind == RouteKeyType::multicastFloodset && helper.programGreTunnelL2Floodset())
    pvSet.toCpuIs(true);
  pvSet.cpuHerIs(vxlanVlan && hook && hook->isVxlanHERInCpu() && !hook->useVxlanCoreSideFloodset());

  route.acceptingVlanIdIs(Bridging::VlanIdOrNone(vlan.value()));

  // The builders and resolvers (LAG expansion, fix-up) over the expansion's members.
  Vorn::Ptr<TVList> const tunnels = Vorn::make<TVList>();
  MrouteFilter filter;
  bool const built = director && pv;
  if (built) {
    // A copy is needed because the director's result replaces pvSet below, and the flags are then
    // restored from this copy.
    PortVlanSet const legacy = pvSet;
    director->addLegacyPvSet(legacy, false);
    director->build();
    pvSet = pv->getPvSet();
    // The build carries members: the flags decided above go with them.
    pvSet.toCpuIs(pvSet.toCpu() || legacy.toCpu());
    pvSet.flagsIs(legacy.flags());
    pvSet.plainVlanFloodsetIs(legacy.plainVlanFloodset());
    tunnels->merge(pv->getTunnelUse());
    filter = pv->getFilter();
  } else {
    DTRACE(th, 1, "no route director, {} built from its VLAN members only and left dirty", key.pretty());
  }
  // Taken after the last change to members and flags, so that the saved hash belongs to the set
  // compared and looked up below. A later change to pvSet would have to come before this line.
  pvSet.saveHash();
  tunnels->merge(x.tunnelTvList);
  tunnels->merge(x.vplsTvList);
  route.tunVersionInitIs(dedupList(root, tunnels));
  updateVplsPwVersionSet(root, route, x.vplsTvList, x.mcastTunnelFilter);
  DTRACE(th, 8, "doComputeL2Floodset, {}", pvSet.pretty());

  bool changed = false;
  // An equal set keeps the output set object the route already holds, so getOifSet is asked only
  // for a first or a different set.
  if (!route.oifSet() || !route.oifSet()->doCmpPortVlanSet(pvSet)) {
    route.oifSetIs(root.getOifSet(pvSet));
    changed = true;
    DTRACE(th, 8, "mroute {} oifSet changed {}", key.pretty(), pvSet.pretty());
  }

  // The counter skips 0 when it wraps: 4294967295 + 1 gives 0, which is stored as 1.
  std::uint32_t version = route.version() + 1;
  if (version == 0) version = 1;
  route.versionIs(version);
  DTRACE(th, 8, "mroute {}version changed {}", key.pretty(), version);

  // Each filter joins the bits found by the expansion with those the build recorded. Without a
  // build the second part is a default filter, and the VLAN's own bit is still set.
  route.vlanFilterIs(vlanFilter | filter.vlanFilter);
  route.vlanPortFilterIs(x.vlanPortFilter | filter.vlanPortFilter);
  route.ulTunnelFilterIs(x.ulTunnelFilter | filter.ulTunnelFilter);
  route.mvpnTunnelFilterIs(filter.mvpnTunnelFilter);
  route.vplsTunnelFilterIs(x.mcastTunnelFilter | filter.vplsPwFilter);
  route.lagFilterIs(filter.lagFilter | filter.portFilter);
  // Without a director, or with a contribution skipped for a missing table, a later review
  // computes the flood set again.
  route.dirtyIs(!built || root.skippedContributions() != skippedAtStart);
  DTRACE(th, 8, "doComputeL2Floodset, Refreshed route {}", key.pretty());

  // Called last, so the hook finds the route already updated. The early return for tunnel VLANs
  // does not reach it.
  if (kind == RouteKeyType::vlanFloodset && hook) hook->handlePortVlanSetComputeDone(vlan);
  return changed;
}

// The closures share ownership of the view but keep only a plain pointer to the root, so the root
// has to outlive them. Settings are read again on each call, so a changed setting applies from the
// next computation.
MiraL2::FloodsetComputations l2FloodsetComputations(std::shared_ptr<PvSetRoot const> view, MiraRoot const &root) {
  MiraRoot const *const r = &root;
  MiraL2::FloodsetComputations c;
  c.compute = [view, r](MiraL2 &, Vorn::Ptr<Mroute> const &route) {
    L2FloodsetSettings const settings{r->allowL2FloodsetSharing(), r->noL2FloodsetSharingEthGroup(),
                                      r->vlanFilteredFloodSetDir().get()};
    return computeL2Floodset(*view, settings, route);
  };
  c.dfPortUpdate = [view](MiraL2 &, Vorn::Ptr<Mroute> const &route) {
    bool const changed = doUpdateDfPortProperty(*view, route);
    route->dirtyIs(false);
    return changed;
  };
  return c;
}

}  // namespace Fanorel
