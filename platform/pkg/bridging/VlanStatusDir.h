#pragma once
// The VLAN statuses ("bridging/vlan/status"). Registered by its type name; the state it holds comes with the code that
// reads it.

#include <string>

#include "zel/Entity.h"

namespace Bridging {

class VlanStatusDir : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Bridging
