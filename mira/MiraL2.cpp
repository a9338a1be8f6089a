// Fanorel::MiraL2: creation, the review task and its least review, the marks, and the EVPN
// filtered flood-set reactors.

#include "mira/MiraL2.h"

#include <vector>

#include "log/Toggle.h"
#include "mira/MiraL2MarkSm.h"
#include "mira/MiraRoot.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyType;
using NestedSm_VlanFilteredFloodSet = MiraL2::NestedSm_VlanFilteredFloodSet;
using NestedSm_PeerFloodStatus = MiraL2::NestedSm_VlanFilteredFloodSet::NestedSm_PeerFloodStatus;

// Recomputes layer 2 flood sets in a task that can yield and resume. The mark methods set bits or
// sets in the flood-set table's dirty state and schedule the task; doReview merges those marks
// into its own dirty state, walks the table in a circle and recomputes or deletes the routes whose
// filters match. Two bookmarks carry the walk from one run to the next. Nested reactors for each
// VLAN and each peer follow the EVPN flood-set directory and end in handleFilteredFloodSet, which
// creates, deletes or dirties the matching route.
Vorn::DebugHandle *l2Trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::L2");
  return h;
}

// Asked at each call, so the answer may differ from the one at creation; doReview therefore also
// checks that both extra dirty states exist.
bool reviewUpdateOn() { return Toggle::enabled("MrouteReviewUpdate", "Mroute.json"); }

}  // namespace

