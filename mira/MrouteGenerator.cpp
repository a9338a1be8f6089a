#include "mira/MrouteGenerator.h"

#include "nivo/IntfIdKinds.h"

namespace Fanorel {

namespace {
// Output-interface indexes of every agent of the process.
std::uint8_t nextOifIndex = 0;
}  // namespace

Routing::Multicast::Fib::IpGenRouteKey Agent::routeKey(std::uint32_t base) {
  auto const b1 = static_cast<std::uint8_t>(base >> 8);
  auto const b0 = static_cast<std::uint8_t>(base);
  return Routing::Multicast::Fib::IpGenRouteKey(Nivo::IpGenAddr(Nivo::IpAddr(Nivo::IpAddr::Bytes{1, 2, 3, 4})),
                                                Nivo::IpGenAddr(Nivo::IpAddr(Nivo::IpAddr::Bytes{224, 1, b1, b0})));
}

Nivo::IntfId Agent::vlanIntf(std::uint32_t base) {
  return Nivo::VlanIntfId::vlanIdToIntfId(static_cast<std::uint16_t>(base));
}

void Agent::doMakeVeskRoutes(std::uint32_t base, std::uint32_t intfCount,
                             Vorn::Ptr<Vesk::Multicast::Fib::Status> mfibVesk) {
  Vesk::Multicast::Fib::Route route(routeKey(base));
  Nivo::IntfId const v = vlanIntf(base);
  for (std::uint32_t i = 1; i <= intfCount; ++i) {
    if (i == 2) {
      route.iif = v;
      continue;
    }
    if (!intfOifIndex_.has(v)) {
      Vesk::Multicast::Fib::OifIndex const index = nextOifIndex++;
      intfOifIndexIs(Vesk::Multicast::Fib::IntfOifIndex(v, index));
      if (mfibVesk) mfibVesk->oifIndexIntfIs(Vesk::Multicast::Fib::OifIndexIntf(index, v));
    }
    route.oifIs(intfOifIndex(v).oifIndex, true);
  }
  if (mfibVesk && intfCount > 0) mfibVesk->routeIs(route);
}

void Agent::doMakePelgarRoutes(std::uint32_t base, std::uint32_t intfCount,
                               Vorn::Ptr<Pelgar::Multicast::Fib::Status> mfibPelgar) {
  auto route = Pelgar::Multicast::Fib::Route::RouteIs(routeKey(base));
  Nivo::IntfId const v = vlanIntf(base);
  for (std::uint32_t i = 1; i <= intfCount; ++i) {
    if (i == 2)
      route->iifIs(v);
    else
      route->intfIs(v, Routing::Multicast::Fib::IntfFlag::forward);
  }
  if (mfibPelgar && intfCount > 0) mfibPelgar->routeIs(route->key(), route);
}

}  // namespace Fanorel
