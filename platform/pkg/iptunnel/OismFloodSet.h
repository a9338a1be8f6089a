#pragma once
// Shared-memory table: the OISM flood sets. Registered by its type name; the state it holds comes with the code that
// reads it.

#include <string>

#include "vesk/Entity.h"

namespace Routing::Multicast::Evpn {

class OismFloodSet : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  static std::string mountPath();
};

}  // namespace Routing::Multicast::Evpn
