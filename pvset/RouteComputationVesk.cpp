// The Vesk form of the route computation: its entry, its decision, its two starts and its walk
// driver. The stages it shares with the Pelgar form (pvset/RouteComputation.h) do the rest.
//
// The incremental start prunes the VLANs of the deleted forwarding interfaces from the route's
// stored output and walks only the added interfaces, so everything it seeds from the route must
// be attributable to the interfaces that remain. Where it is not (a deleted interface that was
// not a plain forwarding one, an interface kept with other flags or re-assigned to another index,
// output-LIF or pseudowire state that no VLAN owns, an added accepting interface that may come
// first, side or tunnel sets), the start gives up and the computation is full: a seeded member
// that a full computation would not produce forwards traffic where it must not go.

#include "pvset/RouteComputationVesk.h"

#include <algorithm>
#include <vector>

#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/MiraPvDirector.h"
#include "state/dirty/DirtyInfo.h"
#include "trace/BlockTimer.h"
#include "vesk/SafeRead.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleMvpnMiraRefactor("MvpnMiraRefactor", "MvpnLib.json");
}  // namespace

namespace {

using VeskRoute = Vesk::Multicast::Fib::Route;
using VeskStatus = Vesk::Multicast::Fib::Status;
using CachedIntfs = Vesk::Multicast::Fib::CachedMapRouteIntfIteratorConst<Mroute>;
using StatusIntfs = Vesk::Multicast::Fib::RouteIntfIteratorConst;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;
namespace RouteFlag = Routing::Multicast::Fib::RouteFlag;

bool mvpnMiraRefactorOn() { return toggleMvpnMiraRefactor(); }

// What the Vesk form keeps beside the shared working state.
struct VeskState {
  Vorn::PtrConst<VeskStatus> statusHold;
  VeskStatus const *status = nullptr;  // the application's Vesk MFIB status; null when none
  bool emptyEntry = false;             // no entry and no prefix group: the shortcut to the build
  bool incremental = false;            // the incremental start held
};

bool flag(std::uint8_t flags, std::uint8_t f) { return (flags & f) != 0; }

// Step 17 alone, for the entry-less shortcut (steps 13 to 16 change nothing of an empty set).
void markBidir(RouteComputation &rc) {
  if (rc.root.bidirInOifSet()) rc.pvSet.bidirIs(rc.mroute->rpaId().value() != 0);
}

// --- Step 2: the entry ---

void readEntry(RouteComputation &rc, VeskState &vs) {
  auto const &key = rc.mroute->key();
  Mira::MfibEntry const read = rc.mira.mfibEntry(*rc.mroute);
  if (read.app != Routing::Multicast::Fib::MfibAppType::none && read.vesk) {
    vs.statusHold = read.vesk;
    vs.status = read.vesk.get();
    if (read.veskRoute) rc.veskEntry = read.veskRoute;
  }
  VeskRoute const &blank = RouteComputation::blankVeskEntry();
  if (*rc.veskEntry == blank && Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::isPrefixGroup(key.group())) {
    VeskRoute &made = rc.veskEntryMade;
    made = VeskRoute();
    auto const &pim = rc.mira.pimIntfStatus();
    made.iif = pim ? pim->srcToIntfMap(Routing::Multicast::Fib::PimIntf::PrefixKey(rc.mira.vrfName(), key.source()))
                   : Nivo::IntfId();
    made.routeFlags = RouteFlag::toCpu;
    rc.veskEntry = &made;
  }
  VeskRoute const &e = *rc.veskEntry;
  rc.entry = RouteEntryFields{e.iif, e.iifFrr, e.notify, e.staticFastdrop, e.notifyProgrammable, e.routeFlags};
  vs.emptyEntry = e == blank;
  FLTRACE(MiraTrace::reviewRing(), 3, "Current %s iif %s intfs %s flags %s", key, e.iif, e.intfs.size(), e.routeFlags);
}

// --- Step 5: the decision ---

void optimizeOff(RouteComputation &rc) {
  rc.mroute->optimizeStatusIs(false);
  rc.optimize = false;
}

// Item 5: an OIF index of an unchanged interface that the MFIB now maps to another interface; on
// the way, the initial PMSI-in-output flag. Every interface is checked, not only the forwarding
// ones: the seeded accepting interface and the side interfaces come from the cache as well.
// The interfaces of (a & b) with their common flag bits, in index order, without building the
// combined entry: fn(index, flags) until it returns false.
template <class Fn>
void forEachCommon(VeskRoute const &a, VeskRoute const &b, Fn &&fn) {
  auto ib = b.intfs.begin();
  for (auto const &i : a.intfs) {
    while (ib != b.intfs.end() && ib->oifIndex < i.oifIndex) ++ib;
    if (ib == b.intfs.end()) return;
    if (ib->oifIndex != i.oifIndex) continue;
    if (std::uint8_t const f = i.flags & ib->flags)
      if (!fn(i.oifIndex, f)) return;
  }
}

void checkSilentMapping(RouteComputation &rc, VeskState const &vs) {
  Mroute const &route = *rc.mroute;
  // The common interfaces come in ascending index order, as the cache walks.
  auto const &cache = route.oifIndexIntfIdCache();
  auto ic = cache.begin();
  forEachCommon(*rc.veskEntry, route.lastSeenVeskRoute(), [&](Vesk::Multicast::Fib::OifIndex index, std::uint8_t f) {
    while (ic != cache.end() && (*ic).first < index) ++ic;
    Nivo::IntfId const cached = ic != cache.end() && (*ic).first == index ? (*ic).second : Nivo::IntfId();
    Nivo::IntfId const now =
        vs.status ? ZelSharedMem::lookup(vs.status->oifIndexIntfColl(), index).intfId : Nivo::IntfId();
    if (now != cached) {
      optimizeOff(rc);
      DTRACE(MiraTrace::review(), 9, "computePortVlanSetMrouteVesk(): Detected silent mapping change  af: {}",
             rc.mira.af());
      return false;
    }
    // The PMSI VLAN forwarded is an output as in the walk, also beside an SBD VLAN (only a PMSI
    // VLAN that is the SBD VLAN counts as the SBD VLAN there).
    if (flag(f, IntfFlag::forward) && rc.mira.mvpnEnabled() && cached == rc.mira.pmsiIntfId() &&
        rc.sbdVlan != rc.mira.pmsiVlan())
      rc.pmsiInOif = true;
    return true;
  });
}

// What the incremental start could not rebuild from the added interfaces (the tunnel members of
// every VLAN, the MVPN members, the side sets) forces a full computation; asked once the deleted
// interfaces have cleared the side state they held.
bool seededStateRebuildable(Mroute const &route) {
  return route.tunnelPvSet().empty() && route.mvpnTunnelPvSet().empty() && !route.notifyOifSet() && !route.staticFastdropOifSet() && !route.frrOifSet() &&
         route.notifyingVlanIdValue() == 0 && route.staticFastdropVlanIdValue() == 0 && route.frrVlanIdValue() == 0;
}

void decide(RouteComputation &rc, VeskState &vs) {
  Mroute &route = *rc.mroute;
  Mira const &mira = rc.mira;
  rc.optimize = mira.optimizeComputePortVlanSet();
  route.optimizeStatusIs(rc.optimize);
  sbdVlanIs(rc);
  FLTRACE(MiraTrace::reviewRing(), 3, "computePortVlanSetMrouteVesk %s fastdropDirty %s, optimize %s", route.key(),
          rc.fastdropDirtyAtStart ? "true" : "false", rc.optimize ? "true" : "false");
  if (vs.emptyEntry) return;

  VeskRoute const &last = route.lastSeenVeskRoute();
  bool const full = last == RouteComputation::blankVeskEntry() || last == *rc.veskEntry || layer2LikelyDirty(rc);
  // Without MVPN the check can only turn the computation full: skipped when it is full anyway
  // (an unchanged entry, the common case of a review, reads no OIF index).
  if (mira.mvpnEnabled() || (rc.optimize && !full)) checkSilentMapping(rc, vs);

  DirtyInfo const *const di = mira.dirtyInfo().get();
  if (full) {
    DTRACE(MiraTrace::review(), 9, "computePortVlanSetMrouteVesk(): Layer 2 likely dirty af: {}", mira.af());
    optimizeOff(rc);
  }

  // Trace only: the tunnel is looked up (which traces too) only while one of these traces is on.
  if (MiraTrace::review()->enabled(6) || MiraTrace::reviewRing()->enabled(6) ||
      (rc.pmsiInOif && MiraTrace::reviewRing()->enabled(3)) || MiraTrace::mira()->enabled(9)) {
    bool const isIifPmsi = flag(rc.entry.routeFlags, RouteFlag::pmsiIif);
    std::uint64_t const mvpnBit = DirtyInfo::mcastTunnelBit(mira.getMvpnTunnelId(route.key(), rc.entry.iif));
    bool const mvpnTunnelDirty = di && (di->dirtyMvpnTunnel() & mvpnBit) != 0;
    DUOTRACE(MiraTrace::review(), MiraTrace::reviewRing(), 6,
             "key: {} pmsiInOif: {} mvpnTunnelDirty: {} optimize: {} pmsiVlan: {} isIifPmsi: {}", route.key().pretty(),
             rc.pmsiInOif, mvpnTunnelDirty, rc.optimize, mira.pmsiVlan().value(), isIifPmsi);
    if (rc.pmsiInOif && mvpnTunnelDirty) FLTRACE(MiraTrace::reviewRing(), 3, " Mvpn Tunnel is dirty");
  }
  if (di && di->dirtyVplsTunnel() != 0) {
    DTRACE(MiraTrace::review(), 9, "(): vpls pwIntf is dirty");
    FLTRACE(MiraTrace::reviewRing(), 9, " vpls pwIntf is dirty");
    optimizeOff(rc);
  }
  MiraConfig const *const config = rc.root.config();
  if (config && config->greMcastSupported() && di && di->dirtyGreTunnel() != 0) {
    DTRACE(MiraTrace::review(), 9, "(): GRE tunnelIntf is dirty");
    FLTRACE(MiraTrace::reviewRing(), 9, " GRE tunnelIntf is dirty");
    optimizeOff(rc);
  }
  DTRACE(MiraTrace::review(), 8, "(): srt is {}", rc.veskEntry->veskString());
  DTRACE(MiraTrace::review(), 8, "lastSeen is {}", last.veskString());
  DTRACE(MiraTrace::review(), 8, "optimize is {}", rc.optimize);
  FLTRACE(MiraTrace::reviewRing(), 8, "lastSeen %s intfs %s flags %s", last.iif, last.intfs.size(), last.routeFlags);
}

// --- Step 7: the starts ---

// Item 1 of the incremental start, and what else the route's stored output depends on: the
// words the walk of the added interfaces only adds to and the pseudowire list, which the
// application writes back whole.
void seedFromRoute(RouteComputation &rc) {
  Mroute const &route = *rc.mroute;
  // Members only: the set's flags are decided anew after the walk.
  if (auto const &oif = route.oifSet())
    rc.pvSet.membersOf(oif->pvSet());
  else
    rc.pvSet.reset();
  rc.ctx->acceptingVlanIdIs(route.acceptingVlanId());
  rc.ctx->acceptingIntfIdIs(route.acceptingIntfId());
  rc.acceptingChosen = !route.acceptingIntfId().isEmpty();
  rc.noRpf = route.noRpf();
  rc.mvpnTunnelFilter = mvpnMiraRefactorOn() ? 0 : route.mvpnTunnelFilter();
  rc.vlanPortFilter = route.vlanPortFilter();
  rc.ulTunnelFilter = route.ulTunnelFilter();
  rc.mcastTunnelFilter = route.vplsTunnelFilter();
  if (auto const &pw = route.vplsPwVersionInit())
    for (auto const &[tunnel, version] : pw->entries()) rc.vplsTvList->tVPairIs(TVPair{tunnel, version});
}

// The PMSI-in-output flag keeps the initial value the decision gave it (the shared full start
// clears it).
void veskFullStart(RouteComputation &rc) {
  bool const pmsiInOif = rc.pmsiInOif;
  fullStart(rc);
  rc.pmsiInOif = pmsiInOif;
}

// After a full walk the route's OIF-index cache holds exactly the interfaces walked (the first
// `walked` of the entry): the walk updated them in place, the others go now. (Emptying it first
// would free and rebuild its storage on every computation.)
void pruneCache(Mroute &route, VeskRoute const &entry, std::size_t walked) {
  // The walk entered each walked interface: a cache of that size holds exactly those.
  if (route.oifIndexIntfIdCache().size() == walked) return;
  auto const first = entry.intfs.begin();
  auto const last = first + static_cast<std::ptrdiff_t>(walked);
  auto const walkedIndex = [&](Vesk::Multicast::Fib::OifIndex index) {
    auto it = std::lower_bound(first, last, index, [](auto const &i, auto v) { return i.oifIndex < v; });
    return it != last && it->oifIndex == index;
  };
  std::vector<Vesk::Multicast::Fib::OifIndex> gone;
  for (auto const &[index, intf] : route.oifIndexIntfIdCache())
    if (!walkedIndex(index)) gone.push_back(index);
  for (auto const index : gone) route.oifIndexIntfIdCacheDel(index);
}

// Item 3 of the incremental start: false when a deleted interface makes it give up.
bool takeDeletedInterfaces(RouteComputation &rc, VeskRoute const &deletedRoute) {
  Mroute &route = *rc.mroute;
  Mira const &mira = rc.mira;
  for (auto const i : CachedIntfs(route, deletedRoute)) {
    std::uint8_t const f = i.flags;
    DTRACE(MiraTrace::review(), 3,
           "(): VRF: {} Delete interface: {} noRpf: {} forward: {} accept: {} notify: {} frr: {} af: {}",
           mira.vrfName(), i.intf, flag(f, IntfFlag::noRpf), flag(f, IntfFlag::forward), flag(f, IntfFlag::accept),
           flag(f, IntfFlag::notify), flag(f, IntfFlag::frr), mira.af());
    if (flag(f, IntfFlag::accept)) {
      route.optimizeStatusIs(false);
      return false;
    }
    if (flag(f, IntfFlag::notify) && !flag(f, IntfFlag::forward)) {
      route.optimizeStatusIs(false);
      route.notifyingVlanIdIs(Bridging::VlanIdOrNone());
      route.notifyOifSetIs(nullptr);
      return false;
    }
    if (flag(f, IntfFlag::persistentFastdrop)) {
      route.optimizeStatusIs(false);
      route.staticFastdropVlanIdIs(Bridging::VlanIdOrNone());
      route.staticFastdropOifSetIs(nullptr);
      return false;
    }
    if (flag(f, IntfFlag::frr)) {
      route.optimizeStatusIs(false);
      route.prevFrrIs(Bridging::VlanIdOrNone(route.frrVlanIdValue()));
      route.frrVlanIdIs(Bridging::VlanIdOrNone());
      route.frrOifSetIs(nullptr);
      return false;
    }
    ZEL_ASSERT_TEXT(!i.intf.isEmpty(), "intfId");
    Bridging::VlanIdOrNone const vid = intfVlan(rc, i.intf);
    if (vid.value() != 0 && vid == mira.pmsiVlan())
      rc.pmsiVlanDeleted = true;
    else if (vid.value() != 0 && vid == rc.sbdVlan)
      rc.sbdVlanDeleted = true;
    else if (auto it = std::lower_bound(rc.deletedVlans.begin(), rc.deletedVlans.end(), vid.value());
             it == rc.deletedVlans.end() || *it != vid.value())
      rc.deletedVlans.insert(it, vid.value());
    DTRACE(MiraTrace::review(), 3, "(): VRF: {} delete oif {}, vlanId {} af: {}", mira.vrfName(), i.intf, vid.value(),
           mira.af());
    route.oifIndexIntfIdCacheDel(i.oifIndex);
  }
  return true;
}

// Item 4 with deletions: the members of the deleted VLANs leave the seeded set. Output-LIF
// members (tunnels, pseudowires, hook encapsulations) name no VLAN and the pseudowire list is not
// kept per VLAN, so with either the deletion cannot be pruned: false, and the computation is
// full. The VLAN-port word becomes the bits of the members left, as a full computation records
// them, unless a LAG resolution of the route's builds stands between its candidates and its
// members (a port channel expanded, hashed to a member or dropped): then the word keeps its
// seeded bits. The seeded tunnel words keep the deleted VLANs' bits, which only costs a
// recomputation.
bool pruneDeletedVlans(RouteComputation &rc) {
  Mroute const &route = *rc.mroute;
  if (route.vplsPwVersionInit()) return false;
  for (PortVlan const &m : rc.pvSet)
    if (m.isOutLif()) return false;
  auto const deleted = [&](std::uint16_t v) {
    return std::binary_search(rc.deletedVlans.begin(), rc.deletedVlans.end(), v);
  };
  // A VLAN that a remaining interface still stands for (an OIF index the MFIB re-assigned to the
  // same interface) keeps its members. The VLANs found are kept for the VLAN bits below.
  std::vector<std::uint16_t> &cachedVlans = rc.cachedVlans;
  cachedVlans.clear();
  for (auto const &[index, intf] : route.oifIndexIntfIdCache()) {
    std::uint16_t const vid = intfVlan(rc, intf).value();
    if (deleted(vid)) return false;
    cachedVlans.push_back(vid);
  }
  Vorn::DebugHandle const *const th = MiraTrace::review();
  if (route.lagFilter() == 0) rc.vlanPortFilter = 0;
  for (auto it = rc.pvSet.begin(); it != rc.pvSet.end();) {
    std::uint16_t const vid =
        Nivo::TunnelIntfId::isTunnelIntfId(it->port) ? intfVlan(rc, it->port).value() : it->vlanId().value();
    DTRACE(th, 9, "iterating vid: {} port: {} property: {} af: {}", vid, it->port, it->flags, rc.mira.af());
    if (deleted(vid)) {
      DTRACE(th, 9, "deleting vid: {} port: {} property: {} af: {}", vid, it->port, it->flags, rc.mira.af());
      it = rc.pvSet.portVlanDel(it);
      continue;
    }
    rc.vlanPortFilter |= DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(vid), it->port);
    ++it;
  }
  // The cache is as above; an interface without a VLAN is looked up again, as its trace counts it
  // on every look-up.
  rc.vlanFilter = 0;
  std::size_t i = 0;
  for (auto const &[index, intf] : route.oifIndexIntfIdCache()) {
    std::uint16_t const vid = cachedVlans[i++];
    rc.vlanFilter |= DirtyInfo::vlanBit(vid ? Bridging::VlanIdOrNone(vid) : intfVlan(rc, intf));
  }
  return true;
}

