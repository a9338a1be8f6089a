#pragma once
// The GMP proxy status ("irb/multicast/gmpProxyStatus"). Registered by its type name; the state it holds comes with the
// code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Irb::Multicast {

class GmpProxyStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Irb::Multicast
