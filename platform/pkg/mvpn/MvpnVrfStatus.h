#pragma once
// Shared-memory table: the MVPN VRF status of one address family, kept per client. Registered by its type name; the
// state it holds comes with the code that reads it.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/mvpn/MvpnClient.h"
#include "vesk/Entity.h"

namespace Routing::Multicast {

class MvpnVrfStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, MvpnClient client);
};

}  // namespace Routing::Multicast
