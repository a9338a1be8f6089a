#pragma once
// The LAG configuration ("lag/config"). Registered by its type name; the state it holds comes with the code that reads
// it.

#include <string>

#include "zel/Entity.h"

namespace Lag {

class Config : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Lag
