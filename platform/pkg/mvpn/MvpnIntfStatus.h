#pragma once
// Shared-memory table: the MVPN interface of each VRF (collection "vrfIntfId"). Registered by its type name; the state
// it holds comes with the code that reads it.

#include <string>

#include "vesk/Entity.h"

namespace Routing::Multicast {

class MvpnIntfStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath();
};

}  // namespace Routing::Multicast
