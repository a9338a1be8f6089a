#pragma once
// Routing::Multicast::Fib::MfibVrfAdapter: which MFIB applications feed one VRF. So far only its
// presence is read (the route review runs while routing is enabled only with an adapter); its
// status collections come with the MFIB intake.

#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class MfibVrfAdapter : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Routing::Multicast::Fib
