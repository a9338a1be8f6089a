// Fanorel::MfibRouteSm: route intake of one MFIB application (the route half) and its reactors.
// The (*,G) registrations, interface status and prefix routes are in MfibRouteSmWc.cpp.

#include "mira/MfibRouteSm.h"

#include <string_view>
#include <type_traits>

#include "log/Toggle.h"
#include "mira/MfibRouteSmTrace.h"
#include "mira/Mira.h"
#include "vesk/SafeRead.h"
#include "vorn/RecordPool.h"
#include "zel/Assert.h"

namespace Fanorel {

using MfibTrace::fh;
using MfibTrace::th;
using Routing::Multicast::Fib::MfibRoute;
using Routing::Multicast::Fib::PimIntf::PrefixKey;
using Routing::Multicast::Fib::PimIntf::PrefixRouteInfo;

// Watches one Pelgar route object: an iif or route-flags change re-handles the route, a change of
// its FRR iif, notify or fastdrop interface turns the route's incremental computation off.
class MfibRouteSm::NestedSm_PelgarRoute : public Zel::NotifieeConst {
 public:
  // One route record each: from a pool.
  static void *operator new(std::size_t n) { return Vorn::RecordPool<NestedSm_PelgarRoute>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<NestedSm_PelgarRoute>::give(p, n); }

  NestedSm_PelgarRoute(MfibRouteSm *owner, Pelgar::Multicast::Fib::Route const *route)
      : Zel::NotifieeConst(route), owner_(owner), key_(route->key()) {}

  Pelgar::Multicast::Fib::Route const *route() const noexcept {
    return static_cast<Pelgar::Multicast::Fib::Route const *>(notifier());
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    using R = Pelgar::Multicast::Fib::Route;
    if (!owner_ || isZombie()) return;
    if (attr == R::attrIntf_ && change.keyIs<Nivo::IntfId>()) {
      // The record lets the route's next computation walk only what changed.
      owner_->handleOifSetChange(key_, change.key<Nivo::IntfId>());
      owner_->handleRoute(key_);
    } else if (attr == R::attrIif_)
      zel_handlePelgarRoute_iif();
    else if (attr == R::attrIifFrr_)
      zel_handlePelgarRoute_iifFrr();
    else if (attr == R::attrNotify_)
      zel_handlePelgarRoute_notify();
    else if (attr == R::attrFastdrop_)
      zel_handlePelgarRoute_fastdrop();
    else if (attr == R::attrRouteFlags_)
      owner_->handleRoute(key_);
  }
  // Attached to a route object (new, or another one under the key): the four reactions once. The
  // iif reaction handles the route, which a caller that has just handled it skips; the other three
  // each turn the route's incremental computation off, which once does.
  void handleAttached(bool routeHandled, Mroute *stored) {
    Vorn::Hold keep(this);
    if (!owner_ || isZombie()) return;
    if (!routeHandled) {
      zel_handlePelgarRoute_iif();
      if (!owner_ || isZombie()) return;
    }
    owner_->handleDisableMiraOptimize(key_, stored);
  }
  void ownerDel() noexcept { owner_ = nullptr; }
  RouteKey const &key() const noexcept { return key_; }

  RouteReactorLinks<NestedSm_PelgarRoute> links;  // the owner's index's own

 private:
  void zel_handlePelgarRoute_iif() { owner_->handleRoute(key_); }
  void zel_handlePelgarRoute_iifFrr() { owner_->handleDisableMiraOptimize(key_); }
  void zel_handlePelgarRoute_notify() { owner_->handleDisableMiraOptimize(key_); }
  void zel_handlePelgarRoute_fastdrop() { owner_->handleDisableMiraOptimize(key_); }

  MfibRouteSm *owner_;
  RouteKey const key_;
};

// Resumes the walk when its deadline is reached.
class MfibRouteSm::ZelClock : public Zel::Clock::NotifieeConst {
 public:
  ZelClock(MfibRouteSm *owner, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), owner_(owner) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::timeMin_ && owner_ && !isZombie()) owner_->handleClock();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MfibRouteSm *owner_;
};

