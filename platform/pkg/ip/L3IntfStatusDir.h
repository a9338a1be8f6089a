#pragma once
// The L3 interface statuses ("l3/intf/status"). Registered by its type name; the state it holds comes with the code
// that reads it.

#include <string>

#include "zel/Entity.h"

namespace L3::Intf {

class StatusDir : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace L3::Intf
