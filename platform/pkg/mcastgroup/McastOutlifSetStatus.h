#pragma once
// Pelgar::Multicast::McastOutlifSetStatus: the shared-memory table of the group keys that use each
// out-LIF. The group programmer takes it as an input and hands it on; its contents come with the
// out-LIF set machine.

#include "zel/Entity.h"

namespace Pelgar::Multicast {

class McastOutlifSetStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

}  // namespace Pelgar::Multicast
