#pragma once
// The redundancy configuration ("redundancy/config"): whether BUM traffic survives a supervisor
// switchover hitlessly. Registered by its type name.

#include <string>

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Redundancy {

class RedundancyConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrSwitchoverHotswapBum_, "switchoverHotswapBum");

  using Zel::Entity::Entity;

  bool switchoverHotswapBum() const noexcept { return switchoverHotswapBum_; }
  void switchoverHotswapBumIs(bool v) { Zel::assignAttr(*this, switchoverHotswapBum_, v, attrSwitchoverHotswapBum_); }

 private:
  bool switchoverHotswapBum_ = false;
};

}  // namespace Redundancy
