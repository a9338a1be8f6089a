/*
 * Plays the part of a switch chip driver by keeping linked maps of output sets, route handles and
 * their transactions. One call yields a set with its transaction, another a route handle, and
 * doSetMtableOifSet ties the two with an ingress transaction queued behind the set's. Results
 * enter later through the hooks, the set's success before that of an ingress waiting on it. The
 * queue is recorded from both sides, in blockedIngressXact_ and blockingOifSetXactId_, and the
 * number still waiting decides how long a set lives.
 */
#include "chip/SimAsyncSwitchChip.h"

#include <utility>
#include <vector>

#include "trace/DebugHandle.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("SimAsyncFabric");
  return h;
}
std::string setText(OifSet const *s) { return s ? s->pretty() : "None"; }
using Tumo::XactResult;
}  // namespace

// --- SimMtableOifSet ---

void SimMtableOifSet::lastUserGone() {
  // When the chip keeps the set, the object lives on with no holder, and freeing it becomes the
  // job of routeLeftOifSet or the chip's destructor.
  if (simSwitch_ && simSwitch_->keepOifSet(this)) return;
  doCleanup();
  delete this;
}

void SimMtableOifSet::doCleanup() {
  DTRACE(th(), 8, "Deleting mtableOifset {}", id_.value);
  if (simSwitch_) simSwitch_->delMtableOifSet(*this);
}

// --- SimAsyncSwitchChip ---

SimAsyncSwitchChip::SimAsyncSwitchChip(std::string name, std::uint32_t index, bool multicastFloodsetNeedsIngress)
    : AsyncSwitchChip(std::move(name), index), multicastFloodsetNeedsIngress_(multicastFloodsetNeedsIngress) {}

// The sets kept for left routes go with the chip, and the book with them.
SimAsyncSwitchChip::~SimAsyncSwitchChip() {
  // Kept sets are deleted without doCleanup: routes still wait behind them, and delMtableOifSet
  // asserts that none do.
  auto kept = std::move(keptOifSet_);
  keptOifSet_.clear();
  for (auto const &[id, set] : kept) {
    DTRACE(th(), 8, "Deleting mtableOifset {} kept for left routes", id);
    delete set;
  }
}

// Decides by the set's list of waiting ingress transactions: with an empty list it returns false
// and the caller frees the set.
bool SimAsyncSwitchChip::keepOifSet(SimMtableOifSet *set) {
  auto const list = blockedIngressXact_.get(set->id());
  if (!list || list->blockedXacts() == 0) return false;
  std::vector<RouteHandle> left;
  // The list knows ingress ids, not handles, so the handles are found by walking their
  // transactions. They are collected first because publishing leftRoute_ below may run code that
  // changes this map.
  for (auto const &[h, xact] : routeHandleXact_)
    if (xact && list->blockedXactHas(IngressXactId(xact->id()))) left.push_back(h);
  DTRACE(th(), 7, "Keeping mtableOifset {}: {} routes still point at it", set->id().value, left.size());
  // Entered before the left routes are published, so that an observer deleting such a route at
  // once lets routeLeftOifSet find the set.
  keptOifSet_[set->id().value] = set;
  for (RouteHandle const h : left) leftRoute_.set(h, true);
  return true;
}

// Call it after the route's ingress id has been taken off the set's list, since the count there
// decides. A set that still has a holder is not in keptOifSet_ and is left alone.
void SimAsyncSwitchChip::routeLeftOifSet(OifSetXactId id) {
  auto const it = keptOifSet_.find(id.value);
  if (it == keptOifSet_.end()) return;
  auto const list = blockedIngressXact_.get(id);
  if (list && list->blockedXacts() != 0) return;
  SimMtableOifSet *const set = it->second;
  // Dropped from the kept map before the cleanup publishes its changes, so nothing run by them can
  // find a set about to be freed.
  keptOifSet_.erase(it);
  set->doCleanup();
  delete set;
}

