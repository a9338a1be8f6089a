#pragma once
// Shared-memory table: the EVPN gateway Ethernet-segment status ("irb/multicast/gateway/esStatus"). Registered by its
// type name; the state it holds comes with the code that reads it.

#include <string>

#include "vesk/Entity.h"

namespace Irb::Multicast {

class GatewayEsStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
};

}  // namespace Irb::Multicast
