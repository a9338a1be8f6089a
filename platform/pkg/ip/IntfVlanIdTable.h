#pragma once
// IntfVlanId::Table: the internal VLAN of each routed interface, owned by the hosting agent, and
// the reverse map. One change of "internalVlanId" per interface, carrying the previous VLAN
// (Bridging::VlanIdOrNone; none for a new interface); key-only readers re-read.

#include <string>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace IntfVlanId {

class Table : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrInternalVlanId_, "internalVlanId");

  using Zel::Entity::Entity;

  using InternalVlanIds = Zel::MapAttr<Nivo::IntfId, Bridging::VlanIdOrNone>;
  InternalVlanIds const &internalVlanId() const noexcept { return internalVlanId_; }
  // 0 when the interface has none.
  Bridging::VlanIdOrNone internalVlanId(Nivo::IntfId intf) const { return internalVlanId_.get(intf); }
  std::size_t internalVlanIdCount() const noexcept { return internalVlanId_.size(); }

  // The VLAN's interface, or the empty id.
  Nivo::IntfId vlanIdToIntfId(Bridging::VlanId vlan) const;
  // 0 when none.
  Bridging::VlanIdOrNone intfIdToVlanId(Nivo::IntfId intf) const { return internalVlanId(intf); }

  // Setters for the hosting agent (tests, demo). VLAN none removes the entry.
  void internalVlanIdIs(Nivo::IntfId intf, Bridging::VlanIdOrNone vlan);
  Bridging::VlanIdOrNone internalVlanIdDel(Nivo::IntfId intf);
  void internalVlanIdDelAll();

 private:
  InternalVlanIds internalVlanId_{this, attrInternalVlanId_};
  // Reverse map, silent: readers follow internalVlanId.
  Zel::HashMap<std::uint16_t, Nivo::IntfId> vlanToIntf_;
};

}  // namespace IntfVlanId
