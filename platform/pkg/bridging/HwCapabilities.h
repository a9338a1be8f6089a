#pragma once
// The bridging hardware capabilities ("bridging/hwcapabilities"). Registered by its type name; the state it holds comes
// with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Bridging {

class HwCapabilities : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Bridging