// Each run of the review task is one review.
class MiraL2::ZelTask : public Tumo::Task::NotifieeConst {
 public:
  ZelTask(MiraL2 *owner, Tumo::Task const *task) : Tumo::Task::NotifieeConst(task), owner_(owner) {}
  void handleTaskRun() override {
    // A run delivered after ownerDel, or while the owner is a zombie, does nothing.
    if (owner_ && !owner_->zombie()) owner_->doReview();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  // A plain back pointer that keeps nothing alive; the owner's destructor clears it through
  // ownerDel.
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
          Vorn::make<Zel::Subscription<MiraL2>>(this, &MiraL2::vlanFilteredFloodSetDirDispatch)),
      vlanFilteredFloodSet_({.zombie = [this] { return zombie_; }, .active = [this] { return active_; }}),
      intfVlanIdTableReactor_(Vorn::make<Zel::Subscription<MiraL2>>(this, &MiraL2::intfVlanIdTableDispatch)) {
  intfVlanIdTableReactor_->notifierIs(intfVlanIdTable_.get());
  handleInitialized();
}

MiraL2::~MiraL2() {
  // Reactors may outlive the object inside a delivery: cut them loose first, without the
  // re-evaluations a zombie change would run.
  hasNotificationActiveIs(false);
  vlanFilteredFloodSetDirReactor_->ownerDel();
  intfVlanIdTableReactor_->ownerDel();
  if (taskReactor_) taskReactor_->ownerDel();
  vlanFilteredFloodSet_.ownerGone();
}

void MiraL2::handleInitialized() {
  // The task comes first because the mark machine is handed it and doKickReview dereferences it.
  taskIs();
  if (intfVlanIdTable_)
    for (auto const &[intf, vlan] : intfVlanIdTable_->internalVlanId()) internalVlanId_.put(intf, vlan);
  if (reviewUpdateOn()) {
    // Two generations of marks: the new one gathers what arrives during a lap of the table, the
    // old one holds what still needs a full lap.
    newDirtyInfo_ = Vorn::make<DirtyInfo>();
    oldDirtyInfo_ = Vorn::make<DirtyInfo>();
  }
  dirtyInfo_ = Vorn::make<DirtyInfo>();
  // The result is dropped; the call is made for the access to the table's dirty state itself.
  tableDirtyInfo();
  markSmIs();
  initialized_ = true;
  // Everything is due once: the table's routes have never been computed by this object.
  if (!floodsetTable()) return;
  doMarkAllVlansDirty();
  // Marking kicks only when a bit changes. This second kick covers a table whose VLAN bits were
  // already all set.
  doKickReview();
}

Vorn::Ptr<MiraL2> MiraL2::MiraL2Is(Vorn::Ptr<MrouteTableColl> mrouteTableColl, MiraRoot *miraRoot,
                                   Vorn::Ptr<ReviewInfo> reviewInfo, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                   Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  auto l2 = Vorn::make<MiraL2>(std::move(mrouteTableColl), miraRoot, std::move(reviewInfo), std::move(intfVlanIdTable),
                               std::move(dirtyChangeSet));
  // Delivery is switched on only once the object is fully built.
  l2->hasNotificationActiveIs(true);
  return l2;
}

bool MiraL2::builtFrom(Vorn::Ptr<MrouteTableColl> const &mrouteTableColl, MiraRoot const *miraRoot,
                       Vorn::Ptr<ReviewInfo> const &reviewInfo,
                       Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                       Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) const noexcept {
  // Identity of all five inputs, not equality of their contents.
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
  // Without a table there is nowhere to put the marks, and without a change set nothing to take
  // them from, so no machine is made.
  if (!table || !dirtyChangeSet_) return;
  markSm_ = MiraL2MarkSm::MiraL2MarkSmIs(dirtyChangeSet_, table, task_);
  markSm_->hasNotificationActiveIs(active_);
}

// Null when there is no flood-set table; the mark methods then drop the mark.
DirtyInfo *MiraL2::tableDirtyInfo() const {
  auto const table = floodsetTable();
  return table ? table->dirtyInfoIs().get() : nullptr;
}

// --- Dirty queries ---

bool MiraL2::floodsetDirty(DirtyInfo const &di, Mroute const &route) {
  Bridging::VlanIdOrNone const vlan(route.key().vlanId().value());
  // Flood sets are per VLAN: the exact bit sets first, so a VLAN mark never reaches the 63
  // VLANs sharing its hashed bit.
  if (di.dirtyVlanBitSet().vlan(vlan) || di.dirtyDfVlanBitSet().vlan(vlan)) return true;
  // The filters are bit masks recording what the route depends on. Different sources can share a
  // bit, which costs a needless recomputation but does not miss a route.
  if ((di.dirtyVlan() | di.dirtyDfVlan()) & route.vlanFilter()) return true;
  if (di.dirtyVlanPort() & route.vlanPortFilter()) return true;
  if (di.dirtyLag() & route.lagFilter()) return true;
  if ((di.dirtyUlTunnel() | di.dirtyTunnelIpBits()) & route.ulTunnelFilter()) return true;
  if (di.dirtyVplsTunnel() & route.vplsTunnelFilter()) return true;
  if (di.dirtyMvpnTunnel() & route.mvpnTunnelFilter()) return true;
  if (di.dirtyGreTunnel() & route.greTunnelFilter()) return true;
  if (di.walkAllMroutes() && route.dirty()) return true;
  // Only the group address is compared, so the mark reaches Ethernet group routes with that
  // address in every VLAN.
  if (!di.dirtyEthGroup().empty() && route.key().kind() == RouteKeyType::ethGroup &&
      di.dirtyEthGroupHas(route.key().ethAddr()))
    return true;
  return false;
}

bool MiraL2::floodsetDfVlanOnlyDirty(DirtyInfo const &di, Mroute const &route) {
  Bridging::VlanIdOrNone const vlan(route.key().vlanId().value());
  bool const df = di.dirtyDfVlanBitSet().vlan(vlan) || (di.dirtyDfVlan() & route.vlanFilter());
  // True only if the DF mark is the sole reason to recompute. The tests mirror floodsetDirty, so a
  // new kind of dirt added there needs a rejection here too, or the cheaper DF update would hide
  // it. The route's own flag rejects here even without walkAllMroutes.
  if (!df || route.dirty() || di.dirtyVlanBitSet().vlan(vlan)) return false;
  if (di.dirtyVlan() & route.vlanFilter()) return false;
  if (di.dirtyVlanPort() & route.vlanPortFilter()) return false;
  if (di.dirtyLag() & route.lagFilter()) return false;
  if ((di.dirtyUlTunnel() | di.dirtyTunnelIpBits()) & route.ulTunnelFilter()) return false;
  if (di.dirtyVplsTunnel() & route.vplsTunnelFilter()) return false;
  if (di.dirtyMvpnTunnel() & route.mvpnTunnelFilter()) return false;
  if (di.dirtyGreTunnel() & route.greTunnelFilter()) return false;
  if (!di.dirtyEthGroup().empty() && route.key().kind() == RouteKeyType::ethGroup &&
      di.dirtyEthGroupHas(route.key().ethAddr()))
    return false;
  return true;
}

// --- Review ---

void MiraL2::doKickReview() {
  DTRACE(l2Trace(), 2, "doKickReview");
  task_->scheduleTask();
}

// The review number skips 0, which stands for "never reviewed".
void MiraL2::nextReview() noexcept {
  // When the counter overflows to 0 it is moved on to 1.
  if (++review_ == 0) review_ = 1;
}

void MiraL2::doAddReviewInfo() {
  // Published under a fixed name in place of a VRF name; doDelReviewInfo removes the same entry
  // when the walk completes.
  if (reviewInfo_) reviewInfo_->reviewIs(L3::VrfName(reviewInfoName), review_);
}

void MiraL2::doDelReviewInfo() {
  if (reviewInfo_) reviewInfo_->reviewDel(L3::VrfName(reviewInfoName));
}

void MiraL2::doReview() {
  auto const *th = l2Trace();
  if (!initialized_) {
    DTRACE(th, 8, "Not initialized yet");
    return;
  }
  Vorn::Ptr<MrouteTable> const table = floodsetTable();  // held: deletions may run below
  if (!table) return;
  DirtyInfo &tableDirt = *table->dirtyInfoIs();
  if (table->mrouteCount() == 0) {
    DTRACE(th, 8, "floodset table is empty");
    // With no routes the marks have nothing to apply to, so they are dropped and the table counts
    // as initialized at once.
    tableDirt.clear();
    table->mroutesInitializedIs(true);
    return;
  }
  bool const lapped = reviewUpdateOn() && newDirtyInfo_ && oldDirtyInfo_;
  reviewInProgress_ = true;

  // New marks: the walk now ends where it stands, so it covers every route once more.
  if (tableDirt.isDirty()) {
    (lapped ? *newDirtyInfo_ : *dirtyInfo_).mergeWith(tableDirt);
    // With routes A to E and a walk suspended at D, the end becomes D: the walk takes D, E, A, B
    // and C, and stops on returning to D.
    startingBookmark_ = currentBookmark_;
    nextReview();
    doAddReviewInfo();
  }
  if (lapped) {
    // In this mode dirtyInfo_ is only a working union, rebuilt from both generations at the start
    // of each run.
    dirtyInfo_->clear();
    dirtyInfo_->mergeWith(*newDirtyInfo_);
    dirtyInfo_->mergeWith(*oldDirtyInfo_);
  }

  // Bookmarks are keys. A key no longer in the table stands for the route after it (the first
  // one past the table's end): restarting a lost end at the first route would end the walk
  // before the routes between the first one and the lost key had been visited.
  auto position = [&](RouteKey const &bookmark) {
    // An empty bookmark stands for the first route.
    if (bookmark.isEmpty()) return table->mrouteCursor();
    auto c = table->mrouteCursor(bookmark);
    return c.done() ? table->mrouteCursor() : c;
  };
  // The table is known not to be empty here, so the cursor stands on a route.
  RouteKey endKey = position(startingBookmark_).key();
  MrouteTable::MrouteCursor walk;
  if (currentBookmark_.isEmpty()) {
    walk = table->mrouteCursor();
    DTRACE(th, 8, "Beginning review at: {}", walk.key().pretty());
  } else {
    walk = position(currentBookmark_);
    DTRACE(th, 8, "Resuming review at: {}", walk.key().pretty());
    nextReview();
    // Consumed now; it is written again only if this run is suspended as well.
    currentBookmark_ = RouteKey();
    doAddReviewInfo();
  }
  // Cleared after the merge and before the walk, so marks set by the computations below survive
  // for the next review.
  tableDirt.clear();

  Vorn::Ptr<DirtyInfo> const dirtHold = dirtyInfo_;  // a computation may not replace it under the walk
  DirtyInfo const &dirt = *dirtHold;
  std::uint64_t processed = 0;
  bool complete = false;
  for (;;) {
    Vorn::Ptr<Mroute> const route = walk.entry().second;
    RouteKey const key = walk.key();
    // Guards against ending a lap on the very step that moved its end.
    bool mayEnd = true;
    if (!floodsetDirty(dirt, *route)) {
      DTRACE(th, 9, "No dirty floodsets in: {}", key.pretty());
    } else if (!route->markedForDeletion()) {
      ++processed;
      bool const changed = doRefreshL2Floodset(route);
      // Each recomputation is counted, and those without a change are counted a second time, which
      // gives the ratio in the trace.
      std::uint64_t const total = table->recomputationsInc(1);
      if (!changed) {
        std::uint64_t const unchanged = table->noChangeRecomputationsInc(1);
        DTRACE(th, 9, "Recomputed {} with no change ({}/{} total )", key.pretty(), unchanged, total);
      }
    } else {
      ++processed;
      DTRACE(th, 8, "Delete floodset {} Reason: Floodset marked for deletion", key.pretty());
      // A fresh walk of A, B and C starts on its own end A. If A is deleted, the end becomes B,
      // where the cursor also lands; without mayEnd the lap would stop there with B and C
      // unvisited.
      if (key == endKey) {
        // The walk's end goes with the route: it moves on to the next one.
        auto next = table->mrouteCursor(key);
        next.advance();
        if (next.done()) next = table->mrouteCursor();
        // Empty when the deleted route was the last one; the walk then ends through the
        // empty-table test below.
        endKey = next.done() || next.key() == key ? RouteKey() : next.key();
        mayEnd = false;
      }
      table->mrouteDel(key);
    }

    // After a deletion the cursor stands on the next route, which advance() does not skip.
    walk.advance();
    if (walk.done()) {
      if (table->mrouteCount() == 0) {
        complete = true;
        break;
      }
      // The walk is circular: past the last route it goes on from the first until it meets endKey.
      walk = table->mrouteCursor();
      if (lapped) {
        // A lap of marks is retired once it has been applied over the whole table.
        oldDirtyInfo_->clear();
        // A mark that arrives mid-table stays in the new generation until this wrap, in the old
        // one for the following full lap, and is dropped at the next wrap. The walk's dirt
        // reference names the same object as dirtyInfo_, so the routes after the wrap are tested
        // against the reduced set.
        oldDirtyInfo_->mergeWith(*newDirtyInfo_);
        newDirtyInfo_->clear();
        dirtyInfo_->clear();
        dirtyInfo_->mergeWith(*oldDirtyInfo_);
      }
    }
    // Evaluated before the yield test, so a walk that finishes just as it should yield still
    // counts as complete. As the yield is tested last, each run handles at least one route.
    complete = mayEnd && walk.key() == endKey;
    if (task_->taskShouldYield()) {
      DTRACE(th, 8, "Yielding review at: {}", walk.key().pretty());
      break;
    }
    if (complete) break;
  }
  task_->taskWorkCountInc(processed);

  if (!complete) {
    DTRACE(th, 8, "Suspending review, key: {}", walk.key().pretty());
    // The end is saved as a key because it may have moved during this run.
    startingBookmark_ = endKey;
    currentBookmark_ = walk.key();
    reviewInProgress_ = true;
    // With a delay configured, this method leaves the rescheduling to others.
    if (reviewDelay_ == 0.0) task_->scheduleTask();
    std::uint64_t const size = table->mrouteCount();
    // An estimate guarded against unsigned wrap: deletions count as processed, so 5 processed with
    // 3 routes left gives 0.
    task_->taskWorkPendingIs(size > processed ? size - processed : 0);
  } else {
    DTRACE(th, 8, "Review complete");
    startingBookmark_ = RouteKey();
    currentBookmark_ = RouteKey();
    // A completed lap has applied each mark to the whole table, so all generations can go.
    dirtyInfo_->clear();
    if (newDirtyInfo_) newDirtyInfo_->clear();
    if (oldDirtyInfo_) oldDirtyInfo_->clear();
    doDelReviewInfo();
    table->mroutesInitializedIs(true);
    reviewInProgress_ = false;
    task_->taskWorkPendingIs(0);
  }
  // The marks of an unfinished walk live on in the two generations. Without them dirtyInfo_ is the
  // only holder and must keep its content until the walk completes.
  if (lapped) dirtyInfo_->clear();
}

MiraL2::FloodsetComputations const *MiraL2::computations() const {
  return miraRoot_ ? &miraRoot_->l2FloodsetComputations() : nullptr;
}

bool MiraL2::doRefreshL2Floodset(Vorn::Ptr<Mroute> const &route) {
  DTRACE(l2Trace(), 8, "doRefreshL2Floodset, {}", route->key().pretty());
  FLTRACE(Flitlog::defaultHandle(), 8, "doRefreshL2Floodset, %s", route->key());
  auto const *c = computations();
  // The shorter DF update is chosen only if nothing but DF marks reached the route and it has no
  // LAG in its filter; otherwise the flood set is computed in full.
  if (c && c->dfPortUpdate && dirtyInfo_ && floodsetDfVlanOnlyDirty(*dirtyInfo_, *route) && route->lagFilter() == 0)
    return c->dfPortUpdate(*this, route);
  return doComputeL2Floodset(route);
}

bool MiraL2::doComputeL2Floodset(Vorn::Ptr<Mroute> const &route) {
  auto const *c = computations();
  if (!c || !c->compute) {
    // Taken in as it is: installing the computation marks every VLAN dirty, which reaches it.
    ++uncomputed_;
    DTRACE(l2Trace(), 1, "no flood-set computation installed, {} not recomputed", route->key().pretty());
    route->dirtyIs(false);
    // False makes doReview count this as a recomputation without change.
    return false;
  }
  return c->compute(*this, route);
}

// --- Marks ---

void MiraL2::doMarkAllVlansDirty() {
  auto *const di = tableDirtyInfo();
  if (!di) return;
  DirtyVlanBitSet &bits = di->dirtyVlanBitSet();
  bool changed = false;
  for (unsigned i = 0; i < DirtyVlanBitSet::words; ++i) {
    // Compared before the word is overwritten; only a real change leads to a review.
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
  DTRACE(l2Trace(), 8, "doMarkVlanDirty {}", vid.value());
  auto *const di = tableDirtyInfo();
  // doReview clears these bits when it takes them in, so a bit still set has not been reviewed yet
  // and needs no second kick.
  if (!di || di->dirtyVlanBitSet().vlan(vid)) return;
  di->dirtyVlanBitSet().vlanIs(vid, true);
  DTRACE(l2Trace(), 8, "doMarkVlanDirty({}) : marked vlan dirty", vid.value());
  doKickReview();
}

void MiraL2::doMarkDfVlanDirty(Bridging::VlanIdOrNone vid) {
  DTRACE(l2Trace(), 8, "doMarkDfVlanDirty {}", vid.value());
  auto *const di = tableDirtyInfo();
  // Kept apart from the plain VLAN bits, as doRefreshL2Floodset can take its shorter path only if
  // the cause is known to be DF.
  if (!di || di->dirtyDfVlanBitSet().vlan(vid)) return;
  di->dirtyDfVlanBitSet().vlanIs(vid, true);
  DTRACE(l2Trace(), 8, "doMarkDfVlanDirty({}) : marked vlan dirty", vid.value());
  doKickReview();
}

void MiraL2::doMarkLagDirty(Nivo::IntfId lag) {
  auto *const di = tableDirtyInfo();
  if (!di) return;
  // The mask has 32 bits, so LAGs can share one. An unchanged mask may come from another LAG, yet
  // routes using either one match it.
  std::uint32_t const mask = di->dirtyLag() | DirtyInfo::lagBit(lag);
  if (mask == di->dirtyLag()) {
    DTRACE(l2Trace(), 8, "doMarkLagDirty({}) : no change", lag);
    return;
  }
  di->dirtyLagIs(mask);
  DTRACE(l2Trace(), 8, "doMarkLagDirty({}) :  changed to 0x{:x}", lag, mask);
  doKickReview();
}

void MiraL2::doMarkVlanPortDirty(Bridging::VlanIdOrNone vid, Nivo::IntfId port) {
  auto *const di = tableDirtyInfo();
  if (!di) return;
  // The VLAN and port pair is folded into one bit of a 64-bit mask, so here too different pairs
  // can coincide.
  std::uint64_t const mask = di->dirtyVlanPort() | DirtyInfo::vlanPortBit(vid, port);
  if (mask == di->dirtyVlanPort()) {
    DTRACE(l2Trace(), 8, "doMarkVlanPortDirty({},{}) : no change", vid.value(), port);
    return;
  }
  di->dirtyVlanPortIs(mask);
  DTRACE(l2Trace(), 8, "doMarkVlanPortDirty({},{}) : changed to 0x{:x}", vid.value(), port, mask);
  doKickReview();
}

void MiraL2::doMarkUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp) {
  DTRACE(l2Trace(), 8, "Mark underlay tunnel dirty");
  auto *const di = tableDirtyInfo();
  if (!di) return;
  // False when the tunnel's bit was already set, possibly by another address.
  if (!di->markUlTunnelDirty(tunnelIp)) {
    DTRACE(l2Trace(), 8, "Tunnel {} changed, dirtyUlTunnel unchanged", tunnelIp);
    return;
  }
  DTRACE(l2Trace(), 8, "Tunnel {} changed, updating dirtyUlTunnel 0x{:x}", tunnelIp, di->dirtyUlTunnel());
  doKickReview();
}

void MiraL2::doMarkTunnelIpSetDirty(Nivo::IpGenAddr const &tunnelIp) {
  DTRACE(l2Trace(), 8, "doMarkTunnelIpSetDirty {}", tunnelIp);
  auto *const di = tableDirtyInfo();
  if (!di) return;
  if (!di->dirtyTunnelIpSetIs(tunnelIp)) {
    DTRACE(l2Trace(), 8, "doMarkTunnelIpSetDirty({}) : no change", tunnelIp);
    return;
  }
  DTRACE(l2Trace(), 8, "doMarkTunnelIpSetDirty({}) : added to the dirty tunnel-IP set", tunnelIp);
  doKickReview();
}

void MiraL2::doMarkTunnelDirty(Multicast::Tunnel::TunnelId const &tunnelId) {
  using Multicast::Tunnel::TunnelType;
  DTRACE(l2Trace(), 8, "doMarkTunnelDirty TunnelId: {}", tunnelId);
  auto *const di = tableDirtyInfo();
  if (!di) return;
  auto const type = tunnelId.tunnelType();
  // Other tunnel types are ignored here and cause no review.
  if (type != TunnelType::vpls && type != TunnelType::mpls) return;
  if (di->markMcastTunnelDirty(tunnelId)) doKickReview();
}

void MiraL2::doMarkVlanGroupDirty(Bridging::VlanIdOrNone vid, Nivo::EthAddr const &group) {
  DTRACE(l2Trace(), 8, "doMarkVlanGroupDirty {} {}", vid.value(), group);
  // Built before anything is marked, so a refused VLAN leaves the dirty state untouched.
  Bridging::VlanId const vlan(vid.value());  // refuses VLAN none and values above 4094
  auto const table = floodsetTable();
  if (!table) return;
  auto const key = IpGenRouteKey::makeRouteKeyEthGroup(vlan, group);
  // An existing route is flagged directly, which touches that one route. Without it the group
  // address is recorded, to be matched against the routes present at review time.
  if (auto const route = table->mroute(key)) {
    DTRACE(l2Trace(), 8, " Mroute Dirty: {}", key.pretty());
    route->dirtyIs(true);
    // The route's own flag is read only while the route-dirty flag is set.
    table->dirtyInfoIs()->walkAllMroutesIs(true);
  } else {
    DTRACE(l2Trace(), 8, " Ethgroup Dirty: {}", group);
    table->dirtyInfoIs()->dirtyEthGroupIs(group);
  }
  doKickReview();
}

// --- Internal VLANs ---

void MiraL2::intfVlanIdTableDispatch(Zel::AttrId attr, Zel::Change const &change) {
  // A change that carries no interface key is skipped, since the handler needs to know which entry
  // to compare.
  if (attr != IntfVlanId::Table::attrInternalVlanId_ || !change.keyIs<Nivo::IntfId>() || zombie_) return;
  handleInternalVlanId(change.key<Nivo::IntfId>());
}

void MiraL2::handleInternalVlanId(Nivo::IntfId intf) {
  if (!initialized_) return;
  DTRACE(l2Trace(), 9, "handleInternalVlanId {}", intf);
  // The copy still holds the previous VLAN, which the table itself no longer knows.
  Bridging::VlanIdOrNone const old = internalVlanId_.get(intf);
  Bridging::VlanIdOrNone const now = intfVlanIdTable_ ? intfVlanIdTable_->internalVlanId(intf) : Bridging::VlanIdOrNone();
  if (now == old) return;
  if (now) {
    // On a move from VLAN 10 to 20 both are marked: 20 has gained the interface and 10 has lost
    // it.
    internalVlanId_.put(intf, now);
    doMarkVlanDirty(now);
    doMarkVlanDirty(old);
    return;
  }
  internalVlanId_.erase(intf);
  doMarkVlanDirty(old);
}

// --- EVPN filtered flood sets ---

void MiraL2::vlanFilteredFloodSetDirIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> dir) {
  if (dir == vlanFilteredFloodSetDir_) return;
  vlanFilteredFloodSetDir_ = std::move(dir);
  vlanFilteredFloodSetDirReactor_->notifierIs(vlanFilteredFloodSetDir_.get());
  if (!vlanFilteredFloodSetDir_) return;
  // Holds the directory while the reactors below run callbacks, which might otherwise replace the
  // member and release it.
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> const keep = vlanFilteredFloodSetDir_;
  // Copied out first because creating or repointing a reactor runs handlers, and the directory's
  // map must not be iterated meanwhile.
  std::vector<std::pair<Bridging::VlanId, Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet>>> sets;
  for (auto const &[vid, set] : keep->vlanFloodSet())
    if (set) sets.emplace_back(vid, set);
  for (auto const &[vid, set] : sets) vlanFilteredFloodSetIs(vid, set);
  // Reactors whose VLAN has no flood set in the new directory. They are gathered before deletion,
  // as deleting changes the collection being walked.
  std::vector<Bridging::VlanId> gone;
  for (auto const &[vid, r] : vlanFilteredFloodSet_.reactors())
    if (!keep->vlanFloodSet(vid)) gone.push_back(vid);
  for (auto const vid : gone) vlanFilteredFloodSetDel(vid);
}

