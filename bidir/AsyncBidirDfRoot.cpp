/*
 * Keeps one AsyncBidirDfSm per VRF that the VRF set reports as bidir enabled. A change in the set
 * arrives through the subscription and ends in handleBidirVrf, which compares the set's current
 * state with the machines held, then either mounts the VRF's status and makes a machine or drops
 * the machine and unmounts. The constructor runs the same path over the VRFs already enabled, and
 * the factory turns notifications on afterwards. The active flag is shared by the subscription and
 * the machines, so they are switched together.
 */
#include "bidir/AsyncBidirDfRoot.h"

#include <vector>

#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("AsyncBidirDfSm");
}  // namespace

AsyncBidirDfRoot::AsyncBidirDfRoot(Vorn::Ptr<Kordex::EntityManager> em, Vorn::PtrConst<VrfSet> vrfset,
                                   Vorn::Ptr<AsyncFabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable)
    : em_(std::move(em)),
      vrfset_(std::move(vrfset)),
      fabric_(std::move(fabric)),
      clock_(std::move(clock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      mounts_(em_, Nivo::AddressFamily::ipv4, th) {
  ZEL_ASSERT(vrfset_);
  vrfsetSub_ =
      Vorn::make<Zel::Subscription<AsyncBidirDfRoot>>(this, &AsyncBidirDfRoot::vrfsetDispatch, vrfset_.get());
  // Picks up VRFs enabled before this object existed, for which the subscription would bring no
  // change.
  handleInitialized();
}

// Order matters: notifications stop first, so nothing is dispatched while the machines go, and the
// subscription, which was given a raw pointer to this object, is told last that its owner is
// leaving.
AsyncBidirDfRoot::~AsyncBidirDfRoot() {
  hasNotificationActiveIs(false);
  handleDel();
  vrfsetSub_->ownerDel();
}

Vorn::Ptr<AsyncBidirDfRoot> AsyncBidirDfRoot::AsyncBidirDfRootIs(Vorn::Ptr<Kordex::EntityManager> em,
                                                                 Vorn::PtrConst<VrfSet> vrfset,
                                                                 Vorn::Ptr<AsyncFabric> fabric,
                                                                 Vorn::PtrConst<Zel::Clock> clock,
                                                                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  auto root = Vorn::make<AsyncBidirDfRoot>(std::move(em), std::move(vrfset), std::move(fabric), std::move(clock),
                                           std::move(intfVlanIdTable));
  root->hasNotificationActiveIs(true);
  return root;
}

Vorn::Ptr<AsyncBidirDfRoot> asyncBidirDfRootFactory(Vorn::Ptr<Kordex::EntityManager> em,
                                                    Vorn::PtrConst<AsyncBidirDfRoot::VrfSet> vrfset,
                                                    Vorn::Ptr<AsyncFabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  return AsyncBidirDfRoot::AsyncBidirDfRootIs(std::move(em), std::move(vrfset), std::move(fabric), std::move(clock),
                                              std::move(intfVlanIdTable));
}

void AsyncBidirDfRoot::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  // Stored before the machines are switched, as asyncBidirDfSmIs reads it to decide how a new
  // machine starts.
  active_ = on;
  vrfsetSub_->notificationActiveIs(on);
  for (auto const &[vrf, sm] : asyncBidirDfSm_) sm->hasNotificationActiveIs(on);
}

Vorn::Ptr<AsyncBidirDfSm> AsyncBidirDfRoot::asyncBidirDfSm(L3::VrfName const &vrf) const {
  auto const it = asyncBidirDfSm_.find(vrf);
  return it == asyncBidirDfSm_.end() ? nullptr : it->second;
}

// Changes of other attributes, or without a VRF name as key, are ignored.
void AsyncBidirDfRoot::vrfsetDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == VrfSet::attrBidirEnabledVrf_ && c.keyIs<L3::VrfName>()) handleBidirVrf(c.key<L3::VrfName>());
}

void AsyncBidirDfRoot::handleInitialized() {
  DTRACE(th, 9, "handleInitialized");
  // Must be set before the walk, since both handleBidirVrf overloads return at once while it is
  // false.
  initialized_ = true;
  handleBidirVrf();
}