// An interface both entries hold with other flags. The differences carry only the changed flag
// bits, which the walk would read as the interface's flags (a noRpf bit alone, a notify bit
// without the forward bit the interface keeps): only added and removed interfaces are applied.
bool flagsChanged(VeskRoute const &a, VeskRoute const &b) {
  auto ib = b.intfs.begin();
  for (auto const &i : a.intfs) {
    while (ib != b.intfs.end() && ib->oifIndex < i.oifIndex) ++ib;
    if (ib != b.intfs.end() && ib->oifIndex == i.oifIndex && ib->flags != i.flags) return true;
  }
  return false;
}

// The interfaces only the entry holds (added) and only the last-seen entry holds (deleted), in one
// pass: the interfaces of (entry ^ last) & entry and (entry ^ last) & last once no interface both
// hold has changed its flags (flagsChanged), without the difference itself. Only the walks read
// them, and they read the interfaces: the entry's other fields, which those operators carry, are
// copied for the traces that print them.
void splitChanges(VeskRoute &added, VeskRoute &deleted, VeskRoute const &entry, VeskRoute const &last) {
  if (MiraTrace::review()->enabled(3) || MiraTrace::review()->enabled(4)) {
    VeskRoute const &blank = RouteComputation::blankVeskEntry();
    Vesk::Multicast::Fib::andInto(added, entry, blank);  // the fields, no interfaces
    Vesk::Multicast::Fib::andInto(deleted, entry, blank);
  } else {
    added.intfs.clear();
    deleted.intfs.clear();
  }
  auto ia = entry.intfs.begin();
  auto ib = last.intfs.begin();
  while (ia != entry.intfs.end() || ib != last.intfs.end()) {
    if (ib == last.intfs.end() || (ia != entry.intfs.end() && ia->oifIndex < ib->oifIndex)) {
      if (ia->flags) added.intfs.push_back(*ia);
      ++ia;
    } else if (ia == entry.intfs.end() || ib->oifIndex < ia->oifIndex) {
      if (ib->flags) deleted.intfs.push_back(*ib);
      ++ib;
    } else {
      ++ia;
      ++ib;
    }
  }
}

