// The stages of the route PV-set computation shared by both MFIB forms: the start, the walk of
// one interface, the tunnel and PMSI members, the finish of the main set, the main build and the
// application to the route.

#include "pvset/RouteComputation.h"

#include <fmt/format.h>

#include "log/Toggle.h"
#include "mira/MiraOifSet.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pkg/routing/MfibAppType.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pvset/FastdropSets.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/PvSetTrace.h"
#include "pvset/VlanExpansion.h"
#include "pvset/VlanExpansionCache.h"
#include "pvset/VplsPwMembers.h"
#include "state/dirty/DirtyInfo.h"
#include "state/route/L3RouteChangeInfo.h"
#include "state/route/MrouteTable.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleMvpnMiraRefactor("MvpnMiraRefactor", "MvpnLib.json");
Toggle::Cached const toggleOismMplsTunnel("OismMplsTunnel", "MvpnLib.json");
}  // namespace

namespace {

namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;
namespace RouteFlag = Routing::Multicast::Fib::RouteFlag;

[[gnu::always_inline]] inline Vorn::DebugHandle *th() { return MiraTrace::review(); }
[[gnu::always_inline]] inline Flitlog::TraceHandle *fh() { return MiraTrace::reviewRing(); }

bool mvpnMiraRefactor() { return toggleMvpnMiraRefactor(); }
bool oismMplsTunnel() { return toggleOismMplsTunnel(); }

char const *tf(bool b) { return b ? "True" : "False"; }

std::string vrfOf(RouteComputation const &rc) { return rc.mira.vrfName().value(); }

// The de-duplicated form of a list, or none for a null or empty one or without the table.
Vorn::PtrConst<DedupTVList> dedupList(PvSetRoot const &root, Vorn::Ptr<TVList> const &list) {
  DedupTVListTable *const table = root.mcastTunnelDedupTable();
  if (!list || list->empty() || !table) return nullptr;
  return table->dedup(list->entries());
}

void updateTunnelVersionSet(RouteComputation &rc, Vorn::Ptr<TVList> const &list) {
  DTRACE(th(), 9, "updateTunnelVersionSet {} {}", rc.mroute->key().pretty(),
         list ? list->pretty() : std::string("None"));
  rc.mroute->tunVersionInitIs(dedupList(rc.root, list));
}

void chooseAccepting(RouteComputation &rc, Bridging::VlanIdOrNone vid, Nivo::IntfId intf) {
  rc.ctx->acceptingVlanIdIs(vid);
  rc.ctx->acceptingIntfIdIs(intf);
  rc.acceptingChosen = true;
}

void expandVlan(RouteComputation &rc, Bridging::VlanId vlan) {
  bool toCpu = false;  // the set's to-CPU flag is decided after the walk
  VlanMemberOutputs out{rc.pvSet, rc.vlanPortFilter, rc.ulTunnelFilter, rc.mcastTunnelFilter,
                        toCpu,    rc.tunnelTvList,   rc.vplsTvList};
  addVlanToPortVlanSetInSlice(vlan, rc.groupMac, *rc.ctx, rc.root, rc.isPrefixGroup, out);
}

// The route's MVPN version pair: the version this build recorded for the MVPN tunnel the PMSI
// stage asked for. A build that recorded none leaves the pair (doDelMvpnTunnelPvSet clears it).
void updateMvpnVersion(RouteComputation &rc) {
  if (rc.mvpnTunnel.tunnelType() == Multicast::Tunnel::TunnelType::none || !rc.allTunnels) return;
  DedupTVPairTable *const table = rc.root.mvpnDedupTable();
  if (!table) return;
  // Ordered by tunnel, then version: the last pair of the tunnel has its highest version.
  std::optional<std::uint64_t> version;
  for (auto const &[tunnel, v] : rc.allTunnels->entries())
    if (tunnel == rc.mvpnTunnel) version = v;
  if (version) rc.mroute->mvpnVersionInitIs(table->dedup(rc.mvpnTunnel, *version));
}

// The route's MVPN tunnel (Mira::getMvpnTunnelId). Without the VRF's MVPN encapsulation status
// the look-up finds none; it is then made only while its trace is on.
Multicast::Tunnel::TunnelId mvpnTunnelOf(RouteComputation const &rc) {
  if (!rc.mira.mvpnVrfTunnelEncapStatus() && !MiraTrace::mira()->enabled(9))
    return Multicast::Tunnel::TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId());
  return rc.mira.getMvpnTunnelId(rc.mroute->key(), rc.entry.iif);
}

