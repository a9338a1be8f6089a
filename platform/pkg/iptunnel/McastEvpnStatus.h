#pragma once
// The multicast EVPN status of one address family. Registered by its type name. `herEnabled`: multicast EVPN
// replicates at the head end in this family; a change is published.

#include <string>

#include "nivo/AddressFamily.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast {

class McastEvpnStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrHerEnabled_, "herEnabled");
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
  bool herEnabled() const noexcept { return herEnabled_; }
  void herEnabledIs(bool v) { Zel::assignAttr(*this, herEnabled_, v, attrHerEnabled_); }

 private:
  bool herEnabled_ = false;
};

}  // namespace Routing::Multicast