// The incremental start; false when it gives up (the caller then runs the full start).
bool incrementalStart(RouteComputation &rc) {
  Mroute &route = *rc.mroute;
  if (flagsChanged(*rc.veskEntry, route.lastSeenVeskRoute())) {
    DTRACE(MiraTrace::review(), 9, "computePortVlanSetMrouteVesk(): interface flags changed af: {}", rc.mira.af());
    return false;
  }
  seedFromRoute(rc);
  VeskRoute &deletedRoute = rc.veskDeleted;
  splitChanges(rc.veskAdded, deletedRoute, *rc.veskEntry, route.lastSeenVeskRoute());
  if (MiraTrace::review()->enabled(3)) {
    Vesk::Multicast::Fib::xorInto(rc.veskDiff, *rc.veskEntry, route.lastSeenVeskRoute());
    DTRACE(MiraTrace::review(), 3, "diffRoute is {}", rc.veskDiff.veskString());
  }
  DTRACE(MiraTrace::review(), 3, "deletedRoute is {}", deletedRoute.veskString());
  if (!takeDeletedInterfaces(rc, deletedRoute)) return false;
  if (!seededStateRebuildable(route)) {
    DTRACE(MiraTrace::review(), 9, "computePortVlanSetMrouteVesk(): tunnel or side sets present af: {}", rc.mira.af());
    return false;
  }

  // An added accepting interface may come before the route's in the entry's order, where a full
  // computation would take it instead.
  for (auto const &i : rc.veskAdded.intfs)
    if (flag(i.flags, IntfFlag::accept)) return false;

  if (rc.deletedVlans.empty())
    rc.vlanFilter = route.vlanFilter();
  else if (!pruneDeletedVlans(rc))
    return false;

  rc.pvSet.discard(route.tunnelPvSet());
  clearRouteTunnels(rc);
  if (rc.pmsiVlanDeleted && rc.ctx->acceptingVlanId().value() != 0 &&
      rc.root.igmpProxyDisabled(Bridging::VlanId(rc.ctx->acceptingVlanId().value())) && !mvpnMiraRefactorOn()) {
    DTRACE(MiraTrace::review(), 9, "deleting pmsiVlan PvSet");
    rc.root.doDelMvpnTunnelPvSet(route, rc.pvSet);
  }
  DTRACE(MiraTrace::review(), 4, "addedRoute is {}", rc.veskAdded.veskString());
  rc.pmsiAbsent = rc.pmsiVlanDeleted;
  return true;
}

