#pragma once
// Routing::Multicast::Fib::Config: the MFIB configuration of one VRF. The route computation
// follows mcastRoutingEnabled (multicast routing configured in the VRF; the boundary machines read
// the same flag as `routing`), the fastdrop settings
// (fastdropEnabled, fastdropLimit entries, fastdropTimeout seconds of inactivity) and the
// clear-fastdrop request, a counter the operator's "clear" command bumps.
// Routing::Multicast::Fib::IntfConfig: the MFIB configuration of one interface; noFastdrop keeps
// RPF failures on the interface's VLAN from creating fastdrop entries.

#include <cstdint>

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMcastRoutingEnabled_, "mcastRoutingEnabled");
  ZEL_ATTR_ID(attrFastdropEnabled_, "fastdropEnabled");
  ZEL_ATTR_ID(attrFastdropLimit_, "fastdropLimit");
  ZEL_ATTR_ID(attrFastdropTimeout_, "fastdropTimeout");
  ZEL_ATTR_ID(attrClearFastdrop_, "clearFastdrop");

  using Zel::Entity::Entity;

  bool mcastRoutingEnabled() const noexcept { return mcastRoutingEnabled_; }
  void mcastRoutingEnabledIs(bool v) { Zel::assignAttr(*this, mcastRoutingEnabled_, v, attrMcastRoutingEnabled_); }
  // One flag under the two names the readers use.
  static constexpr Zel::AttrId attrRouting_ = attrMcastRoutingEnabled_;
  bool routing() const noexcept { return mcastRoutingEnabled_; }
  void routingIs(bool v) { mcastRoutingEnabledIs(v); }
  bool fastdropEnabled() const noexcept { return fastdropEnabled_; }
  void fastdropEnabledIs(bool v) { Zel::assignAttr(*this, fastdropEnabled_, v, attrFastdropEnabled_); }
  std::uint32_t fastdropLimit() const noexcept { return fastdropLimit_; }
  void fastdropLimitIs(std::uint32_t v) { Zel::assignAttr(*this, fastdropLimit_, v, attrFastdropLimit_); }
  std::uint32_t fastdropTimeout() const noexcept { return fastdropTimeout_; }
  void fastdropTimeoutIs(std::uint32_t v) { Zel::assignAttr(*this, fastdropTimeout_, v, attrFastdropTimeout_); }
  std::uint32_t clearFastdrop() const noexcept { return clearFastdrop_; }
  std::uint32_t clearFastdropInc(std::uint32_t n = 1) {
    return Zel::incAttr(*this, clearFastdrop_, n, attrClearFastdrop_);
  }

 private:
  bool mcastRoutingEnabled_ = false;
  bool fastdropEnabled_ = true;
  std::uint32_t fastdropLimit_ = 1024;
  std::uint32_t fastdropTimeout_ = 180;
  std::uint32_t clearFastdrop_ = 0;
};

// Its name is the interface's name.
class IntfConfig : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrNoFastdrop_, "noFastdrop");

  using Zel::Entity::Entity;

  bool noFastdrop() const noexcept { return noFastdrop_; }
  void noFastdropIs(bool v) { Zel::assignAttr(*this, noFastdrop_, v, attrNoFastdrop_); }

 private:
  bool noFastdrop_ = false;
};

}  // namespace Routing::Multicast::Fib
