/*
 * Inverts the overlay-to-underlay mappings of the VLANs into the local status, so that an underlay
 * route leads back to the overlay groups it carries. A VLAN change reaches handleVlan, which
 * withdraws what the VLAN gave and reads its entry anew; a change of one mapping reaches
 * handleMapping through the VLAN's reactor. Both work through withdraw and add: contributed_
 * remembers the use an overlay route gave, and uses_ counts the routes behind a use, so the local
 * status is written for the first and the last one.
 */
#include "pkg/iptunnel/IpTunnelUnderlayToOverlaySm.h"

#include <vector>

#include "vesk/SafeRead.h"

namespace Routing::Multicast {

class IpTunnelUnderlayToOverlaySm::VlanReactor : public Zel::NotifieeConst {
 public:
  VlanReactor(IpTunnelVlanForwardingStatus const *entry, IpTunnelUnderlayToOverlaySm *owner, Bridging::VlanId vlan)
      : Zel::NotifieeConst(entry), owner_(owner), vlan_(vlan) {}
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (owner_ && a == IpTunnelVlanForwardingStatus::attrOverlayToUnderlay_ && c.keyIs<OverlayRoute>())
      owner_->handleMapping(vlan_, c.key<OverlayRoute>());
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  IpTunnelUnderlayToOverlaySm *owner_;
  Bridging::VlanId const vlan_;
};

IpTunnelUnderlayToOverlaySm::IpTunnelUnderlayToOverlaySm(Vorn::PtrConst<IpTunnelForwardingStatus> status,
                                                         Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus)
    : status_(std::move(status)),
      localStatus_(std::move(localStatus)),
      sub_(Vorn::make<Zel::Subscription<IpTunnelUnderlayToOverlaySm>>(
          this, &IpTunnelUnderlayToOverlaySm::statusDispatch, status_.get())) {
  if (!status_) return;
  std::vector<Bridging::VlanId> vlans;
  for (auto const &[v, e] : status_->vlanStatus()) vlans.push_back(v);
  for (auto v : vlans) handleVlan(v);
}

IpTunnelUnderlayToOverlaySm::~IpTunnelUnderlayToOverlaySm() {
  hasNotificationActiveIs(false);
  sub_->ownerDel();
  for (auto const &[v, r] : reactors_) r->ownerDel();
}

Vorn::Ptr<IpTunnelUnderlayToOverlaySm> IpTunnelUnderlayToOverlaySm::IpTunnelUnderlayToOverlaySmIs(
    Vorn::PtrConst<IpTunnelForwardingStatus> status, Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus) {
  auto sm = Vorn::make<IpTunnelUnderlayToOverlaySm>(std::move(status), std::move(localStatus));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void IpTunnelUnderlayToOverlaySm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  // Without a status there is nothing to follow, so the subscription stays off even while active_
  // is true.
  sub_->notificationActiveIs(on && status_);
  for (auto const &[v, r] : reactors_) r->notificationActiveIs(on);
}

void IpTunnelUnderlayToOverlaySm::statusDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a == IpTunnelForwardingStatus::attrVlanStatus_ && c.keyIs<Bridging::VlanId>())
    handleVlan(c.key<Bridging::VlanId>());
}

void IpTunnelUnderlayToOverlaySm::handleVlan(Bridging::VlanId vlan) {
  Vorn::Hold keep(this);
  auto const entry = status_ ? status_->vlanStatus(vlan) : nullptr;
  std::vector<OverlayRoute> had;
  // The routes are copied out because withdraw erases from the map walked here.
  for (auto const &[r, use] : contributed_[vlan]) had.push_back(r);
  for (auto const &r : had) withdraw(vlan, r);
  auto it = reactors_.find(vlan);
  if (it != reactors_.end() && (!entry || it->second->notifier() != entry.get())) {
    it->second->ownerDel();
    it->second->notificationActiveIs(false);
    reactors_.erase(it);
    it = reactors_.end();
  }
  if (!entry) {
    contributed_.erase(vlan);
    return;
  }
  // A damaged table ends the walk; what was read stays.
  ZelSharedMem::walk(entry->overlayToUnderlayColl(), [&](auto const &e) { add(vlan, e.key, e.value); });
  if (it == reactors_.end()) {
    auto r = Vorn::make<VlanReactor>(entry.get(), this, vlan);
    // Takes the current switch state: still off while the constructor runs, then turned on by
    // hasNotificationActiveIs.
    r->notificationActiveIs(active_);
    reactors_[vlan] = r;
  }
}

void IpTunnelUnderlayToOverlaySm::handleMapping(Bridging::VlanId vlan, OverlayRoute const &r) {
  auto const entry = status_ ? status_->vlanStatus(vlan) : nullptr;
  // Works from the recorded use, since the table may already hold the new mapping; a remapped
  // route thus leaves its old underlay entry before it joins the new one.
  withdraw(vlan, r);
  if (!entry) return;
  auto const &coll = entry->overlayToUnderlayColl();
  if (ZelSharedMem::contains(coll, r)) add(vlan, r, ZelSharedMem::lookup(coll, r));
}

void IpTunnelUnderlayToOverlaySm::withdraw(Bridging::VlanId vlan, OverlayRoute const &r) {
  auto &mine = contributed_[vlan];
  auto it = mine.find(r);
  if (it == mine.end()) return;
  // Must be a copy: the erase below destroys the stored use, which is still needed for uses_ and
  // the local status.
  Use const use = it->second;
  mine.erase(it);
  auto u = uses_.find(use);
  if (u == uses_.end() || --u->second > 0) return;
  uses_.erase(u);
  if (!localStatus_) return;
  if (auto const e = localStatus_->multicastGroupToVlanGroup(use.first)) {
    e->vlanGroupDel(use.second);
    if (e->vlanGroup().empty()) localStatus_->multicastGroupToVlanGroupDel(use.first);
  }
}

// The overlay source is not part of the use: (S1,G) and (S2,G) on VLAN 10 with one underlay key
// count 2, and the group is written once. An earlier use of r must be withdrawn first, or
// overwriting it would leave its count too high.
void IpTunnelUnderlayToOverlaySm::add(Bridging::VlanId vlan, OverlayRoute const &r, IpTunnelMapping const &m) {
  Use const use{localStatusKey(m.underlayRoute), OverlayVlanGroup(vlan, r.group)};
  contributed_[vlan][r] = use;
  if (uses_[use]++ == 0 && localStatus_) localStatus_->multicastGroupToVlanGroupIs(use.first)->vlanGroupIs(use.second);
}

}  // namespace Routing::Multicast
