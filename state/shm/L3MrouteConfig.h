#pragma once
// Shared-memory table the route-computation side publishes: the L3 routes of one address family. Registered by its type
// name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "vesk/Entity.h"

namespace Pelgar::Multicast {

class L3MrouteConfig : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Pelgar::Multicast
