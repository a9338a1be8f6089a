#pragma once
// Shared-memory table the route-computation side publishes: the VXLAN decapsulation routes of one address family
// (collection "mrouteVxlanDecap", 4096 entries), read by the hardware agents. An entry names a default-VRF underlay
// route whose packets are decapsulated here, the VLAN it is accepted on, and whether the still encapsulated packet is
// also forwarded on the route's own output interfaces (the bud role). Registered by its type name.

#include <cstdint>
#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct MrouteVxlanDecap {
  Routing::Multicast::Fib::IpGenRouteKey key;
  std::uint16_t vlanId = 0;
  bool budRole = false;

  MrouteVxlanDecap() = default;
  MrouteVxlanDecap(Routing::Multicast::Fib::IpGenRouteKey const &k, std::uint16_t vlan, bool bud)
      : key(k), vlanId(vlan), budRole(bud) {}
  ZEL_VALUE_FIELDS(MrouteVxlanDecap, "Fanorel::MrouteVxlanDecap", key, vlanId, budRole);
};

class MrouteVxlanDecapTable : public ZelVesk::Entity {
 public:
  static constexpr std::size_t capacity = 4096;
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
  ZEL_VESK_TABLE(mrouteVxlanDecap, MrouteVxlanDecap, Routing::Multicast::Fib::IpGenRouteKey, MrouteVxlanDecap)
};

}  // namespace Fanorel
