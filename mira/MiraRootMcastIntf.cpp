// Fanorel::MiraRoot: the multicast-interface applications of the VRFs and the VLAN group maps of
// the IP tunnel VLAN group status. A change of either marks the VLAN it concerns in the family's
// local change set; the change-set handlers find the VLAN's VRFs themselves. No handler here
// waits for the root's initialisation.

#include <vector>

#include "mira/MiraRootMcastIntf.h"
#include "mira/MiraRootTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::IpTunnelVlanGroupStatus;
using Routing::Multicast::MulticastIntfsAppRootSm;
using Routing::Multicast::MulticastIntfsAppRootSmColl;
using Routing::Multicast::OverlayVlanGroup;

// --- Multicast-interface applications ---

void MiraRoot::mcastIntfRootIs(Vorn::Ptr<MulticastIntfsAppRootSmColl> coll) {
  if (coll == mcastIntfRoot_) return;
  // One subscription is made on first use, without a notifier, and then re-pointed for each later
  // collection.
  if (!mcastIntfRootReactor_) mcastIntfRootReactor_ = subscribe(&MiraRoot::mcastIntfRootDispatch);
  // The old collection is detached before the member changes, because mcastIntfRootDispatch looks
  // the VRF up in the member and would read an event of the old collection against the new one.
  mcastIntfRootReactor_->notifierIs(nullptr);
  mcastIntfRoot_ = std::move(coll);
  // A null collection only ends the following; the application reactors made so far are not
  // removed here.
  if (!mcastIntfRoot_) return;
  Vorn::Ptr<MulticastIntfsAppRootSmColl> const keep = mcastIntfRoot_;
  // Listening starts before the walk, so a VRF added while the walk's results are handled still
  // reaches the dispatch. The local reference holds the collection until the end.
  mcastIntfRootReactor_->notifierIs(keep.get());
  std::vector<Vorn::Ptr<MulticastIntfsAppRootSm>> sms;
  // Null machines are left out because appRootSmIs throws on them.
  for (auto const &[vrf, sm] : keep->vrfSm())
    if (sm) sms.push_back(sm);
  for (auto const &sm : sms) appRootSmIs(sm);
  // What the new collection lacks is dropped last. Going from VRFs A and B to B and C, the loop
  // above handles B and C, and this one finds A and removes it.
  std::vector<L3::VrfName> gone;
  for (auto const &[vrf, r] : appRootSm())
    if (!keep->vrfSmHas(vrf)) gone.push_back(vrf);
  for (auto const &vrf : gone) appRootSmDel(vrf);
}

// The caller gets the collection that was followed, or null. As with a null collection above, the
// application reactors stay until appRootSmDel or appRootSmDelAll.
Vorn::Ptr<MulticastIntfsAppRootSmColl> MiraRoot::mcastIntfRootDel() {
  if (mcastIntfRootReactor_) mcastIntfRootReactor_->notifierIs(nullptr);
  return std::exchange(mcastIntfRoot_, nullptr);
}

void MiraRoot::mcastIntfRootDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != MulticastIntfsAppRootSmColl::attrVrfSm_ || !change.keyIs<L3::VrfName>() || !mcastIntfRoot_) return;
  L3::VrfName const vrf = change.key<L3::VrfName>();
  // The change supplies only the VRF name. Whether it was an addition, a replacement or a removal
  // is decided by what the collection holds now.
  if (auto const sm = mcastIntfRoot_->vrfSm(vrf))
    appRootSmIs(sm);
  else
    appRootSmDel(vrf);
}

void MiraRoot::appRootSmIs(Vorn::Ptr<MulticastIntfsAppRootSm> const &sm) {
  if (!sm) throw Zel::NullArgumentException("Fanorel::MiraRoot", "appRootSm");
  appRootSm_.is(sm->vrf(), sm.get(), [&] { return Vorn::make<NestedSm_AppRootSm>(this, sm.get()); });
}

void MiraRoot::appRootSmDel(L3::VrfName const &vrf) { appRootSm_.del(vrf); }
void MiraRoot::appRootSmDelAll() { appRootSm_.delAll(); }

void MiraRoot::handleMcastIntf(L3::VrfName const &vrfName, Nivo::IntfId intfId, Nivo::AddressFamily af) {
  DTRACE(MiraRootTrace::root(), 8, "handleMcastIntf, vrf: {}, intfId: {}, af: {}", vrfName, intfId, af);
  // Without a table, or for an interface that maps to no VLAN, the value is none and nothing is
  // marked. The address family passed in is only traced; the mark goes to this root's own change
  // set.
  Bridging::VlanIdOrNone const vlan =
      in_.intfVlanIdTable ? in_.intfVlanIdTable->intfIdToVlanId(intfId) : Bridging::VlanIdOrNone();
  if (!vlan.isNone()) markVlanDirtyInChangeSet(Bridging::VlanId(vlan.value()));
}

// --- VLAN group maps ---

