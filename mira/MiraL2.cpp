// Fanorel::MiraL2: creation, the review task and its least review, the marks, and the EVPN
// filtered flood-set reactors.

#include "mira/MiraL2.h"

#include <vector>

#include "mira/MiraL2MarkSm.h"
#include "mira/MiraRoot.h"
#include "trace/DebugHandle.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using NestedSm_VlanFilteredFloodSet = MiraL2::NestedSm_VlanFilteredFloodSet;
using NestedSm_PeerFloodStatus = MiraL2::NestedSm_VlanFilteredFloodSet::NestedSm_PeerFloodStatus;

Vorn::DebugHandle *l2Trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::L2");
  return h;
}

}  // namespace

// Each run of the review task is one review.
class MiraL2::ZelTask : public Tumo::Task::NotifieeConst {
 public:
  ZelTask(MiraL2 *owner, Tumo::Task const *task) : Tumo::Task::NotifieeConst(task), owner_(owner) {}
  void handleTaskRun() override {
    if (owner_ && !owner_->zombie()) owner_->doReview();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MiraL2 *owner_;
};

MiraL2::MiraL2(Vorn::Ptr<MrouteTableColl> mrouteTableColl, MiraRoot *miraRoot, Vorn::Ptr<ReviewInfo> reviewInfo,
               Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet)
    : mrouteTableColl_(std::move(mrouteTableColl)),
      miraRoot_(miraRoot),
      reviewInfo_(std::move(reviewInfo)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      dirtyChangeSet_(std::move(dirtyChangeSet)),
      vlanFilteredFloodSetDirReactor_(
          Vorn::make<Zel::Subscription<MiraL2>>(this, &MiraL2::vlanFilteredFloodSetDirDispatch)) {
  taskIs();
  tableDirtyInfo();
  markSmIs();
  initialized_ = true;
}

MiraL2::~MiraL2() {
  // Reactors may outlive the object inside a delivery: cut them loose first, without the
  // re-evaluations a zombie change would run.
  hasNotificationActiveIs(false);
  vlanFilteredFloodSetDirReactor_->ownerDel();
  if (taskReactor_) taskReactor_->ownerDel();
  for (auto const &[vid, r] : vlanFilteredFloodSet_) r->ownerDel();
}

Vorn::Ptr<MiraL2> MiraL2::MiraL2Is(Vorn::Ptr<MrouteTableColl> mrouteTableColl, MiraRoot *miraRoot,
                                   Vorn::Ptr<ReviewInfo> reviewInfo, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                   Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto l2 = Vorn::make<MiraL2>(std::move(mrouteTableColl), miraRoot, std::move(reviewInfo), std::move(intfVlanIdTable),
                               std::move(dirtyChangeSet));
  l2->hasNotificationActiveIs(true);
  return l2;
}

bool MiraL2::builtFrom(Vorn::Ptr<MrouteTableColl> const &mrouteTableColl, MiraRoot const *miraRoot,
                       Vorn::Ptr<ReviewInfo> const &reviewInfo,
                       Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                       Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) const noexcept {
  return mrouteTableColl_ == mrouteTableColl && miraRoot_ == miraRoot && reviewInfo_ == reviewInfo &&
         intfVlanIdTable_ == intfVlanIdTable && dirtyChangeSet_ == dirtyChangeSet;
}

void MiraL2::taskIs() {
  task_ = Vorn::make<Tumo::Task>(miraRoot_ ? miraRoot_->schedulerRoot() : nullptr, reviewTaskPriority, reviewTaskName);
  taskReactor_ = Vorn::make<ZelTask>(this, task_.get());
  taskReactor_->notificationActiveIs(active_ && !zombie_);
}

// The L2 change set's marks land in the flood-set table through the mark machine.
void MiraL2::markSmIs() {
  auto const table = floodsetTable();
  if (!table || !dirtyChangeSet_) return;
  markSm_ = MiraL2MarkSm::MiraL2MarkSmIs(dirtyChangeSet_, table, task_);
  markSm_->hasNotificationActiveIs(active_);
}

DirtyInfo *MiraL2::tableDirtyInfo() const {
  auto const table = floodsetTable();
  return table ? table->dirtyInfoIs().get() : nullptr;
}

// --- Review ---

void MiraL2::doKickReview() {
  DTRACE(l2Trace(), 2, "doKickReview");
  task_->scheduleTask();
}

void MiraL2::doReview() {
  auto const *th = l2Trace();
  if (!initialized_) {
    DTRACE(th, 8, "Not initialized yet");
    return;
  }
  auto const table = floodsetTable();
  if (!table) return;
  std::uint64_t processed = 0;
  for (auto c = table->mrouteCursor(); !c.done(); c.advance()) {
    Vorn::Ptr<Mroute> const route = c.entry().second;
    if (route->markedForDeletion()) {
      DTRACE(th, 8, "Delete floodset {} Reason: Floodset marked for deletion", route->key().pretty());
      table->mrouteDel(route->key());
      ++processed;
    } else if (route->dirty()) {
      doRefreshL2Floodset(route);
      ++processed;
    }
  }
  table->dirtyInfoIs()->clear();
  task_->taskWorkCountInc(processed);
  task_->taskWorkPendingIs(0);
  table->mroutesInitializedIs(true);
}

void MiraL2::doRefreshL2Floodset(Vorn::Ptr<Mroute> const &route) {
  DTRACE(l2Trace(), 8, "doRefreshL2Floodset, {}", route->key().pretty());
  route->dirtyIs(false);
}

// --- Marks ---

void MiraL2::doMarkAllVlansDirty() {
  auto *const di = tableDirtyInfo();
  if (!di) return;
  DirtyVlanBitSet &bits = di->dirtyVlanBitSet();
  bool changed = false;
  for (unsigned i = 0; i < DirtyVlanBitSet::words; ++i) {
    changed = changed || bits.bmArray(i) != DirtyInfo::allBits;
    bits.bmArrayIs(i, DirtyInfo::allBits);
  }
  if (!changed) {
    DTRACE(l2Trace(), 2, "doMarkAllVlansDirty() : no change");
    return;
  }
  DTRACE(l2Trace(), 2, "doMarkAllVlansDirty() : changed ");
  doKickReview();
}

void MiraL2::doMarkVlanDirty(Bridging::VlanIdOrNone vid) {
  auto *const di = tableDirtyInfo();
  if (!di || di->dirtyVlanBitSet().vlan(vid)) return;
  di->dirtyVlanBitSet().vlanIs(vid, true);
  DTRACE(l2Trace(), 8, "doMarkVlanDirty({}) : marked vlan dirty", vid.value());
  doKickReview();
}

void MiraL2::doMarkDfVlanDirty(Bridging::VlanIdOrNone vid) {
  auto *const di = tableDirtyInfo();
  if (!di || di->dirtyDfVlanBitSet().vlan(vid)) return;
  di->dirtyDfVlanBitSet().vlanIs(vid, true);
  DTRACE(l2Trace(), 8, "doMarkDfVlanDirty({}) : marked vlan dirty", vid.value());
  doKickReview();
}

void MiraL2::doMarkTunnelDirty(Multicast::Tunnel::TunnelId const &tunnelId) {
  using Multicast::Tunnel::TunnelType;
  DTRACE(l2Trace(), 8, "doMarkTunnelDirty TunnelId: {}", tunnelId);
  auto *const di = tableDirtyInfo();
  if (!di) return;
  auto const type = tunnelId.tunnelType();
  if (type != TunnelType::vpls && type != TunnelType::mpls) return;
  if (di->markMcastTunnelDirty(tunnelId)) doKickReview();
}

// --- EVPN filtered flood sets ---

void MiraL2::vlanFilteredFloodSetDirIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> dir) {
  if (dir == vlanFilteredFloodSetDir_) return;
  vlanFilteredFloodSetDir_ = std::move(dir);
  vlanFilteredFloodSetDirReactor_->notifierIs(vlanFilteredFloodSetDir_.get());
  if (!vlanFilteredFloodSetDir_) return;
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> const keep = vlanFilteredFloodSetDir_;
  std::vector<Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet>> sets;
  for (auto const &[vid, set] : keep->vlanFloodSet())
    if (set) sets.push_back(set);
  for (auto const &set : sets) vlanFilteredFloodSetIs(set);
  std::vector<Bridging::VlanId> gone;
  for (auto const &[vid, r] : vlanFilteredFloodSet_)
    if (!keep->vlanFloodSet(vid)) gone.push_back(vid);
  for (auto const vid : gone) vlanFilteredFloodSetDel(vid);
}

void MiraL2::vlanFilteredFloodSetDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Evpn::EvpnVlanFilteredFloodSetDir::attrVlanFloodSet_ || !change.keyIs<Bridging::VlanId>()) return;
  if (!vlanFilteredFloodSetDir_ || zombie_) return;
  Bridging::VlanId const vid = change.key<Bridging::VlanId>();
  if (auto const set = vlanFilteredFloodSetDir_->vlanFloodSet(vid))
    vlanFilteredFloodSetIs(set);
  else
    vlanFilteredFloodSetDel(vid);
}

