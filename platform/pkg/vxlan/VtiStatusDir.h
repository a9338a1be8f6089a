#pragma once
// The VXLAN tunnel interface statuses ("interface/status/eth/vxlan"). Registered by its type name; the state it holds
// comes with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Vxlan {

class VtiStatusDir : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Vxlan
