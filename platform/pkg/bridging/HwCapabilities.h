#pragma once
// The bridging hardware capabilities ("bridging/hwcapabilities"). Registered by its type name. `herSupported`: the
// hardware can replicate VXLAN multicast at the head end; constant for the platform's life, so readers do not watch it.

#include <string>

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Bridging {

class HwCapabilities : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrHerSupported_, "herSupported");
  using Zel::Entity::Entity;
  bool herSupported() const noexcept { return herSupported_; }
  void herSupportedIs(bool v) { Zel::assignAttr(*this, herSupported_, v, attrHerSupported_); }

 private:
  bool herSupported_ = false;
};

}  // namespace Bridging
