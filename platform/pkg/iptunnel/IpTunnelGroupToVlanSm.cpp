/*
 * Inverts the flood groups of the VLAN entries into the local status, so that a flood group leads
 * back to its VLANs. The constructor reads what is present; later, a change of the VLAN map goes
 * through statusDispatch to handleVlan, and a change inside an entry goes through its VlanReactor
 * to handleFloodGroup. Both compare the entry with contributed_ and pass the differences to
 * contribute, which writes to the local status when a count in uses_ leaves or reaches zero.
 */
#include "pkg/iptunnel/IpTunnelGroupToVlanSm.h"

#include <vector>

namespace Routing::Multicast {

class IpTunnelGroupToVlanSm::VlanReactor : public Zel::NotifieeConst {
 public:
  VlanReactor(VlanToFloodGroup const *entry, IpTunnelGroupToVlanSm *owner, Bridging::VlanId vlan)
      : Zel::NotifieeConst(entry), owner_(owner), vlan_(vlan) {}
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (owner_ && a == VlanToFloodGroup::attrFloodGroup_ && c.keyIs<UnderlayRoute>())
      owner_->handleFloodGroup(vlan_, c.key<UnderlayRoute>());
  }
  // Cuts the raw back pointer, so a reactor that outlives the machine or its place in reactors_
  // ignores further changes.
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  IpTunnelGroupToVlanSm *owner_;
  Bridging::VlanId const vlan_;
};

IpTunnelGroupToVlanSm::IpTunnelGroupToVlanSm(Vorn::PtrConst<IpTunnelVlanGroupStatus> status,
                                             Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus)
    : status_(std::move(status)),
      localStatus_(std::move(localStatus)),
      sub_(Vorn::make<Zel::Subscription<IpTunnelGroupToVlanSm>>(this, &IpTunnelGroupToVlanSm::statusDispatch,
                                                                  status_.get())) {
  if (!status_) return;
  // The ids are copied first because handleVlan writes to the local status, and reactions to that
  // may touch the map being walked.
  std::vector<Bridging::VlanId> vlans;
  for (auto const &[v, e] : status_->vlanToFloodGroup()) vlans.push_back(v);
  for (auto v : vlans) handleVlan(v);
}

IpTunnelGroupToVlanSm::~IpTunnelGroupToVlanSm() {
  hasNotificationActiveIs(false);
  sub_->ownerDel();
  for (auto const &[v, r] : reactors_) r->ownerDel();
}

Vorn::Ptr<IpTunnelGroupToVlanSm> IpTunnelGroupToVlanSm::IpTunnelGroupToVlanSmIs(
    Vorn::PtrConst<IpTunnelVlanGroupStatus> status, Vorn::Ptr<IpTunnelVlanGroupLocalStatus> localStatus) {
  auto sm = Vorn::make<IpTunnelGroupToVlanSm>(std::move(status), std::move(localStatus));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void IpTunnelGroupToVlanSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  sub_->notificationActiveIs(on && status_);
  for (auto const &[v, r] : reactors_) r->notificationActiveIs(on);
}

void IpTunnelGroupToVlanSm::statusDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a == IpTunnelVlanGroupStatus::attrVlanToFloodGroup_ && c.keyIs<Bridging::VlanId>())
    handleVlan(c.key<Bridging::VlanId>());
}

void IpTunnelGroupToVlanSm::handleVlan(Bridging::VlanId vlan) {
  Vorn::Hold keep(this);
  auto const entry = status_ ? status_->vlanToFloodGroup(vlan) : nullptr;
  auto &mine = contributed_[vlan];
  std::map<UnderlayRoute, bool> now;
  if (entry)
    for (auto const &u : entry->floodGroup()) now.emplace(u, true);
  // With g1, g2 recorded and g2, g3 read now, g1 is withdrawn and g3 added while g2 is left alone.
  // The loop walks a copy because contribute erases from mine.
  for (auto const &[u, _] : std::map<UnderlayRoute, bool>(mine))
    if (!now.count(u)) contribute(vlan, u, false);
  for (auto const &[u, _] : now)
    if (!mine.count(u)) contribute(vlan, u, true);
  auto it = reactors_.find(vlan);
  if (!entry) {
    if (it != reactors_.end()) {
      it->second->ownerDel();
      it->second->notificationActiveIs(false);
      reactors_.erase(it);
    }
    contributed_.erase(vlan);
    return;
  }
  // A reactor is bound to one entry object, so an entry replaced under the same VLAN needs a new
  // one.
  if (it != reactors_.end() && it->second->notifier() == entry.get()) return;
  if (it != reactors_.end()) {
    it->second->ownerDel();
    it->second->notificationActiveIs(false);
  }
  auto r = Vorn::make<VlanReactor>(entry.get(), this, vlan);
  r->notificationActiveIs(active_);
  reactors_[vlan] = r;
}

void IpTunnelGroupToVlanSm::handleFloodGroup(Bridging::VlanId vlan, UnderlayRoute const &u) {
  // The live set decides, not the kind of change, so a repeated notice changes nothing.
  auto const entry = status_ ? status_->vlanToFloodGroup(vlan) : nullptr;
  bool const present = entry && entry->floodGroupHas(u);
  bool const had = contributed_[vlan].count(u) != 0;
  if (present != had) contribute(vlan, u, present);
}

void IpTunnelGroupToVlanSm::contribute(Bridging::VlanId vlan, UnderlayRoute const &u, bool present) {
  auto &mine = contributed_[vlan];
  UnderlayRoute const key = localStatusKey(u);
  // Two flood groups of VLAN 10 with the same local key bring the count to 2; dropping one leaves
  // 1 and the VLAN stays, dropping the other takes it out.
  unsigned &n = uses_[{key, vlan}];
  if (present) {
    mine.emplace(u, true);
    if (n++ == 0 && localStatus_) localStatus_->floodGroupToVlanIs(key)->vlanIs(vlan);
    return;
  }
  mine.erase(u);
  if (n > 0 && --n > 0) return;
  uses_.erase({key, vlan});
  if (!localStatus_) return;
  if (auto const e = localStatus_->floodGroupToVlan(key)) {
    e->vlanDel(vlan);
    if (e->vlan().empty()) localStatus_->floodGroupToVlanDel(key);
  }
}

}  // namespace Routing::Multicast
