#pragma once
// Fanorel::MiraEvpnProxySm: marks a VLAN dirty in the family's change set whenever the VLAN's
// entry of the EVPN IGMP/MLD proxy status is added, changed or removed, and marks every VLAN the
// status holds when it is created. No value is compared: every notification marks its VLAN.
// Without a proxy status it follows nothing and marks nothing.
//
//   auto sm = MiraEvpnProxySm::MiraEvpnProxySmIs(afMount->evpnGmpProxyStatus(), afLocal->afDirtySet());

#include "pkg/irb/IgmpProxyStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "trace/DebugHandle.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraEvpnProxySm : public Vorn::Node {
 public:
  // A null change set throws Zel::NullArgumentException.
  MiraEvpnProxySm(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> evpnGmpProxyStatus,
                  Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  ~MiraEvpnProxySm() override;
  static Vorn::Ptr<MiraEvpnProxySm> MiraEvpnProxySmIs(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> evpnGmpProxyStatus,
                                                      Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &evpnGmpProxyStatus() const noexcept {
    return evpnGmpProxyStatus_;
  }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }

  // Marks one VLAN.
  void handleGmpProxyVlan(Bridging::VlanId vlan);
  // Marks every VLAN of the proxy status, in the table's order; a damaged table ends the pass
  // (its handler hears of it) and the VLANs marked before stay marked.
  void handleGmpProxyVlan();

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z) noexcept { zombie_ = z; }

  static Vorn::DebugHandle const *trace();

 private:
  void dispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const evpnGmpProxyStatus_;
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Vorn::Ptr<Zel::Subscription<MiraEvpnProxySm>> sub_;
  bool active_ = false;
  bool zombie_ = false;
};

inline Vorn::Ptr<MiraEvpnProxySm> miraEvpnProxySmFactory(
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> evpnGmpProxyStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return MiraEvpnProxySm::MiraEvpnProxySmIs(std::move(evpnGmpProxyStatus), std::move(dirtyChangeSet));
}

}  // namespace Fanorel