// The PIM status of one interface: a prefix of its route set came or went.
class MfibRouteSm::NestedSm_IntfStatus : public Zel::NotifieeConst {
 public:
  NestedSm_IntfStatus(MfibRouteSm *owner, Routing::Multicast::Fib::PimIntf::IntfStatus const *s)
      : Zel::NotifieeConst(s), owner_(owner), intf_(s->intfId()) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Routing::Multicast::Fib::PimIntf::IntfStatus::attrRoute_ || !owner_ || isZombie()) return;
    if (change.keyIs<Nivo::IpGenPrefix>()) handleIntfStatusRoute(change.key<Nivo::IpGenPrefix>());
  }
  void handleIntfStatusRoute(Nivo::IpGenPrefix const &prefix) {
    if (owner_) owner_->handleIntfStatusRoute(intf_, prefix);
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MfibRouteSm *owner_;
  Nivo::IntfId const intf_;
};

MfibRouteSm::MfibRouteSm(AppType appType, Vorn::PtrConst<PelgarStatus> mfibPelgar, Vorn::PtrConst<VeskStatus> mfibVesk,
                         Vorn::Ptr<MrouteTable> mrouteTable, Vorn::Ptr<IpGen::Status> ipGenStatus,
                         Vorn::Ptr<PimIntfStatus> pimIntfStatus, Mira *mira)
    : appType_(appType),
      mfibPelgar_(std::move(mfibPelgar)),
      mfibVesk_(std::move(mfibVesk)),
      mrouteTable_(std::move(mrouteTable)),
      ipGenStatus_(std::move(ipGenStatus)),
      pimIntfStatus_(std::move(pimIntfStatus)),
      mira_(mira),
      drops_(th()) {
  if (!mrouteTable_) throw Zel::NullArgumentException("Fanorel::MfibRouteSm", "mrouteTable");
  veskReactor_ = Vorn::make<Zel::Subscription<MfibRouteSm>>(this, &MfibRouteSm::veskDispatch, mfibVesk_.get());
  pelgarReactor_ = Vorn::make<Zel::Subscription<MfibRouteSm>>(this, &MfibRouteSm::pelgarDispatch, mfibPelgar_.get());
  ipGenReactor_ = Vorn::make<Zel::Subscription<MfibRouteSm>>(this, &MfibRouteSm::ipGenDispatch, ipGenStatus_.get());
  using IntfStatus = Routing::Multicast::Fib::PimIntf::IntfStatus;
  intfStatus_ = Vorn::make<IntfStatusColl>(IntfStatusColl::Hooks{
      .attr = PimIntfStatus::attrIntfStatus_,
      .lookup = [](PimIntfStatus const &s, Nivo::IntfId const &k) -> Vorn::PtrConst<IntfStatus> {
        return s.intfStatus(k);
      },
      .keys =
          [](PimIntfStatus const &s, std::function<void(Nivo::IntfId const &)> const &fn) {
            for (auto const &[k, v] : s.intfStatus()) fn(k);
          },
      .make = [this](Nivo::IntfId const &, IntfStatus const *e) { return Vorn::make<NestedSm_IntfStatus>(this, e); },
      .onEntry = {}});
  // Subscribed from the start: routes handled during the start-up walk create interface statuses
  // and prefix routes that must be followed already.
  try {
    active_ = true;
    reactorsAttachedIs(true);
    intfStatus_->sourceIs(pimIntfStatus_.get());
    handleInitialized();
    if (mfibPelgar_) {
      auto const end = ZelSharedMem::walk(mfibPelgar_->routeColl(), [&](auto const &entry) {
        if (entry.value) pelgarRouteIs(entry.value);
      });
      if (end == ZelSharedMem::WalkEnd::corrupted) {
        drops_.drop("MFIB walk", "corrupt table read");
        resumeWalkAt(Zel::ActivityFacility::clock()->now() + corruptWalkRetry);
      }
    }
  } catch (...) {
    reactorsAttachedIs(false);
    throw;
  }
}