bool skipUnderlayVlan(RouteComputation &rc, Bridging::VlanId vlan) {
  if (!rc.underlayInfo) rc.underlayInfo = underlayRouteInfo(rc.root, rc.mroute->key());
  return skipPvSetForUnderlayRoute(rc.root, *rc.underlayInfo, rc.mroute->key(), *rc.ctx, vlan);
}

PortVlanSet const &blankPvSet() {
  static PortVlanSet const blank;
  return blank;
}

void removeFastdrop(Mroute &route, Bridging::VlanId vlan) {
  route.fastdropDel(vlan);
  route.rpfFailureCountDel(vlan);
}

}  // namespace

RouteComputation::RouteComputation(Mira &m, PvSetRoot const &r, Vorn::Ptr<Mroute> route, bool stats, MfibForm f)
    : own_(r.computationScratch().inUse ? std::make_unique<RouteComputationScratch>() : nullptr),
      scratch_(own_ ? nullptr : &r.computationScratch()),
      work_(own_ ? *own_ : *scratch_),
      mira(m),
      root(r),
      mroute(std::move(route)),
      enableMiraStats(stats),
      form(f) {
  if (scratch_) scratch_->inUse = true;
  pvSet.reset();
  tunnelPvSet.reset();
  deletedVlans.clear();
}

RouteComputation::~RouteComputation() {
  if (scratch_) scratch_->inUse = false;
}

Vesk::Multicast::Fib::Route const &RouteComputation::blankVeskEntry() {
  static Vesk::Multicast::Fib::Route const blank;
  return blank;
}

void RouteComputation::renewList(Vorn::Ptr<TVList> &list) {
  if (list && list->refCount() == 1)
    list->clear();
  else
    list = Vorn::make<TVList>();
}

namespace {

// The context of the last computation, reset, when the scratch and the main port/tunnel director
// are its only holders; otherwise a new one. A context the director still holds stays installed
// and the director is reset once, as installing a new context would; with the director's traces on
// it is dropped and installed again (each install traces its reset).
Vorn::Ptr<MrouteBuilderContext> takeContext(Vorn::Ptr<MrouteBuilderContext> kept, MiraPvDirector *pv) {
  if (kept && pv && pv->routeCtx() == kept && kept->refCount() == 2) {
    if (!PvSetTrace::builder()->enabled(8)) {
      kept->reset();
      pv->reset();
      return kept;
    }
    pv->routeCtxIs(nullptr);
  }
  if (kept && kept->refCount() == 1) {
    kept->reset();
    return kept;
  }
  return mrouteBuilderContextFactory();
}

}  // namespace

SideBuildScope RouteComputation::scope() {
  return SideBuildScope{root,       *mroute,        *ctx,           groupMac,          isPrefixGroup,
                        vlanFilter, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, tunnelTvList,
                        vplsTvList};
}

void startContext(RouteComputation &rc) {
  Mroute &route = *rc.mroute;
  MiraPvDirector *const pv = rc.pvDirector();
  rc.ctx = takeContext(std::move(rc.ctx), pv);
  rc.ctx->routeKeyIs(route.key());
  rc.ctx->vrfNameIs(rc.mira.vrfName());
  rc.ctx->vrfIdIs(rc.root.vrfId(rc.mira.vrfName()));
  if (pv) pv->routeCtxIs(rc.ctx);
  RouteComputation::renewList(rc.tunnelTvList);
  RouteComputation::renewList(rc.vplsTvList);
  rc.fastdropDirtyAtStart = route.fastdropDirty();
  // (The snapshot starts blank: most routes hold no tunnel members, and the copy costs more than the compare.)
  if (!route.tunnelPvSet().blank())
    rc.snapshot.tunnelPvSet = route.tunnelPvSet();
  else
    rc.snapshot.tunnelPvSet.reset();
  rc.snapshot.tunVersionInit = route.tunVersionInit();
  rc.snapshot.vplsPwVersionInit = route.vplsPwVersionInit();
  if (!route.mvpnTunnelPvSet().blank())
    rc.snapshot.mvpnTunnelPvSet = route.mvpnTunnelPvSet();
  else
    rc.snapshot.mvpnTunnelPvSet.reset();
  rc.snapshot.mvpnVersionInit = route.mvpnVersionInit();
  rc.mvpnTunnel = Multicast::Tunnel::TunnelId();
  rc.skippedAtStart = rc.root.skippedContributions();
}

void sidesIs(RouteComputation &rc) {
  auto const &hw = rc.mira.status();
  rc.sides.emplace(SideMfibFields{rc.entry.iif, rc.entry.notify, rc.entry.staticFastdrop, rc.entry.notifyProgrammable,
                                  hw && hw->acceptingVlanRequired(), rc.form == MfibForm::vesk});
}

