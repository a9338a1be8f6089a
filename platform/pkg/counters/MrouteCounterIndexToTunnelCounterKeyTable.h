#pragma once
// Shared-memory table: the tunnel counter key of each route counter index (collection "counterKeyMapEntry"). Registered
// by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "vesk/Entity.h"

namespace Routing::Multicast {

class MrouteCounterIndexToTunnelCounterKeyTable : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath();
};

}  // namespace Routing::Multicast