MfibRouteSm::~MfibRouteSm() {
  tornDown_ = true;
  reactorsAttachedIs(false);
  veskReactor_->ownerDel();
  pelgarReactor_->ownerDel();
  ipGenReactor_->ownerDel();
  for (NestedSm_PelgarRoute *r = pelgarRoute_.first(); r; r = r->links.next) {
    r->zelDoZombieReactors(true);
    r->ownerDel();
  }
  pelgarRoute_.clear();
  for (auto const &[k, r] : intfStatus_->reactors()) r->ownerDel();
  if (clock_) {
    clock_->ownerDel();
    clock_->zelDoZombieReactors(true);
  }
  // Each prefix publisher withdraws its interface's prefix routes as it ends.
  prefixIntfSm_.clear();
  intfToWcColl_.clear();
}

Vorn::Ptr<MfibRouteSm> MfibRouteSm::MfibRouteSmIs(AppType appType, Vorn::PtrConst<PelgarStatus> mfibPelgar,
                                                  Vorn::PtrConst<VeskStatus> mfibVesk,
                                                  Vorn::Ptr<MrouteTable> mrouteTable,
                                                  Vorn::Ptr<IpGen::Status> ipGenStatus,
                                                  Vorn::Ptr<PimIntfStatus> pimIntfStatus, Mira *mira) {
  auto sm = Vorn::make<MfibRouteSm>(appType, std::move(mfibPelgar), std::move(mfibVesk), std::move(mrouteTable),
                                    std::move(ipGenStatus), std::move(pimIntfStatus), mira);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MfibRouteSm::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  reactorsAttachedIs(on && !zombie_);
}

void MfibRouteSm::zelDoZombieReactors(bool z) {
  if (zombie_ == z) return;
  zombie_ = z;
  reactorsAttachedIs(active_ && !z);
}

void MfibRouteSm::reactorsAttachedIs(bool attach) {
  veskReactor_->notificationActiveIs(attach);
  pelgarReactor_->notificationActiveIs(attach);
  ipGenReactor_->notificationActiveIs(attach);
  intfStatus_->notificationActiveIs(attach);
  for (NestedSm_PelgarRoute *r = pelgarRoute_.first(); r; r = r->links.next) r->notificationActiveIs(attach);
  if (clock_) clock_->notificationActiveIs(attach);
}

bool MfibRouteSm::pelgarRouteHas(RouteKey const &key) const { return pelgarRoute_.find(key) != nullptr; }

L3::VrfName MfibRouteSm::vrfName() const { return mira_ ? mira_->vrfName() : mrouteTable_->vrfName(); }

std::string MfibRouteSm::appName() const { return mfibVesk_ ? mfibVesk_->name() : stringValue(appType_); }

Bridging::VlanIdOrNone MfibRouteSm::vlanOf(Nivo::IntfId intf) const {
  if (intf.isEmpty() || !mira_ || !mira_->intfVlanIdTable()) return Bridging::VlanIdOrNone();
  return mira_->intfVlanIdTable()->intfIdToVlanId(intf);
}

std::size_t MfibRouteSm::intfStatusCount() const noexcept { return intfStatus_->size(); }

Vesk::Multicast::Fib::Route MfibRouteSm::prefixVeskRoute(RouteKey const &key) const {
  auto const *r = prefixVeskRoute_.find(key);
  return r ? *r : Vesk::Multicast::Fib::Route();
}

// --- Reactions ---

void MfibRouteSm::veskDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (tornDown_ || attr != VeskStatus::attrRoute_ || !change.keyIs<RouteKey>()) return;
  handleRoute(change.key<RouteKey>());
}

void MfibRouteSm::pelgarDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (tornDown_ || attr != PelgarStatus::attrRoute_ || !change.keyIs<RouteKey>()) return;
  RouteKey const key = change.key<RouteKey>();
  // The handling's read of the route serves the reactor below too; read again only when the
  // handling read nothing or its read failed.
  PelgarRead read;
  Vorn::Ptr<Mroute> const stored = handleRoute(key, nullptr, &read);
  if (tornDown_ || zombie_) return;
  Vorn::PtrConst<Pelgar::Multicast::Fib::Route> route;
  if (read) {
    route = std::move(*read);
  } else {
    try {
      route = mfibPelgar_->route(key);
    } catch (Vorn::CorruptionDetectedException const &e) {
      mfibPelgar_->routeColl().reportCorruption(e.what());
      drops_.drop("MFIB route", "corrupt table read");
      return;
    }
  }
  if (!route)
    pelgarRouteDel(key);
  else if (route->key() == key)
    pelgarRouteIs(route, true, stored.get());
  else
    drops_.drop("MFIB route", "object under another key");
}

