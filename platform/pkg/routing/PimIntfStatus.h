#pragma once
// Routing::Multicast::Fib::PimIntf::Status: the PIM interface status of one address family,
// mounted writable and handed to the route programmers and reviews. Only its identity is used so
// far; its collections come with the prefix routes.

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib::PimIntf {

class Status : public Zel::Entity {
 public:
  using Zel::Entity::Entity;

  // "routing/multicast/fib/pimIntf/status" for IPv4, "routing6/multicast/fib/pimIntf/status"
  // for IPv6; other families fail the assertion "Unsupported address family".
  static std::string mountPath(Nivo::AddressFamily af);
};

}  // namespace Routing::Multicast::Fib::PimIntf
