/*
 * Keeps, per enabled VRF whose status table could be mounted, a group-range machine and a
 * designated-forwarder machine built on that table. Start-up and later changes both end in
 * handleBidirVrf(vrfName), which reads the VRF's present state and then either mounts and creates,
 * or deletes and unmounts. The machines share the root's fabric and clock and follow its
 * notification switch.
 */
#include "bidir/McastBidirRoot.h"

#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("McastGroupBidir");
}  // namespace

// The arguments are moved from, so mounts_ must be built from the members em_ and af_; both are
// declared before it and thus already set.
McastBidirRoot::McastBidirRoot(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af,
                               Vorn::PtrConst<VrfSet> vrfset, Vorn::Ptr<Fabric> fabric,
                               Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable)
    : em_(std::move(em)),
      af_(af),
      vrfset_(std::move(vrfset)),
      fabric_(std::move(fabric)),
      clock_(std::move(clock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      mounts_(em_, af_, th) {
  ZEL_ASSERT(vrfset_);
  vrfsetSub_ = Vorn::make<Zel::Subscription<McastBidirRoot>>(this, &McastBidirRoot::vrfsetDispatch, vrfset_.get());
  handleInitialized();
}

McastBidirRoot::~McastBidirRoot() {
  // Notifications go off first, so changes no longer drive the machines while handleDel() takes
  // them down.
  hasNotificationActiveIs(false);
  handleDel();
  vrfsetSub_->ownerDel();
}

Vorn::Ptr<McastBidirRoot> McastBidirRoot::McastBidirRootIs(Vorn::Ptr<Kordex::EntityManager> em,
                                                           Nivo::AddressFamily af, Vorn::PtrConst<VrfSet> vrfset,
                                                           Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                           Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  auto root = Vorn::make<McastBidirRoot>(std::move(em), af, std::move(vrfset), std::move(fabric), std::move(clock),
                                         std::move(intfVlanIdTable));
  // Switched on only once the constructor has built the machines for the VRFs already enabled;
  // this call also turns those machines on.
  root->hasNotificationActiveIs(true);
  return root;
}

Vorn::Ptr<McastBidirRoot> mcastBidirRootFactory(Vorn::Ptr<Kordex::EntityManager> em, Nivo::AddressFamily af,
                                                Vorn::PtrConst<McastBidirRoot::VrfSet> vrfset,
                                                Vorn::Ptr<Fabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  return McastBidirRoot::McastBidirRootIs(std::move(em), af, std::move(vrfset), std::move(fabric), std::move(clock),
                                          std::move(intfVlanIdTable));
}

void McastBidirRoot::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  vrfsetSub_->notificationActiveIs(on);
  for (auto const &[vrf, sm] : mcastGroupBidirSm_) sm->hasNotificationActiveIs(on);
  for (auto const &[vrf, sm] : bidirDfSm_) sm->hasNotificationActiveIs(on);
}

Vorn::Ptr<McastGroupBidirSm> McastBidirRoot::mcastGroupBidirSm(L3::VrfName const &vrf) const {
  auto const it = mcastGroupBidirSm_.find(vrf);
  return it == mcastGroupBidirSm_.end() ? nullptr : it->second;
}

Vorn::Ptr<BidirDfSm> McastBidirRoot::bidirDfSm(L3::VrfName const &vrf) const {
  auto const it = bidirDfSm_.find(vrf);
  return it == bidirDfSm_.end() ? nullptr : it->second;
}

void McastBidirRoot::vrfsetDispatch(Zel::AttrId attr, Zel::Change const &c) {
  // Only a change keyed by VRF name is acted on; the new value is not taken from the change but
  // read again in handleBidirVrf().
  if (attr == VrfSet::attrBidirEnabledVrf_ && c.keyIs<L3::VrfName>()) handleBidirVrf(c.key<L3::VrfName>());
}

void McastBidirRoot::handleInitialized() {
  // Must be set first: handleBidirVrf() returns at once while it is false.
  initialized_ = true;
  handleBidirVrf();
}

void McastBidirRoot::handleBidirVrf() {
  if (!initialized_) return;
  // Names are copied out so that the set is not being walked while tables are mounted and machines
  // built. Entries whose value is false are copied too; they take the delete branch, which does
  // nothing for a VRF without machines.
  std::vector<L3::VrfName> vrfs;
  for (auto const &[vrf, enabled] : vrfset_->bidirEnabledVrf()) vrfs.push_back(vrf);
  for (auto const &vrf : vrfs) handleBidirVrf(vrf);
}

void McastBidirRoot::handleBidirVrf(L3::VrfName const &vrfName) {
  DTRACE(th, 9, "handleBidirVrf {}", vrfName);
  if (!initialized_) return;
  if (vrfset_->bidirEnabledVrf(vrfName)) {
    auto const status = mounts_.mount(vrfName);
    // Machines the VRF already has are left alone here.
    if (!status) return;  // refused name or no status table: no machine until the VRF's next change
    DTRACE(th, 9, "create bidirGroupsm for vrf {}", vrfName);
    mcastGroupBidirSmIs(vrfName, em_, status, fabric_, clock_);
    bidirDfSmIs(vrfName, em_, status, fabric_, clock_, intfVlanIdTable_);
    return;
  }
  DTRACE(th, 9, "No such vrf, delete bidirGroupsm and dfsm for vrf {}", vrfName);
  // Both machines hold the status table, so they are dropped before its path is unmounted.
  mcastGroupBidirSmDel(vrfName);
  bidirDfSmDel(vrfName);
  mounts_.unmount(vrfName);
}

Vorn::Ptr<McastGroupBidirSm> McastBidirRoot::mcastGroupBidirSmIs(L3::VrfName const &vrfName,
                                                                 Vorn::Ptr<Kordex::EntityManager> em,
                                                                 Vorn::PtrConst<Status> bidirStatus,
                                                                 Vorn::Ptr<Fabric> fabric,
                                                                 Vorn::PtrConst<Zel::Clock> clock) {
  // Makes repeated changes harmless: a VRF reported enabled twice with the same table gets its
  // existing machine back, and nothing is programmed again.
  if (auto const sm = mcastGroupBidirSm(vrfName)) {
    if (sm->em() == em && sm->bidirStatus() == bidirStatus && sm->fabric() == fabric && sm->clock() == clock) return sm;
    DTRACE(th, 1, "group machine of vrf {} exists with other inputs: kept", vrfName);
    return nullptr;
  }
  auto sm = McastGroupBidirSm::McastGroupBidirSmIs(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric),
                                                   std::move(clock));
  // During the root's constructor active_ is still false, so the new machine is held quiet until
  // the root itself is switched on.
  if (!active_) sm->hasNotificationActiveIs(false);
  mcastGroupBidirSm_.emplace(vrfName, sm);
  return sm;
}