void MfibRouteSm::ipGenDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (tornDown_ || attr != IpGen::Status::attrIntfInVrfChanged_) return;
  handleIpIntfStatus(ipGenStatus_->intfInVrfChanged().intfId);
}

void MfibRouteSm::pelgarRouteIs(Vorn::PtrConst<Pelgar::Multicast::Fib::Route> const &route, bool routeHandled,
                                Mroute *stored) {
  RouteKey const key = route->key();
  if (key.kind() != Routing::Multicast::Fib::mroute_ || key.af() != mrouteTable_->af()) {
    drops_.drop("MFIB route key", key.pretty());
    return;
  }
  // One probe finds the key's reactor or where the new one goes.
  std::uint32_t const h = routeKeyWordHash(key);
  auto const at = pelgarRoute_.lookUp(key, h);
  Vorn::Ptr<NestedSm_PelgarRoute> const r(
      at.found ? at.found : pelgarRoute_.insert(at, Vorn::make<NestedSm_PelgarRoute>(this, route.get()), h));
  if (!at.found) {
    r->notificationActiveIs(active_ && !zombie_);
  } else {
    if (r->route() == route.get()) return;
    r->notifierIs(route.get());
  }
  r->handleAttached(routeHandled, stored);
}

void MfibRouteSm::pelgarRouteDel(RouteKey const &key) {
  Vorn::Ptr<NestedSm_PelgarRoute> const r = pelgarRoute_.take(key);
  if (!r) return;
  r->zelDoZombieReactors(true);
  r->ownerDel();
}

void MfibRouteSm::clockIs(Zel::Clock const *clock) {
  if (!clock) {
    if (clock_) {
      clock_->ownerDel();
      clock_->zelDoZombieReactors(true);
      clock_ = nullptr;
    }
    return;
  }
  if (!clock_) {
    clock_ = Vorn::make<ZelClock>(this, clock);
    clock_->notificationActiveIs(active_ && !zombie_);
  } else {
    clock_->clockIs(clock);
  }
}

// --- Start-up and handling of one key ---

void MfibRouteSm::handleInitialized() {
  DTRACE(th(), 8, "handleInitialized af: {} vrf: {}", mrouteTable_->af(), vrfName());
  if (!mira_ || !mira_->initialized()) return;
  ZEL_ASSERT(ipGenStatus());
  ZEL_ASSERT(mfibVesk() or mfibPelgar());
  ZEL_ASSERT(not(mfibVesk() and mfibPelgar()));
  clockIs(Zel::ActivityFacility::clock().get());
  initialized_ = true;
  handleRoute();
  bool const empty = mfibVesk_ ? mfibVesk_->routeCount() == 0 : mfibPelgar_->routeCount() == 0;
  if (empty) {
    DTRACE(th(), 7, "MfibReaderDir just created with no L3 routes; kicking a review");
    mira_->doKickReview();
  }
}

bool MfibRouteSm::readRoute(RouteKey const &key, MfibRoute &route, Vesk::Multicast::Fib::Route const *read,
                            PelgarRead *pelgarRead) {
  if (read) {
    route.routeRefIs(*read);  // pinned by the walk while the key is handled
    return true;
  }
  try {
    if (mfibVesk_)
      route.routeIs(mfibVesk_->route(key));
    else if (mfibPelgar_) {
      auto pelgar = mfibPelgar_->route(key);
      if (pelgarRead) *pelgarRead = pelgar;
      route.pelgarRouteConstIs(std::move(pelgar));
    }
    return true;
  } catch (Vorn::CorruptionDetectedException const &e) {
    // An unreadable entry is not a withdrawn one: the route stays as it is.
    if (mfibVesk_)
      mfibVesk_->routeColl().reportCorruption(e.what());
    else
      mfibPelgar_->routeColl().reportCorruption(e.what());
    drops_.drop("MFIB route", "corrupt table read");
    return false;
  }
}

