#pragma once
// Shared-memory table the route-computation side publishes: the output-interface sets
// ("routing/multicast/oifset/config"). Registered by its type name; the state it holds comes with the code that reads
// it.

#include <string>

#include "vesk/Entity.h"

namespace Pelgar::Multicast {

class OifSetConfig : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
};

}  // namespace Pelgar::Multicast