NestedSm_VlanFilteredFloodSet *MiraL2::vlanFilteredFloodSet(Bridging::VlanId vid) const {
  auto const *r = vlanFilteredFloodSet_.find(vid);
  return r ? r->get() : nullptr;
}

void MiraL2::vlanFilteredFloodSetIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const &floodSet) {
  if (!floodSet) throw Zel::NullArgumentException("Fanorel::MiraL2", "vlanFilteredFloodSet");
  if (auto *r = vlanFilteredFloodSet(floodSet->vlanId())) {
    r->notifierIs(floodSet.get());
    return;
  }
  auto const r = Vorn::make<NestedSm_VlanFilteredFloodSet>(this, floodSet.get());
  if (zombie_) r->zelDoZombieReactors(true);
  vlanFilteredFloodSet_.put(floodSet->vlanId(), r);
  r->notificationActiveIs(active_ && !r->isZombie());
  r->syncPeers();
}

void MiraL2::vlanFilteredFloodSetDel(Bridging::VlanId vid) {
  Vorn::Ptr<NestedSm_VlanFilteredFloodSet> r;
  if (!vlanFilteredFloodSet_.take(vid, &r)) return;
  r->zelDoZombieReactors(true);
  r->ownerDel();
}

void MiraL2::vlanFilteredFloodSetDelAll() {
  while (!vlanFilteredFloodSet_.empty()) vlanFilteredFloodSetDel(vlanFilteredFloodSet_.begin()->first);
}