void MiraL2::vlanFilteredFloodSetDirDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Evpn::EvpnVlanFilteredFloodSetDir::attrVlanFloodSet_ || !change.keyIs<Bridging::VlanId>()) return;
  if (!vlanFilteredFloodSetDir_ || zombie_) return;
  Bridging::VlanId const vid = change.key<Bridging::VlanId>();
  // The directory's present content decides, not the kind of change, so late or repeated events
  // end in the right state.
  if (auto const set = vlanFilteredFloodSetDir_->vlanFloodSet(vid))
    vlanFilteredFloodSetIs(vid, set);
  else
    vlanFilteredFloodSetDel(vid);
}

NestedSm_VlanFilteredFloodSet *MiraL2::vlanFilteredFloodSet(Bridging::VlanId vid) const {
  return vlanFilteredFloodSet_.find(vid);
}

void MiraL2::vlanFilteredFloodSetIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const &floodSet) {
  if (!floodSet) throw Zel::NullArgumentException("Fanorel::MiraL2", "vlanFilteredFloodSet");
  // The key is taken from the flood set itself; the overload below accepts a key chosen by the
  // caller.
  vlanFilteredFloodSetIs(floodSet->vlanId(), floodSet);
}

void MiraL2::vlanFilteredFloodSetIs(Bridging::VlanId vid,
                                    Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const &floodSet) {
  if (!floodSet) throw Zel::NullArgumentException("Fanorel::MiraL2", "vlanFilteredFloodSet");
  // A present reactor follows its new flood set in postRepoint; a new one takes its peers here.
  bool const fresh = !vlanFilteredFloodSet_.find(vid);
  auto *const r = vlanFilteredFloodSet_.is(
      vid, floodSet.get(), [&] { return Vorn::make<NestedSm_VlanFilteredFloodSet>(this, vid, floodSet.get()); });
  // Runs only after the reactor is in the collection. An existing reactor is left out, or its
  // peers would be synchronized twice.
  if (fresh && r) r->syncPeers();
}

