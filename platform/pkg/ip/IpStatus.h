#pragma once
// Ip::Status ("ip/status") and Ip6::Status ("ip6/status"): the IP interface statuses of each address family. Registered
// by their type names; the state they hold comes with the code that reads it.

#include "zel/Entity.h"

namespace Ip {

class Status : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Ip

namespace Ip6 {

class Status : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Ip6
