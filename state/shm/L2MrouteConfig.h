#pragma once
// Shared-memory table the route-computation side publishes: the L2 flood-set routes of one address family (collection
// "mroute"). Registered by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "vesk/Entity.h"

namespace Vesk::Multicast {

class L2MrouteConfig : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Vesk::Multicast
