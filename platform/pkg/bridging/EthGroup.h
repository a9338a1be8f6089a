#pragma once
// Bridging::EthGroup: the member interfaces of one Ethernet group address of a VLAN, as a static
// FDB group (Bridging::FdbConfig) or as snooped by IGMP/MLD (Bridging::IgmpSnooping::VlanStatus).
//
//   group->intfIs(Nivo::IntfId("Ethernet1"));

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Bridging {

class EthGroup : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntf_, "intf");

  EthGroup(std::string const &name, Nivo::EthAddr const &addr) : Zel::Entity(name), addr_(addr) {}

  Nivo::EthAddr const &addr() const noexcept { return addr_; }
  using Intfs = Zel::SetAttr<Nivo::IntfId>;
  Intfs const &intf() const noexcept { return intf_; }
  bool intfHas(Nivo::IntfId i) const { return intf_.has(i); }
  void intfIs(Nivo::IntfId i) { intf_.insert(i); }
  void intfDel(Nivo::IntfId i) { intf_.del(i); }

 private:
  Nivo::EthAddr addr_;
  Intfs intf_{this, attrIntf_};
};

}  // namespace Bridging
