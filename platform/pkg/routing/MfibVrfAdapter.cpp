#include "pkg/routing/MfibVrfAdapter.h"

#include <atomic>

#include "vesk/SafeRead.h"
#include "zel/Collections.h"

namespace Routing::Multicast::Fib {

bool MfibVrfAdapter::appHas(MfibAppType app, IpGenRouteKey const &key) const {
  if (auto const p = pelgarPtr(app)) return ZelSharedMem::lookup(p->routeColl(), key) != nullptr;
  if (auto const v = veskPtr(app)) return ZelSharedMem::contains(v->routeColl(), key);
  return false;
}

MfibRoute MfibVrfAdapter::appRoute(MfibAppType app, IpGenRouteKey const &key) const {
  MfibRoute r(key);
  if (auto const p = pelgarPtr(app))
    r.pelgarRouteConstIs(ZelSharedMem::lookup(p->routeColl(), key));
  else if (auto const v = veskPtr(app))
    r.routeIs(ZelSharedMem::lookup(v->routeColl(), key));
  return r;
}

namespace {

// The highest priority wins; among equal priorities the lowest application.
struct Best {
  MfibAppType app = MfibAppType::none;
  int priority = -1;
  bool better(MfibAppType a, int p) const { return p > priority || (p == priority && a < app); }
};

}  // namespace

MfibAppType MfibVrfAdapter::nextBestMfib(MfibAppType app, IpGenRouteKey const &key) const {
  // Asked for every route computed: one read per application, no allocation.
  Best best;
  auto consider = [&](MfibAppType a, int priority) {
    if (best.better(a, priority)) best = Best{a, priority};
  };
  for (auto const &[a, s] : pelgarPtr_) {
    if (!s || a == app || a == MfibAppType::none) continue;
    if (auto const r = ZelSharedMem::lookup(s->routeColl(), key)) consider(a, r->routePriority());
  }
  for (auto const &[a, s] : veskPtr_) {
    // An application published in both forms is read in its Pelgar form.
    if (!s || a == app || a == MfibAppType::none || pelgarPtr(a)) continue;
    if (auto const *r = ZelSharedMem::lookupInPlace(s->routeColl(), key)) consider(a, r->routePriority);
  }
  return best.app;
}

MfibVrfAdapter::BestEntry MfibVrfAdapter::bestEntry(IpGenRouteKey const &key) const {
  // The selection of nextBestMfib, keeping the route it read of the winner and the winner's
  // statuses (asked once per route computed: no look-up of a status by application).
  Best best;
  BestEntry e;
  Vorn::PtrConst<Pelgar::Multicast::Fib::Status> const *pelgarBest = nullptr;
  for (auto const &[a, s] : pelgarPtr_) {
    if (!s || a == MfibAppType::none) continue;
    auto r = ZelSharedMem::lookup(s->routeColl(), key);
    if (r && best.better(a, r->routePriority())) {
      best = Best{a, r->routePriority()};
      e.pelgarRoute = std::move(r);
      pelgarBest = &s;
    }
  }
  Vesk::Multicast::Fib::Route const *veskBest = nullptr;
  Vorn::PtrConst<Vesk::Multicast::Fib::Status> const *veskBestStatus = nullptr;
  bool const pelgarNone = pelgarPtr_.empty();
  for (auto const &[a, s] : veskPtr_) {
    if (!s || a == MfibAppType::none) continue;
    if (!pelgarNone)
      if (auto const *p = pelgarPtr_.find(a); p && *p) continue;
    auto const *r = ZelSharedMem::lookupInPlace(s->routeColl(), key);
    if (r && best.better(a, r->routePriority)) {
      best = Best{a, r->routePriority};
      veskBest = r;
      veskBestStatus = &s;
    }
  }
  e.app = best.app;
  if (e.app == MfibAppType::none) return e;
  if (veskBest) {
    // A Vesk application won: it has no Pelgar status (passed over above).
    e.pelgarRoute = nullptr;
    e.vesk = *veskBestStatus;
    e.veskRoute = veskBest;
    return e;
  }
  e.pelgar = *pelgarBest;
  e.vesk = veskPtr(e.app);
  if (e.vesk) e.veskRoute = ZelSharedMem::lookupInPlace(e.vesk->routeColl(), key);
  return e;
}

std::uint64_t MfibVrfAdapter::nextStatuses() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

MfibVrfAdapter::Stamp MfibVrfAdapter::stamp() const noexcept {
  // Each table's generation only grows, and the statuses stand, so the sum moves on any change.
  Stamp s{statuses_, 0};
  auto add = [&](auto const &coll) {
    if (coll.lookupsInjected()) return false;
    s.tables += coll.generation();
    return true;
  };
  for (auto const &[a, st] : pelgarPtr_)
    if (st && !add(st->routeColl())) return {};
  for (auto const &[a, st] : veskPtr_)
    if (st && !add(st->routeColl())) return {};
  return s;
}

MfibVrfAdapter::BestEntry MfibVrfAdapter::bestEntry(IpGenRouteKey const &key, KeptEntry &kept) const {
  Stamp const now = stamp();
  if (now == kept.stamp) {
    // What the selection below read last, and the winner's statuses as it took them.
    BestEntry e;
    e.app = kept.app;
    if (e.app == MfibAppType::none) return e;
    e.pelgar = pelgarPtr(e.app);
    e.vesk = veskPtr(e.app);
    e.pelgarRoute = kept.pelgarRoute;
    e.veskRoute = kept.veskRoute;
    return e;
  }
  BestEntry e = bestEntry(key);
  kept = KeptEntry{now, e.pelgarRoute.get(), e.veskRoute, e.app};
  return e;
}

}  // namespace Routing::Multicast::Fib