AsyncSwitchChip::XactPtr SimAsyncSwitchChip::doAllocateMtableOifSet(RouteKeyInfo const &,
                                                                    Vorn::PtrConst<OifSet> const &oifSet,
                                                                    XactPtr const &, std::uint32_t presetMulticastId,
                                                                    bool) {
  DTRACE(th(), 8, "doAllocateMtableOifSet oifSet {}", setText(oifSet.get()));
  // Reuse goes by the identity of the shared set and comes before every knob and limit.
  if (SimMtableOifSet *existing = inUseOifSet(oifSet)) {
    DTRACE(th(), 7, "OifSet matches existing mtableOifset {} id {}", static_cast<void *>(existing),
           existing->id().value);
    // A set kept for left routes has a holder again.
    keptOifSet_.erase(existing->id().value);
    // The new reference makes the set held again, which is why it had to leave keptOifSet_ first:
    // otherwise the chip could free it under its holder. Its left routes stay left until they are
    // re-pointed or deleted.
    mtableOifSetIs(Vorn::Ptr<MtableOifSet>(existing));
    // This is the set's first transaction, which may already be completed.
    return oifSetXact_.get(existing->id().value);
  }
  if (failOifSetImmediate_) {
    DTRACE(th(), 7, "Failing oifSet {} due to failOifSetImmediate flag", setText(oifSet.get()));
    mrouteFailureReasonIs(immediateOifSetFailureReason_);
    return nullptr;
  }
  // Kept sets still count here, as they stay in inUseOifSet_ until cleaned up. With maxOifSets 2
  // and two sets in use, a third is refused (2 <= 2).
  if (maxOifSets_ <= inUseOifSet_.size()) {
    DTRACE(th(), 7, "Failing oifSet {} due to max inUseOifSets", setText(oifSet.get()));
    mrouteFailureReasonIs(immediateOifSetFailureReason_);
    return nullptr;
  }
  // One number serves as set id, transaction id and key of the waiting list. Counting starts at 1
  // because 0 means no set elsewhere, as in the check on moved in doSetMtableOifSet. The first set
  // gets multicast id 1, or 700 if the caller preset 700.
  std::uint32_t const id = oifSetId_;
  oifSetIdIs(id + 1);
  std::uint32_t const multicastId = presetMulticastId != 0 ? presetMulticastId : id;
  auto set = Vorn::make<SimMtableOifSet>(oifSet, OifSetXactId(id), multicastId, this);
  // A plain pointer, so the map does not keep the set alive; delMtableOifSet must remove the entry
  // before the object is freed.
  inUseOifSet_.set(oifSet, SimMtableOifSetPtr{set.get()});
  mtableOifSetIs(set);
  DTRACE(th(), 7, "Oifset {} mtableoifset {} creating xact id {}", setText(oifSet.get()),
         static_cast<void *>(set.get()), id);
  auto xact = Vorn::make<Tumo::Xact>(id);
  oifSetXact_.set(id, xact);
  if (forceOifSetXactToSuccess_) xact->resultIs(XactResult::success);
  // Made even while nothing waits: doSetMtableOifSet and delMtableOifSet both assert that the list
  // exists.
  blockedIngressXact_.set(OifSetXactId(id), Vorn::make<XactList>(OifSetXactId(id)));
  return xact;
}

// The answer travels through the routeHandle attribute: a fresh handle, or the null handle
// together with a failure reason.
void SimAsyncSwitchChip::doAllocateRoute(Key const &sg, Bridging::VlanIdOrNone acceptingVlanId, bool,
                                         Routing::Multicast::Fib::RpaIndex rpaId, L3::VrfName const &, bool) {
  DTRACE(th(), 8, "doAllocateRoute key: {} acceptingVlanId {} rpaId {}", sg.pretty(), acceptingVlanId.value(), rpaId);
  if (maxRouteHandles_ > inUseRouteHandle_.size()) {
    RouteHandle const h(routeHandleId_);
    // Advanced before the handle is published, so an allocation made in response gets another
    // number.
    routeHandleIdIs(routeHandleId_ + 1);
    SimRouteHandle const srh(sg, acceptingVlanId.value());
    inUseRouteHandle_.set(h, srh);
    routeHandleIs(h);
    routeHandleMap_.set(srh, h);
    DTRACE(th(), 6, "Allocating routeHandle {} for route {}", h.value(), sg.pretty());
    return;
  }
  DTRACE(th(), 6, "Failing route {} due to max routeHanldes", sg.pretty());
  routeHandleIs(RouteHandle());
  mrouteFailureReasonIs(immediateIngressFailureReason_);
}