Bridging::VlanIdOrNone intfVlan(RouteComputation const &rc, Nivo::IntfId intf) {
  auto const &table = rc.mira.intfVlanIdTable();
  if (!intf || !table) return Bridging::VlanIdOrNone();
  Bridging::VlanIdOrNone const vid = table->intfIdToVlanId(intf);
  if (!vid) FLTRACE(fh(), 3, " (): Unexpected %s mapped to vid %s", intf, vid.value());
  return vid;
}

bool layer2LikelyDirty(RouteComputation const &rc) {
  // The route's LAG word counts through the dirt that meets it (mrouteL2Dirty): a route through a
  // port channel is computed in full only when that port channel or a member it used changed.
  DirtyInfo const *const di = rc.mira.dirtyInfo().get();
  return (di && di->mrouteL2Dirty(*rc.mroute)) || rc.mira.vxlanIntfDirty();
}

bool skipByEntry(RouteComputation &rc) {
  auto const &key = rc.mroute->key();
  RouteEntryFields const &e = rc.entry;
  if (intfVlan(rc, e.iifFrr) && !intfVlan(rc, e.iif)) {
    FLTRACE(fh(), 3, "%s, skip processing, iif/iifFrr %s, %s", key, e.iif, e.iifFrr);
    return true;
  }
  if ((e.routeFlags & RouteFlag::pmsiIif) && (!rc.mira.pmsiVlan() || rc.mira.pmsiIntfId() != e.iif)) {
    FLTRACE(fh(), 3, "%s, skip processing, iif %s Pmsi %s", key, e.iif, rc.mira.pmsiIntfId());
    DUOTRACE(th(), fh(), 6, "Mira::computePortVlanSetMroute(): {}, skip processing, iif {} Pmsi {}", key, e.iif,
             rc.mira.pmsiIntfId());
    return true;
  }
  return false;
}

void groupIs(RouteComputation &rc) {
  rc.group = rc.mroute->key().group();  // made once: the key builds it on every read
  rc.ctx->groupIs(rc.group.addr());
  rc.groupMac = DirtyInfo::groupEthAddr(rc.group.addr());
  rc.isPrefixGroup = !rc.group.isHost();
}

void sbdVlanIs(RouteComputation &rc) {
  rc.sbdVlan = rc.root.vrfToSBDVlan(rc.mira.vrfName());
  rc.ctx->sbdVlanIdIs(rc.sbdVlan);
}

void clearRouteTunnels(RouteComputation &rc) {
  // (The setter leaves a blank set alone.)
  if (!rc.mroute->tunnelPvSet().blank()) rc.mroute->tunnelPvSetIs(blankPvSet());
  rc.mroute->tunVersionInitIs(nullptr);
}

void fullStart(RouteComputation &rc) {
  DTRACE(th(), 4, "Turning optimize off");
  FLTRACE(fh(), 4, "(): Turning optimization off, setting iif = 0");
  rc.optimize = false;
  rc.ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone());
  rc.ctx->acceptingIntfIdIs(Nivo::IntfId());
  rc.acceptingChosen = false;
  rc.pvSet.reset();
  rc.mroute->vplsPwVersionInitIs(nullptr);
  RouteComputation::renewList(rc.vplsTvList);
  rc.vlanFilter = rc.vlanPortFilter = rc.ulTunnelFilter = rc.mcastTunnelFilter = rc.mvpnTunnelFilter = 0;
  rc.noRpf = false;
  rc.pmsiInOif = false;
  rc.pmsiAbsent = true;
  rc.pmsiVlanDeleted = rc.sbdVlanDeleted = false;
  clearRouteTunnels(rc);
}

