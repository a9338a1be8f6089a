#pragma once
// Shared-memory table the route-computation side publishes: the VXLAN decapsulation routes of one address family
// (collection "mrouteVxlanDecap"). Registered by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "vesk/Entity.h"

namespace Fanorel {

class MrouteVxlanDecapTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Fanorel
