// Fanorel::MiraBoundarySm: the refresh and removal of one boundary fastdrop, the time-sliced
// review of the boundary routes that dirty marks concern, and the ageing by hardware poll time.

#include <optional>
#include <vector>

#include "mira/Mira.h"
#include "mira/MiraBoundaryReactors.h"
#include "mira/MiraBoundarySm.h"
#include "mira/MiraOifSet.h"
#include "mira/MiraRoot.h"
#include "state/config/FastdropLimit.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() { return MiraBoundaryTrace::handle(); }

using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

// The VLANs of the route's fastdrop entries from `from` on, taken before the walk changes any.
std::vector<std::uint16_t> vlansFrom(BoundaryMroute const &route, std::uint16_t from) {
  std::vector<std::uint16_t> v;
  v.reserve(route.fastdropCount());
  for (auto it = route.fastdrop().container().lowerBound(from); it != route.fastdrop().end(); ++it)
    v.push_back(it->first);
  return v;
}

double fastdropLimitDefault() {
  static double const v = Routing::Multicast::Fib::Config("default").fastdropLimit();
  return v;
}
}  // namespace

bool MiraBoundarySm::pastDeadline(double deadline) const { return Zel::System::currentTime() > deadline; }

std::uint32_t MiraBoundarySm::fastdropLimit() const {
  auto const config = mira_ ? mira_->mfibConfig() : nullptr;
  return effectiveFastdropLimit(config ? config->fastdropLimit()
                                       : static_cast<std::uint32_t>(fastdropLimitDefault()));
}

// --- One flow on one VLAN ---

void MiraBoundarySm::doRefreshBoundaryFastdrop(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g,
                                               Bridging::VlanId vlan) {
  DTRACE(th(), 4, "{}doRefreshBoundaryFastdrop, (S, G, I): ({}, {}, {})", tracePrefix(), s, g, vlan);
  if (!initialized_ || !mrouteTable_) return;
  ++refreshCount_;
  RouteKey const key = boundaryRouteKey(s, g);
  auto const *hw = mira_ ? mira_->status().get() : nullptr;
  Bridging::VlanIdOrNone const accepting =
      hw && hw->acceptingVlanRequired() ? Bridging::VlanIdOrNone(vlan) : Bridging::VlanIdOrNone();
  Mira::BoundaryPvSet out;
  if (mira_)
    if (auto const &compute = mira_->pvSetComputations().boundary) out = compute(*mira_, key, vlan, accepting);
  out.pvSet.typeIs(static_cast<std::uint32_t>(key.kind()));
  out.pvSet.saveHash();

  Vorn::Ptr<BoundaryMroute> route = mrouteTable_->boundaryMroute(key);
  bool const present = route && route->fastdropHas(vlan);
  MiraRoot const *root = mira_ ? mira_->miraRoot() : nullptr;
  if (present) {
    auto const old = route->fastdrop(vlan);
    // Without a table collection every set is null: an unchanged null entry stays too.
    if (old ? old->doCmpPortVlanSet(out.pvSet) : !(root && root->mrouteTableColl())) return;
  } else if (fastdropCount_ >= fastdropLimit()) {
    // At the VRF's limit: no entry beyond it; the flow waits for room (the intake logs the limit).
    refused_.insert(Flow{s, g, vlan.value()});
    fastdropLimitReached_ = true;
    DTRACE(th(), 6, "{}fastdrop limit {} reached, ({}, {}) on vlan {} waits", tracePrefix(), fastdropLimit(), s, g,
           vlan);
    return;
  }
  DTRACE(th(), 6, "{}, programming fastdrop: {}", tracePrefix(), key.pretty());
  ++refreshChangeCount_;
  if (!route) {
    bool const synced = indexSynced();
    route = mrouteTable_->boundaryMrouteIs(key);
    indexSyncedIs(synced);
  }
  // The filters accumulate over the route's VLANs: a change on any VLAN must reach its entry.
  std::uint64_t portBits = route->vlanPortFilter() | out.vlanPortFilter;
  for (auto const &m : out.pvSet) portBits |= DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(vlan), m.port);
  route->vlanFilterIs(route->vlanFilter() | DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vlan)));
  route->vlanPortFilterIs(portBits);
  route->ulTunnelFilterIs(route->ulTunnelFilter() | out.ulTunnelFilter);
  route->fastdropIs(vlan, root ? getOifSet(*root, out.pvSet) : nullptr);
  if (!present) {
    indexEntryIs(key, vlan.value());
    fastdropCountInc(1);
    refused_.erase(Flow{s, g, vlan.value()});
    if (refused_.empty()) fastdropLimitReached_ = false;
  }
}

