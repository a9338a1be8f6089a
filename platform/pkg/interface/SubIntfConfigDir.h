#pragma once
// Interface::SubIntfConfigDir ("interface/config/subintf"): the configured sub-interfaces, each
// with its parent interface ("parentIntf", keyed by the sub-interface; each change publishes it).
// Registered by its type name.

#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Interface {

class SubIntfConfigDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrParentIntf_, "parentIntf");
  using ParentIntfs = Zel::MapAttr<Nivo::IntfId, Nivo::IntfId>;

  using Zel::Entity::Entity;

  ParentIntfs const &parentIntf() const noexcept { return parentIntf_; }
  Nivo::IntfId parentIntf(Nivo::IntfId subIntf) const { return parentIntf_.get(subIntf); }
  void parentIntfIs(Nivo::IntfId subIntf, Nivo::IntfId parent) { parentIntf_.set(subIntf, parent); }
  void parentIntfDel(Nivo::IntfId subIntf) { parentIntf_.del(subIntf); }

 private:
  ParentIntfs parentIntf_{this, attrParentIntf_};
};

}  // namespace Interface
