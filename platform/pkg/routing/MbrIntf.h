#pragma once
// The multicast border router interfaces of one address family: interface to a flag, true while
// the MBR function runs on it. One change of "intf" per interface. Registered by its type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class MbrIntf : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntf_, "intf");

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  using Intfs = Zel::MapAttr<Nivo::IntfId, bool>;
  Intfs const &intf() const noexcept { return intf_; }
  // False when the interface has no entry.
  bool intf(Nivo::IntfId i) const { return intf_.get(i); }
  void intfIs(Nivo::IntfId i, bool v) { intf_.set(i, v); }
  void intfDel(Nivo::IntfId i) { intf_.del(i); }

 private:
  Intfs intf_{this, attrIntf_};
};

}  // namespace Routing::Multicast::Fib