void MiraL2::vlanFilteredFloodSetDel(Bridging::VlanId vid) { vlanFilteredFloodSet_.del(vid); }

void MiraL2::vlanFilteredFloodSetDelAll() { vlanFilteredFloodSet_.delAll(); }

void MiraL2::handleFilteredFloodSet() {
  DTRACE(l2Trace(), 8, " Checking for existing EVPN Filtered floodsets.");
  if (!vlanFilteredFloodSetDir_) return;
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> const keep = vlanFilteredFloodSetDir_;
  // Pairs are copied because handling one can create or delete routes, and the maps should not be
  // under iteration then.
  std::vector<std::pair<Bridging::VlanId, Nivo::IpGenAddr>> pairs;
  for (auto const &[vid, set] : keep->vlanFloodSet()) {
    if (!set) continue;
    for (auto const &[tep, status] : set->tepFilter()) pairs.emplace_back(vid, tep);
  }
  for (auto const &[vid, tep] : pairs) handleFilteredFloodSet(vid, tep);
}

Evpn::EvpnPeerVlanFloodStatus const *MiraL2::peerStatus(Bridging::VlanId vid, Nivo::IpGenAddr const &tep) const {
  auto const set = vlanFilteredFloodSetDir_ ? vlanFilteredFloodSetDir_->vlanFloodSet(vid) : nullptr;
  // The returned pointer carries no reference of its own; handleFilteredFloodSet wraps it in a
  // counted pointer at once.
  return set ? set->tepFilter(tep).get() : nullptr;
}

