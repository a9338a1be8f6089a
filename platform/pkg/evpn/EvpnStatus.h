#pragma once
// The EVPN status ("evpn/status"). Registered by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Evpn {

class EvpnStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Evpn