bool MfibRouteSm::routeProgrammable(MfibRoute const &route) const {
  using Routing::Multicast::Fib::MfibAppType;
  if (mfibVesk_) return std::string_view(mfibVesk_->name()) == "sparsemode" ? route.programmable() : true;
  if (mfibPelgar_ &&
      (mfibPelgar_->appType() == MfibAppType::sparsemode || mfibPelgar_->appType() == MfibAppType::bidir))
    return route.programmable();
  return true;
}

namespace {
// Whether the key's group is its family's prefix group. A group of another length cannot be, and
// nearly every route's group is a host address: the length answers without building the prefix.
bool isPrefixGroupKey(Routing::Multicast::Fib::IpGenRouteKey const &key) {
  auto const &group = key.groupPrefix();
  if (!group.isIp()) return false;
  static std::uint8_t const v4Len = PrefixRouteInfo::prefixGroup(Nivo::AddressFamily::ipv4).len();
  static std::uint8_t const v6Len = PrefixRouteInfo::prefixGroup(Nivo::AddressFamily::ipv6).len();
  if (group.len() != (group.af() == 1 ? v4Len : v6Len)) return false;
  return PrefixRouteInfo::isPrefixGroup(key.group());
}
}  // namespace

void MfibRouteSm::handleRoute(RouteKey const &key) { handleRoute(key, nullptr); }

Vorn::Ptr<Mroute> MfibRouteSm::handleRoute(RouteKey const &key, Vesk::Multicast::Fib::Route const *read,
                                           PelgarRead *pelgarRead) {
  if (tornDown_ || !mira_ || !mira_->initialized()) return nullptr;
  // The key comes from the application's table: one of another kind or family is dropped.
  if (key.kind() != Routing::Multicast::Fib::mroute_ || key.af() != mrouteTable_->af()) {
    drops_.drop("MFIB route key", key.pretty());
    return nullptr;
  }
  MfibRoute route(key);
  if (!readRoute(key, route, read, pelgarRead)) return nullptr;
  bool programmable = routeProgrammable(route);
  // The key is an (S,G) key (checked above), so (*,G) is its empty source: no second kind test.
  bool const starG = key.sourcePrefix().len() == 0;
  if (starG && programmable && !vlanOf(route.iif())) {
    programmable = false;
    FLTRACE(fh(), 7, "handleRoute(): (*, G) is progrmmable, but iif intfId: %s, vlanId: %s", route.iif(),
            vlanOf(route.iif()).value());
  }
  bool const prefixGroup = isPrefixGroupKey(key);
  if (prefixGroup && mrouteTable_->af() != Nivo::AddressFamily::ipv4 &&
      !Toggle::enabled("MrouteIPv6Prefix", "Mroute.json"))
    return nullptr;
  bool present;
  Nivo::IntfId acceptIntf;
  if (prefixGroup) {
    present = pimIntfStatus_ && pimIntfStatus_->srcToIntfMapHas(PrefixKey(vrfName(), key.source()));
    programmable = true;
  } else {
    present = !route.isBlankRoute();
    acceptIntf = route.iif();
  }
  if (!mira_->l3Enabled()) {
    deleteRoute(key);
  } else if (forceDelRoutes_) {
    // A prefix route goes with the last registration of its interface, which may be another
    // application's.
    if (prefixGroup && present && prefixKeptByOthers(key))
      DTRACE(th(), 7, "Prefix route {} stays: another application registers its interface", key);
    else
      removeRoute(key);
  } else if (programmable && present) {
    return addRoute(key, route, acceptIntf);
  } else {
    removeRoute(key);
  }
  return nullptr;
}

bool MfibRouteSm::prefixKeptByOthers(RouteKey const &key) const {
  Nivo::IntfId const intf = pimIntfStatus_->srcToIntfMap(PrefixKey(vrfName(), key.source()));
  std::size_t const own = prefixIntfSm_.has(intf) ? 1 : 0;
  return PrefixIntfSm::publisherCount(*pimIntfStatus_, intf) > own;
}

// --- The three paths ---

