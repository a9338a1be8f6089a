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
  Zel::OrderedSet<MfibAppType> apps;
  for (auto const &[a, s] : pelgarPtr_)
    if (s) apps.insert(a);
  for (auto const &[a, s] : veskPtr_)
    if (s) apps.insert(a);
  MfibAppType best = MfibAppType::none;
  int bestPriority = -1;
  for (MfibAppType a : apps) {
    if (a == app || a == MfibAppType::none || !appHas(a, key)) continue;
    int const priority = appRoute(a, key).routePriority();
    if (priority > bestPriority) {
      best = a;
      bestPriority = priority;
    }
  }
  return best;
}

}  // namespace Routing::Multicast::Fib
