#pragma once
// Routing::Multicast::Fib::Config: the MFIB configuration of one VRF. The route computation
// follows mcastRoutingEnabled (multicast routing configured in the VRF).

#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class Config : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMcastRoutingEnabled_, "mcastRoutingEnabled");

  using Zel::Entity::Entity;

  bool mcastRoutingEnabled() const noexcept { return mcastRoutingEnabled_; }
  void mcastRoutingEnabledIs(bool v) { Zel::assignAttr(*this, mcastRoutingEnabled_, v, attrMcastRoutingEnabled_); }

 private:
  bool mcastRoutingEnabled_ = false;
};

}  // namespace Routing::Multicast::Fib
