#pragma once
// The bridging configuration ("bridging/config"). Registered by its type name; the state it holds comes with the code
// that reads it.

#include <string>

#include "zel/Entity.h"

namespace Bridging {

class Config : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Bridging
