#pragma once
// The bridging topology configuration ("bridging/topology/config"). Registered by its type name; the state it holds
// comes with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Bridging::Topology {

class Config : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Bridging::Topology
