#include "pkg/ip/IntfVlanIdTable.h"

namespace IntfVlanId {

Nivo::IntfId Table::vlanIdToIntfId(Bridging::VlanId vlan) const {
  auto const *intf = vlanToIntf_.find(vlan.value());
  return intf ? *intf : Nivo::IntfId();
}

void Table::internalVlanIdIs(Nivo::IntfId intf, Bridging::VlanIdOrNone vlan) {
  if (vlan.isNone()) {
    internalVlanIdDel(intf);
    return;
  }
  Bridging::VlanIdOrNone const old = internalVlanId_.get(intf);
  if (internalVlanId_.has(intf) && old == vlan) return;
  // The reverse map first, so readers of the change see both directions updated.
  if (auto const *cur = vlanToIntf_.find(old.value()); !old.isNone() && cur && *cur == intf)
    vlanToIntf_.erase(old.value());
  vlanToIntf_.put(vlan.value(), intf);
  internalVlanId_.set(intf, vlan);
}

Bridging::VlanIdOrNone Table::internalVlanIdDel(Nivo::IntfId intf) {
  if (!internalVlanId_.has(intf)) return Bridging::VlanIdOrNone();
  Bridging::VlanIdOrNone const old = internalVlanId_.get(intf);
  if (auto const *cur = vlanToIntf_.find(old.value()); cur && *cur == intf) {
    vlanToIntf_.erase(old.value());
    // Another interface with the same VLAN takes over the reverse entry.
    for (auto const &[other, v] : internalVlanId_) {
      if (v == old && other != intf) {
        vlanToIntf_.put(old.value(), other);
        break;
      }
    }
  }
  return internalVlanId_.del(intf);
}

void Table::internalVlanIdDelAll() {
  while (!internalVlanId_.empty()) internalVlanIdDel(internalVlanId_.begin()->first);
}

}  // namespace IntfVlanId
