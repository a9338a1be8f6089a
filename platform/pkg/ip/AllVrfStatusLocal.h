#pragma once
// The local VRF statuses (the cell path of "ip/vrf/status/local"). Registered by its type name; the state it holds
// comes with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Ip {

class AllVrfStatusLocal : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Ip