void MiraL2::handleFilteredFloodSet(Bridging::VlanId vid, Nivo::IpGenAddr const &tep) {
  auto const *th = l2Trace();
  DTRACE(th, 8, "handleFilteredFloodSet vlanId: {} peer TEP: {}", vid, tep);
  if (!miraRoot_) return;
  IpGenRouteKey const key = IpGenRouteKey::makeRouteKeyEvpnMultihomeFloodset(vid, tep);
  Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const status(peerStatus(vid, tep));
  // No status means that the peer is gone. The lookup before the deletion makes a repeated
  // withdrawal do nothing.
  if (!status) {
    if (!miraRoot_->l2RouteHas(key)) return;
    DTRACE(th, 8, "Deleting l2 route key {}", key.pretty());
    miraRoot_->l2RouteDel(key);
    return;
  }
  // Until the peer's first synchronization is complete no route is created, but one that already
  // exists is left alone.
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
  // Repeated calls with the same value stop here, so the reactors are not switched twice.
  if (active_ == active) return;
  active_ = active;
  bool const attach = active && !zombie_;
  vlanFilteredFloodSetDirReactor_->notificationActiveIs(attach);
  intfVlanIdTableReactor_->notificationActiveIs(attach);
  if (taskReactor_) taskReactor_->notificationActiveIs(attach);
  if (markSm_) markSm_->hasNotificationActiveIs(active);
  vlanFilteredFloodSet_.cascadeActive(active);
}

