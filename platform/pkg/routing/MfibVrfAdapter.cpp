#include "pkg/routing/MfibVrfAdapter.h"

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

MfibAppType MfibVrfAdapter::nextBestMfib(MfibAppType app, IpGenRouteKey const &key) const {
  // Asked for every route computed: one read per application, no allocation. The highest
  // priority wins; among equal priorities the lowest application.
  MfibAppType best = MfibAppType::none;
  int bestPriority = -1;
  auto consider = [&](MfibAppType a, int priority) {
    if (priority > bestPriority || (priority == bestPriority && a < best)) {
      best = a;
      bestPriority = priority;
    }
  };
  for (auto const &[a, s] : pelgarPtr_) {
    if (!s || a == app || a == MfibAppType::none) continue;
    if (auto const r = ZelSharedMem::lookup(s->routeColl(), key)) consider(a, r->routePriority());
  }
  for (auto const &[a, s] : veskPtr_) {
    // An application published in both forms is read in its Pelgar form.
    if (!s || a == app || a == MfibAppType::none || pelgarPtr(a)) continue;
    if (ZelSharedMem::contains(s->routeColl(), key))
      consider(a, ZelSharedMem::lookup(s->routeColl(), key).routePriority);
  }
  return best;
}

}  // namespace Routing::Multicast::Fib