bool MfibRouteSm::storedRouteWins(Mroute const &e, MfibRoute const &route) const {
  unsigned stored;
  if (e.pelgarRoute())
    stored = e.pelgarRoute()->routePriority();
  else if (mfibVesk_ || e.veskRoute() != Vesk::Multicast::Fib::blankRoute())
    stored = e.veskRoute().routePriority;
  else
    return false;  // a Pelgar entry without route object: nothing to compare
  return stored > route.routePriority();
}

void MfibRouteSm::storeRoute(Mroute &e, MfibRoute const &route) {
  if (route.isPelgar()) {
    e.pelgarRouteIs(route.pelgarRoute());
    e.lastSeenIifIs(route.iif());
    e.lastSeenNotifyIs(route.notify());
    e.veskRouteIs(Vesk::Multicast::Fib::blankRoute());
  } else {
    e.veskRouteIs(route.veskRoute());
    e.pelgarRouteIs(nullptr);
    e.lastSeenIifIs(Nivo::IntfId());
    e.lastSeenNotifyIs(Nivo::IntfId());
  }
}

bool MfibRouteSm::storedIsWildcard(Mroute const &e) const {
  if (e.key().sourcePrefix().len() != 0) return false;
  if (e.pelgarRoute()) return e.pelgarRoute()->wildcard() == 0;
  if (mfibVesk_ || e.veskRoute() != Vesk::Multicast::Fib::blankRoute()) return e.veskRoute().wildcard == 0;
  return false;
}

namespace {
// A route marked for deletion leaves the VRF filters once, and comes back into them when it is
// taken up again, so that the per-bit counts of the table stay those of its live routes.
void withdrawVrfFilters(MrouteTable &t, Mroute const &e) {
  t.doUpdateVrfVlanFilter(0, e.vlanFilter());
  t.doUpdateVrfMvpnTunnelFilter(0, e.mvpnTunnelFilter());
}
void restoreVrfFilters(MrouteTable &t, Mroute const &e) {
  t.doUpdateVrfVlanFilter(e.vlanFilter(), e.vlanFilter());
  t.doUpdateVrfMvpnTunnelFilter(e.mvpnTunnelFilter(), e.mvpnTunnelFilter());
}
}  // namespace

Vorn::Ptr<Mroute> MfibRouteSm::addRoute(RouteKey const &key, MfibRoute const &route, Nivo::IntfId acceptIntf) {
  Bridging::VlanIdOrNone const iifVlan = vlanOf(route.iif());
  Bridging::VlanIdOrNone const frrVlan = vlanOf(route.iifFrr());
  if (!iifVlan && frrVlan) {
    FLTRACE(fh(), 7, "handleRoute: %s Skip processing iif/iifFrr %s/%s", key, iifVlan.value(), frrVlan.value());
    return nullptr;
  }
  // One look-up finds the stored route or makes the new one.
  bool created = false;
  auto const e = mrouteTable_->mrouteIs(key, &created);
  if (created) {
    DTRACE(th(), 7, "Creating new Mroute with iif {} and key {} rpaId {}", acceptIntf, key, route.rpaId());
  } else if (storedRouteWins(*e, route)) {
    DTRACE(th(), 7, "Found route with higher priority, not using this.");
    return nullptr;
  }
  // Before the stored route is replaced: the registrations move from the pair it holds.
  if (key.sourcePrefix().len() == 0) handleWcRouteAdd(key, route.iif(), route.notify());  // (*,G): an (S,G) key here
  if (e->markedForDeletion()) {
    e->markedForDeletionIs(false);
    restoreVrfFilters(*mrouteTable_, *e);
  }
  e->rpaIdIs(route.rpaId());
  DTRACE(th(), 7, "Creating new Mroute with rpaId {}, iif: {}, notify: {}", e->rpaId(), route.iif(), route.notify());
  storeRoute(*e, route);
  mira_->markMrouteDirty(e);
  mira_->doKickReview();
  return e;
}

