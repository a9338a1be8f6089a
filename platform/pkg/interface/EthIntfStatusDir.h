#pragma once
// The Ethernet interface statuses ("interface/status/eth/intf"). Registered by its type name; the state it holds comes
// with the code that reads it.

#include <string>

#include "zel/Entity.h"

namespace Interface {

// The status of one Ethernet interface.
class EthIntfStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

class EthIntfStatusDir : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Interface
