#pragma once
// Shared-memory table: the IP tunnel forwarding status of one address family, of the local or the
// remote domain. Registered by its type name.
//
// `vlanStatus` holds one entry per VLAN (Routing::Multicast::IpTunnelVlanForwardingStatus); each
// maps the VLAN's overlay routes to their underlay tunnel mapping in `overlayToUnderlay`, a
// shared-memory value map whose changes carry the previous mapping (its reads can be made to
// report corruption). A VLAN entry change publishes the VLAN.
//
//   auto vlan = status->vlanStatusIs(Bridging::VlanId(10));
//   vlan->overlayToUnderlayIs(overlay, IpTunnelMapping(overlay, UnderlayRoute(vtep, underlayGroup)));

#include <string>

#include "nivo/AddressFamily.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/iptunnel/UnderlayRoute.h"
#include "vesk/Entity.h"
#include "vesk/PelgarValueMap.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

// An overlay (S,G); the default value has both addresses empty. A route with no group, or the
// unspecified group, stands for any group of its VLAN.
struct OverlayRoute {
  Nivo::IpGenAddr source;
  Nivo::IpGenAddr group;

  OverlayRoute() = default;
  OverlayRoute(Nivo::IpGenAddr s, Nivo::IpGenAddr g) : source(s), group(g) {}
  bool isAnyGroup() const noexcept;
  ZEL_VALUE_FIELDS(OverlayRoute, "Routing::Multicast::OverlayRoute", source, group);
};

// An overlay route and the underlay route that carries it.
struct IpTunnelMapping {
  OverlayRoute overlayRoute;
  UnderlayRoute underlayRoute;

  IpTunnelMapping() = default;
  IpTunnelMapping(OverlayRoute o, UnderlayRoute u) : overlayRoute(o), underlayRoute(u) {}
  ZEL_VALUE_FIELDS(IpTunnelMapping, "Routing::Multicast::IpTunnelMapping", overlayRoute, underlayRoute);
};

class IpTunnelVlanForwardingStatus : public Zel::Entity {
 public:
  explicit IpTunnelVlanForwardingStatus(Bridging::VlanId vlan) : Zel::Entity(vlan.stringValue()), vlanId_(vlan) {}

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  ZEL_PELGAR_MAP(overlayToUnderlay, OverlayToUnderlay, OverlayRoute, IpTunnelMapping)

 private:
  Bridging::VlanId const vlanId_;
};

class IpTunnelForwardingStatus : public ZelPelgar::Entity {
 public:
  ZEL_ATTR_ID(attrVlanStatus_, "vlanStatus");
  using VlanStatuses = Zel::MapAttr<Bridging::VlanId, Vorn::Ptr<IpTunnelVlanForwardingStatus>>;

  using ZelPelgar::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);
  static std::string remoteDomainMountPath(Nivo::AddressFamily af);

  VlanStatuses const &vlanStatus() const noexcept { return vlanStatus_; }
  // The VLAN's entry, or null.
  Vorn::Ptr<IpTunnelVlanForwardingStatus> vlanStatus(Bridging::VlanId vlan) const { return vlanStatus_.get(vlan); }
  // The VLAN's entry, created when absent.
  Vorn::Ptr<IpTunnelVlanForwardingStatus> vlanStatusIs(Bridging::VlanId vlan);
  // Puts `entry` under its VLAN, replacing the entry there; null throws Zel::NullArgumentException.
  void vlanStatusIs(Vorn::Ptr<IpTunnelVlanForwardingStatus> const &entry);
  void vlanStatusDel(Bridging::VlanId vlan) { vlanStatus_.del(vlan); }
  void vlanStatusDelAll() { vlanStatus_.delAll(); }

  // The underlay route of the overlay group on the VLAN: the VLAN's (*,G) mapping, else the SBD
  // VLAN's (a routed group reaches the remote VTEPs through it); empty when neither maps it or a
  // read reports corruption.
  UnderlayRoute lookupVlanGroup(Bridging::VlanId vlan, Nivo::IpGenAddr const &group,
                                Bridging::VlanIdOrNone sbdVlan) const;
  // The underlay route of the VLAN's default group (the overlay route with no group); empty when
  // it has none.
  UnderlayRoute lookupDefaultGroup(Bridging::VlanId vlan) const;

 private:
  VlanStatuses vlanStatus_{this, attrVlanStatus_};
};

}  // namespace Routing::Multicast
