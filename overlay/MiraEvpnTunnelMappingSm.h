#pragma once
// Fanorel::MiraEvpnTunnelMappingSm: marks dirty, in the family's change set, what a change of an
// IP-tunnel forwarding status concerns (one machine per domain of a family):
//
// - a VLAN entry added, replaced or removed: the VLAN (before its reactor is created,
//   re-pointed or removed); every VLAN present at creation, once;
// - an overlay route's mapping added, changed or removed: the overlay group of the VLAN, or the
//   whole VLAN for a route that stands for any group.
//
// No value is compared: every notification marks. While the machine is a zombie, VLAN entry
// changes still keep the per-VLAN reactors but mark nothing.
//
//   auto sm = MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSmIs(afMount->ipTunnelForwardingStatus(), changeSet);

#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "trace/DebugHandle.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraEvpnTunnelMappingSm : public Vorn::Node {
 public:
  using VlanForwardingStatus = Routing::Multicast::IpTunnelVlanForwardingStatus;

  // One VLAN entry: reports its overlay routes' mapping changes to the owner. Creating,
  // re-pointing, retiring or reviving it marks nothing.
  class NestedSm_TunnelVlanFwdingStatus : public Zel::NotifieeConst {
   public:
    NestedSm_TunnelVlanFwdingStatus(MiraEvpnTunnelMappingSm *owner, VlanForwardingStatus const *status)
        : Zel::NotifieeConst(status), owner_(owner) {}
    VlanForwardingStatus const *status() const noexcept {
      return static_cast<VlanForwardingStatus const *>(notifier());
    }
    MiraEvpnTunnelMappingSm *owner() const noexcept { return owner_; }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId a, Zel::Change const &c) override;

   private:
    MiraEvpnTunnelMappingSm *owner_;
  };

  // Both arguments are required: null throws Zel::NullArgumentException.
  MiraEvpnTunnelMappingSm(Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingStatus,
                          Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  ~MiraEvpnTunnelMappingSm() override;
  static Vorn::Ptr<MiraEvpnTunnelMappingSm> MiraEvpnTunnelMappingSmIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingStatus,
      Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingStatus() const noexcept {
    return tunnelForwardingStatus_;
  }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  bool initialized() const noexcept { return initialized_; }

  void handleTunnelVlanFwdingStatus(Bridging::VlanId vlan);
  void handleTunnelMapping(Bridging::VlanId vlan, Routing::Multicast::OverlayRoute const &route);
  void handleInitialized();

  using Reactors = Zel::NestedColl<Bridging::VlanId, NestedSm_TunnelVlanFwdingStatus>;
  Reactors::Reactors const &tunnelVlanFwdingStatus() const noexcept { return reactors_.reactors(); }
  NestedSm_TunnelVlanFwdingStatus *tunnelVlanFwdingStatus(Bridging::VlanId v) const { return reactors_.find(v); }
  // Null throws Zel::NullArgumentException; the same object keeps its reactor.
  NestedSm_TunnelVlanFwdingStatus *tunnelVlanFwdingStatusIs(Vorn::PtrConst<VlanForwardingStatus> const &status);
  // The entry the removed reactor followed, or null.
  Vorn::PtrConst<VlanForwardingStatus> tunnelVlanFwdingStatusDel(Bridging::VlanId vlan);
  void tunnelVlanFwdingStatusDelAll() { reactors_.delAll(); }

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

  static Vorn::DebugHandle const *trace();

 private:
  void dispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const tunnelForwardingStatus_;
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Vorn::Ptr<Zel::Subscription<MiraEvpnTunnelMappingSm>> sub_;
  bool active_ = false;
  bool zombie_ = false;
  bool initialized_ = false;
  Reactors reactors_{{.zombie = [this] { return zombie_; }, .active = [this] { return active_; }}};
};

inline Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSmFactory(
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> tunnelForwardingStatus,
    Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSmIs(std::move(tunnelForwardingStatus),
                                                            std::move(dirtyChangeSet));
}

}  // namespace Fanorel
