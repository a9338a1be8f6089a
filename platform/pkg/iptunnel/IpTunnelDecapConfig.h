#pragma once
// Shared-memory table: the IP tunnel decapsulation configuration of one address family: the
// underlay routes (S,G) whose packets are decapsulated (decapRoute). Registered by its type name.
//
//   config->decapRouteIs(Routing::Multicast::IpTunnelDecapRoute(Routing::Multicast::UnderlayRoute(src, grp)));

#include <cstdint>
#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IpGenAddr.h"
#include "pkg/iptunnel/UnderlayRoute.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

struct IpTunnelDecapRoute {
  UnderlayRoute route;
  std::uint32_t flags = 0;

  IpTunnelDecapRoute() = default;
  explicit IpTunnelDecapRoute(UnderlayRoute r, std::uint32_t f = 0) : route(r), flags(f) {}
  UnderlayRoute key() const { return route; }
  ZEL_VALUE_FIELDS(IpTunnelDecapRoute, "Routing::Multicast::IpTunnelDecapRoute", route, flags);
};

class IpTunnelDecapConfig : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
  ZEL_VESK_TABLE(decapRoute, DecapRoute, UnderlayRoute, IpTunnelDecapRoute)
};

}  // namespace Routing::Multicast
