#pragma once
// Shared-memory table: the multicast IRB status of one address family and client. Registered by its type name; the
// state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/irb/AppClient.h"
#include "vesk/Entity.h"

namespace Irb::Multicast {

class McastIrbStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, App::Client client);
};

}  // namespace Irb::Multicast
