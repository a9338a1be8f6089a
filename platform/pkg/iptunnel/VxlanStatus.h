#pragma once
// The PIM-over-VXLAN status of one address family: `vxlanIntf` lists the VLAN interfaces that run
// PIM over VXLAN. Registered by its type name.
//
//   status->vxlanIntfIs(Nivo::IntfId("Vlan10"), true);

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Vxlan {

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVxlanIntf_, "vxlanIntf");

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  using VxlanIntfs = Zel::MapAttr<Nivo::IntfId, bool>;
  VxlanIntfs const &vxlanIntf() const noexcept { return vxlanIntf_; }
  // Null when the interface has no entry.
  bool const *vxlanIntf(Nivo::IntfId intf) const { return vxlanIntf_.find(intf); }
  void vxlanIntfIs(Nivo::IntfId intf, bool v) { vxlanIntf_.set(intf, v); }
  void vxlanIntfDel(Nivo::IntfId intf) { vxlanIntf_.del(intf); }

 private:
  VxlanIntfs vxlanIntf_{this, attrVxlanIntf_};
};

}  // namespace Routing::Multicast::Vxlan
