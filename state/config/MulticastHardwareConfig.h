#pragma once
// The multicast hardware configuration ("routing/multicast/hardwareConfig"), written by the route-computation side.
// Registered by its type name. The routing services follow its flood-to-VLAN-with-PIM switch: unknown multicast is
// flooded also to VLANs on which PIM runs.

#include <string>

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class MulticastHardwareConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrFloodToVlanWithPim_, "floodToVlanWithPim");

  using Zel::Entity::Entity;

  bool floodToVlanWithPim() const noexcept { return floodToVlanWithPim_; }
  void floodToVlanWithPimIs(bool v) { Zel::assignAttr(*this, floodToVlanWithPim_, v, attrFloodToVlanWithPim_); }

 private:
  bool floodToVlanWithPim_ = false;
};

}  // namespace Fanorel
