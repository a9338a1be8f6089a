#pragma once
// Routing::RoutingGenInfo: the routing information of one VRF; the route computation follows
// vrfRoutingEnabled (routing enabled in the VRF).

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing {

class RoutingGenInfo : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfRoutingEnabled_, "vrfRoutingEnabled");

  using Zel::Entity::Entity;

  bool vrfRoutingEnabled() const noexcept { return vrfRoutingEnabled_; }
  void vrfRoutingEnabledIs(bool v) { Zel::assignAttr(*this, vrfRoutingEnabled_, v, attrVrfRoutingEnabled_); }

 private:
  bool vrfRoutingEnabled_ = false;
};

}  // namespace Routing