void MiraL2::zelDoZombieReactors(bool zombie) {
  if (zombie_ == zombie) return;
  // Set before the cascade, because the nested collection asks for this state through the hook
  // given to it at construction.
  zombie_ = zombie;
  // Peers turning zombie re-evaluate their keys through the owner, so this runs before the cascade
  // below switches delivery off.
  vlanFilteredFloodSet_.cascadeZombie(zombie);
  bool const attach = active_ && !zombie;
  vlanFilteredFloodSetDirReactor_->notificationActiveIs(attach);
  intfVlanIdTableReactor_->notificationActiveIs(attach);
  if (taskReactor_) taskReactor_->notificationActiveIs(attach);
  vlanFilteredFloodSet_.cascadeActive(attach);
}

// --- One VLAN's filtered flood set ---

NestedSm_VlanFilteredFloodSet::NestedSm_VlanFilteredFloodSet(MiraL2 *owner, Bridging::VlanId vid,
                                                             Evpn::EvpnVlanFilteredFloodSet const *floodSet)
    : Zel::NotifieeConst(floodSet),
      owner_(owner),
      vlanId_(vid),
      peerFloodStatus_({.zombie = [this] { return isZombie(); }, .active = [this] { return notificationActive(); }}) {}

// The peer collection goes with the reactor: its peers are switched off without a reaction.
NestedSm_VlanFilteredFloodSet::~NestedSm_VlanFilteredFloodSet() = default;

