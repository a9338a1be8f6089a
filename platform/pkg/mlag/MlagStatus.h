#pragma once
// The MLAG status ("mlag/status"). Registered by its type name; the state it holds comes with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Mlag {

class Status : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Mlag
