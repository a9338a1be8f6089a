/*
 * Turns notifications at two levels into dirty marks. The subscription on the whole status reaches
 * dispatch, which marks the VLAN and then keeps one reactor per VLAN entry in step with the table;
 * a reactor's own notifications go through handleTunnelMapping, which marks a group or the VLAN.
 * The active and zombie flags are held by the machine and cascaded to the reactors, so both levels
 * start and stop together.
 */
#include "overlay/MiraEvpnTunnelMappingSm.h"

#include <vector>

#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::IpTunnelForwardingStatus;
using Routing::Multicast::OverlayRoute;

Vorn::DebugHandle const *MiraEvpnTunnelMappingSm::trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("MiraEvpnTunnelMappingSm");
  return h;
}

void MiraEvpnTunnelMappingSm::NestedSm_TunnelVlanFwdingStatus::onAttribute(Zel::AttrId a, Zel::Change const &c) {
  // owner_ is null once the machine has let go of the reactor, which may still be referenced
  // elsewhere.
  if (a != VlanForwardingStatus::attrOverlayToUnderlay_ || isZombie() || !owner_ || !c.keyIs<OverlayRoute>()) return;
  owner_->handleTunnelMapping(status()->vlanId(), c.key<OverlayRoute>());
}

MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSm(Vorn::PtrConst<IpTunnelForwardingStatus> tunnelForwardingStatus,
                                                 Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : tunnelForwardingStatus_(std::move(tunnelForwardingStatus)), dirtyChangeSet_(std::move(dirtyChangeSet)) {
  // The members are tested, not the parameters, which were moved from above; the code below
  // dereferences both inputs.
  if (!tunnelForwardingStatus_)
    throw Zel::NullArgumentException("Fanorel::MiraEvpnTunnelMappingSm", "tunnelForwardingStatus");
  if (!dirtyChangeSet_) throw Zel::NullArgumentException("Fanorel::MiraEvpnTunnelMappingSm", "dirtyChangeSet");
  sub_ = Vorn::make<Zel::Subscription<MiraEvpnTunnelMappingSm>>(this, &MiraEvpnTunnelMappingSm::dispatch,
                                                                  tunnelForwardingStatus_.get());
  // Counted pointers are gathered first, so the table is not being iterated while reactors are
  // created. Null entries get no reactor.
  std::vector<Vorn::PtrConst<VlanForwardingStatus>> entries;
  for (auto const &[v, e] : tunnelForwardingStatus_->vlanStatus())
    if (e) entries.push_back(e);
  for (auto const &e : entries) tunnelVlanFwdingStatusIs(e);
  handleInitialized();
}

MiraEvpnTunnelMappingSm::~MiraEvpnTunnelMappingSm() {
  // Notifications stop and the reactors retire before the back pointers are cut, so nothing can
  // call into a half-destroyed machine.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  sub_->ownerDel();
  sub_->notifierIs(nullptr);
  reactors_.ownerGone();
}

Vorn::Ptr<MiraEvpnTunnelMappingSm> MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSmIs(
    Vorn::PtrConst<IpTunnelForwardingStatus> tunnelForwardingStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto sm = Vorn::make<MiraEvpnTunnelMappingSm>(std::move(tunnelForwardingStatus), std::move(dirtyChangeSet));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MiraEvpnTunnelMappingSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  sub_->notificationActiveIs(on);
  reactors_.cascadeActive(on);
}

void MiraEvpnTunnelMappingSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  zombie_ = z;
  reactors_.cascadeZombie(z);
  // The active flag may have changed while the reactors were retired, so they are given its
  // current value on revival.
  if (!z) reactors_.cascadeActive(active_);
}

void MiraEvpnTunnelMappingSm::dispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a != IpTunnelForwardingStatus::attrVlanStatus_ || !c.keyIs<Bridging::VlanId>()) return;
  Bridging::VlanId const vlan = c.key<Bridging::VlanId>();
  // Keeps the machine alive to the end of the call, even if a mark or a reactor change drops the
  // last outside reference.
  Vorn::Hold keep(this);
  if (!zombie_) handleTunnelVlanFwdingStatus(vlan);
  // The table's present content decides, not the kind of change: an entry there now is added or
  // re-pointed, a missing or null one removes the reactor.
  if (auto const entry = tunnelForwardingStatus_->vlanStatus(vlan))
    tunnelVlanFwdingStatusIs(entry);
  else
    tunnelVlanFwdingStatusDel(vlan);
}

void MiraEvpnTunnelMappingSm::handleTunnelVlanFwdingStatus(Bridging::VlanId vlan) {
  DTRACE(trace(), 8, "handleTunnelVlanFwdingStatus, Mark vlan {} dirty ", vlan);
  dirtyChangeSet_->markVlanDirty(vlan);
}

void MiraEvpnTunnelMappingSm::handleTunnelMapping(Bridging::VlanId vlan, OverlayRoute const &route) {
  DTRACE(trace(), 8, "handleTunnelMapping vlan {}, overlayRoute Source {}, Group {}", vlan,
         route.source.stringValue(), route.group.stringValue());
  // In VLAN 10, a route for group G marks only the pair (10, G), while an any-group route marks
  // VLAN 10 as a whole.
  if (route.isAnyGroup()) {
    DTRACE(trace(), 8, "handleTunnelMapping, Mark vlan {} dirty ", vlan);
    dirtyChangeSet_->markVlanDirty(vlan);
    return;
  }
  DTRACE(trace(), 8, "handleTunnelMapping, Mark overlay ( vlan {}, {} ) dirty ", vlan, route.group.stringValue());
  dirtyChangeSet_->markVlanGroupAddrDirty(vlan, route.group);
}

void MiraEvpnTunnelMappingSm::handleInitialized() {
  DTRACE(trace(), 8, "handleInitialized");
  std::vector<Bridging::VlanId> vlans;
  // Keys are taken whether or not their entry is null, so a VLAN without a reactor is marked here
  // too.
  for (auto const &[v, e] : tunnelForwardingStatus_->vlanStatus()) vlans.push_back(v);
  for (auto v : vlans) handleTunnelVlanFwdingStatus(v);
  initialized_ = true;
}

MiraEvpnTunnelMappingSm::NestedSm_TunnelVlanFwdingStatus *MiraEvpnTunnelMappingSm::tunnelVlanFwdingStatusIs(
    Vorn::PtrConst<VlanForwardingStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraEvpnTunnelMappingSm", "tunnelVlanFwdingStatus");
  // The key is the entry's own VLAN id, whereas dispatch removes by the table's key; the two must
  // agree for a removal to find its reactor.
  return reactors_.is(status->vlanId(), status.get(),
                      [&] { return Vorn::make<NestedSm_TunnelVlanFwdingStatus>(this, status.get()); });
}

Vorn::PtrConst<MiraEvpnTunnelMappingSm::VlanForwardingStatus> MiraEvpnTunnelMappingSm::tunnelVlanFwdingStatusDel(
    Bridging::VlanId vlan) {
  // r keeps the removed reactor alive while its status is read for the return value.
  auto const r = reactors_.del(vlan);
  return r ? Vorn::PtrConst<VlanForwardingStatus>(r->status()) : nullptr;
}

}  // namespace Fanorel