void MiraBoundarySm::doDelBoundaryFastdrop(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g,
                                           Bridging::VlanId vlan) {
  DTRACE(th(), 4, "{}doDelBoundaryFastdrop, (S, G, I): ({}, {}, {})", tracePrefix(), s, g, vlan);
  if (g.af() != Nivo::AddressFamily::ipv4) {
    DTRACE(th(), 6, "{}only for v4", tracePrefix());
    return;
  }
  // Every route's computation asks here: with no boundary route and no waiting flow nothing can go.
  if (refused_.empty() && (!mrouteTable_ || mrouteTable_->boundaryMrouteCount() == 0)) return;
  if (refused_.erase(Flow{s, g, vlan.value()}) && refused_.empty()) fastdropLimitReached_ = false;
  if (!mrouteTable_) return;
  RouteKey const key = boundaryRouteKey(s, g);
  Vorn::Ptr<BoundaryMroute> const route = mrouteTable_->boundaryMroute(key);
  if (!route || !route->fastdropHas(vlan)) return;
  route->fastdropDel(vlan);
  indexEntryDel(key, vlan.value());
  entryGone(s, g, vlan.value());
  if (route->fastdropCount() != 0) {
    std::uint64_t bits = 0;
    for (auto const &[v, set] : route->fastdrop()) bits |= DirtyInfo::vlanBit(Bridging::VlanIdOrNone(v));
    route->vlanFilterIs(bits);
  } else {
    bool const synced = indexSynced();
    mrouteTable_->boundaryMrouteDel(key);
    indexSyncedIs(synced);
  }
  // Room for a waiting flow: the review makes it (a removal may run inside a route's computation,
  // whose directors a refresh must not use).
  if (!refused_.empty()) doKickReview();
}

bool MiraBoundarySm::delBoundaryFastdropIdle() const {
  return th()->mask() == 0 && refused_.empty() && (!mrouteTable_ || mrouteTable_->boundaryMrouteCount() == 0);
}

void MiraBoundarySm::entryGone(Nivo::IpGenAddr const &, Nivo::IpGenAddr const &, std::uint16_t) {
  if (fastdropCount_) fastdropCountDec(1);
}

// Room under the limit again: the flows that waited get their entries, oldest key first.
void MiraBoundarySm::retryRefused() {
  if (refused_.empty() || !initialized_) return;
  std::uint32_t const limit = fastdropLimit();
  while (!refused_.empty() && fastdropCount_ < limit) {
    Flow const f = *refused_.begin();
    refused_.erase(refused_.begin());
    doRefreshBoundaryFastdrop(std::get<0>(f), std::get<1>(f), Bridging::VlanId(std::get<2>(f)));
  }
  fastdropLimitReached_ = !refused_.empty();
}

// --- The per-VLAN index ---

void MiraBoundarySm::indexEntryIs(RouteKey const &key, std::uint16_t vlan) {
  vlanIndex_.putNewWith(vlan, [] { return Zel::OrderedSet<RouteKey>(); }).first->insert(key);
}

void MiraBoundarySm::indexEntryDel(RouteKey const &key, std::uint16_t vlan) {
  auto *routes = vlanIndex_.findMutable(vlan);
  if (!routes || !routes->erase(key)) return;
  if (routes->empty()) vlanIndex_.erase(vlan);
}

