#pragma once
// The snooping configuration of the VXLAN interfaces of one address family. Registered by its type name; the state it
// holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Entity.h"

namespace Bridging::Gmp {

class VxlanGmpSnoopingConfig : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Bridging::Gmp
