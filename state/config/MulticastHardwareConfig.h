#pragma once
// The multicast hardware configuration ("routing/multicast/hardwareConfig"), written by the route-computation side.
// Registered by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Fanorel {

class MulticastHardwareConfig : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Fanorel