void walkInterface(RouteComputation &rc, Nivo::IntfId intf, std::uint8_t flags) {
  Mira &mira = rc.mira;
  Mroute &route = *rc.mroute;
  bool const forward = flags & IntfFlag::forward;
  bool const accept = flags & IntfFlag::accept;
  bool const notify = flags & IntfFlag::notify;
  bool const noRpf = flags & IntfFlag::noRpf;
  Bridging::VlanIdOrNone const vid = intfVlan(rc, intf);
  DTRACE(th(), 3,
         "VRF: {} Interface: {} noRpf: {} forward: {} accept: {} notify: {} persistent Fastdrop: {} frr: {} vid: {}",
         vrfOf(rc), intf, tf(noRpf), tf(forward), tf(accept), tf(notify), tf(flags & IntfFlag::persistentFastdrop),
         tf(flags & IntfFlag::frr), vid);

  // the VLAN bits and the accepting interface.
  if (forward || accept) rc.vlanFilter |= DirtyInfo::vlanBit(vid);
  if (!vid && !noRpf) return;
  bool expand = forward;
  if (accept) {
    if (!rc.acceptingChosen) {
      chooseAccepting(rc, vid, intf);
      if (noRpf) {
        rc.noRpf = true;
        return;
      }
      expand = true;
    } else if (!forward) {
      DTRACE(th(), 1, "VRF: {} Ignoring accepting-only interface {}", vrfOf(rc), intf);
      if (rc.enableMiraStats) mira.ignoredAcceptingInc(1);
      return;
    }
  }
  // A noRpf interface without a VLAN keeps its accepting and noRpf part; it has nothing to expand
  // and no VLAN to hold fastdrops or side sets.
  if (!vid) {
    if (expand) rc.root.intfDrop("MFIB interface", fmt::format("{} has noRpf and no VLAN, not expanded", intf));
    return;
  }
  Bridging::VlanId const vlan(vid.value());

  // the expansion.
  bool expandedOrKnown = false;
  if (expand) {
    static L3::VrfName const defaultVrf("default");
    if (mira.vrfName() == defaultVrf && skipUnderlayVlan(rc, vlan)) {
      DTRACE(th(), 3, "VRF: {} skip adding vlan {} to pvSet for underlay route {}", vrfOf(rc), vid, route.key());
      return;
    }
    expandedOrKnown = true;
    if (forward && vid == rc.sbdVlan) {
      rc.sbdInOif = true;
      DTRACE(th(), 3, "VRF: {} sbdVlan: {} in OIFList", vrfOf(rc), vid);
      if (!mvpnMiraRefactor() && oismMplsTunnel() && mira.pmsiVlan() == rc.sbdVlan) rc.pmsiAbsent = false;
    } else if (forward && vid == mira.pmsiVlan()) {
      rc.pmsiInOif = true;
      rc.pmsiAbsent = false;
      DTRACE(th(), 3, "VRF: {} pmsiVlan: {} in OIFList", vrfOf(rc), vid);
    } else if (vid == rc.ctx->acceptingVlanId() && MiraTrace::mira()->mask() == 0) {
      // Counted once, as the prune asks for the same count (with the count's traces on, twice),
      // and once per review slice.
      if (fwdPortsInIifInSlice(rc.root, vlan) == 1)
        pruneIifVlan(rc.pvSet, vid);
      else if (!Nivo::TunnelIntfId::isTunnelIntfId(intf))
        expandVlan(rc, vlan);
    } else if (vid == rc.ctx->acceptingVlanId() &&
               (fwdPortsInIif(rc.root, vlan) == 1 || Nivo::TunnelIntfId::isTunnelIntfId(intf))) {
      maybePruneFromOif(rc.root, rc.pvSet, vid);
    } else {
      expandVlan(rc, vlan);
    }
  }

  // the route's fastdrop entry and RPF-failure count of the VLAN.
  bool const notifyOnly = notify && !forward && !accept;
  if (expandedOrKnown || notifyOnly) {
    // (Only a forwarding interface asks for its fast-failover and PIM state.)
    bool remove = !forward;
    if (!remove) {
      auto const &smStatus = mira.sparseModeStatus();
      auto const &pim = mira.pimEnabled();
      bool const fastFailover = smStatus && smStatus->fastFailoverIntf(intf);
      remove = !fastFailover && pim && pim->pimVlanEnabled(vlan);
    }
    if (remove) removeFastdrop(route, vlan);
  }
  if ((expandedOrKnown || (!forward && !accept)) && route.rpaId().value() != 0) removeFastdrop(route, vlan);

  // the side sets (an interface without a side role adds none: the scope is not made for it).
  if (rc.sides && (flags & SideOutputSets::roleFlags)) {
    SideBuildScope scope = rc.scope();
    rc.sides->interfaceIs(scope, intf, vid, flags);
  }
}

void collectGreTunnels(Mira const &mira, MiraPvDirector *pv, Nivo::IntfId iif,
                       std::vector<Nivo::IntfId> const &entryIntfs) {
  DUOTRACE(MiraTrace::mira(), MiraTrace::miraRing(), 6, "doMaybeAddGreTunnelPvSet");
  auto const &table = mira.intfVlanIdTable();
  for (Nivo::IntfId const intf : entryIntfs) {
    if (!Nivo::TunnelIntfId::isTunnelIntfId(intf) || intf == iif) continue;
    DUOTRACE(MiraTrace::mira(), MiraTrace::miraRing(), 6, " Adding GreTunnelIntf to pvSet: {}", intf);
    Bridging::VlanIdOrNone const vid = table ? table->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
    if (!vid) {
      DTRACE(MiraTrace::mira(), 6, " GreTunnelIntf Not added to pvSet because vid is 0: {}", intf);
      continue;
    }
    if (pv) pv->addTunnel(Multicast::Tunnel::TunnelId::fromGreIntf(intf), Bridging::VlanId(vid.value()));
  }
}