bool MiraBoundarySm::indexSynced() const {
  return mrouteTable_ && mrouteTable_->boundaryMroute().container().generation() == vlanIndexGeneration_;
}

// After this machine changed the route collection: the index has seen the new state unless the
// collection had moved before, which only another writer does.
void MiraBoundarySm::indexSyncedIs(bool synced) {
  if (synced && mrouteTable_) vlanIndexGeneration_ = mrouteTable_->boundaryMroute().container().generation();
}

void MiraBoundarySm::indexRebuild() {
  vlanIndex_.clear();
  if (!mrouteTable_) return;
  for (auto const &[key, route] : mrouteTable_->boundaryMroute())
    for (auto const &[vlan, set] : route->fastdrop()) indexEntryIs(key, vlan);
  vlanIndexGeneration_ = mrouteTable_->boundaryMroute().container().generation();
}

// --- The review ---

bool MiraBoundarySm::entryDirty(BoundaryMroute const &route, std::uint16_t vlan) const {
  DirtyInfo const &di = *dirtyInfo_;
  Bridging::VlanIdOrNone const v(vlan);
  if (di.dirtyVlan() == DirtyInfo::allBits || di.dirtyVlanBitSet().vlan(v)) return true;
  if ((di.dirtyVlanPort() & route.vlanPortFilter()) && reviewPortVlans_.vlan(v)) return true;
  if ((di.dirtyUlTunnel() & route.ulTunnelFilter()) || di.dirtyLag()) return true;
  return !di.dirtyEthGroup().empty() && di.dirtyEthGroupHas(DirtyInfo::groupEthAddr(route.key().groupAddr()));
}

bool MiraBoundarySm::reviewRoute(BoundaryMroute const &route, std::uint16_t from, double deadline,
                                 std::uint16_t *next) {
  Vorn::Ptr<BoundaryMroute const> const hold(&route);
  std::vector<std::uint16_t> vlans;
  for (auto it = route.fastdrop().container().lowerBound(from); it != route.fastdrop().end(); ++it)
    if (entryDirty(route, it->first)) vlans.push_back(it->first);
  Nivo::IpGenAddr const s = route.key().sourceAddr();
  Nivo::IpGenAddr const g = route.key().groupAddr();
  for (std::size_t i = 0; i < vlans.size(); ++i) {
    if (route.fastdropHas(Bridging::VlanId(vlans[i]))) {
      DTRACE(th(), 8, "{}Refresh boundary ({}, {}, {})", tracePrefix(), s, g, vlans[i]);
      doRefreshBoundaryFastdrop(s, g, Bridging::VlanId(vlans[i]));
    }
    if (i + 1 < vlans.size() && pastDeadline(deadline)) {
      DTRACE(th(), 6, "{}Yielding fastdrop review at vlanId: {}", tracePrefix(), vlans[i + 1]);
      *next = vlans[i + 1];
      return false;
    }
  }
  return true;
}

bool MiraBoundarySm::indexServes() const {
  DirtyInfo const &di = *dirtyInfo_;
  return di.dirtyVlan() != DirtyInfo::allBits && di.dirtyUlTunnel() == 0 && di.dirtyLag() == 0 &&
         di.dirtyEthGroup().empty();
}

void MiraBoundarySm::suspendAt(RouteKey const &at, std::uint16_t vlan) {
  DTRACE(th(), 6, "{}Yielding boundary review at: {}", tracePrefix(), at.pretty());
  currentBookmark_ = at;
  vlanIdBookmark_ = vlan;
  reviewInProgress_ = true;
  reviewTimerOrDefault().doUpdateNextReviewImmediately();
  DTRACE(th(), 6, "{}Suspending review, key: {}, vlanId: {}", tracePrefix(), at.pretty(), vlan);
}