// --- Steps 9 to 12 ---

// The walk over the entry (full) or the added interfaces (incremental), each visited interface
// entered into the route's OIF-index cache first. True when the status iterator failed.
bool walk(RouteComputation &rc, VeskState const &vs) {
  if (!vs.status) {  // a synthesized prefix-group entry has no interfaces
    if (!vs.incremental) pruneCache(*rc.mroute, *rc.veskEntry, 0);
    return false;
  }
  StatusIntfs const intfs(*vs.status, vs.incremental ? rc.veskAdded : *rc.veskEntry);
  std::size_t walked = 0;
  for (auto const &i : intfs) {
    rc.mroute->oifIndexIntfIdCacheIs(i.oifIndex, i.intf);
    ++walked;
    walkInterface(rc, i.intf, i.flags);
  }
  if (!vs.incremental) pruneCache(*rc.mroute, *rc.veskEntry, walked);
  return intfs.error();
}

// The GRE step over every tunnel interface of the whole entry, also after an incremental start;
// `intfs` is the storage the entry's interfaces are read into.
void addVeskGreTunnels(Mira const &mira, MiraPvDirector *pv, VeskStatus const *status, VeskRoute const &entry,
                       std::vector<Nivo::IntfId> &intfs) {
  intfs.clear();
  if (status)
    for (auto const &i : StatusIntfs(*status, entry)) intfs.push_back(i.intf);
  collectGreTunnels(mira, pv, entry.iif, intfs);
}