void addGreTunnels(RouteComputation &rc, std::vector<Nivo::IntfId> const &entryIntfs) {
  MiraConfig const *const config = rc.root.config();
  if (!config || !config->greMcastSupported()) return;
  collectGreTunnels(rc.mira, rc.pvDirector(), rc.entry.iif, entryIntfs);
}

bool sbdTunnelMembersDue(RouteComputation const &rc) {
  Bridging::VlanIdOrNone const accepting = rc.ctx->acceptingVlanId();
  if (!rc.sbdVlan || !accepting || rc.sbdVlan == accepting) return false;
  if (rc.sbdInOif) return true;
  if (rc.root.isVxlanVlan(Bridging::VlanId(accepting.value()))) return true;
  if (!rc.optimize || rc.sbdVlanDeleted) return false;
  return rc.mira.sbdVlanInIntfList(rc.mroute);
}

void addSbdTunnelMembers(RouteComputation &rc) {
  rc.vlanFilter |= DirtyInfo::vlanBit(rc.sbdVlan);
  // Copied, not moved, into the set: its storage stays for the members the main build adds.
  PortVlanSet const made = rc.root.computeMcastTunnelPvSetForMroute(
      *rc.ctx, rc.sbdVlan, rc.mira, rc.groupMac, rc.vlanPortFilter, rc.ulTunnelFilter, rc.tunnelTvList);
  rc.tunnelPvSet = made;
  updateTunnelVersionSet(rc, rc.tunnelTvList);
  rc.pvSet.merge(rc.tunnelPvSet);
  rc.underlayToCpu = rc.tunnelPvSet.toCpu();
  DTRACE(th(), 7, "VRF: {} {}, Cpu in underaly multicast mroute: {}", vrfOf(rc), rc.mroute->key(),
         tf(rc.underlayToCpu));
}

void addPmsiMembers(RouteComputation &rc) {
  Mira &mira = rc.mira;
  Mroute &route = *rc.mroute;
  Bridging::VlanIdOrNone const accepting = rc.ctx->acceptingVlanId();
  Bridging::VlanIdOrNone const pmsiVlan = mira.pmsiVlan();
  bool const refactor = mvpnMiraRefactor();
  if (accepting && pmsiVlan && accepting != pmsiVlan && rc.pmsiInOif) {
    DTRACE(th(), 3, "VRF: {} Adding PMSI vlan", vrfOf(rc));
    rc.vlanFilter |= DirtyInfo::vlanBit(pmsiVlan);
    auto const tunnel = mvpnTunnelOf(rc);
    DTRACE(th(), 3, "(): TunnelId: {}", tunnel);
    if (refactor) {
      rc.mvpnTunnel = tunnel;
      rc.root.doMaybeAddMvpnTunnelPvSet(pmsiVlan, tunnel, route, rc.pvSet);
    } else if (tunnel.mpls().value() == 0) {
      rc.mvpnTunnelFilter = route.mvpnTunnelFilter();
      DTRACE(th(), 6, "deleting pmsiVlan PvSet since tunnel is no longer valid");
      rc.root.doDelMvpnTunnelPvSet(route, rc.pvSet);
    } else {
      if (rc.root.mvpnTunnelInputPresent()) {
        rc.mvpnTunnel = tunnel;
        rc.root.doMaybeAddMvpnTunnelPvSet(pmsiVlan, tunnel, route, rc.pvSet);
      }
      rc.mvpnTunnelFilter |= DirtyInfo::mcastTunnelBit(tunnel);
    }
    return;
  }
  if (mira.mvpnEnabled()) {
    if (rc.pmsiAbsent && (!accepting || rc.root.igmpProxyDisabled(Bridging::VlanId(accepting.value()))) && !refactor) {
      DTRACE(th(), 9, "deleting pmsiVlan PvSet");
      rc.root.doDelMvpnTunnelPvSet(route, rc.pvSet);
    }
    return;
  }
  auto const tunnel = mvpnTunnelOf(rc);
  if (refactor) {
    if (MiraPvDirector *const pv = rc.pvDirector()) pv->scratchpad().filterTunnel(tunnel);
    return;
  }
  auto const &dirt = mira.dirtyInfo();
  if (dirt && (dirt->dirtyMvpnTunnel() & DirtyInfo::mcastTunnelBit(tunnel))) {
    DTRACE(th(), 6, "deleting pmsiVlan PvSet since Mvpn is disabled");
    rc.root.doDelMvpnTunnelPvSet(route, rc.pvSet);
  }
  rc.mvpnTunnelFilter |= DirtyInfo::mcastTunnelBit(tunnel);
}

