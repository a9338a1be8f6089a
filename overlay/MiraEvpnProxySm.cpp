/*
 * Turns entries of the proxy status into VLAN dirty marks. Construction marks the VLANs already
 * present; after that the subscription feeds dispatch, which marks the VLAN named by each change.
 * Both paths end in the one-VLAN handleGmpProxyVlan.
 */
#include "overlay/MiraEvpnProxySm.h"

#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

Vorn::DebugHandle const *MiraEvpnProxySm::trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("Mira::EvpnProxySm");
  return h;
}

MiraEvpnProxySm::MiraEvpnProxySm(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> evpnGmpProxyStatus,
                                 Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : evpnGmpProxyStatus_(std::move(evpnGmpProxyStatus)), dirtyChangeSet_(std::move(dirtyChangeSet)) {
  if (!dirtyChangeSet_) throw Zel::NullArgumentException("Fanorel::MiraEvpnProxySm", "dirtyChangeSet");
  if (evpnGmpProxyStatus_)
    sub_ = Vorn::make<Zel::Subscription<MiraEvpnProxySm>>(this, &MiraEvpnProxySm::dispatch, evpnGmpProxyStatus_.get());
  // Comes after the null check because marking uses dirtyChangeSet_ directly. It does not depend
  // on active_, which is still false here.
  handleGmpProxyVlan();
}

MiraEvpnProxySm::~MiraEvpnProxySm() {
  hasNotificationActiveIs(false);
  // From here on dispatch returns at once.
  zelDoZombieReactors(true);
  if (sub_) {
    sub_->ownerDel();
    sub_->notifierIs(nullptr);
  }
}

Vorn::Ptr<MiraEvpnProxySm> MiraEvpnProxySm::MiraEvpnProxySmIs(
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> evpnGmpProxyStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<MiraEvpnProxySm>(std::move(evpnGmpProxyStatus), std::move(dirtyChangeSet));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MiraEvpnProxySm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  if (sub_) sub_->notificationActiveIs(on);
}

void MiraEvpnProxySm::dispatch(Zel::AttrId a, Zel::Change const &c) {
  // Only the VLAN key is needed; the entry is not looked up, so a removed VLAN is marked like any
  // other.
  if (zombie_ || a != Irb::Multicast::IgmpProxyStatus::attrIgmpProxyVlan_ || !c.keyIs<Bridging::VlanId>()) return;
  handleGmpProxyVlan(c.key<Bridging::VlanId>());
}

void MiraEvpnProxySm::handleGmpProxyVlan(Bridging::VlanId vlan) {
  DTRACE(trace(), 8, "handleGmpProxyVlan({})", vlan);
  dirtyChangeSet_->markVlanDirty(vlan);
}

void MiraEvpnProxySm::handleGmpProxyVlan() {
  DTRACE(trace(), 8, "handleGmpProxyVlan");
  if (!evpnGmpProxyStatus_) return;
  // The walk passes entries, and each key selects the one-VLAN overload.
  ZelSharedMem::walk(evpnGmpProxyStatus_->igmpProxyVlanColl(),
                     [this](auto const &e) { handleGmpProxyVlan(e.key); });
}

}  // namespace Fanorel
