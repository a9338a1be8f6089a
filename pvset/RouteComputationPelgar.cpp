// The Pelgar form of the route PV-set computation: the route's entry in the Pelgar MFIB status of
// its application, the incremental start from the change record the MFIB intake keeps, and the
// hooks the routing service installs in every Mira.

#include <algorithm>
#include <vector>

#include "log/Toggle.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pkg/routing/MfibAppType.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pvset/BoundaryPvSet.h"
#include "pvset/DfPortProperty.h"
#include "pvset/RouteComputation.h"
#include "pvset/RouteComputationVesk.h"
#include "state/dirty/DirtyInfo.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleMrouteMfibPelgarMiraOptimize("MrouteMfibPelgarMiraOptimize", "Mroute.json");
Toggle::Cached const toggleMvpnMiraRefactor("MvpnMiraRefactor", "MvpnLib.json");
}  // namespace

namespace {

namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;
using PelgarRoute = Pelgar::Multicast::Fib::Route;

[[gnu::always_inline]] inline Vorn::DebugHandle *th() { return MiraTrace::review(); }
[[gnu::always_inline]] inline Flitlog::TraceHandle *fh() { return MiraTrace::reviewRing(); }

RouteEntryFields entryFields(PelgarRoute const &e) {
  return RouteEntryFields{e.iif(), e.iifFrr(), e.notify(), e.fastdrop(), e.programmable(), e.routeFlags()};
}

// The route's entry: the status's route, one made for a prefix group, or (no entry, see
// docs/decisions.md) a blank one, which computes an output without interfaces.
Vorn::PtrConst<PelgarRoute> pelgarEntry(Mira const &mira, Vorn::PtrConst<PelgarRoute> read, Mroute const &mroute) {
  using Routing::Multicast::Fib::PimIntf::PrefixKey;
  using Routing::Multicast::Fib::PimIntf::PrefixRouteInfo;
  auto const &key = mroute.key();
  if (read) return read;
  auto made = PelgarRoute::RouteIs(key);
  if (PrefixRouteInfo::isPrefixGroup(key.group())) {
    auto const &pim = mira.pimIntfStatus();
    made->iifIs(pim ? pim->srcToIntfMap(PrefixKey(mira.vrfName(), key.source())) : Nivo::IntfId());
    made->routeFlagsIs(Routing::Multicast::Fib::RouteFlag::toCpu);
  } else {
    DTRACE(th(), 3, "VRF: {} {} has no MFIB entry, computed without interfaces", mira.vrfName().value(), key);
  }
  return made;
}

bool entryHas(PelgarRoute const &entry, Nivo::IntfId intf) { return ZelSharedMem::contains(entry.intfColl(), intf); }

}  // namespace

bool decideIncremental(RouteComputation &rc) {
  Mira &mira = rc.mira;
  Mroute &route = *rc.mroute;
  bool optimize = mira.optimizeComputePortVlanSet() && toggleMrouteMfibPelgarMiraOptimize();
  auto const &record = route.l3RouteChangeInfo();
  if (!record || !record->optimize()) optimize = false;
  route.optimizeStatusIs(optimize);
  if (optimize) {
    auto const &dirt = mira.dirtyInfo();
    if (layer2LikelyDirty(rc)) {
      DTRACE(th(), 9, "computePortVlanSetMroute Layer 2 likely dirty");
      optimize = false;
    }
    // Trace only: the tunnel is looked up while some MVPN tunnel is dirty or its traces are on.
    if (dirt && (dirt->dirtyMvpnTunnel() != 0 || MiraTrace::mira()->enabled(9))) {
      auto const tunnel = mira.getMvpnTunnelId(route.key(), rc.entry.iif);
      if (dirt->dirtyMvpnTunnel() & DirtyInfo::mcastTunnelBit(tunnel))
        DTRACE(th(), 9, "computePortVlanSetMroute Mvpn tunnel underlay is dirty");
    }
    if (dirt && dirt->dirtyVplsTunnel()) {
      DTRACE(th(), 9, "computePortVlanSetMroute vpls pwIntf is dirty");
      optimize = false;
    }
    MiraConfig const *const config = rc.root.config();
    if (config && config->greMcastSupported() && dirt && dirt->dirtyGreTunnel()) {
      DTRACE(th(), 9, "computePortVlanSetMroute GRE tunnelIntf is dirty");
      optimize = false;
    }
    // Tunnel and MVPN members and side sets are built from interfaces the incremental walk may not
    // visit.
    if (!route.tunnelPvSet().empty() || !route.mvpnTunnelPvSet().empty() || route.notifyOifSet() ||
        route.staticFastdropOifSet() || route.frrOifSet() ||
        route.notifyingVlanIdValue() || route.staticFastdropVlanIdValue() || route.frrVlanIdValue()) {
      DTRACE(th(), 9, "computePortVlanSetMroute tunnel or side sets present");
      optimize = false;
    }
  }
  route.optimizeStatusIs(optimize);
  rc.optimize = optimize;
  return optimize;
}