void MiraBoundarySm::doReview() {
  DTRACE(th(), 4, "{}doReview", tracePrefix());
  if (!initialized_) {
    DTRACE(th(), 4, "{}Not initialized yet", tracePrefix());
    return;
  }
  double const now = Zel::System::currentTime();
  reviewTimerOrDefault().lastReviewTimeIs(now);
  dirtyInfoIs();
  retryRefused();
  auto const &marks = tableMarks();
  auto const &routes = mrouteTable_->boundaryMroute().container();
  if (routes.empty()) {
    // Nothing to refresh: whatever the lap had left is done.
    marks->clear();
    markedPortVlans_.clear();
    dirtyInfo_->clear();
    reviewPortVlans_.clear();
    startingBookmark_ = currentBookmark_ = RouteKey();
    vlanIdBookmark_ = startingVlanIdBookmark_ = 1;
    lapOverIndex_ = false;
    reviewInProgress_ = false;
    return;
  }
  double const deadline = now + reviewQuantum_;
  bool const fresh = marks->isDirty();
  if (fresh) {
    DTRACE(th(), 6, "{}mrouteTable dirtyInfo is dirty: {}", tracePrefix(), marks->stringValue());
    dirtyInfo_->mergeWith(*marks);
    reviewPortVlans_.merge(markedPortVlans_);
  }
  marks->clear();
  markedPortVlans_.clear();
  // New marks start a lap where the review stands. Marks the index cannot serve turn a lap over it
  // into one over the table, which from any route covers every route once.
  bool const overIndex = indexServes();
  if (fresh) {
    startingBookmark_ = currentBookmark_;
    startingVlanIdBookmark_ = vlanIdBookmark_;
    // Over the table the route at the bookmark is reviewed again from its first VLAN.
    if (!overIndex) vlanIdBookmark_ = startingVlanIdBookmark_ = 1;
    DTRACE(th(), 6, "{}Starting bookmark is: {}", tracePrefix(), startingBookmark_.pretty());
  }
  lapOverIndex_ = overIndex;
  if (!(overIndex ? walkIndex(deadline) : walkTable(deadline))) return;
  startingBookmark_ = currentBookmark_ = RouteKey();
  vlanIdBookmark_ = startingVlanIdBookmark_ = 1;
  lapOverIndex_ = false;
  dirtyInfo_->clear();
  reviewPortVlans_.clear();
  ++review_;
  reviewInProgress_ = false;
  DTRACE(th(), 6, "{}Boundary review complete", tracePrefix());
}

bool MiraBoundarySm::walkTable(double deadline) {
  auto const &routes = mrouteTable_->boundaryMroute().container();
  // The lap runs from startingBookmark to the end and from the first route back to it; routes are
  // addressed by key, so one deleted meanwhile is skipped and the lap still ends after each
  // remaining route once. `wrapped` tells which part of the lap the walk is in.
  bool const bounded = !startingBookmark_.isEmpty();
  RouteKey const lapEnd = startingBookmark_;
  bool wrapped = bounded && !currentBookmark_.isEmpty() && currentBookmark_ < lapEnd;
  auto it = currentBookmark_.isEmpty() ? routes.begin() : routes.lowerBound(currentBookmark_);
  DTRACE(th(), 6, "{}{} boundary review at: {}", tracePrefix(), currentBookmark_.isEmpty() ? "Beginning" : "Resuming",
         currentBookmark_.pretty());
  std::uint16_t startVlan =
      (!currentBookmark_.isEmpty() && it != routes.end() && it->first == currentBookmark_) ? vlanIdBookmark_ : 1;
  currentBookmark_ = RouteKey();
  vlanIdBookmark_ = 1;

  // Places the walk on the next route of the lap; false when the lap is over.
  auto settle = [&](auto &pos) {
    if (pos == routes.end()) {
      if (!bounded || wrapped) return false;
      wrapped = true;
      pos = routes.begin();
    }
    return !(wrapped && !(pos->first < lapEnd));
  };

  // Stepping the iterator while the collection is unchanged; a refresh never changes it, but what
  // reacts to one might.
  auto generation = routes.generation();
  while (settle(it)) {
    RouteKey const key = it->first;
    ++reviewVisits_;
    if (!dirtyInfo_->boundaryDirty(*it->second)) {
      DTRACE(th(), 9, "{}No dirty boundaries in: {}", tracePrefix(), key.pretty());
    } else {
      Vorn::Ptr<BoundaryMroute> const route = it->second;
      std::uint16_t next = 1;
      if (!reviewRoute(*route, startVlan, deadline, &next)) {
        suspendAt(key, next);
        return false;
      }
    }
    startVlan = 1;
    if (routes.generation() == generation) {
      ++it;
    } else {
      it = routes.upperBound(key);
      generation = routes.generation();
    }
    if (!settle(it)) break;
    if (pastDeadline(deadline)) {
      suspendAt(it->first, 1);
      return false;
    }
  }
  return true;
}