void afterWalk(RouteComputation &rc) {
  if (sbdTunnelMembersDue(rc)) addSbdTunnelMembers(rc);
  addPmsiMembers(rc);
}

RouteComputationResult abandon(RouteComputation &rc) {
  Mroute &route = *rc.mroute;
  FLTRACE(fh(), 3, ": Iterator error %s", route.key());
  DTRACE(th(), 3, "VRF: {} Iterator error", vrfOf(rc));
  // Nothing of this computation stays: the route keeps the output it had and is retried.
  route.tunnelPvSetIs(rc.snapshot.tunnelPvSet);
  route.tunVersionInitIs(rc.snapshot.tunVersionInit);
  route.vplsPwVersionInitIs(rc.snapshot.vplsPwVersionInit);
  route.mvpnTunnelPvSetIs(rc.snapshot.mvpnTunnelPvSet);
  route.mvpnVersionInitIs(rc.snapshot.mvpnVersionInit);
  if (rc.form == MfibForm::pelgar) route.l3RouteChangeInfoIs(nullptr);
  route.dirtyIs(true);
  if (route.table()) route.table()->dirtyInfoIs()->walkAllMroutesIs(true);
  rc.mira.doKickReview();
  return RouteComputationResult{rc.fastdropDirtyAtStart, true};
}

void finishPvSet(RouteComputation &rc) {
  Mroute &route = *rc.mroute;
  auto const &key = route.key();
  Bridging::VlanIdOrNone const accepting = rc.ctx->acceptingVlanId();
  DTRACE(th(), 3, "VRF: {} key ({}, {} ): done computing pvset", vrfOf(rc), key.source(), key.group());
  if (th()->enabled(3))
    for (PortVlan const &m : rc.pvSet) DTRACE(th(), 3, "VRF: {} found port: {} vlan: {}", vrfOf(rc), m.port, m.outLif);

  // a route that lost its accepting VLAN keeps no fastdrops.
  if (route.acceptingVlanIdValue() != 0 && !accepting) {
    DTRACE(th(), 3, "VRF: {} Losing accepting vlan id {} => {}.  Clear fastdrops.", vrfOf(rc),
           route.acceptingVlanIdValue(), accepting);
    route.doClearFastdrop();
  }

  // static NAT VLANs.
  if (auto const &nat = rc.mira.staticNatInfo()) {
    StaticNatIpInfo const info = nat->ipInfo(key.sourceAddr());
    if (info != StaticNatIpInfo()) {
      DTRACE(th(), 3, "VRF: {} Static Nat Ip {}", vrfOf(rc), key.sourceAddr());
      std::vector<std::uint16_t> natVlans;
      for (PortVlan const &m : rc.pvSet) {
        Bridging::VlanIdOrNone const v = m.vlanId();
        if (m.isOutLif() || !v || v != info.vlan || v == accepting) continue;
        natVlans.push_back(v.value());
      }
      for (std::uint16_t const v : natVlans) {
        DTRACE(th(), 7, "nat vlan {}", v);
        rc.pvSet.natVlanIs(v, true);
      }
    }
  }

  // to the CPU.
  bool const prefixGroup = Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::isPrefixGroup(rc.group);
  rc.pvSet.toCpuIs(rc.underlayToCpu || (rc.entry.routeFlags & RouteFlag::toCpu) || prefixGroup);

  // the bidirectional mark.
  if (rc.root.bidirInOifSet()) rc.pvSet.bidirIs(route.rpaId().value() != 0);
  DTRACE(th(), 3, "(): pvSet {}", rc.pvSet.pretty());
}

// The set is published as the VLAN members give it, and the route stays dirty for the build.
[[gnu::cold, gnu::noinline]] void buildSkipped(RouteComputation const &rc) {
  rc.root.contributionSkipped(
      fmt::format("VRF: {} no route director, {} built from its VLAN members only", vrfOf(rc), rc.mroute->key()));
}

// A contribution skipped for a missing table or director is made up by a later computation: the
// next review walks the dirty routes (re-queueing the route would loop the running queue phase
// while the table or director is still missing), and that computation starts from nothing, as the
// route's output lacks what the skipped part adds. A Pelgar route keeps a change record that
// allows no optimisation (the MFIB intake adds its later changes to it), a Vesk route a blank
// last-seen entry.
[[gnu::cold, gnu::noinline]] void leaveForFullComputation(RouteComputation const &rc) {
  Mroute &route = *rc.mroute;
  if (rc.form == MfibForm::pelgar) {
    auto record = Vorn::make<L3RouteChangeInfo>();
    record->optimizeIs(false);
    route.l3RouteChangeInfoIs(std::move(record));
  } else {
    route.lastSeenVeskRouteIs(RouteComputation::blankVeskEntry());
  }
  if (route.table()) route.table()->dirtyInfoIs()->walkAllMroutesIs(true);
}