// Points a route at a set and returns the ingress transaction, or null with a reason. The set, a
// handle in use and a transaction still in oifSetXact_ are preconditions. Refusals come before the
// maps change, so a refused re-point leaves the route behind its former set.
AsyncSwitchChip::XactPtr SimAsyncSwitchChip::doSetMtableOifSet(RouteHandle rh,
                                                               Vorn::Ptr<MtableOifSet> const &mtableOifSet,
                                                               XactPtr const &blockingXact) {
  DTRACE(th(), 8, "doSetMtableOifSet rh {} mtableOifSet {} blockingXact {}", rh.value(),
         static_cast<void *>(mtableOifSet.get()), blockingXact ? blockingXact->id() : 0u);
  Vorn::Ptr<MtableOifSet> const &oif = mtableOifSet;
  ZEL_ASSERT(oif);
  // The assertion text is the expression as written.
  // clang-format off
  ZEL_ASSERT(inUseRouteHandle( rh ) != SimRouteHandle());
  // clang-format on
  ZEL_ASSERT(blockingXact);
  // The assertion text is the expression as written.
  // clang-format off
  ZEL_ASSERT(oifSetXact( blockingXact->id() ));
  // clang-format on
  if (failIngressImmediate_) {
    DTRACE(th(), 4, "Failing route {} due to failIngressImmediate flag", rh.value());
    mrouteFailureReasonIs(immediateIngressFailureReason_);
    return nullptr;
  }
  // Applies to re-pointing too, although that adds no transaction: at the cap, a route that
  // already has one is also refused.
  if (maxIngressSets_ <= ingressXact_.size()) {
    DTRACE(th(), 4, "Failing route {} due to max ingressXacts", rh.value());
    mrouteFailureReasonIs(immediateIngressFailureReason_);
    return nullptr;
  }
  // The default failNotify matches nothing here, since the handle was just asserted to differ from
  // the default value.
  if (inUseRouteHandle(rh) == failNotify_) {
    DTRACE(th(), 4, "Failing route {} do to rh matching failNotify", rh.value());
    // A refusal always carries its reason: the callers take a null answer with no reason for a
    // broken chip.
    mrouteFailureReasonIs(immediateIngressFailureReason_);
    return nullptr;
  }
  XactRef xact = routeHandleXact_.get(rh);
  std::uint32_t id = 0;
  OifSetXactId moved;
  if (xact) {
    // The handle keeps its transaction: it moves behind the new output set, pending again.
    id = xact->id();
    // Read before blockingOifSetXactId_ is overwritten below. Moving ingress 5 from set 1 to set 2
    // takes 5 off list 1, sets it pending, puts it on list 2 and records 5 -> 2; set 1 is then
    // freed if it was kept for this route alone.
    moved = blockingOifSetXactId(IngressXactId(id));
    if (auto list = blockedIngressXact_.get(moved)) list->blockedXactDel(IngressXactId(id));
    xact->resultIs(XactResult::pending);
  } else {
    id = ingressId_;
    ingressIdIs(id + 1);
    xact = Vorn::make<Tumo::Xact>(id);
    ingressXact_.set(id, xact);
  }
  // Despite its name, the knob completes ingress transactions as well, without waiting for the
  // blocking one.
  if (forceOifSetXactToSuccess_) xact->resultIs(XactResult::success);
  routeHandleXact_.set(rh, xact);
  OifSetXactId const blockingId(blockingXact->id());
  auto blockedXacts = blockedIngressXact_.get(blockingId);
  ZEL_ASSERT(blockedXacts);
  blockedXacts->blockedXactIs(IngressXactId(id), true);
  blockingOifSetXactId_.set(IngressXactId(id), blockingId);
  DTRACE(th(), 5, " rh {} mtableOifSet {} blockingXact {} allocated ingress xact {}", rh.value(),
         static_cast<void *>(mtableOifSet.get()), blockingId.value, id);
  // Someone answers for the route again; the set it pointed at may have waited only for it.
  leftRoute_.del(rh);
  // Fetched before the old set is released, because that cleanup publishes changes and code
  // reacting to them could remove the entry.
  XactRef const out = ingressXact_.get(id);
  if (moved.value != 0) routeLeftOifSet(moved);
  return out;
}

void SimAsyncSwitchChip::doDeleteRoute(RouteHandle rh) {
  DTRACE(th(), 8, "doDeleteRoute {}", rh.value());
  // The assertion text is the expression as written.
  // clang-format off
  ZEL_ASSERT(inUseRouteHandle( rh ) != SimRouteHandle());
  // clang-format on
  SimRouteHandle const srh = inUseRouteHandle(rh);
  routeHandleMap_.del(srh);
  inUseRouteHandle_.del(rh);
  bridgeAction_.del(rh);
  activatedRoute_.del(rh);
  leftRoute_.del(rh);
  // Null for a handle that never got an output set; the ingress steps below are then skipped.
  XactRef const xact = routeHandleXact_.del(rh);
  std::uint32_t const id = xact ? xact->id() : 0;
  OifSetXactId const blockingId = xact ? blockingOifSetXactId(IngressXactId(id)) : OifSetXactId();
  if (xact)
    if (auto list = blockedIngressXact_.get(blockingId)) list->blockedXactDel(IngressXactId(id));
  DTRACE(th(), 6, "Deleting rh {} with ingressXact {} oifsetXactId {} route key {}", rh.value(), id, blockingId.value,
         srh.stringValue());
  if (xact) ingressXact_.del(id);
  // A set kept for the routes pointing at it goes with the last of them.
  if (xact) routeLeftOifSet(blockingId);
}

