#pragma once
// The MFIB ready status of one routing application ("sparsemode", "static", "bidir") and address family. Registered by
// its type name; the state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class ReadyStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, std::string const &app);
};

}  // namespace Routing::Multicast::Fib