void mainBuild(RouteComputation &rc) {
  RouteComputation::renewList(rc.allTunnels);
  MiraRouteDirector *const director = rc.root.routeDirector();
  MiraPvDirector *const pv = rc.pvDirector();
  if (!director || !pv) {
    buildSkipped(rc);
  } else {
    // The build merges members only: the flags decided above go with them.
    bool const toCpu = rc.pvSet.toCpu();
    bool const bidir = rc.pvSet.bidir();
    std::vector<std::uint16_t> natVlans;  // (most sets have none: no copy then)
    if (!rc.pvSet.natVlans().empty()) natVlans = rc.pvSet.natVlans();
    // Handed over, not copied: the set is assigned the built one right after.
    director->takeLegacyPvSet(rc.pvSet);
    director->build();
    rc.pvSet = pv->builtPvSet();  // into the storage the set already has
    rc.pvSet.toCpuIs(rc.pvSet.toCpu() || toCpu);
    for (std::uint16_t const v : natVlans) rc.pvSet.natVlanIs(v, true);
    rc.pvSet.bidirIs(bidir);
    if (!rc.pvSet.hashSaved()) rc.pvSet.saveHash();
    rc.tunnelPvSet.merge(pv->tunnelPortVlanSet());
    rc.allTunnels->merge(pv->getTunnelUse());
  }
  rc.allTunnels->merge(rc.vplsTvList);
  rc.allTunnels->merge(rc.tunnelTvList);
}

void completeFrrSet(RouteComputation &rc) {
  if (!rc.sides) return;
  SideBuildScope scope = rc.scope();
  if (rc.sides->completeFrr(scope, rc.pvSet)) rc.changed = true;
}