// The lap over the index visits the entries of the lap's VLANs in (VLAN, route) order, from
// (startingVlanIdBookmark, startingBookmark) to the end and from the first entry back to it. Every
// step seeks by key, so an entry added or removed meanwhile is met or skipped like a route of the
// table walk, and a VLAN whose last entry went is passed over.
bool MiraBoundarySm::walkIndex(double deadline) {
  if (!indexSynced()) {
    DTRACE(th(), 6, "{}the boundary routes moved under another writer: rebuilding the VLAN index", tracePrefix());
    indexRebuild();
  }
  auto const &routes = mrouteTable_->boundaryMroute().container();
  DirtyVlanBitSet lapVlans = dirtyInfo_->dirtyVlanBitSet();
  if (dirtyInfo_->dirtyVlanPort()) lapVlans.merge(reviewPortVlans_);

  struct Pos {
    std::uint16_t vlan;
    RouteKey key;
  };
  auto before = [](Pos const &a, Pos const &b) { return a.vlan != b.vlan ? a.vlan < b.vlan : a.key < b.key; };
  // The first entry on a lap VLAN at (vlan, *key) or past it (`after`: strictly past it); from the
  // VLAN's first entry when key is null.
  auto seek = [&](std::uint16_t vlan, RouteKey const *key, bool after) -> std::optional<Pos> {
    for (auto v = vlanIndex_.lowerBound(vlan); v != vlanIndex_.end(); ++v) {
      if (!lapVlans.vlan(Bridging::VlanIdOrNone(v->first))) continue;
      auto const &keys = v->second;
      auto k = keys.begin();
      if (key && v->first == vlan) k = after ? keys.upperBound(*key) : keys.lowerBound(*key);
      if (k != keys.end()) return Pos{v->first, *k};
    }
    return std::nullopt;
  };

  bool const bounded = !startingBookmark_.isEmpty();
  Pos const lapEnd{startingVlanIdBookmark_, startingBookmark_};
  bool const resuming = !currentBookmark_.isEmpty();
  Pos const at{vlanIdBookmark_, currentBookmark_};
  bool wrapped = bounded && resuming && before(at, lapEnd);
  DTRACE(th(), 6, "{}{} boundary review over the VLAN index at: {} {}", tracePrefix(),
         resuming ? "Resuming" : "Beginning", at.vlan, at.key.pretty());
  std::optional<Pos> pos = resuming ? seek(at.vlan, &at.key, false) : seek(0, nullptr, false);
  currentBookmark_ = RouteKey();
  vlanIdBookmark_ = 1;

  auto settle = [&](std::optional<Pos> &p) {
    if (!p) {
      if (!bounded || wrapped) return false;
      wrapped = true;
      p = seek(0, nullptr, false);
      if (!p) return false;
    }
    return !(wrapped && !before(*p, lapEnd));
  };

  while (settle(pos)) {
    Pos const here = *pos;
    ++reviewVisits_;
    Bridging::VlanId const vlan(here.vlan);
    auto const *found = routes.find(here.key);
    if (found && (*found)->fastdropHas(vlan) && entryDirty(**found, here.vlan)) {
      Vorn::Ptr<BoundaryMroute> const route = *found;
      DTRACE(th(), 8, "{}Refresh boundary ({}, {}, {})", tracePrefix(), here.key.sourceAddr(), here.key.groupAddr(),
             here.vlan);
      doRefreshBoundaryFastdrop(here.key.sourceAddr(), here.key.groupAddr(), vlan);
    }
    pos = seek(here.vlan, &here.key, true);
    if (!settle(pos)) break;
    if (pastDeadline(deadline)) {
      suspendAt(pos->key, pos->vlan);
      return false;
    }
  }
  return true;
}

