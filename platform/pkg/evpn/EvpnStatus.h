#pragma once
// The EVPN status ("evpn/status"): per VLAN its flood status, whose flood filter marks the edge
// ports that are not the designated forwarder of their Ethernet segment on the VLAN (an entry
// set to true filters the port). Registered by its type name.
//
//   status->vlanFloodStatusIs(Bridging::VlanId(10))->floodFilterIs(port, true);

#include <string>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Evpn {

class EvpnVlanFloodStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrFloodFilter_, "floodFilter");

  EvpnVlanFloodStatus(std::string const &name, Bridging::VlanId vlan) : Zel::Entity(name), vlanId_(vlan) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  using FloodFilters = Zel::MapAttr<Nivo::IntfId, bool>;
  FloodFilters const &floodFilter() const noexcept { return floodFilter_; }
  bool const *floodFilter(Nivo::IntfId intf) const { return floodFilter_.find(intf); }
  void floodFilterIs(Nivo::IntfId intf, bool v) { floodFilter_.set(intf, v); }
  void floodFilterDel(Nivo::IntfId intf) { floodFilter_.del(intf); }

 private:
  Bridging::VlanId const vlanId_;
  FloodFilters floodFilter_{this, attrFloodFilter_};
};

class EvpnStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanFloodStatus_, "vlanFloodStatus");

  using Zel::Entity::Entity;

  using VlanFloodStatuses = Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<EvpnVlanFloodStatus>>;
  VlanFloodStatuses const &vlanFloodStatus() const noexcept { return vlanFloodStatus_; }
  // Null when the VLAN has no flood status.
  Vorn::Ptr<EvpnVlanFloodStatus> vlanFloodStatus(Bridging::VlanId vlan) const { return vlanFloodStatus_.get(vlan); }
  // The VLAN's flood status, created when absent.
  Vorn::Ptr<EvpnVlanFloodStatus> vlanFloodStatusIs(Bridging::VlanId vlan);
  void vlanFloodStatusDel(Bridging::VlanId vlan) { vlanFloodStatus_.del(vlan); }

 private:
  VlanFloodStatuses vlanFloodStatus_{this, attrVlanFloodStatus_};
};

}  // namespace Evpn
