#pragma once
// Shared-memory table: the OISM flood sets: per VLAN (floodSet) the remote VTEPs the VLAN's
// broadcast and unknown traffic goes to (vtep, iterated in address order). Registered by its type
// name.
//
//   floodSets->floodSetIs(Bridging::VlanId(10))->vtepIs(Nivo::IpGenAddr("10.0.0.2"));

#include <string>

#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "vesk/Entity.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Routing::Multicast::Evpn {

class OismVlanFloodSet : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVtep_, "vtep");
  using Vteps = Zel::SetAttr<Nivo::IpGenAddr>;

  explicit OismVlanFloodSet(Bridging::VlanId vlan) : Zel::Entity(vlan.stringValue()), vlanId_(vlan) {}
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  Vteps const &vtep() const noexcept { return vtep_; }
  bool vtepHas(Nivo::IpGenAddr const &a) const { return vtep_.has(a); }
  void vtepIs(Nivo::IpGenAddr const &a) { vtep_.insert(a); }
  void vtepDel(Nivo::IpGenAddr const &a) { vtep_.del(a); }

 private:
  Bridging::VlanId const vlanId_;
  Vteps vtep_{this, attrVtep_};
};

class OismFloodSet : public ZelPelgar::Entity {
 public:
  ZEL_ATTR_ID(attrFloodSet_, "floodSet");
  using FloodSets = Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<OismVlanFloodSet>>;

  using ZelPelgar::Entity::Entity;
  static std::string mountPath();

  FloodSets const &floodSet() const noexcept { return floodSet_; }
  Vorn::Ptr<OismVlanFloodSet> floodSet(Bridging::VlanId vlan) const { return floodSet_.get(vlan); }
  // The VLAN's entry, created when absent.
  Vorn::Ptr<OismVlanFloodSet> floodSetIs(Bridging::VlanId vlan) {
    if (auto existing = floodSet_.get(vlan)) return existing;
    auto entry = Vorn::make<OismVlanFloodSet>(vlan);
    floodSet_.set(vlan, entry);
    return entry;
  }
  void floodSetDel(Bridging::VlanId vlan) { floodSet_.del(vlan); }

 private:
  FloodSets floodSet_{this, attrFloodSet_};
};

}  // namespace Routing::Multicast::Evpn