// The peers reach the owner through this reactor only, so dropping it here cuts them loose too.
void NestedSm_VlanFilteredFloodSet::ownerDel() noexcept { owner_ = nullptr; }

NestedSm_PeerFloodStatus *NestedSm_VlanFilteredFloodSet::peerFloodStatus(Nivo::IpGenAddr const &tep) const {
  return peerFloodStatus_.find(tep);
}

void NestedSm_VlanFilteredFloodSet::peerFloodStatusIs(Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("MiraL2::NestedSm_VlanFilteredFloodSet", "peerFloodStatus");
  // Uses the peer address stored in the status as the key.
  peerFloodStatusIs(status->tep(), status);
}

void NestedSm_VlanFilteredFloodSet::peerFloodStatusIs(Nivo::IpGenAddr const &tep,
                                                      Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("MiraL2::NestedSm_VlanFilteredFloodSet", "peerFloodStatus");
  // A present reactor re-evaluates in postRepoint; a new one evaluates its key once here.
  bool const fresh = !peerFloodStatus_.find(tep);
  auto *const r = peerFloodStatus_.is(
      tep, status.get(), [&] { return Vorn::make<NestedSm_PeerFloodStatus>(this, tep, status.get()); });
  // Evaluated once the reactor is stored. A reactor that is already a zombie is skipped.
  if (fresh && r && !r->isZombie()) r->handleFilteredFloodSet();
}

