#include "mira/MiraRoot.h"

#include "mira/MiraTrace.h"

#include <vector>

namespace Fanorel {

MiraRoot::MiraRoot() {
  mvpnIntfStatusReactor_->notificationActiveIs(true);
  nameToIdMapReactor_->notificationActiveIs(true);
}

MiraRoot::~MiraRoot() {
  mvpnIntfStatusReactor_->ownerDel();
  mvpnIntfStatusReactor_->notifierIs(nullptr);
  nameToIdMapReactor_->ownerDel();
  nameToIdMapReactor_->notifierIs(nullptr);
}

void MiraRoot::nameToIdMapIs(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> m) {
  if (m == nameToIdMap_) return;
  nameToIdMap_ = std::move(m);
  nameToIdMapReactor_->notifierIs(nameToIdMap_.get());
  handleVrfIdToNameStatus();
}

Vrf::VrfIdMap::VrfId MiraRoot::vrfId(L3::VrfName const &vrf) const {
  return nameToIdMap_ ? nameToIdMap_->vrfNameToId(vrf) : Vrf::VrfIdMap::VrfId();
}

Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> MiraRoot::mvpnIntfStatus() const noexcept { return mvpnIntfStatus_; }

void MiraRoot::mvpnIntfStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> s) {
  if (s == mvpnIntfStatus_) return;
  mvpnIntfStatus_ = std::move(s);
  mvpnIntfStatusReactor_->notifierIs(mvpnIntfStatus_.get());
  handleMvpnAll();
}

void MiraRoot::mcastTunnelRibIs(Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> r) {
  if (r == mcastTunnelRib_) return;
  mcastTunnelRib_ = std::move(r);
  handleMcastTunnelRib();
}

void MiraRoot::mvpnIntfStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Routing::Multicast::MvpnIntfStatus::attrVrfIntfId_ || !change.hasKey()) return;
  handleMvpnIntfStatus(change.key<Vrf::VrfIdMap::VrfId>());
}

void MiraRoot::nameToIdMapDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Vrf::VrfIdMap::NameToIdMap::attrVrfNameToId_) handleVrfIdToNameStatus();
}

void MiraRoot::handleMcastTunnelRib() { handleMvpnAll(); }

void MiraRoot::handleVrfIdToNameStatus() { handleMvpnAll(); }

void MiraRoot::handleMvpnIntfStatus(Vrf::VrfIdMap::VrfId id) {
  // A snapshot: handleMvpn may reach back into the root.
  std::vector<Vorn::Ptr<Mira>> concerned;
  for (auto const &[vrf, m] : mira_)
    if (vrfId(vrf) == id) concerned.push_back(m);
  for (auto const &m : concerned) m->handleMvpn();
}

// Every Mira, not only those named in nameToIdMap: a Mira dropped from the map must still be able
// to lose its MVPN state.
void MiraRoot::handleMvpnAll() {
  std::vector<Vorn::Ptr<Mira>> all;
  for (auto const &[vrf, m] : mira_) all.push_back(m);
  for (auto const &m : all) m->handleMvpn();
}

Vorn::Ptr<Mira> MiraRoot::mira(L3::VrfName const &vrf) const {
  auto const *m = mira_.find(vrf);
  return m ? *m : nullptr;
}

void MiraRoot::miraIs(Vorn::Ptr<Mira> const &m) {
  if (m) mira_.put(m->vrfName(), m);
}

void MiraRoot::doDeleteMira(L3::VrfName const &vrf) {
  Vorn::Ptr<Mira> const m = mira(vrf);
  if (!m) return;
  m->markedForDeletionIs(true);
  Vorn::Ptr<MrouteTable> const table = m->mrouteTable();
  if (table && table->mrouteCount() > 0) {
    table->dirtyInfoIs()->walkAllMroutesIs(true);
    m->doKickReview();
    return;
  }
  DTRACE(MiraTrace::mira(), 2, "doDeleteMira VRF: {} af: {}", vrf, m->af());
  Vorn::Ptr<Mira> gone;
  mira_.take(vrf, &gone);
  if (mrouteTableColl_) mrouteTableColl_->vrfMrouteTableDel(vrf);
  if (reviewInfo_) {
    if (m->af() == Nivo::AddressFamily::ipv4)
      reviewInfo_->reviewDel(vrf);
    else
      reviewInfo_->review6Del(vrf);
  }
}

void MiraRoot::handleIntfConfig(Nivo::IntfId intf) { DTRACE(MiraTrace::mira(), 9, "handleIntfConfig {}", intf); }

void MiraRoot::doMaybeUpdateHardwareRoutingEnable() {
  if (!status_) return;
  bool enabled = false;
  for (auto const &[vrf, m] : mira_) enabled = enabled || m->l3Enabled();
  status_->routingEnabledIs(enabled);
  if (!status_->routingAllowed()) {
    DTRACE(MiraTrace::mira(), 9, "Urpf triggered disable, increment the counter");
    status_->waitForRoutingDisabledCntInc(1);
  }
}

}  // namespace Fanorel
