#pragma once
// Fanorel::PimEnabled: the PIM-enabled state of the VLANs of one address family, owned by the
// hosting agent and handed in through the feature configuration: `pimVlanEnabled` (PIM runs on
// the VLAN's interface) and `igmpVlanEnabled` (IGMP/MLD does), each VLAN -> bool, an absent VLAN
// counting as false. Each change publishes the VLAN.

#include "pkg/bridging/VlanId.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class PimEnabled : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrPimVlanEnabled_, "pimVlanEnabled");
  ZEL_ATTR_ID(attrIgmpVlanEnabled_, "igmpVlanEnabled");
  using VlanFlags = Zel::MapAttr<Bridging::VlanId, bool>;

  PimEnabled() = default;

  VlanFlags const &pimVlanEnabled() const noexcept { return pimVlanEnabled_; }
  bool pimVlanEnabled(Bridging::VlanId vlan) const { return pimVlanEnabled_.get(vlan); }
  void pimVlanEnabledIs(Bridging::VlanId vlan, bool on) { pimVlanEnabled_.set(vlan, on); }
  void pimVlanEnabledDel(Bridging::VlanId vlan) { pimVlanEnabled_.del(vlan); }
  VlanFlags const &igmpVlanEnabled() const noexcept { return igmpVlanEnabled_; }
  bool igmpVlanEnabled(Bridging::VlanId vlan) const { return igmpVlanEnabled_.get(vlan); }
  void igmpVlanEnabledIs(Bridging::VlanId vlan, bool on) { igmpVlanEnabled_.set(vlan, on); }
  void igmpVlanEnabledDel(Bridging::VlanId vlan) { igmpVlanEnabled_.del(vlan); }

 private:
  VlanFlags pimVlanEnabled_{this, attrPimVlanEnabled_};
  VlanFlags igmpVlanEnabled_{this, attrIgmpVlanEnabled_};
};

}  // namespace Fanorel