// Only records the choice: no transaction is created, so there is nothing to complete later.
void SimAsyncSwitchChip::doSetBridgeAction(RouteHandle rh, bool toCpu) {
  DTRACE(th(), 8, "doSetBridgeAction {} toCpu {}", rh.value(), toCpu);
  // The assertion text is the expression as written.
  // clang-format off
  ZEL_ASSERT(inUseRouteHandle( rh ) != SimRouteHandle());
  // clang-format on
  bridgeAction_.set(rh, toCpu);
}

void SimAsyncSwitchChip::doActivateRoute(RouteHandle rh) {
  DTRACE(th(), 8, "doActivateRoute {}", rh.value());
  // The assertion text is the expression as written.
  // clang-format off
  ZEL_ASSERT(inUseRouteHandle( rh ) != SimRouteHandle());
  // clang-format on
  activatedRoute_.set(rh, true);
}

// Reads the set from the handle itself, so it works for a kept set too. A null handle gives null,
// while a handle of another class trips the assertion.
Vorn::PtrConst<OifSet> SimAsyncSwitchChip::doGetOifSet(Vorn::PtrConst<MtableOifSet> const &mtableOifSet) {
  if (!mtableOifSet) return nullptr;
  auto const *sim = dynamic_cast<SimMtableOifSet const *>(mtableOifSet.get());
  ZEL_ASSERT(sim);
  return sim->oifSet();
}

// Returns 0 for no set, matching the preset value 0 that means no preset in
// doAllocateMtableOifSet.
std::uint32_t SimAsyncSwitchChip::doGetMulticastId(Vorn::PtrConst<MtableOifSet> const &mtableOifSet) {
  if (!mtableOifSet) return 0;
  auto const *sim = dynamic_cast<SimMtableOifSet const *>(mtableOifSet.get());
  ZEL_ASSERT(sim);
  return sim->multicastId();
}

bool SimAsyncSwitchChip::needIngressProgramming(RouteKeyType routeType) const {
  DTRACE(th(), 8, "needIngressProgramming {}", static_cast<unsigned>(routeType));
  switch (routeType) {
    case RouteKeyType::vlanFloodset:
    case RouteKeyType::mcastGroup: return false;
    case RouteKeyType::ethGroup:
    case RouteKeyType::mroute: return true;
    case RouteKeyType::multicastFloodset:
    case RouteKeyType::multicastV6Floodset: return multicastFloodsetNeedsIngress_;
    // A new route type needs its own case above, or it ends in this assertion.
    default: ZEL_ASSERT(0); return false;
  }
}

// The same configured reason for each transaction, including a success turned into failure by the
// cap. Immediate refusals report theirs through mrouteFailureReasonIs instead.
MrouteFailureReason SimAsyncSwitchChip::doGetOifSetXactFailureReason(XactPtr const &) {
  return defaultOifSetFailureReason_;
}
MrouteFailureReason SimAsyncSwitchChip::doGetIngressXactFailureReason(XactPtr const &) {
  return defaultIngressFailureReason_;
}

// Returns a copy, so the caller can delete or re-point the routes while walking it, though both
// change leftRoute_.
std::vector<RouteHandle> SimAsyncSwitchChip::doLeftRoutes() {
  std::vector<RouteHandle> out;
  for (auto const &[h, on] : leftRoute_) out.push_back(h);
  DTRACE(th(), 8, "doLeftRoutes {}", out.size());
  return out;
}

// Returns false only for an id not in the map. A transaction that already has a result takes the
// new one; skipping completed ones is left to the bulk form.
bool SimAsyncSwitchChip::doSetOifSetXactResult(std::uint32_t xactId, XactResult result) {
  DTRACE(th(), 8, "doSetOifSetXactResult {} {}", xactId, result);
  DTRACE(th(), 7, "setting oifSet xact {} to {}", xactId, result);
  XactRef const xact = oifSetXact_.get(xactId);
  if (!xact) {
    DTRACE(th(), 9, "no oifSet xact");
    return false;
  }
  // The set being completed is counted itself: with maxOifSets 2 and two sets in use, success for
  // either becomes failure.
  if (result == XactResult::success && maxOifSets_ <= inUseOifSet_.size()) {
    DTRACE(th(), 9, "Overriding success due to max inUseOifSets");
    result = XactResult::failure;
  }
  // The result is in place before the version moves, so whoever acts on the new version reads the
  // matching result.
  xact->resultIs(result);
  bump(*xact);
  return true;
}

