#pragma once
// Shared-memory table: the IGMP (IPv4) or MLD (IPv6) proxy status, merged or of one client. Registered by its type
// name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/irb/AppClient.h"
#include "vesk/Entity.h"

namespace Irb::Multicast {

class IgmpProxyStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mergedAfMountPath(Nivo::AddressFamily af);
  static std::string afMountPath(Nivo::AddressFamily af, App::Client client);
};

}  // namespace Irb::Multicast
