#pragma once
// Shared-memory table: the IP tunnel forwarding status of one address family, of the local or the remote domain.
// Registered by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "vesk/Entity.h"

namespace Routing::Multicast {

class IpTunnelForwardingStatus : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
  static std::string remoteDomainMountPath(Nivo::AddressFamily af);
};

}  // namespace Routing::Multicast