bool incrementalStart(RouteComputation &rc, PelgarRoute const &entry, std::vector<Nivo::IntfId> &walk) {
  Mira &mira = rc.mira;
  Mroute &route = *rc.mroute;
  L3RouteChangeInfo const &record = *route.l3RouteChangeInfo();

  // The accepting interface is seeded from the route: a change of it needs the full walk's choice.
  if (route.acceptingIntfId() && record.deletedOif().has(route.acceptingIntfId())) {
    DTRACE(th(), 9, "computePortVlanSetMroute accepting interface deleted");
    return false;
  }
  walk.clear();
  for (Nivo::IntfId const intf : record.addedOif()) {
    if (!entryHas(entry, intf)) continue;
    // The record names changed interfaces, not what changed: the accepting interface may have
    // lost accept, one without forward may have lost forward (its members are seeded).
    std::uint8_t const flags = entry.getIntfFlags(intf);
    if ((flags & IntfFlag::accept) || !(flags & IntfFlag::forward) || intf == route.acceptingIntfId()) {
      DTRACE(th(), 9, "computePortVlanSetMroute changed interface {} needs the full walk", intf);
      return false;
    }
    walk.push_back(intf);
  }

  // the seed, members only (the flags are decided anew).
  if (auto const &oif = route.oifSet())
    rc.pvSet.membersOf(oif->pvSet());
  else
    rc.pvSet.reset();
  rc.ctx->acceptingVlanIdIs(route.acceptingVlanId());
  rc.ctx->acceptingIntfIdIs(route.acceptingIntfId());
  rc.acceptingChosen = true;
  rc.noRpf = route.noRpf();
  rc.mvpnTunnelFilter = route.mvpnTunnelFilter();

  // the deleted interfaces.
  std::vector<std::uint16_t> &deletedVlans = rc.deletedVlans;  // ascending, each once
  for (Nivo::IntfId const intf : record.deletedOif()) {
    Bridging::VlanIdOrNone const vid = intfVlan(rc, intf);
    if (vid && vid == mira.pmsiVlan())
      rc.pmsiVlanDeleted = true;
    else if (vid && vid == rc.sbdVlan)
      rc.sbdVlanDeleted = true;
    else if (auto it = std::lower_bound(deletedVlans.begin(), deletedVlans.end(), vid.value());
             it == deletedVlans.end() || *it != vid.value())
      deletedVlans.insert(it, vid.value());
    DTRACE(th(), 3, "computePortVlanSetMroute(): VRF: {} delete oif {}, vlanId {}", mira.vrfName().value(), intf, vid);
  }

  if (record.deletedOif().empty()) {
    // what the route depends on so far stays, the walk adds the new VLANs.
    rc.vlanFilter = route.vlanFilter();
    rc.vlanPortFilter = route.vlanPortFilter();
    rc.ulTunnelFilter = route.ulTunnelFilter();
    rc.mcastTunnelFilter = route.vplsTunnelFilter();
    if (auto const &pw = route.vplsPwVersionInit())
      for (auto const &[tunnel, version] : pw->entries()) rc.vplsTvList->tVPairIs(TVPair{tunnel, version});
  } else {
    // the deleted VLANs' members go; every interface is walked again and
    // rebuilds the words and the out-LIF members, which name no VLAN to be removed by.
    for (auto it = rc.pvSet.begin(); it != rc.pvSet.end();) {
      Bridging::VlanIdOrNone const vid = Nivo::TunnelIntfId::isTunnelIntfId(it->port) ? intfVlan(rc, it->port)
                                         : it->isOutLif()                             ? Bridging::VlanIdOrNone()
                                                                                      : it->vlanId();
      DTRACE(th(), 9, "iterating vid: {} port: {} property: {}", vid, it->port, it->flags);
      if (it->isOutLif() || std::binary_search(deletedVlans.begin(), deletedVlans.end(), vid.value())) {
        DTRACE(th(), 9, "deleting vid: {} port: {} property: {}", vid, it->port, it->flags);
        it = rc.pvSet.portVlanDel(it);
      } else {
        ++it;
      }
    }
    rc.ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone());
    rc.ctx->acceptingIntfIdIs(Nivo::IntfId());
    rc.acceptingChosen = false;
    rc.noRpf = false;
    walk.clear();
  }

  // tunnel members are computed anew.
  rc.pvSet.discard(route.tunnelPvSet());
  Bridging::VlanIdOrNone const accepting = rc.ctx->acceptingVlanId();
  if (rc.pmsiVlanDeleted && accepting && rc.root.igmpProxyDisabled(Bridging::VlanId(accepting.value())) &&
      !toggleMvpnMiraRefactor()) {
    DTRACE(th(), 9, "deleting pmsiVlan PvSet");
    rc.root.doDelMvpnTunnelPvSet(route, rc.pvSet);
  }
  clearRouteTunnels(rc);

  // the PMSI flags. The PMSI VLAN forwarded is an output as in the walk, also beside an SBD VLAN
  // (only a PMSI VLAN that is the SBD VLAN counts as the SBD VLAN there).
  rc.pmsiInOif = mira.mvpnEnabled() && mira.pmsiVlan() != rc.sbdVlan && mira.pmsiIntfId() &&
                 entryHas(entry, mira.pmsiIntfId()) &&
                 (entry.getIntfFlags(mira.pmsiIntfId()) & Routing::Multicast::Fib::IntfFlag::forward);
  rc.pmsiAbsent = rc.pmsiVlanDeleted;
  return true;
}

