#pragma once
// The VXLAN tunnel interface statuses ("interface/status/eth/vxlan"): per VXLAN tunnel interface
// its operational status and the VLANs it carries, each with its VNI. Registered by its type name.
//
//   auto vti = dir->vtiStatusIs(Nivo::IntfId("Vxlan1"));
//   vti->operStatusIs(Vxlan::VtiOperStatus::up);
//   vti->vlanToVniMapIs(Bridging::VlanId(10), Vxlan::VniSourcePair(10010));
//   vti->vtepToVtepBridgingIs(true);   // VTEP-to-VTEP bridging on this interface
//
// Both collections are hashed: the route computation looks them up per VLAN and port. Replacing
// or removing a `vtiStatus` entry publishes the previous status with the change.

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/Entity.h"
#include "zel/Enum.h"
#include "zel/ValueFields.h"

namespace Vxlan {

enum class VtiOperStatus : std::uint8_t { unknown = 0, up = 1, down = 2 };
ZEL_ENUM(VtiOperStatus, "Vxlan::VtiOperStatus", unknown, up, down);

// The VNI a VLAN is mapped to and where the mapping comes from.
struct VniSourcePair {
  std::uint32_t vni = 0;
  std::string source;

  VniSourcePair() = default;
  explicit VniSourcePair(std::uint32_t v, std::string s = "static") : vni(v), source(std::move(s)) {}
  ZEL_VALUE_FIELDS(VniSourcePair, "Vxlan::VniSourcePair", vni, source);
};

class VtiStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrOperStatus_, "operStatus");
  ZEL_ATTR_ID(attrVlanToVniMap_, "vlanToVniMap");
  ZEL_ATTR_ID(attrVtepToVtepBridging_, "vtepToVtepBridging");

  VtiStatus(std::string const &name, Nivo::IntfId intf) : Zel::Entity(name), intfId_(intf) {}

  Nivo::IntfId intfId() const noexcept { return intfId_; }
  VtiOperStatus operStatus() const noexcept { return operStatus_; }
  void operStatusIs(VtiOperStatus s) { Zel::assignAttr(*this, operStatus_, s, attrOperStatus_); }

  using VlanToVniMap = Zel::MapAttr<Bridging::VlanId, VniSourcePair, Zel::HashMap<Bridging::VlanId, VniSourcePair>>;
  VlanToVniMap const &vlanToVniMap() const noexcept { return vlanToVniMap_; }
  bool vlanToVniMapHas(Bridging::VlanId vlan) const { return vlanToVniMap_.has(vlan); }
  void vlanToVniMapIs(Bridging::VlanId vlan, VniSourcePair const &vni) { vlanToVniMap_.set(vlan, vni); }
  void vlanToVniMapDel(Bridging::VlanId vlan) { vlanToVniMap_.del(vlan); }

  bool vtepToVtepBridging() const noexcept { return vtepToVtepBridging_; }
  void vtepToVtepBridgingIs(bool v) { Zel::assignAttr(*this, vtepToVtepBridging_, v, attrVtepToVtepBridging_); }

 private:
  Nivo::IntfId const intfId_;
  VtiOperStatus operStatus_ = VtiOperStatus::unknown;
  bool vtepToVtepBridging_ = false;
  VlanToVniMap vlanToVniMap_{this, attrVlanToVniMap_};
};

class VtiStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVtiStatus_, "vtiStatus");

  using Zel::Entity::Entity;

  using VtiStatuses =
      Zel::MapAttr<Nivo::IntfId, Vorn::Ptr<VtiStatus>, Zel::HashMap<Nivo::IntfId, Vorn::Ptr<VtiStatus>>>;
  VtiStatuses const &vtiStatus() const noexcept { return vtiStatus_; }
  // Null when the interface has no status.
  VtiStatus const *vtiStatus(Nivo::IntfId intf) const {
    auto const *s = vtiStatus_.find(intf);
    return s ? s->get() : nullptr;
  }
  // The interface's status, created (named after the interface) when absent.
  Vorn::Ptr<VtiStatus> vtiStatusIs(Nivo::IntfId intf);
  // Replaces the interface's status with another object.
  void vtiStatusIs(Vorn::Ptr<VtiStatus> const &status);
  void vtiStatusDel(Nivo::IntfId intf) { vtiStatus_.del(intf); }

  // The interface has a status whose operational status is up.
  bool isVxlanIntfUp(Nivo::IntfId intf) const {
    VtiStatus const *s = vtiStatus(intf);
    return s && s->operStatus() == VtiOperStatus::up;
  }

 private:
  VtiStatuses vtiStatus_{this, attrVtiStatus_};
};

}  // namespace Vxlan