bool SimAsyncSwitchChip::doSetIngressXactResult(std::uint32_t xactId, XactResult result) {
  DTRACE(th(), 8, "doSetIngressXactResult {} {}", xactId, result);
  DTRACE(th(), 5, "setting ingresst xact {} to {}", xactId, result);
  XactRef const xact = ingressXact_.get(xactId);
  if (!xact) {
    DTRACE(th(), 9, "no ingress xact");
    return false;
  }
  // A missing entry and a zero id both mean that no set blocks this ingress, and the result is
  // refused.
  OifSetXactId const *blocking = blockingOifSetXactId_.find(IngressXactId(xactId));
  if (!blocking || blocking->value == 0) {
    DTRACE(th(), 9, "no oifSet xact");
    return false;
  }
  XactRef const blockingXact = oifSetXact_.get(blocking->value);
  if (!blockingXact) {
    DTRACE(th(), 9, "Blocking xact for id {} does not exist", xactId);
    return false;
  }
  if (result == XactResult::success) {
    // Only success has to wait for the set; a failure is taken while the set is still pending.
    if (blockingXact->result() != XactResult::success) {
      DTRACE(th(), 9, "Blocking xact has not completed yet. Cannot complete ingress xact");
      return false;
    }
    if (maxIngressSets_ <= ingressXact_.size()) {
      DTRACE(th(), 9, "Overriding success due to maxIngressSets");
      result = XactResult::failure;
    }
  }
  xact->resultIs(result);
  bump(*xact);
  return true;
}

void SimAsyncSwitchChip::doSetAllOifSetXacts(XactResult result) {
  DTRACE(th(), 8, "doSetAllOifSetXacts {}", result);
  // A completion runs the callers' reactors, which may release sets: walk a snapshot.
  std::vector<XactRef> xacts;
  for (auto const &[id, x] : oifSetXact_) xacts.push_back(x);
  for (auto const &it : xacts) {
    // Checked again for each entry, because an earlier completion may have finished or removed
    // this one. The snapshot keeps the object alive but not its place in the map, and without that
    // place the assertion below would fail.
    if (it->result() != XactResult::pending || !oifSetXact_.has(it->id())) continue;
    bool const accepted = doSetOifSetXactResult(it->id(), result);
    ZEL_ASSERT_TEXT(accepted, "doSetOifSetXactResult( it->id(), result )");
  }
}

// For success, complete the output sets first. If ingress 4 waits behind pending set 2, its
// success is refused: it stays pending with skipBlocked and trips the assertion without it.
void SimAsyncSwitchChip::doSetAllIngressXacts(XactResult result, bool skipBlocked) {
  DTRACE(th(), 8, "doSetAllIngressXacts {}", result);
  std::vector<XactRef> xacts;
  for (auto const &[id, x] : ingressXact_) xacts.push_back(x);
  for (auto const &it : xacts) {
    if (it->result() != XactResult::pending || !ingressXact_.has(it->id())) continue;
    bool const accepted = doSetIngressXactResult(it->id(), result);
    if (!skipBlocked) ZEL_ASSERT_TEXT(accepted, "doSetIngressXactResult( it->id(), result )");
  }
}

// Takes the set out of the maps but does not free it; the callers of doCleanup do that next.
void SimAsyncSwitchChip::delMtableOifSet(SimMtableOifSet const &mtableOifSet) {
  std::uint32_t const id = mtableOifSet.id().value;
  DTRACE(th(), 8, "delMtableOifSet {}", id);
  oifSetXact_.del(id);
  auto const xactList = blockedIngressXact_.get(mtableOifSet.id());
  ZEL_ASSERT_TEXT(xactList, "blockedXacts");
  DTRACE(th(), 8, "blockedXactId is {}", xactList->oifSetId().value);
  // Logged ahead of the assertion so that the trace names the ingress transactions that would
  // break it. keepOifSet and routeLeftOifSet let a set get here only once its list is empty.
  for (auto const &[ingress, on] : xactList->blockedXact())
    DTRACE(th(), 8, "remaining blocked xact is {}", ingress.value);
  ZEL_ASSERT(xactList->blockedXacts() == 0);
  // Frees a place under maxOifSets, and a later allocation for the same shared set starts with a
  // new id.
  inUseOifSet_.del(mtableOifSet.oifSet());
}

}  // namespace Fanorel
