#pragma once
// The PIM status of one address family. Registered by its type name; the state it holds comes with the code that reads
// it.

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Pim {

class Status : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Routing::Multicast::Pim
