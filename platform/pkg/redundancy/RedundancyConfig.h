#pragma once
// The redundancy configuration ("redundancy/config"). Registered by its type name; the state it holds comes with the
// code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Redundancy {

class RedundancyConfig : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Redundancy
