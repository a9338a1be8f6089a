#pragma once
// Shared-memory table: the IP tunnel decapsulation configuration of one address family. Registered by its type name;
// the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "vesk/Entity.h"

namespace Routing::Multicast {

class IpTunnelDecapConfig : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Routing::Multicast