void MfibRouteSm::removeRoute(RouteKey const &key) {
  auto const &adapter = mira_->mfibVrfAdapter();
  AppType const next = adapter ? adapter->nextBestMfib(appType_, key) : AppType::none;
  if (next == AppType::none) {
    deleteRoute(key);
    return;
  }
  DUOTRACE(th(), fh(), 7, "Route {} deleted from {}, now using route from {}", key, appName(), next);
  if (auto e = mrouteTable_->mroute(key)) {
    if (e->markedForDeletion()) {
      e->markedForDeletionIs(false);
      restoreVrfFilters(*mrouteTable_, *e);
    }
    MfibRoute const nextRoute = adapter->appRoute(next, key);
    // The registrations move from the stored pair to the next-best route's pair in one step: a
    // withdrawal first would lose those of the interfaces the two pairs share.
    if (storedIsWildcard(*e)) {
      if (nextRoute.starGFlag())
        handleWcRouteAdd(key, nextRoute.iif(), nextRoute.notify());
      else
        handleWcRouteDel(key);
    }
    storeRoute(*e, nextRoute);
    mira_->markMrouteDirty(e);
  }
  mira_->doKickReview();
}

void MfibRouteSm::deleteRoute(RouteKey const &key) {
  DTRACE(th(), 7, "Delete {}", key);
  FLTRACE(fh(), 7, "handleRoute(): Del %s", key);
  auto e = mrouteTable_->mroute(key);
  if (e) {
    if (!e->markedForDeletion()) {
      withdrawVrfFilters(*mrouteTable_, *e);
      e->markedForDeletionIs(true);
    }
    if (storedIsWildcard(*e)) handleWcRouteDel(key);
  } else if (key.sourcePrefix().len() == 0) {
    handleWcRouteDel(key);
  }
  mira_->markMrouteDirty(e);
  mira_->doKickReview();
}

// --- Walks ---

namespace {
// The Vesk value a walk holds in hand (pinned while it is visited), so that handling its key need
// not read it again; a Pelgar walk's entry is the route object, read under the key.
template <class Entry>
Vesk::Multicast::Fib::Route const *readValue(Entry const &entry) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(entry.value)>, Vesk::Multicast::Fib::Route>)
    return &entry.value;
  else
    return nullptr;
}
}  // namespace

void MfibRouteSm::handleRoute() {
  if (!initialized_) return;
  DTRACE(th(), 8, "handleRoute af: {} vrf: {}", mrouteTable_->af(), vrfName());
  for (auto c = mrouteTable_->mrouteCursor(); !c.done(); c.advance()) {
    RouteKey const key = c.entry().first;
    if (key.kind() == Routing::Multicast::Fib::mroute_) handleRoute(key);
    if (tornDown_) return;
  }
  bool const complete = walkApplication();
  walkPrefixRoutes();
  if (!complete) {
    // The walk is not done: it is taken up again from the beginning.
    bookmark_ = RouteKey();
    resumeWalkAt(Zel::ActivityFacility::clock()->now() + corruptWalkRetry);
  }
}

bool MfibRouteSm::walkApplication() {
  ZelSharedMem::WalkEnd end = ZelSharedMem::WalkEnd::exhausted;
  auto const visit = [this](auto const &entry) {
    RouteKey const key = entry.key;
    handleRoute(key, readValue(entry));
  };
  if (mfibVesk_) end = ZelSharedMem::walk(mfibVesk_->routeColl(), visit);
  if (mfibPelgar_) end = ZelSharedMem::walk(mfibPelgar_->routeColl(), visit);
  if (end != ZelSharedMem::WalkEnd::corrupted) return true;
  drops_.drop("MFIB walk", "corrupt table read");
  return false;
}

void MfibRouteSm::walkPrefixRoutes() {
  if (!pimIntfStatus_) return;
  L3::VrfName const vrf = vrfName();
  for (Zel::Cursor<PimIntfStatus::SrcToIntfMap::container_type> c(pimIntfStatus_->srcToIntfMap().container());
       !c.done(); c.advance()) {
    auto const [prefixKey, intf] = c.entry();
    if (prefixKey.vrfName != vrf) continue;
    if (auto *r = intfStatus_->reactor(intf)) r->handleIntfStatusRoute(prefixKey.prefix);
    if (tornDown_) return;
  }
}

bool MfibRouteSm::walkPending() const noexcept { return clock_ && clock_->armed(); }

void MfibRouteSm::resumeWalkAt(Zel::Seconds when) {
  if (!clock_) clockIs(Zel::ActivityFacility::clock().get());
  clock_->timeMinIs(when);
}

