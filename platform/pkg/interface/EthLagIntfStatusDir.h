#pragma once
// The LAG interface statuses ("interface/status/eth/lag"). Registered by its type name; the state it holds comes with
// the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Interface {

class EthLagIntfStatusDir : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Interface