// --- The ageing ---

void MiraBoundarySm::doReviewFastdropPollTime() {
  DTRACE(th(), 4, "{}doReviewFastdropPollTime", tracePrefix());
  if (!initialized_) {
    DTRACE(th(), 4, "{}doReviewFastdropPollTime, not initialized yet", tracePrefix());
    return;
  }
  double const deadline = Zel::System::currentTime() + fastdropPollReviewQuantum_;
  double const maxAge = 2 * fastdropPollingInterval_ - 0.5;
  auto const &routes = mrouteTable_->boundaryMroute().container();
  auto it = fastdropPollSgBookmark_.isEmpty() ? routes.begin() : routes.lowerBound(fastdropPollSgBookmark_);
  std::uint16_t startVlan =
      (!fastdropPollSgBookmark_.isEmpty() && it != routes.end() && it->first == fastdropPollSgBookmark_)
          ? fastdropPollVlanIdBookmark_
          : 1;
  fastdropPollSgBookmark_ = RouteKey();
  fastdropPollVlanIdBookmark_ = 1;
  auto const vrfStatus = status_ ? status_->vrfStatus(vrfName_) : nullptr;
  bool complete = true;
  auto generation = routes.generation();

  auto intfOf = [&](std::uint16_t vlan) {
    Nivo::IntfId intf = intfVlanIdTable_ ? intfVlanIdTable_->vlanIdToIntfId(Bridging::VlanId(vlan)) : Nivo::IntfId();
    if (intf.isEmpty())
      for (auto const &[i, v] : localIntfVlanId_)
        if (v.value() == vlan) return i;
    return intf;
  };
  // One expired entry: its flow leaves the status, which removes the entry; an entry whose
  // interface is unknown cannot be addressed there and goes directly.
  auto expire = [&](RouteKey const &key, std::uint16_t vlan) {
    Nivo::IntfId const intf = intfOf(vlan);
    if (!intf.isEmpty()) doDelFastdropInfo(key, intf);
    auto const route = mrouteTable_->boundaryMroute(key);
    if (route && route->fastdropHas(Bridging::VlanId(vlan)) && (intf.isEmpty() || !fastdropStatus_))
      doDelBoundaryFastdrop(key.sourceAddr(), key.groupAddr(), Bridging::VlanId(vlan));
  };

  while (it != routes.end()) {
    RouteKey const key = it->first;
    Vorn::Ptr<BoundaryMroute> const route = it->second;
    auto const vlans = vlansFrom(*route, startVlan);
    startVlan = 1;
    auto const rs = vrfStatus ? vrfStatus->route(key) : nullptr;
    if (!rs) {
      // The hardware never programmed it, or dropped it: the flows leave the status, so the next
      // upcall records and programs them again.
      DTRACE(th(), 6, "{}, no route status {}", tracePrefix(), key.pretty());
      for (auto const vlan : vlans) expire(key, vlan);
      if (auto const left = mrouteTable_->boundaryMroute(key); left && left->fastdropCount() != 0) {
        fastdropCountDec(static_cast<std::uint16_t>(std::min<std::size_t>(left->fastdropCount(), fastdropCount_)));
        for (auto const &[vlan, set] : left->fastdrop()) indexEntryDel(key, vlan);
        left->fastdropDelAll();
      }
    } else {
      for (std::size_t i = 0; i < vlans.size(); ++i) {
        std::uint16_t const vlan = vlans[i];
        if (route->fastdropHas(Bridging::VlanId(vlan))) {
          Nivo::IntfId const intf = intfOf(vlan);
          std::string const name = intf.isEmpty() ? std::string() : intf.stringValue();
          double const polled = rs->fastdropLastPollTimeHas(name) ? rs->fastdropLastPollTime(name) : 0.0;
          double const age = Zel::System::currentTime() - polled;
          if (age < maxAge) {
            DTRACE(th(), 8, "{}, fastdrop active for {}, vlan {} {} secs ago", tracePrefix(), key.pretty(), vlan, age);
          } else {
            DTRACE(th(), 6, "{}, delete inactive or unprogrammed fastdrop {} {}", tracePrefix(), key.pretty(), vlan);
            expire(key, vlan);
          }
        }
        if (i + 1 < vlans.size() && pastDeadline(deadline)) {
          fastdropPollSgBookmark_ = key;
          fastdropPollVlanIdBookmark_ = vlans[i + 1];
          complete = false;
          break;
        }
      }
      if (!complete) break;
    }
    if (routes.generation() == generation) {
      ++it;
    } else {
      it = routes.upperBound(key);
      generation = routes.generation();
    }
    if (it != routes.end() && pastDeadline(deadline)) {
      fastdropPollSgBookmark_ = it->first;
      complete = false;
      break;
    }
  }

  fastdropPollReviewTimerOrDefault().lastReviewTimeIs(Zel::System::currentTime());
  if (complete) {
    ++fastdropPollPasses_;
    DTRACE(th(), 6, "{}, review complete. Rescheduling after {} seconds", tracePrefix(), fastdropPollingInterval_);
    doUpdateFastdropPollClock(fastdropPollingInterval_);
  } else {
    DTRACE(th(), 6, "{}, suspending review at bookmark {} {}", tracePrefix(), fastdropPollSgBookmark_.pretty(),
           fastdropPollVlanIdBookmark_);
    doUpdateFastdropPollClock(0);
  }
}