void AsyncBidirDfRoot::handleBidirVrf() {
  if (!initialized_) return;
  // The names are copied first, so the walk over the set is over before any mounting or machine
  // creation runs.
  std::vector<L3::VrfName> vrfs;
  for (auto const &[vrf, enabled] : vrfset_->bidirEnabledVrf()) vrfs.push_back(vrf);
  for (auto const &vrf : vrfs) handleBidirVrf(vrf);
}

void AsyncBidirDfRoot::handleBidirVrf(L3::VrfName const &vrfName) {
  DTRACE(th, 9, "handleBidirVrf {}", vrfName);
  if (!initialized_) return;
  // Decides from the set's present state, not from the kind of change, so additions, removals and
  // repeated notices can all come through here.
  if (!vrfset_->bidirEnabledVrf(vrfName)) {
    DTRACE(th, 9, "No such vrf, delete the sm {}", vrfName);
    // The root lets go of the machine before the unmount, because the machine was given the status
    // that the mount returned.
    asyncBidirDfSmDel(vrfName);
    mounts_.unmount(vrfName);
    return;
  }
  auto const status = mounts_.mount(vrfName);
  if (!status) return;  // refused name or no status table: no machine until the VRF's next change
  DTRACE(th, 9, "create bidirGroupsm for vrf {}", vrfName);
  asyncBidirDfSmIs(vrfName, em_, status, fabric_, clock_, intfVlanIdTable_);
}

Vorn::Ptr<AsyncBidirDfSm> AsyncBidirDfRoot::asyncBidirDfSmIs(L3::VrfName const &vrfName,
                                                             Vorn::Ptr<Kordex::EntityManager> em,
                                                             Vorn::PtrConst<Status> bidirStatus,
                                                             Vorn::Ptr<AsyncFabric> fabric,
                                                             Vorn::PtrConst<Zel::Clock> clock,
                                                             Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  if (auto const sm = asyncBidirDfSm(vrfName)) {
    // Inputs are compared as pointers. A repeated call with the same ones returns the existing
    // machine; if even one differs, the existing machine stays and the caller gets null, so
    // replacing it takes asyncBidirDfSmDel first.
    if (sm->em() == em && sm->bidirStatus() == bidirStatus && sm->fabric() == fabric && sm->clock() == clock &&
        sm->intfVlanIdTable() == intfVlanIdTable)
      return sm;
    DTRACE(th, 1, "DF machine of vrf {} exists with other inputs: kept", vrfName);
    return nullptr;
  }
  auto sm = AsyncBidirDfSm::AsyncBidirDfSmIs(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric),
                                             std::move(clock), std::move(intfVlanIdTable));
  // A machine made while the root is inactive is muted too, until hasNotificationActiveIs(true)
  // reaches it through the map.
  if (!active_) sm->hasNotificationActiveIs(false);
  asyncBidirDfSm_.emplace(vrfName, sm);
  return sm;
}

Vorn::Ptr<AsyncBidirDfSm> AsyncBidirDfRoot::asyncBidirDfSmDel(L3::VrfName const &vrfName) {
  auto const it = asyncBidirDfSm_.find(vrfName);
  if (it == asyncBidirDfSm_.end()) return nullptr;
  // Takes a reference before the erase, so the machine outlives its map entry and goes to the
  // caller; a caller that ignores the result drops it.
  auto sm = it->second;
  asyncBidirDfSm_.erase(it);
  return sm;
}

// Starts again from begin() each round, so no iterator is kept across an erase. The name passed is
// a reference into the entry being erased, so asyncBidirDfSmDel must not read it after its erase.
void AsyncBidirDfRoot::asyncBidirDfSmDelAll() {
  while (!asyncBidirDfSm_.empty()) asyncBidirDfSmDel(asyncBidirDfSm_.begin()->first);
}

void AsyncBidirDfRoot::handleDel() {
  DTRACE(th, 9, "handleDel");
  asyncBidirDfSmDelAll();
}

}  // namespace Fanorel
