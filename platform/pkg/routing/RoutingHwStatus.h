#pragma once
// Routing::Hardware::Status: what the routing hardware can do, as the platform reports it (not the
// MFIB hardware status of programmed routes). The boundary fastdrop machines follow whether the
// hardware drops a whole group, (*,G), so that a fastdrop need not name its sources.
//
//   hw->multicastStarGSupportedIs(true);   // published

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Hardware {

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMulticastStarGSupported_, "multicastStarGSupported");

  using Zel::Entity::Entity;

  bool multicastStarGSupported() const noexcept { return multicastStarGSupported_; }
  void multicastStarGSupportedIs(bool v) {
    Zel::assignAttr(*this, multicastStarGSupported_, v, attrMulticastStarGSupported_);
  }

 private:
  bool multicastStarGSupported_ = false;
};

}  // namespace Routing::Hardware
