#pragma once
// The PIM sparse-mode status of one address family, registered by its type name: the set
// `fastFailoverIntf` of the interfaces that serve as fast-failover (MoFRR) incoming interfaces.

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Fib {

class SparseModeStatus : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  ZEL_ATTR_ID(attrFastFailoverIntf_, "fastFailoverIntf");
  Zel::SetAttr<Nivo::IntfId> const &fastFailoverIntf() const noexcept { return fastFailoverIntf_; }
  bool fastFailoverIntf(Nivo::IntfId intf) const { return fastFailoverIntf_.has(intf); }
  void fastFailoverIntfIs(Nivo::IntfId intf) { fastFailoverIntf_.insert(intf); }
  void fastFailoverIntfDel(Nivo::IntfId intf) { fastFailoverIntf_.del(intf); }

 private:
  Zel::SetAttr<Nivo::IntfId> fastFailoverIntf_{this, attrFastFailoverIntf_};
};

}  // namespace Routing::Multicast::Fib
