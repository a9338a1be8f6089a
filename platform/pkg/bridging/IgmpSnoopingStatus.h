#pragma once
// The snooping status of one address family (IGMP for IPv4, MLD for IPv6). Registered by its type
// name. Per VLAN: whether the VLAN floods instead of snooping (useVlanFloodset), its multicast
// router interfaces and the snooped Ethernet groups with their member interfaces.
//
//   auto vlan = status->vlanStatusIs(Bridging::VlanId(10));
//   vlan->routerIntfIs(port);  vlan->ethGroupIs(mac)->intfIs(member);

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/EthGroup.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Bridging::IgmpSnooping {

class VlanStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrUseVlanFloodset_, "useVlanFloodset");
  ZEL_ATTR_ID(attrRouterIntf_, "routerIntf");
  ZEL_ATTR_ID(attrEthGroup_, "ethGroup");

  VlanStatus(std::string const &name, VlanId vlan) : Zel::Entity(name), vlanId_(vlan) {}

  VlanId vlanId() const noexcept { return vlanId_; }
  bool useVlanFloodset() const noexcept { return useVlanFloodset_; }
  void useVlanFloodsetIs(bool v) { Zel::assignAttr(*this, useVlanFloodset_, v, attrUseVlanFloodset_); }

  using Intfs = Zel::SetAttr<Nivo::IntfId>;
  Intfs const &routerIntf() const noexcept { return routerIntf_; }
  void routerIntfIs(Nivo::IntfId i) { routerIntf_.insert(i); }
  void routerIntfDel(Nivo::IntfId i) { routerIntf_.del(i); }

  using EthGroups = Zel::MapAttr<Nivo::EthAddr, Vorn::Ptr<EthGroup>>;
  EthGroups const &ethGroup() const noexcept { return ethGroup_; }
  // Null when the address has no snooped group.
  Vorn::Ptr<EthGroup> ethGroup(Nivo::EthAddr const &addr) const { return ethGroup_.get(addr); }
  Vorn::Ptr<EthGroup> ethGroupIs(Nivo::EthAddr const &addr) {
    if (auto cur = ethGroup_.get(addr)) return cur;
    auto g = Vorn::make<EthGroup>(addr.stringValue(), addr);
    ethGroup_.set(addr, g);
    return g;
  }
  void ethGroupDel(Nivo::EthAddr const &addr) { ethGroup_.del(addr); }

 private:
  VlanId vlanId_;
  bool useVlanFloodset_ = false;
  Intfs routerIntf_{this, attrRouterIntf_};
  EthGroups ethGroup_{this, attrEthGroup_};
};

class Status : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanStatus_, "vlanStatus");

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  using VlanStatuses = Zel::MapAttr<VlanId, Vorn::Ptr<VlanStatus>>;
  VlanStatuses const &vlanStatus() const noexcept { return vlanStatus_; }
  // Null when the VLAN has no snooping state.
  Vorn::Ptr<VlanStatus> vlanStatus(VlanId vlan) const { return vlanStatus_.get(vlan); }
  // The VLAN's snooping state, created when absent.
  Vorn::Ptr<VlanStatus> vlanStatusIs(VlanId vlan) {
    if (auto cur = vlanStatus_.get(vlan)) return cur;
    auto s = Vorn::make<VlanStatus>(vlan.stringValue(), vlan);
    vlanStatus_.set(vlan, s);
    return s;
  }
  void vlanStatusDel(VlanId vlan) { vlanStatus_.del(vlan); }

 private:
  VlanStatuses vlanStatus_{this, attrVlanStatus_};
};

}  // namespace Bridging::IgmpSnooping
