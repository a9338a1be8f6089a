// Fanorel::MiraRoot: the multicast tunnel RIB. Another RIB re-evaluates the MVPN state of every VRF
// with an identifier, then the MVPN machines; a RIB entry's change marks the PMSI VLAN of the
// tree's VRF in that VRF. The machines themselves are in MiraRoot.cpp.

#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "trace/DuoTrace.h"

namespace Fanorel {

// --- The tunnel RIB ---

void MiraRoot::mcastTunnelRibIs(Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> r) {
  if (r == mcastTunnelRib_) return;
  mcastTunnelRib_ = std::move(r);
  mcastTunnelRibReactor_->notifierIs(mcastTunnelRib_.get());
  handleMcastTunnelRib();
  maybeStartOrDeleteMvpnSms();
}

Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> MiraRoot::mcastTunnelRibDel() {
  mcastTunnelRibReactor_->notifierIs(nullptr);
  auto old = std::exchange(mcastTunnelRib_, nullptr);
  handleMcastTunnelRib();
  maybeStartOrDeleteMvpnSms();
  return old;
}

void MiraRoot::mcastTunnelRibDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Tunnel::TunnelTable::MulticastTunnelRib::attrEntry_ ||
      !change.keyIs<Routing::Multicast::MulticastTreeId>() || deleting_)
    return;
  handleTunnelRib(change.key<Routing::Multicast::MulticastTreeId>());
}

// --- The reactions ---

void MiraRoot::handleMcastTunnelRib() {
  DTRACE(MiraRootTrace::root(), 8, "handleMcastTunnelRib");
  if (!nameToIdMap_) return;
  std::vector<Vorn::Ptr<Mira>> concerned;
  for (auto const &[vrf, id] : nameToIdMap_->vrfNameToId())
    if (auto const m = mira(vrf)) concerned.push_back(m);
  for (auto const &m : concerned) m->handleMvpn();
}

void MiraRoot::handleTunnelRib(Routing::Multicast::MulticastTreeId const &tree) {
  auto const *th = MiraTrace::mira();
  DUOTRACE(th, MiraTrace::miraRing(), 9, "handleTunnelRib mcastTreeId {}", tree.stringValue());
  if (!mvpnMapper_ || !vrfIdToNameStatus_) return;
  auto const *id = mvpnMapper_->treeIdToVrfId(tree);
  L3::VrfName const vrf = id ? vrfNameOfId(*id, true) : L3::VrfName();
  auto const m = vrf.empty() ? nullptr : mira(vrf);
  if (!m) return;
  DTRACE(th, 9, "handleTunnelRib Marking pmsi vlan {} dirty in Vrf {}", m->pmsiVlan(), vrf);
  m->doMarkVlanDirty(m->pmsiVlan());
}

}  // namespace Fanorel
