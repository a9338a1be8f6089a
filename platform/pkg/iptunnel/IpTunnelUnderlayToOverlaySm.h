#pragma once
// Routing::Multicast::IpTunnelUnderlayToOverlaySm: the routing package's machine that keeps the
// multicastGroupToVlanGroup map of a family's local VLAN-group status: for every VLAN of the
// forwarding status and every overlay route mapped there, the overlay (VLAN, group) is in the
// entry of the mapping's underlay route (keyed by localStatusKey). An entry whose last overlay
// group goes is removed. Stand-in: a straight inversion, kept current by one reactor per VLAN.
//
//   auto sm = IpTunnelUnderlayToOverlaySm::IpTunnelUnderlayToOverlaySmIs(forwardingStatus, localStatus);

#include <map>
#include <utility>

#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupLocalStatus.h"
#include "zel/Subscription.h"

namespace Routing::Multicast {

class IpTunnelUnderlayToOverlaySm : public Vorn::Node {
 public:
  IpTunnelUnderlayToOverlaySm(Vorn::PtrConst<IpTunnelForwardingStatus> status,
                              Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus);
  ~IpTunnelUnderlayToOverlaySm() override;
  static Vorn::Ptr<IpTunnelUnderlayToOverlaySm> IpTunnelUnderlayToOverlaySmIs(
      Vorn::PtrConst<IpTunnelForwardingStatus> status, Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus);

  Vorn::PtrConst<IpTunnelForwardingStatus> const &status() const noexcept { return status_; }
  Vorn::Ptr<IpTunnelVlanGroupLocalStatus> const &localStatus() const noexcept { return localStatus_; }

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

 private:
  class VlanReactor;
  using Use = std::pair<UnderlayRoute, OverlayVlanGroup>;
  void statusDispatch(Zel::AttrId a, Zel::Change const &c);
  void handleVlan(Bridging::VlanId vlan);
  void handleMapping(Bridging::VlanId vlan, OverlayRoute const &r);
  void withdraw(Bridging::VlanId vlan, OverlayRoute const &r);
  void add(Bridging::VlanId vlan, OverlayRoute const &r, IpTunnelMapping const &m);

  Vorn::PtrConst<IpTunnelForwardingStatus> const status_;
  Vorn::Ptr<IpTunnelVlanGroupLocalStatus> const localStatus_;
  Vorn::Ptr<Zel::Subscription<IpTunnelUnderlayToOverlaySm>> sub_;
  std::map<Bridging::VlanId, Vorn::Ptr<VlanReactor>> reactors_;
  // What each overlay route of each VLAN contributed, and how many routes give each use.
  std::map<Bridging::VlanId, std::map<OverlayRoute, Use>> contributed_;
  std::map<Use, unsigned> uses_;
  bool active_ = false;
};

}  // namespace Routing::Multicast
