#pragma once
// Routing::Multicast::IpTunnelVlanGroupStatus: the VLAN groups of the IP tunnels of one address
// family, of one group status type (0 local, 3 remote). Registered by its type name.
// `vlanToFloodGroup` maps a VLAN to its underlay flood groups, `vlanToMulticastGroup` an overlay
// (VLAN, group) pair to its underlay multicast group; each change publishes the key.
//
//   status->vlanToFloodGroupIs(Bridging::VlanId(10))->floodGroupIs(UnderlayRoute(source, underlayGroup));
//   status->vlanToMulticastGroupIs({Bridging::VlanId(20), overlayGroup})->multicastGroupIs(underlayGroup);

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/iptunnel/GroupStatusType.h"
#include "pkg/iptunnel/UnderlayRoute.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

// An overlay group of one VLAN: the key of vlanToMulticastGroup.
struct OverlayVlanGroup {
  Bridging::VlanId vlanId;
  Nivo::IpGenAddr group;

  OverlayVlanGroup() = default;
  OverlayVlanGroup(Bridging::VlanId v, Nivo::IpGenAddr const &g) noexcept : vlanId(v), group(g) {}
  ZEL_VALUE_FIELDS(OverlayVlanGroup, "Routing::Multicast::OverlayVlanGroup", vlanId, group);
};

// The underlay flood groups of one VLAN: a set of underlay routes with a modification version.
class VlanToFloodGroup : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrFloodGroup_, "floodGroup");
  using FloodGroup = UnderlayRoute;
  using FloodGroups = Zel::SetAttr<FloodGroup>;

  explicit VlanToFloodGroup(Bridging::VlanId vlan) : Zel::Entity(vlan.stringValue()), vlanId_(vlan) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  FloodGroups const &floodGroup() const noexcept { return floodGroup_; }
  bool floodGroupHas(FloodGroup const &g) const { return floodGroup_.has(g); }
  void floodGroupIs(FloodGroup const &g) { floodGroup_.insert(g); }
  void floodGroupDel(FloodGroup const &g) { floodGroup_.del(g); }

 private:
  Bridging::VlanId const vlanId_;
  FloodGroups floodGroup_{this, attrFloodGroup_};
};

// The underlay multicast group of one overlay (VLAN, group) pair.
class VlanToMulticastGroup : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrMulticastGroup_, "multicastGroup");

  explicit VlanToMulticastGroup(OverlayVlanGroup const &key) : Zel::Entity(key.stringValue()), key_(key) {}

  OverlayVlanGroup const &overlayVlanGroup() const noexcept { return key_; }
  Nivo::IpGenAddr const &multicastGroup() const noexcept { return multicastGroup_; }
  void multicastGroupIs(Nivo::IpGenAddr const &g) { Zel::assignAttr(*this, multicastGroup_, g, attrMulticastGroup_); }

 private:
  OverlayVlanGroup const key_;
  Nivo::IpGenAddr multicastGroup_;
};

class IpTunnelVlanGroupStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVlanToFloodGroup_, "vlanToFloodGroup");
  ZEL_ATTR_ID(attrVlanToMulticastGroup_, "vlanToMulticastGroup");
  using VlanToFloodGroups = Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<VlanToFloodGroup>>;
  using VlanToMulticastGroups = Zel::MapAttr<OverlayVlanGroup, Vorn::Ptr<VlanToMulticastGroup>>;

  using Zel::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, GroupStatusType type);

  VlanToFloodGroups const &vlanToFloodGroup() const noexcept { return vlanToFloodGroup_; }
  Vorn::Ptr<VlanToFloodGroup> vlanToFloodGroup(Bridging::VlanId vlan) const { return vlanToFloodGroup_.get(vlan); }
  // The VLAN's entry, created when absent.
  Vorn::Ptr<VlanToFloodGroup> vlanToFloodGroupIs(Bridging::VlanId vlan);
  // Puts `entry` under its VLAN, replacing the entry there.
  void vlanToFloodGroupIs(Vorn::Ptr<VlanToFloodGroup> const &entry);
  void vlanToFloodGroupDel(Bridging::VlanId vlan) { vlanToFloodGroup_.del(vlan); }

  VlanToMulticastGroups const &vlanToMulticastGroup() const noexcept { return vlanToMulticastGroup_; }
  Vorn::Ptr<VlanToMulticastGroup> vlanToMulticastGroup(OverlayVlanGroup const &key) const {
    return vlanToMulticastGroup_.get(key);
  }
  Vorn::Ptr<VlanToMulticastGroup> vlanToMulticastGroupIs(OverlayVlanGroup const &key);
  void vlanToMulticastGroupIs(Vorn::Ptr<VlanToMulticastGroup> const &entry);
  void vlanToMulticastGroupDel(OverlayVlanGroup const &key) { vlanToMulticastGroup_.del(key); }

 private:
  VlanToFloodGroups vlanToFloodGroup_{this, attrVlanToFloodGroup_};
  VlanToMulticastGroups vlanToMulticastGroup_{this, attrVlanToMulticastGroup_};
};

}  // namespace Routing::Multicast