RouteComputationResult computePortVlanSetMroute(Mira &mira, PvSetRoot const &root, Vorn::Ptr<Mroute> const &mroute,
                                                bool enableMiraStats) {
  using Routing::Multicast::Fib::MfibAppType;
  if (!mroute) return {};
  auto const &key = mroute->key();
  Mira::MfibEntry read = mira.mfibEntry(*mroute);
  auto const status = read.app != MfibAppType::none ? read.pelgar : nullptr;
  if (!status) {
    DTRACE(th(), 1, "VRF: {} {} has no Pelgar MFIB status, not recomputed", mira.vrfName().value(), key);
    return {};
  }

  // context and entry.
  RouteComputation rc(mira, root, mroute, enableMiraStats, MfibForm::pelgar);
  startContext(rc);
  auto const entry = pelgarEntry(mira, std::move(read.pelgarRoute), *mroute);
  rc.entry = entryFields(*entry);
  sidesIs(rc);
  FLTRACE(fh(), 3, "Current %s iif %s notify %s flags %s", key, rc.entry.iif, rc.entry.notify, rc.entry.routeFlags);
  DTRACE(th(), 3, "Mira::computePortVlanSetMroute(): VRF: {} {} iif {} iifFrr {} notify {} fastdrop {} flags {}",
         mira.vrfName().value(), key, rc.entry.iif, rc.entry.iifFrr, rc.entry.notify, rc.entry.staticFastdrop,
         rc.entry.routeFlags);

  // skip checks, group, SBD VLAN, the start.
  if (skipByEntry(rc)) return {};
  groupIs(rc);
  sbdVlanIs(rc);
  // Trace only (the look-up traces too): not paid with the traces off.
  if (fh()->enabled(3) || th()->enabled(6) || fh()->enabled(6) || th()->enabled(8) || MiraTrace::mira()->enabled(9)) {
    auto const &dirt = mira.dirtyInfo();
    auto const tunnel = mira.getMvpnTunnelId(key, rc.entry.iif);
    bool const mvpnTunnelDirty = dirt && (dirt->dirtyMvpnTunnel() & DirtyInfo::mcastTunnelBit(tunnel));
    bool const isIifPmsi = rc.entry.routeFlags & Routing::Multicast::Fib::RouteFlag::pmsiIif;
    FLTRACE(fh(), 3, "computePortVlanSetMroute %s", key);
    DUOTRACE(th(), fh(), 6, "key: {} mvpnTunnelDirty: {} pmsiVlan: {} isIifPmsi: {}", key, mvpnTunnelDirty,
             mira.pmsiVlan(), isIifPmsi);
    DTRACE(th(), 8, "(): srt is {}", entry->describe());
  }
  std::vector<Nivo::IntfId> &walk = rc.walkIntfs;  // (the scratch's storage)
  walk.clear();
  bool const incremental = decideIncremental(rc) && incrementalStart(rc, *entry, walk);
  if (!incremental) {
    mroute->optimizeStatusIs(false);
    fullStart(rc);
    walk.clear();
  }

  // the walk; GRE tunnel interfaces of the whole entry.
  // Read as the MFIB's interface iterator reads them (all before the walk, so a corruption is
  // reported before the walk's traces), into storage the computations reuse.
  bool error = !Pelgar::Multicast::Fib::RouteIntfIteratorConst::read(*entry, walk, rc.pelgarIntfs);
  for (auto const &i : rc.pelgarIntfs) walkInterface(rc, i.intf, i.flags);
  if (MiraConfig const *c = root.config(); c && c->greMcastSupported()) {
    // The iterator's read of the whole entry, into the scratch's storage.
    bool const allRead = Pelgar::Multicast::Fib::RouteIntfIteratorConst::read(*entry, {}, rc.pelgarEntryIntfs);
    std::vector<Nivo::IntfId> &list = rc.greIntfs;
    list.clear();
    for (auto const &i : rc.pelgarEntryIntfs) list.push_back(i.intf);
    addGreTunnels(rc, list);
    error = error || !allRead;
  }

  // the iterator error is looked at once the tunnel and PMSI members ran.
  afterWalk(rc);
  if (error) return abandon(rc);

  finishPvSet(rc);
  mainBuild(rc);
  completeFrrSet(rc);
  return RouteComputationResult{applyToRoute(rc), false};
}

Mira::PvSetComputations routeComputations(std::shared_ptr<PvSetRoot const> root) {
  Mira::PvSetComputations c;
  c.pelgar = [root](Mira &m, Vorn::Ptr<Mroute> const &r, bool stats) {
    return computePortVlanSetMroute(m, *root, r, stats);
  };
  c.vesk = [root](Mira &m, Vorn::Ptr<Mroute> const &r, bool stats) {
    return computePortVlanSetMrouteVesk(m, *root, r, stats);
  };
  c.dfPortUpdate = [root](Mira &, Vorn::Ptr<Mroute> const &r) { return doUpdateDfPortProperty(*root, r); };
  c.boundary = [root](Mira &m, Mira::RouteKey const &key, Bridging::VlanId vlan, Bridging::VlanIdOrNone accepting) {
    return computeBoundaryPvSet(m, *root, key, vlan, accepting);
  };
  return c;
}

}  // namespace Fanorel
