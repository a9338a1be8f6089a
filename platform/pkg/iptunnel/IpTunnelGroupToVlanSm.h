#pragma once
// Routing::Multicast::IpTunnelGroupToVlanSm: the routing package's machine that keeps the
// floodGroupToVlan map of a family's local VLAN-group status: for every VLAN of the VLAN-group
// status and every underlay route of the VLAN's flood groups, the VLAN is in the route's entry
// (keyed by localStatusKey). An entry whose last VLAN goes is removed. Stand-in: a straight
// inversion, kept current by one reactor per VLAN entry.
//
//   auto sm = IpTunnelGroupToVlanSm::IpTunnelGroupToVlanSmIs(vlanGroupStatus, localStatus);

#include <map>

#include "pkg/iptunnel/IpTunnelVlanGroupLocalStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "zel/Subscription.h"

namespace Routing::Multicast {

class IpTunnelGroupToVlanSm : public Vorn::Node {
 public:
  IpTunnelGroupToVlanSm(Vorn::PtrConst<IpTunnelVlanGroupStatus> status,
                        Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus);
  ~IpTunnelGroupToVlanSm() override;
  static Vorn::Ptr<IpTunnelGroupToVlanSm> IpTunnelGroupToVlanSmIs(Vorn::PtrConst<IpTunnelVlanGroupStatus> status,
                                                                  Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus);

  Vorn::PtrConst<IpTunnelVlanGroupStatus> const &status() const noexcept { return status_; }
  Vorn::Ptr<IpTunnelVlanGroupLocalStatus> const &localStatus() const noexcept { return localStatus_; }

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  class VlanReactor;
  void statusDispatch(Zel::AttrId a, Zel::Change const &c);
  // Re-reads the VLAN's entry and its flood groups.
  void handleVlan(Bridging::VlanId vlan);
  void handleFloodGroup(Bridging::VlanId vlan, UnderlayRoute const &u);
  void contribute(Bridging::VlanId vlan, UnderlayRoute const &u, bool present);

  Vorn::PtrConst<IpTunnelVlanGroupStatus> const status_;
  Vorn::Ptr<IpTunnelVlanGroupLocalStatus> const localStatus_;
  Vorn::Ptr<Zel::Subscription<IpTunnelGroupToVlanSm>> sub_;
  std::map<Bridging::VlanId, Vorn::Ptr<VlanReactor>> reactors_;
  // What each VLAN contributed: its flood groups, as read.
  std::map<Bridging::VlanId, std::map<UnderlayRoute, bool>> contributed_;
  // How many (VLAN, flood group) pairs give each (local key, VLAN).
  std::map<std::pair<UnderlayRoute, Bridging::VlanId>, unsigned> uses_;
  bool active_ = false;
};

}  // namespace Routing::Multicast
