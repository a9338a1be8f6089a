#pragma once
// The VLAN statuses ("bridging/vlan/status"): per VLAN the ports the VLAN is active on, each with
// its port status (state 2 marks a port the VLAN forwards on). Registered by its type name.
//
//   dir->vlanStatusIs(Bridging::VlanId(10))->vlanPortStatusIs(port, Bridging::VlanPortStatus(2));

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Bridging {

struct VlanPortStatus {
  std::uint8_t state = 0;

  VlanPortStatus() = default;
  explicit VlanPortStatus(std::uint8_t s) : state(s) {}
  ZEL_VALUE_FIELDS(VlanPortStatus, "Bridging::VlanPortStatus", state);
};

class VlanStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanPortStatus_, "vlanPortStatus");

  VlanStatus(std::string const &name, VlanId vlan) : Zel::Entity(name), vlanId_(vlan) {}

  VlanId vlanId() const noexcept { return vlanId_; }
  using VlanPortStatuses = Zel::MapAttr<Nivo::IntfId, VlanPortStatus>;
  VlanPortStatuses const &vlanPortStatus() const noexcept { return vlanPortStatus_; }
  VlanPortStatus const *vlanPortStatus(Nivo::IntfId intf) const { return vlanPortStatus_.find(intf); }
  void vlanPortStatusIs(Nivo::IntfId intf, VlanPortStatus s) { vlanPortStatus_.set(intf, s); }
  void vlanPortStatusDel(Nivo::IntfId intf) { vlanPortStatus_.del(intf); }

 private:
  VlanId vlanId_;
  VlanPortStatuses vlanPortStatus_{this, attrVlanPortStatus_};
};

class VlanStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanStatus_, "vlanStatus");

  using Zel::Entity::Entity;

  using VlanStatuses = Zel::MapAttr<VlanId, Vorn::Ptr<VlanStatus>>;
  VlanStatuses const &vlanStatus() const noexcept { return vlanStatus_; }
  // Null when the VLAN has no status.
  Vorn::Ptr<VlanStatus> vlanStatus(VlanId vlan) const { return vlanStatus_.get(vlan); }
  // The VLAN's status, created when absent.
  Vorn::Ptr<VlanStatus> vlanStatusIs(VlanId vlan);
  // Files the given status object under the id, whatever VLAN it names itself.
  void vlanStatusIs(VlanId vlan, Vorn::Ptr<VlanStatus> const &status) { vlanStatus_.set(vlan, status); }
  void vlanStatusDel(VlanId vlan) { vlanStatus_.del(vlan); }

 private:
  VlanStatuses vlanStatus_{this, attrVlanStatus_};
};

}  // namespace Bridging