void addEntryGreTunnels(RouteComputation &rc, VeskState const &vs) {
  MiraConfig const *const config = rc.root.config();
  if (!config || !config->greMcastSupported() || !vs.status) return;
  addVeskGreTunnels(rc.mira, rc.pvDirector(), vs.status, *rc.veskEntry, rc.greIntfs);
}

// Step 11's decision table of this form.
bool sbdTunnelMembersDueVesk(RouteComputation const &rc, VeskState const &vs) {
  std::uint16_t const sbd = rc.sbdVlan.value();
  std::uint16_t const accepting = rc.ctx->acceptingVlanId().value();
  if (sbd == 0 || accepting == 0 || sbd == accepting) return false;
  Bridging::VlanId const acceptingVlan(accepting);
  if (rc.root.isVxlanVlan(acceptingVlan)) return true;
  if (rc.mira.mvpnEnabled() && !rc.root.igmpProxyDisabled(acceptingVlan)) return true;
  if (rc.sbdInOif) return true;
  if (rc.sbdVlanDeleted) return false;
  return vs.incremental && rc.mira.sbdVlanInIntfList(rc.mroute);
}

}  // namespace

RouteComputationResult computePortVlanSetMrouteVesk(Mira &mira, PvSetRoot const &root, Vorn::Ptr<Mroute> const &mroute,
                                                    bool enableMiraStats) {
  RouteComputation rc(mira, root, mroute, enableMiraStats, MfibForm::vesk);
  startContext(rc);
  VeskState vs;
  readEntry(rc, vs);
  sidesIs(rc);
  if (skipByEntry(rc)) {
    // The route keeps its output, but the review that brought it here has consumed the dirt that
    // output may now lack: the next computation must not start from it.
    mroute->lastSeenVeskRouteIs(VeskRoute());
    return {};
  }
  groupIs(rc);
  Flitlog::BlockTimer const timer(MiraTrace::reviewRing(), "computePortVlanSetMrouteVesk");
  decide(rc, vs);

  if (vs.emptyEntry) {
    markBidir(rc);
  } else {
    vs.incremental = rc.optimize && incrementalStart(rc);
    if (!vs.incremental) {
      mroute->optimizeStatusIs(false);
      veskFullStart(rc);
    }
    bool const iteratorError = walk(rc, vs);
    addEntryGreTunnels(rc, vs);
    if (sbdTunnelMembersDueVesk(rc, vs)) addSbdTunnelMembers(rc);
    addPmsiMembers(rc);
    if (iteratorError) {
      DTRACE(MiraTrace::review(), 3, "VRF: {} Iterator error inside add loop af: {}", mira.vrfName(), mira.af());
      // Cleared before the retry that abandon schedules runs: the retry must start full.
      mroute->lastSeenVeskRouteIs(VeskRoute());
      return abandon(rc);
    }
    finishPvSet(rc);
  }
  mainBuild(rc);
  completeFrrSet(rc);
  return {applyToRoute(rc), false};
}

// Defined here, beside the computation that runs the same step: the PV director it fills belongs
// to the port/VLAN set construction.
void Mira::doMaybeAddGreTunnelPvSet(Vorn::Ptr<MiraRoot> const &miraRoot, Vorn::Ptr<Mroute> const &mroute) {
  MfibEntry const read = mroute ? mfibEntry(*mroute) : MfibEntry();
  bool const found = read.app != Routing::Multicast::Fib::MfibAppType::none && read.vesk && read.veskRoute;
  std::vector<Nivo::IntfId> intfs;
  addVeskGreTunnels(*this, miraRoot ? miraRoot->pvDirector().get() : nullptr, found ? read.vesk.get() : nullptr,
                    found ? *read.veskRoute : RouteComputation::blankVeskEntry(), intfs);
}

}  // namespace Fanorel
