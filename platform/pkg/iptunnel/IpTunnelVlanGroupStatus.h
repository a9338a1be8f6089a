#pragma once
// The VLAN groups of the IP tunnels of one address family, of one group status type (0 local, 3 remote). Registered by
// its type name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/iptunnel/GroupStatusType.h"
#include "zel/Entity.h"

namespace Routing::Multicast {

class IpTunnelVlanGroupStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, GroupStatusType type);
};

}  // namespace Routing::Multicast
