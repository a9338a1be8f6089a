#pragma once
// The snooping status of one address family (IGMP for IPv4, MLD for IPv6). Registered by its type name; the state it
// holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Entity.h"

namespace Bridging::IgmpSnooping {

class Status : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Bridging::IgmpSnooping
