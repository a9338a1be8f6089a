#pragma once
// Routing::Multicast::IpTunnelVlanGroupLocalStatus: the VLAN groups of the IP tunnels of one
// address family as this side derives them, kept in the family's local state and filled by the
// routing package's machines (IpTunnelGroupToVlanSm, IpTunnelUnderlayToOverlaySm):
//
// - floodGroupToVlan: an underlay flood group to the VLANs that flood to it;
// - multicastGroupToVlanGroup: an underlay multicast group to the overlay (VLAN, group) pairs
//   mapped onto it.
//
// Both are keyed by the underlay route with its leading field 0 and tunnel type none (the
// machines normalise the routes they read), which is how the underlay change marker looks
// them up. Every change publishes the key.

#include "pkg/bridging/VlanId.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/iptunnel/UnderlayRoute.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Routing::Multicast {

// The key under which the local status keeps an underlay route.
inline UnderlayRoute localStatusKey(UnderlayRoute const &u) {
  return UnderlayRoute(0, u.source, u.group, TunnelType::none, u.trailing);
}

class FloodGroupToVlan : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVlan_, "vlan");
  using Vlans = Zel::SetAttr<Bridging::VlanId>;

  explicit FloodGroupToVlan(UnderlayRoute const &g) : floodGroup_(g) {}
  UnderlayRoute const &floodGroup() const noexcept { return floodGroup_; }
  Vlans const &vlan() const noexcept { return vlan_; }
  bool vlanHas(Bridging::VlanId v) const { return vlan_.has(v); }
  void vlanIs(Bridging::VlanId v) { vlan_.insert(v); }
  void vlanDel(Bridging::VlanId v) { vlan_.del(v); }

 private:
  UnderlayRoute const floodGroup_;
  Vlans vlan_{this, attrVlan_};
};

class MulticastGroupToVlanGroup : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVlanGroup_, "vlanGroup");
  using VlanGroups = Zel::SetAttr<OverlayVlanGroup>;

  explicit MulticastGroupToVlanGroup(UnderlayRoute const &g) : multicastGroup_(g) {}
  UnderlayRoute const &multicastGroup() const noexcept { return multicastGroup_; }
  VlanGroups const &vlanGroup() const noexcept { return vlanGroup_; }
  bool vlanGroupHas(OverlayVlanGroup const &g) const { return vlanGroup_.has(g); }
  void vlanGroupIs(OverlayVlanGroup const &g) { vlanGroup_.insert(g); }
  void vlanGroupDel(OverlayVlanGroup const &g) { vlanGroup_.del(g); }

 private:
  UnderlayRoute const multicastGroup_;
  VlanGroups vlanGroup_{this, attrVlanGroup_};
};

class IpTunnelVlanGroupLocalStatus : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrFloodGroupToVlan_, "floodGroupToVlan");
  ZEL_ATTR_ID(attrMulticastGroupToVlanGroup_, "multicastGroupToVlanGroup");
  using FloodGroupToVlans = Zel::MapAttr<UnderlayRoute, Vorn::Ptr<FloodGroupToVlan>>;
  using MulticastGroupToVlanGroups = Zel::MapAttr<UnderlayRoute, Vorn::Ptr<MulticastGroupToVlanGroup>>;

  IpTunnelVlanGroupLocalStatus() = default;

  FloodGroupToVlans const &floodGroupToVlan() const noexcept { return floodGroupToVlan_; }
  // The group's entry, or null.
  Vorn::Ptr<FloodGroupToVlan> floodGroupToVlan(UnderlayRoute const &g) const { return floodGroupToVlan_.get(g); }
  // The group's entry, created when absent.
  Vorn::Ptr<FloodGroupToVlan> floodGroupToVlanIs(UnderlayRoute const &g) {
    if (auto present = floodGroupToVlan_.get(g)) return present;
    auto entry = Vorn::make<FloodGroupToVlan>(g);
    floodGroupToVlan_.set(g, entry);
    return entry;
  }
  void floodGroupToVlanDel(UnderlayRoute const &g) { floodGroupToVlan_.del(g); }

  MulticastGroupToVlanGroups const &multicastGroupToVlanGroup() const noexcept { return multicastGroupToVlanGroup_; }
  Vorn::Ptr<MulticastGroupToVlanGroup> multicastGroupToVlanGroup(UnderlayRoute const &g) const {
    return multicastGroupToVlanGroup_.get(g);
  }
  Vorn::Ptr<MulticastGroupToVlanGroup> multicastGroupToVlanGroupIs(UnderlayRoute const &g) {
    if (auto present = multicastGroupToVlanGroup_.get(g)) return present;
    auto entry = Vorn::make<MulticastGroupToVlanGroup>(g);
    multicastGroupToVlanGroup_.set(g, entry);
    return entry;
  }
  void multicastGroupToVlanGroupDel(UnderlayRoute const &g) { multicastGroupToVlanGroup_.del(g); }

 private:
  FloodGroupToVlans floodGroupToVlan_{this, attrFloodGroupToVlan_};
  MulticastGroupToVlanGroups multicastGroupToVlanGroup_{this, attrMulticastGroupToVlanGroup_};
};

}  // namespace Routing::Multicast
