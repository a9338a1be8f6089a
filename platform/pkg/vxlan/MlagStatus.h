#pragma once
// The VXLAN MLAG status: the VTEP addresses of the MLAG peers. Registered by its type name; the state it holds comes
// with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Vxlan {

class MlagStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath();
};

}  // namespace Vxlan
