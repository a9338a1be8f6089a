#pragma once
// The multicast tunnel RIB: the tunnel of each multicast tree. Registered by its type name; the state it holds comes
// with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Tunnel::TunnelTable {

class MulticastTunnelRib : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath();
};

}  // namespace Tunnel::TunnelTable