void NestedSm_VlanFilteredFloodSet::peerFloodStatusDel(Nivo::IpGenAddr const &tep) { peerFloodStatus_.del(tep); }

void NestedSm_VlanFilteredFloodSet::peerFloodStatusDelAll() { peerFloodStatus_.delAll(); }

void NestedSm_VlanFilteredFloodSet::syncPeers() {
  auto const *set = floodSet();
  if (!set) return;
  // Keeps the flood set alive while the peer handlers run, even if this reactor is repointed
  // during them.
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const keep(set);
  // The same two steps as for the directory: copy and apply the present peers, then gather and
  // delete those no longer listed. Entries with a null status are not applied.
  std::vector<std::pair<Nivo::IpGenAddr, Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus>>> statuses;
  for (auto const &[tep, status] : keep->tepFilter())
    if (status) statuses.emplace_back(tep, status);
  for (auto const &[tep, status] : statuses) peerFloodStatusIs(tep, status);
  std::vector<Nivo::IpGenAddr> gone;
  for (auto const &[tep, r] : peerFloodStatus_.reactors())
    if (!keep->tepFilter(tep)) gone.push_back(tep);
  for (auto const &tep : gone) peerFloodStatusDel(tep);
}

void NestedSm_VlanFilteredFloodSet::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  // Changes of other attributes, changes without a peer address and events for a zombie are left
  // out.
  if (attr != Evpn::EvpnVlanFilteredFloodSet::attrTepFilter_ || !change.keyIs<Nivo::IpGenAddr>() || isZombie()) return;
  Nivo::IpGenAddr const tep = change.key<Nivo::IpGenAddr>();
  if (auto const status = floodSet()->tepFilter(tep))
    peerFloodStatusIs(tep, status);
  else
    peerFloodStatusDel(tep);
}

// The new flood set may list other peers, so the whole collection is compared with it and not just
// one key.
void NestedSm_VlanFilteredFloodSet::postRepoint() { syncPeers(); }

void NestedSm_VlanFilteredFloodSet::cascadeNotificationActive(bool on) { peerFloodStatus_.cascadeActive(on); }

void NestedSm_VlanFilteredFloodSet::cascadeZombie(bool z) { peerFloodStatus_.cascadeZombie(z); }

// --- One peer's flood status ---

void NestedSm_PeerFloodStatus::handleFilteredFloodSet() {
  // The owner is reached through the parent, so once the parent's owner has been dropped this does
  // nothing.
  MiraL2 *const owner = parent_ ? parent_->owner() : nullptr;
  if (owner) owner->handleFilteredFloodSet(parent_->vlanId(), tep_);
}

void NestedSm_PeerFloodStatus::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  // These are the two inputs of the peer's route: whether it may be created, and what its flood
  // set is filtered by.
  if (attr == Evpn::EvpnPeerVlanFloodStatus::attrInitialSyncComplete_ ||
      attr == Evpn::EvpnPeerVlanFloodStatus::attrFloodFilter_)
    handleFilteredFloodSet();
}

void NestedSm_PeerFloodStatus::postRepoint() {
  // A new status object may differ in either attribute without a change event, so the key is
  // evaluated again.
  if (!isZombie()) handleFilteredFloodSet();
}

// A status that went (its reactor turned zombie) withdraws the key; a revived one restores it.
void NestedSm_PeerFloodStatus::handleZombieChange(bool) { handleFilteredFloodSet(); }

}  // namespace Fanorel