void MiraBoundarySm::doUpdateFastdropPollClock(double delay) {
  DTRACE(th(), 4, "{}doUpdateFastdropPollClock, delay: {}seconds.", tracePrefix(), delay);
  if (!initialized_) return;
  if (fastdropPollReviewTimerOrDefault().reviewPending()) {
    DTRACE(th(), 6, "{}, review already pending", tracePrefix());
    return;
  }
  if (delay != 0)
    fastdropPollClock_->timeMinIs(Zel::System::currentTime() + delay);
  else
    fastdropPollReviewTimer_->doUpdateNextReview();
}

void MiraBoundarySm::doDelFastdropInfo(RouteKey const &sg, Nivo::IntfId intf) {
  DTRACE(th(), 4, "{}doDelFastdropInfo {}, intf {}", tracePrefix(), sg.pretty(), intf);
  if (!fastdropStatus_) return;
  auto const fd = fastdropStatus_->fastdrop(intf);
  if (!fd) return;
  Nivo::IpGenAddr const s = sg.sourceAddr();
  Nivo::IpGenAddr const g = sg.groupAddr();
  if (auto const group = fd->group(g)) {
    DTRACE(th(), 6, "{}, deleting group {}, source {}, intf {}", tracePrefix(), g, s, intf);
    group->sourceDel(s);
    if (group->sourceCount() == 0) {
      DTRACE(th(), 6, "{}, cleaning up group {}", tracePrefix(), g);
      fd->groupDel(g);
    }
  }
  if (fd->groupCount() == 0 && !fd->denyPrefixTrie()) {
    DTRACE(th(), 6, "{}, cleaning up fastdrop {}", tracePrefix(), intf);
    fastdropStatus_->fastdropDel(intf);
  }
}

}  // namespace Fanorel
