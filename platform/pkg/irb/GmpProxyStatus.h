#pragma once
// The GMP proxy status ("irb/multicast/gmpProxyStatus"): the SBD VLAN of each VRF whose SBD runs
// over MPLS (vrfToSbdVlan; a change carries the previous VLAN). Registered by its type name.
//
//   status->vrfToSbdVlanIs(L3::VrfName("red"), Bridging::VlanId(20));

#include <string>

#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Irb::Multicast {

class GmpProxyStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfToSbdVlan_, "vrfToSbdVlan");

  using Zel::Entity::Entity;

  using VrfToSbdVlans = Zel::MapAttr<L3::VrfName, Bridging::VlanId>;
  VrfToSbdVlans const &vrfToSbdVlan() const noexcept { return vrfToSbdVlan_; }
  // Null when the VRF has no entry.
  Bridging::VlanId const *vrfToSbdVlan(L3::VrfName const &vrf) const { return vrfToSbdVlan_.find(vrf); }
  void vrfToSbdVlanIs(L3::VrfName const &vrf, Bridging::VlanId vlan) { vrfToSbdVlan_.set(vrf, vlan); }
  void vrfToSbdVlanDel(L3::VrfName const &vrf) { vrfToSbdVlan_.del(vrf); }

 private:
  VrfToSbdVlans vrfToSbdVlan_{this, attrVrfToSbdVlan_};
};

}  // namespace Irb::Multicast
