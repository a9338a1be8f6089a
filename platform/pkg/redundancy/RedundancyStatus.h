#pragma once
// The redundancy status (the cell path of "redundancy/status"). Registered by its type name; the state it holds comes
// with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Redundancy {

class RedundancyStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Redundancy