Vorn::Ptr<BidirDfSm> McastBidirRoot::bidirDfSmIs(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                 Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<Fabric> fabric,
                                                 Vorn::PtrConst<Zel::Clock> clock,
                                                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  if (auto const sm = bidirDfSm(vrfName)) {
    if (sm->em() == em && sm->bidirStatus() == bidirStatus && sm->fabric() == fabric && sm->clock() == clock &&
        sm->intfVlanIdTable() == intfVlanIdTable)
      return sm;
    DTRACE(th, 1, "DF machine of vrf {} exists with other inputs: kept", vrfName);
    return nullptr;
  }
  auto sm = BidirDfSm::BidirDfSmIs(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric), std::move(clock),
                                   std::move(intfVlanIdTable));
  // BidirDfSmIs() returns a machine with notifications already on, so an inactive root has to turn
  // them off again.
  if (!active_) sm->hasNotificationActiveIs(false);
  bidirDfSm_.emplace(vrfName, sm);
  return sm;
}

void McastBidirRoot::mcastGroupBidirSmDel(L3::VrfName const &vrfName) {
  auto const it = mcastGroupBidirSm_.find(vrfName);
  if (it == mcastGroupBidirSm_.end()) return;
  auto const sm = it->second;  // released last: its destructor takes its ranges off the chips
  // When called from mcastGroupBidirSmDelAll(), vrfName refers to the key inside this very entry,
  // so it must not be read after the erase.
  mcastGroupBidirSm_.erase(it);
}

void McastBidirRoot::mcastGroupBidirSmDelAll() {
  while (!mcastGroupBidirSm_.empty()) mcastGroupBidirSmDel(mcastGroupBidirSm_.begin()->first);
}

void McastBidirRoot::bidirDfSmDel(L3::VrfName const &vrfName) {
  auto const it = bidirDfSm_.find(vrfName);
  if (it == bidirDfSm_.end()) return;
  // This reference keeps the machine alive across the erase, so its destructor runs on return,
  // when the map no longer lists it. A caller still holding a pointer from bidirDfSm() delays
  // that, and with it the removal of the profiles from the chips.
  auto const sm = it->second;
  bidirDfSm_.erase(it);
}

void McastBidirRoot::bidirDfSmDelAll() {
  while (!bidirDfSm_.empty()) bidirDfSmDel(bidirDfSm_.begin()->first);
}

// Removes machines only: mounts_ is not touched, unlike when a single VRF is disabled. A second
// call finds both maps empty and does nothing.
void McastBidirRoot::handleDel() {
  DTRACE(th, 9, "handleDel");
  mcastGroupBidirSmDelAll();
  bidirDfSmDelAll();
}

}  // namespace Fanorel