void MiraL2::handleFilteredFloodSet() {
  DTRACE(l2Trace(), 8, " Checking for existing EVPN Filtered floodsets.");
  if (!vlanFilteredFloodSetDir_) return;
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> const keep = vlanFilteredFloodSetDir_;
  std::vector<std::pair<Bridging::VlanId, Nivo::IpGenAddr>> pairs;
  for (auto const &[vid, set] : keep->vlanFloodSet()) {
    if (!set) continue;
    for (auto const &[tep, status] : set->tepFilter()) pairs.emplace_back(vid, tep);
  }
  for (auto const &[vid, tep] : pairs) handleFilteredFloodSet(vid, tep);
}

Evpn::EvpnPeerVlanFloodStatus const *MiraL2::peerStatus(Bridging::VlanId vid, Nivo::IpGenAddr const &tep) const {
  auto const set = vlanFilteredFloodSetDir_ ? vlanFilteredFloodSetDir_->vlanFloodSet(vid) : nullptr;
  return set ? set->tepFilter(tep).get() : nullptr;
}

void MiraL2::handleFilteredFloodSet(Bridging::VlanId vid, Nivo::IpGenAddr const &tep) {
  auto const *th = l2Trace();
  DTRACE(th, 8, "handleFilteredFloodSet vlanId: {} peer TEP: {}", vid, tep);
  if (!miraRoot_) return;
  IpGenRouteKey const key = IpGenRouteKey::makeRouteKeyEvpnMultihomeFloodset(vid, tep);
  Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const status(peerStatus(vid, tep));
  if (!status) {
    if (!miraRoot_->l2RouteHas(key)) return;
    DTRACE(th, 8, "Deleting l2 route key {}", key.pretty());
    miraRoot_->l2RouteDel(key);
    return;
  }
  if (!status->initialSyncComplete()) {
    DTRACE(th, 8, "Skipping EvpnMultihomeFilteredFloodset creation.");
    return;
  }
  if (!miraRoot_->l2RouteHas(key)) {
    DTRACE(th, 8, "Creating l2 route key {} Peer Flood status {}", key.pretty(), status->name());
    miraRoot_->l2RouteIs(key, true);
    return;
  }
  DTRACE(th, 8, "Existing l2 route key {} Peer Flood status {}", key.pretty(), status->name());
  // The route's flood set depends on the peer's flood filter: have the review recompute it.
  auto const table = floodsetTable();
  if (auto const route = table ? table->mroute(key) : nullptr) {
    route->dirtyIs(true);
    table->dirtyInfoIs()->walkAllMroutesIs(true);
  }
  doKickReview();
}

// --- Switching ---

void MiraL2::hasNotificationActiveIs(bool active) {
  if (active_ == active) return;
  active_ = active;
  bool const attach = active && !zombie_;
  vlanFilteredFloodSetDirReactor_->notificationActiveIs(attach);
  if (taskReactor_) taskReactor_->notificationActiveIs(attach);
  if (markSm_) markSm_->hasNotificationActiveIs(active);
  for (Zel::Cursor<VlanFilteredFloodSets> c(vlanFilteredFloodSet_); !c.done(); c.advance())
    c.entry().second->notificationActiveIs(active && !c.entry().second->isZombie());
}

void MiraL2::zelDoZombieReactors(bool zombie) {
  if (zombie_ == zombie) return;
  zombie_ = zombie;
  for (Zel::Cursor<VlanFilteredFloodSets> c(vlanFilteredFloodSet_); !c.done(); c.advance())
    c.entry().second->zelDoZombieReactors(zombie);
  bool const attach = active_ && !zombie;
  vlanFilteredFloodSetDirReactor_->notificationActiveIs(attach);
  if (taskReactor_) taskReactor_->notificationActiveIs(attach);
  for (Zel::Cursor<VlanFilteredFloodSets> c(vlanFilteredFloodSet_); !c.done(); c.advance())
    c.entry().second->notificationActiveIs(attach);
}

