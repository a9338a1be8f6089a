#pragma once
// The VRFs with multicast routing enabled, of one address family ("vrf": the presence of a VRF counts, its value is
// not read; each change publishes the VRF). Registered by its type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class VrfEnabledStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrf_, "vrf");
  using Vrfs = Zel::MapAttr<L3::VrfName, bool>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  Vrfs const &vrf() const noexcept { return vrf_; }
  bool vrfHas(L3::VrfName const &name) const { return vrf_.has(name); }
  void vrfIs(L3::VrfName const &name, bool v = true) { vrf_.set(name, v); }
  void vrfDel(L3::VrfName const &name) { vrf_.del(name); }

 private:
  Vrfs vrf_{this, attrVrf_};
};

}  // namespace Routing::Multicast::Fib