bool applyToRoute(RouteComputation &rc) {
  Mira &mira = rc.mira;
  Mroute &route = *rc.mroute;
  auto const &key = route.key();
  bool const refactor = mvpnMiraRefactor();
  MiraPvDirector *const pv = rc.pvDirector();
  rc.changed = rc.changed || rc.fastdropDirtyAtStart;

  // fastdrop sets, the tunnel version list, the tunnel PV set's hash.
  bool const fastdropChanged = computePortVlanSetFastdrop(route, *rc.ctx, rc.root, rc.vlanPortFilter, rc.ulTunnelFilter,
                                                          rc.mcastTunnelFilter, rc.allTunnels);
  updateTunnelVersionSet(rc, rc.allTunnels);
  // The tunnel PV set's hash, for the route; a blank set replacing a blank one is not stored (the
  // setter would leave it).
  bool const storeTunnelPvSet = !rc.tunnelPvSet.blank() || !route.tunnelPvSet().blank();
  if (storeTunnelPvSet) rc.tunnelPvSet.saveHash();

  // the main output set, compared as a whole value.
  if (route.oifSet() && route.oifSet()->doCmpPortVlanSet(rc.pvSet)) {
    rc.changed = rc.changed || fastdropChanged;
  } else {
    route.oifSetIs(rc.root.getOifSet(rc.pvSet));
    FLTRACE(fh(), 3, "(): mroute changed");
    DTRACE(th(), 3, "Mira::computePortVlanSetMroute(): VRF: {} mroute changed", vrfOf(rc));
    rc.changed = true;
  }
  if (route.fastdropDirty()) {
    FLTRACE(fh(), 3, "(): fastdropDirty changed");
    DTRACE(th(), 3, "Mira::computePortVlanSetMroute(): VRF: {} fastdropDirty changed", vrfOf(rc));
    rc.changed = true;
  }

  // accepting VLAN and interface, tunnel PV set, side sets not taken.
  route.acceptingVlanIdIs(rc.ctx->acceptingVlanId());
  route.acceptingIntfIdIs(rc.ctx->acceptingIntfId());
  if (storeTunnelPvSet) route.tunnelPvSetIs(rc.tunnelPvSet);
  if (rc.sides) rc.sides->clearUntaken(route);

  // boundary fastdrops made obsolete.
  // (Without anything to delete or trace, the source address is not even made.)
  auto const &boundary = mira.miraBoundarySm();
  if (boundary && (!boundary->delBoundaryFastdropIdle() || th()->enabled(3))) {
    std::optional<std::pair<Nivo::IpGenAddr, Nivo::IpGenAddr>> addrs;  // made once, for the first VLAN
    auto del = [&](char const *what, std::uint16_t vlan) {
      if (!vlan) return;
      DTRACE(th(), 3, "deleting boundary on {} {}", what, vlan);
      if (!addrs) addrs.emplace(key.sourceAddr(), rc.group.addr());
      boundary->doDelBoundaryFastdrop(addrs->first, addrs->second, Bridging::VlanId(vlan));
    };
    del("accepting", rc.ctx->acceptingVlanId().value());
    del("notify", route.notifyingVlanIdValue());
    del("static fastdrop", route.staticFastdropVlanIdValue());
  }

  // noRpf, fastdrops on border-router VLANs.
  route.noRpfIs(rc.noRpf);
  if (!mira.mbrVlan().empty() && route.acceptingVlanIdValue() == 0 && !route.fastdropDirty()) {
    FLTRACE(fh(), 3, "(): cleanup fastdrop for mbr intf ");
    DTRACE(th(), 3, "Mira::computePortVlanSetMroute(): VRF: {} cleanup fastdrop for MBR interface ", vrfOf(rc));
    std::vector<std::uint16_t> mbr;
    for (auto const &[vlan, set] : route.fastdrop()) {
      auto const *on = mira.mbrVlan().find(Bridging::VlanIdOrNone(vlan));
      if (on && *on) mbr.push_back(vlan);
    }
    for (std::uint16_t const vlan : mbr) route.fastdropValueDel(vlan);
  }

  // pseudowire and MVPN versions, pseudowire word, version, last-seen Vesk entry.
  updateVplsPwVersionSet(rc.root, route, rc.vplsTvList, rc.mcastTunnelFilter);
  updateMvpnVersion(rc);
  std::uint32_t version = route.version() + 1;
  if (version == 0) version = 1;
  route.versionIs(version);
  route.lastSeenVeskRouteIs(rc.form == MfibForm::vesk ? *rc.veskEntry : RouteComputation::blankVeskEntry());

  // the VRF filters follow the route's final VLAN and MVPN words, so that the per-bit
  // counts stay those of the route's own words.
  MrouteFilter const filter = pv ? pv->getFilter() : MrouteFilter();
  std::uint64_t const vlanWord = rc.vlanFilter | filter.vlanFilter;
  std::uint64_t const mvpnWord = (refactor ? filter.ulTunnelFilter : rc.mvpnTunnelFilter) | filter.mvpnTunnelFilter;
  // (Unchanged words, the common case, leave the counts alone.)
  if (auto *const table = route.table()) {
    if (std::uint64_t const changed = route.vlanFilter() ^ vlanWord) table->doUpdateVrfVlanFilter(vlanWord, changed);
    if (std::uint64_t const changed = route.mvpnTunnelFilter() ^ mvpnWord)
      table->doUpdateVrfMvpnTunnelFilter(mvpnWord, changed);
  }

  // the change record is consumed.
  if (rc.form == MfibForm::pelgar) route.l3RouteChangeInfoIs(nullptr);

  // the route's filter words; the build's filter joins them.
  route.vlanFilterIs(vlanWord);
  route.vlanPortFilterIs(rc.vlanPortFilter | filter.vlanPortFilter);
  route.ulTunnelFilterIs(rc.ulTunnelFilter | filter.ulTunnelFilter);
  route.mvpnTunnelFilterIs(mvpnWord);
  route.vplsTunnelFilterIs(route.vplsTunnelFilter() | filter.vplsPwFilter);
  // The GRE tunnels of the build, whose underlay marks them as GRE tunnels.
  std::uint64_t greWord = 0;
  if (pv)
    for (L2TunnelVlan const &t : pv->tunnel())
      if (t.tunnel.tunnelType() == Multicast::Tunnel::TunnelType::gre) greWord |= DirtyInfo::mcastTunnelBit(t.tunnel);
  route.greTunnelFilterIs(greWord);
  // The seeded members of an incremental start carry the LAG resolution of the builds that made
  // them, which this build did not repeat: their LAG and member bits stay.
  std::uint32_t const seededLagBits = rc.optimize ? route.lagFilter() : 0;
  route.lagFilterIs(seededLagBits | filter.lagFilter | filter.portFilter);
  route.fastdropDirtyIs(false);
  bool const skipped = rc.root.skippedContributions() != rc.skippedAtStart;
  route.dirtyIs(skipped);
  if (skipped) leaveForFullComputation(rc);

  DTRACE(th(), 1, "computePortVlanSetMroute () VRF: {}Refreshed route {} {} af: {}", vrfOf(rc), key.source(),
         key.group(), mira.af());
  return rc.changed;
}

}  // namespace Fanorel