// --- One VLAN's filtered flood set ---

NestedSm_VlanFilteredFloodSet::~NestedSm_VlanFilteredFloodSet() {
  for (auto const &[tep, r] : peerFloodStatus_) {
    r->parentDel();
    r->notificationActiveIs(false);
  }
}

void NestedSm_VlanFilteredFloodSet::ownerDel() noexcept {
  owner_ = nullptr;
  for (auto const &[tep, r] : peerFloodStatus_) r->parentDel();
}

NestedSm_PeerFloodStatus *NestedSm_VlanFilteredFloodSet::peerFloodStatus(Nivo::IpGenAddr const &tep) const {
  auto const *r = peerFloodStatus_.find(tep);
  return r ? r->get() : nullptr;
}

void NestedSm_VlanFilteredFloodSet::peerFloodStatusIs(Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("MiraL2::NestedSm_VlanFilteredFloodSet", "peerFloodStatus");
  if (auto *r = peerFloodStatus(status->tep())) {
    r->notifierIs(status.get());
    return;
  }
  auto const r = Vorn::make<NestedSm_PeerFloodStatus>(this, status.get());
  if (isZombie()) r->zelDoZombieReactors(true);
  peerFloodStatus_.put(status->tep(), r);
  r->notificationActiveIs(notificationActive() && !r->isZombie());
  if (!r->isZombie()) r->handleFilteredFloodSet();
}

void NestedSm_VlanFilteredFloodSet::peerFloodStatusDel(Nivo::IpGenAddr const &tep) {
  Vorn::Ptr<NestedSm_PeerFloodStatus> r;
  if (!peerFloodStatus_.take(tep, &r)) return;
  r->zelDoZombieReactors(true);
  r->parentDel();
}

void NestedSm_VlanFilteredFloodSet::peerFloodStatusDelAll() {
  while (!peerFloodStatus_.empty()) peerFloodStatusDel(peerFloodStatus_.begin()->first);
}

void NestedSm_VlanFilteredFloodSet::syncPeers() {
  auto const *set = floodSet();
  if (!set) return;
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const keep(set);
  std::vector<Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus>> statuses;
  for (auto const &[tep, status] : keep->tepFilter())
    if (status) statuses.push_back(status);
  for (auto const &status : statuses) peerFloodStatusIs(status);
  std::vector<Nivo::IpGenAddr> gone;
  for (auto const &[tep, r] : peerFloodStatus_)
    if (!keep->tepFilter(tep)) gone.push_back(tep);
  for (auto const &tep : gone) peerFloodStatusDel(tep);
}

void NestedSm_VlanFilteredFloodSet::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Evpn::EvpnVlanFilteredFloodSet::attrTepFilter_ || !change.keyIs<Nivo::IpGenAddr>() || isZombie()) return;
  Nivo::IpGenAddr const tep = change.key<Nivo::IpGenAddr>();
  if (auto const status = floodSet()->tepFilter(tep))
    peerFloodStatusIs(status);
  else
    peerFloodStatusDel(tep);
}

void NestedSm_VlanFilteredFloodSet::postRepoint() { syncPeers(); }

void NestedSm_VlanFilteredFloodSet::cascadeNotificationActive(bool on) {
  for (Zel::Cursor<PeerFloodStatuses> c(peerFloodStatus_); !c.done(); c.advance())
    c.entry().second->notificationActiveIs(on && !c.entry().second->isZombie());
}

void NestedSm_VlanFilteredFloodSet::cascadeZombie(bool z) {
  for (Zel::Cursor<PeerFloodStatuses> c(peerFloodStatus_); !c.done(); c.advance())
    c.entry().second->zelDoZombieReactors(z);
}

// --- One peer's flood status ---

void NestedSm_PeerFloodStatus::handleFilteredFloodSet() {
  MiraL2 *const owner = parent_ ? parent_->owner() : nullptr;
  if (owner) owner->handleFilteredFloodSet(parent_->vlanId(), tep_);
}

void NestedSm_PeerFloodStatus::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  if (attr == Evpn::EvpnPeerVlanFloodStatus::attrInitialSyncComplete_ ||
      attr == Evpn::EvpnPeerVlanFloodStatus::attrFloodFilter_)
    handleFilteredFloodSet();
}

void NestedSm_PeerFloodStatus::postRepoint() {
  if (!isZombie()) handleFilteredFloodSet();
}

// A status that went (its reactor turned zombie) withdraws the key; a revived one restores it.
void NestedSm_PeerFloodStatus::handleZombieChange(bool) { handleFilteredFloodSet(); }

}  // namespace Fanorel