void MiraRoot::followVlanGroupStatus() {
  auto const &status = in_.tunnelVlanGrpStatus;
  if (!status) return;
  // The subscription precedes the two walks, so entries arriving during them are dispatched.
  // Entries already present only get their reactors here, and their VLANs are not marked.
  tunnelVlanGrpStatusReactor_ = subscribe(&MiraRoot::tunnelVlanGrpStatusDispatch, status.get());
  std::vector<Vorn::Ptr<Routing::Multicast::VlanToMulticastGroup>> groups;
  for (auto const &[key, entry] : status->vlanToMulticastGroup())
    if (entry) groups.push_back(entry);
  for (auto const &entry : groups) vlanToMulticastGroupIs(entry);
  std::vector<Vorn::Ptr<Routing::Multicast::VlanToFloodGroup>> floods;
  for (auto const &[vid, entry] : status->vlanToFloodGroup())
    if (entry) floods.push_back(entry);
  for (auto const &entry : floods) vlanToFloodGroupIs(entry);
}

// The handler runs before the bookkeeping, so an added, replaced or removed entry marks its VLAN
// exactly once (creating or re-pointing a reactor runs nothing).
void MiraRoot::tunnelVlanGrpStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  auto const &status = in_.tunnelVlanGrpStatus;
  if (!status) return;
  // The attribute and the key type must both match before the key is read; other changes fall
  // through both branches without effect.
  if (attr == IpTunnelVlanGroupStatus::attrVlanToFloodGroup_ && change.keyIs<Bridging::VlanId>()) {
    Bridging::VlanId const vid = change.key<Bridging::VlanId>();
    handleVlanToFloodGrp(vid);
    if (auto const entry = status->vlanToFloodGroup(vid))
      vlanToFloodGroupIs(entry);
    else
      vlanToFloodGroupDel(vid);
  } else if (attr == IpTunnelVlanGroupStatus::attrVlanToMulticastGroup_ && change.keyIs<OverlayVlanGroup>()) {
    OverlayVlanGroup const key = change.key<OverlayVlanGroup>();
    handleVlanToMulticastGrp(key);
    if (auto const entry = status->vlanToMulticastGroup(key))
      vlanToMulticastGroupIs(entry);
    else
      vlanToMulticastGroupDel(key);
  }
}

void MiraRoot::vlanToFloodGroupIs(Vorn::Ptr<Routing::Multicast::VlanToFloodGroup> const &entry) {
  // Null is a caller's error here, not a removal. The dispatch and the initial walk both test the
  // entry first and use the Del methods for one that is gone.
  if (!entry) throw Zel::NullArgumentException("Fanorel::MiraRoot", "vlanToFloodGroup");
  vlanToFloodGroup_.is(entry->vlanId(), entry.get(),
                       [&] { return Vorn::make<NestedSm_VlanToFloodGroup>(this, entry.get()); });
}

void MiraRoot::vlanToMulticastGroupIs(Vorn::Ptr<Routing::Multicast::VlanToMulticastGroup> const &entry) {
  if (!entry) throw Zel::NullArgumentException("Fanorel::MiraRoot", "vlanToMulticastGroup");
  // The key is the whole overlay group, so two groups of VLAN 30 have separate reactors and
  // removing one leaves the other in place.
  vlanToMulticastGroup_.is(entry->overlayVlanGroup(), entry.get(),
                           [&] { return Vorn::make<NestedSm_VlanToMulticastGroup>(this, entry.get()); });
}

// Removal only drops the reactor; the VLAN's mark for a vanished entry has already been made by
// the dispatch.
void MiraRoot::vlanToFloodGroupDel(Bridging::VlanId vid) { vlanToFloodGroup_.del(vid); }
void MiraRoot::vlanToFloodGroupDelAll() { vlanToFloodGroup_.delAll(); }
void MiraRoot::vlanToMulticastGroupDel(OverlayVlanGroup const &g) { vlanToMulticastGroup_.del(g); }
void MiraRoot::vlanToMulticastGroupDelAll() { vlanToMulticastGroup_.delAll(); }

void MiraRoot::handleVlanToFloodGrp(Bridging::VlanId vlanId) {
  DTRACE(MiraRootTrace::root(), 8, "handleVlanToFloodGrp, overlay vlanId: {}", vlanId);
  markVlanDirtyInChangeSet(vlanId);
}

// Every group of a VLAN marks the same VLAN: the group only tells the entries apart.
void MiraRoot::handleVlanToMulticastGrp(OverlayVlanGroup const &overlayGrp) {
  DTRACE(MiraRootTrace::root(), 8, "handleVlanToMulticastGrp, overlayVlanGroup: {}", overlayGrp);
  markVlanDirtyInChangeSet(overlayGrp.vlanId);
}

// --- Switching ---

void MiraRoot::mcastIntfReactorsActiveIs(bool on) {
  // This switches the per-entry reactors only. The subscriptions to the two collections are
  // separate members and are not switched here.
  appRootSm_.cascadeActive(on);
  vlanToMulticastGroup_.cascadeActive(on);
  vlanToFloodGroup_.cascadeActive(on);
}

void MiraRoot::mcastIntfReactorsZombieIs(bool zombie) {
  appRootSm_.cascadeZombie(zombie);
  vlanToMulticastGroup_.cascadeZombie(zombie);
  vlanToFloodGroup_.cascadeZombie(zombie);
}

void MiraRoot::mcastIntfReactorsRootDel() {
  // The reactors were created with a pointer to this root, so all three sets must be told when it
  // goes; a new set of this kind belongs in all three switching methods.
  appRootSm_.ownerGone();
  vlanToMulticastGroup_.ownerGone();
  vlanToFloodGroup_.ownerGone();
}

}  // namespace Fanorel