void MfibRouteSm::handleClock() {
  if (initialized_) handleRouteWithCodef(false);
}

void MfibRouteSm::handleRouteWithCodef(bool restart) {
  DTRACE(th(), 8, "handleRouteWithCodef {}", appType_);
  if (restart) bookmark_ = RouteKey();
  Zel::Clock const &clock = *Zel::ActivityFacility::clock();
  Zel::Seconds const deadline = clock.now() + walkSlice;
  unsigned handled = 0;
  bool sliceUsed = false;
  auto const visit = [&](auto const &entry) -> bool {
    RouteKey const key = entry.key;
    handleRoute(key, readValue(entry));
    if constexpr (requires { entry.value->key(); }) {
      // A Pelgar route also gets its reactor here, should the start-up walk have missed it.
      if (entry.value && !tornDown_ && !pelgarRoute_.find(key)) pelgarRouteIs(entry.value, true);
    }
    if (tornDown_) return false;
    ++handled;
    if (handled >= walkTimeCheckEvery + 1 && (handled - walkTimeCheckEvery - 1) % walkTimeCheckEvery == 0 &&
        clock.now() >= deadline) {
      bookmark_ = key;
      sliceUsed = true;
      return false;
    }
    bookmark_ = key;
    return true;
  };
  auto const run = [&](auto const &coll) {
    return bookmark_.isEmpty() ? ZelSharedMem::walk(coll, visit) : ZelSharedMem::walkFrom(coll, bookmark_, visit);
  };
  ZelSharedMem::WalkEnd const end = mfibVesk_ ? run(mfibVesk_->routeColl()) : run(mfibPelgar_->routeColl());
  if (tornDown_) return;
  if (end == ZelSharedMem::WalkEnd::corrupted) {
    // Not a finished walk: it resumes at the last route it handled, a little later.
    drops_.drop("MFIB walk", "corrupt table read");
    resumeWalkAt(clock.now() + corruptWalkRetry);
  } else if (sliceUsed) {
    resumeWalkAt(clock.now());
  } else {
    bookmark_ = RouteKey();
  }
}

// --- Optimization hooks ---

void MfibRouteSm::handleDisableMiraOptimize(RouteKey const &key) { handleDisableMiraOptimize(key, nullptr); }

void MfibRouteSm::handleDisableMiraOptimize(RouteKey const &key, Mroute *stored) {
  DTRACE(th(), 8, "handleDisableMiraOptimize Turning optimization off for route (key: {}", key);
  // A record still in the table is the one under its key: the look-up would find it.
  Vorn::Ptr<Mroute> const e =
      stored && stored->table() == mrouteTable_.get() ? Vorn::Ptr<Mroute>(stored) : mrouteTable_->mroute(key);
  if (!e) return;
  if (!e->l3RouteChangeInfo()) e->l3RouteChangeInfoIs(Vorn::make<L3RouteChangeInfo>());
  e->l3RouteChangeInfo()->optimizeIs(false);
}

void MfibRouteSm::handleOifSetChange(RouteKey const &key, Nivo::IntfId intf) {
  DTRACE(th(), 8, "handleOifSetChange Pelgar route (key: {}) oifSet has updates on intf: {}", key, intf);
  auto const e = mrouteTable_->mroute(key);
  if (!e) return;
  if (!e->l3RouteChangeInfo()) e->l3RouteChangeInfoIs(Vorn::make<L3RouteChangeInfo>());
  auto const &info = e->l3RouteChangeInfo();
  auto const *r = pelgarRoute_.find(key);
  Pelgar::Multicast::Fib::Route const *route = r ? r->route() : nullptr;
  if (!route) {
    info->optimizeIs(false);
    return;
  }
  bool present;
  try {
    present = route->intfHas(intf);
  } catch (Vorn::CorruptionDetectedException const &ex) {
    // Not knowing what changed, the next computation is a full one.
    route->intfColl().reportCorruption(ex.what());
    info->optimizeIs(false);
    return;
  }
  if (present)
    info->addedOifIs(intf);
  else
    info->deletedOifIs(intf);
}

}  // namespace Fanorel
