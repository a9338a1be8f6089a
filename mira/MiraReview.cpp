// Fanorel::Mira: the dirty-route queue, review scheduling and the review itself.
//
// A review run drains the dirty-route queue (asking the scheduler every 10 processed routes
// whether to yield), then walks the table from its bookmark (asking after every route), and
// completes after one full circle. Bookmarks are keys: the walk resumes at currentBookmark and
// the circle runs from there to the table's end, then from the first route up to
// startingBookmark. A bookmark whose route went stands for the key after it, so a deletion,
// between slices or inside one, neither skips nor repeats a route. Each route is recomputed at
// most once per review generation (its review stamp).

#include <fmt/format.h>

#include <optional>

#include "log/Toggle.h"
#include "mira/Mira.h"
#include "mira/MiraReviewScope.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pkg/routing/PimIntfStatus.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::RouteKeyType;

bool reviewUpdateOn() { return Toggle::enabled("MrouteReviewUpdate", "Mroute.json"); }

}  // namespace

// Working state of one run; nothing of it is kept between runs.
struct Mira::ReviewRun {
  Vorn::Ptr<MrouteTable> table;
  MrouteTable::MrouteCursor walk;  // opened by the table phase, at resumeKey
  RouteKey resumeKey;              // where the table walk stands
  RouteKey startKey;               // where the circle ends
  bool wrapped = false;            // the walk has passed the table's end in this circle
  std::uint64_t walked = 0;
  std::uint64_t dirty = 0;
  std::uint64_t dirtyMroutes = 0;
};

void Mira::markMrouteDirty(Vorn::Ptr<Mroute> const &mroute) {
  if (!mroute) return;
  mroute->dirtyIs(true);
  if (dirtyMroute_.size() > dirtyMrouteLimit) {
    DTRACE(MiraTrace::review(), 3, "Mira:: markMrouteDirty(): dirty mroute queue full af: {}", af());
    FLTRACE(MiraTrace::reviewRing(), 3, "Mira:: markMrouteDirty(): dirty mroute queue full");
    mrouteTable_->dirtyInfoIs()->walkAllMroutesIs(true);
    return;
  }
  dirtyMroute_.enq(mroute->key());
}

void Mira::doKickReview() {
  DTRACE(MiraTrace::review(), 1, " Kicking review in VRF {} af: {}", name(), af());
  if (!initialized_ || reviewDisabled_) return;
  reviewPending_ = true;
  if (task_) task_->scheduleTask();
}

namespace {

// The incoming interface as the MFIB publishes it, and the Pelgar status serving the route
// (null: the Vesk computation runs); the entry read is handed to the computation.
struct RefreshSource {
  Nivo::IntfId iif;
  Vorn::PtrConst<Pelgar::Multicast::Fib::Status> pelgar;
};

RefreshSource refreshSource(Mira const &mira, Mroute const &mroute, Mira::MfibEntry const &entry) {
  using Routing::Multicast::Fib::MfibAppType;
  using Routing::Multicast::Fib::PimIntf::PrefixKey;
  using Routing::Multicast::Fib::PimIntf::PrefixRouteInfo;
  RefreshSource source;
  auto const &key = mroute.key();
  if (entry.app == MfibAppType::none) return source;
  bool const prefixGroup = PrefixRouteInfo::isPrefixGroup(key.group());
  auto prefixIif = [&] {
    auto const &pim = mira.pimIntfStatus();
    return pim ? pim->srcToIntfMap(PrefixKey(mira.vrfName(), key.source())) : Nivo::IntfId();
  };
  if (entry.vesk) {
    if (entry.veskRoute)
      source.iif = entry.veskRoute->iif;
    else if (prefixGroup)
      source.iif = prefixIif();
  }
  static Toggle::Cached const mrouteMfibPelgar("MrouteMfibPelgar", "Mroute.json");
  if (mrouteMfibPelgar() && entry.pelgar) {
    source.pelgar = entry.pelgar;
    if (entry.pelgarRoute)
      source.iif = entry.pelgarRoute->iif();
    else if (prefixGroup)
      source.iif = prefixIif();
  }
  return source;
}

}  // namespace

void Mira::doRefreshPortVlanSet(Vorn::Ptr<Mroute> const &mroute) {
  if (!mroute) return;
  auto const *th = MiraTrace::review();
  DTRACE(th, 9, "doRefreshPortVlanSetVRF: {} af: {}", name(), af());
  ZEL_ASSERT_TEXT(mroute->key().kind() == Routing::Multicast::Fib::mroute_,
                  "mroute->key().kind() == Routing::Multicast::Fib::mroute_");
  auto const &key = mroute->key();
  if (mroute->markedForDeletion()) {
    DTRACE(th, 3, "VRF: {} {} marked for deletion.  Not recomputing.", name(), key);
    return;
  }
  MfibEntry const entry = mfibEntry(*mroute);
  RefreshSource const source = refreshSource(*this, *mroute, entry);
  if (source.iif) {
    // An interface the IP status does not know counts as the VRF's own.
    L3::VrfName intfVrf = vrfName();
    auto const &ipStatus = miraRoot_ ? miraRoot_->ipGenStatus() : nullptr;
    if (ipStatus && ipStatus->ipIntfStatusHas(source.iif)) intfVrf = ipStatus->vrfName(source.iif);
    DTRACE(th, 3, "VRF: {} iif={}, Mroute vrf={}, vrf={}", name(), source.iif, name(), intfVrf);
    if (intfVrf != vrfName() && !Nivo::NullIntfId::isNullIntfId(source.iif)) return;
  }

  PvSetResult result;
  // Without a DF port update installed the route is recomputed instead.
  if (pvSetComputations_.dfPortUpdate && dirtyInfo_ && dirtyInfo_->mrouteDfVlanOnlyDirty(*mroute) &&
      mroute->lagFilter() == 0) {
    result.changed = pvSetComputations_.dfPortUpdate(*this, mroute);
    mroute->dirtyIs(false);
  } else {
    PvSetForm const &form = source.pelgar ? pvSetComputations_.pelgar : pvSetComputations_.vesk;
    if (!form) {
      DTRACE(th, 1, "VRF: {} no {} route computation installed, {} not recomputed", name(),
             source.pelgar ? "Pelgar" : "Vesk", key);
      return;
    }
    // The computation reads the entry read above; nothing writes the MFIB tables meanwhile.
    struct Handover {
      Mira &mira;
      ~Handover() { mira.refreshEntry_ = nullptr; mira.refreshKey_ = nullptr; }
    } const handover{*this};
    refreshEntry_ = &entry;
    refreshKey_ = &key;
    result = form(*this, mroute, true);
  }

  std::uint64_t const total = mrouteTable_->recomputationsInc(1);
  if (result.failed) {
    mrouteTable_->failedRecomputationsInc(1);
    return;
  }
  if (!result.changed) {
    std::uint64_t const unchanged = mrouteTable_->noChangeRecomputationsInc(1);
    DTRACE(th, 3, "VRF: {} Recomputed {} with no change ({}/{} total ) af: {}", name(), key, unchanged, total, af());
  }
}

bool Mira::computePortVlanSetMroute(Vorn::Ptr<Mroute> const &mroute, bool enableMiraStats) {
  auto const &form = pvSetComputations_.pelgar;
  return form && mroute ? form(*this, mroute, enableMiraStats).changed : false;
}

bool Mira::computePortVlanSetMrouteVesk(Vorn::Ptr<Mroute> const &mroute, bool enableMiraStats) {
  auto const &form = pvSetComputations_.vesk;
  return form && mroute ? form(*this, mroute, enableMiraStats).changed : false;
}

void Mira::pvSetComputationIs(PvSetComputation c) {
  if (!c) {
    pvSetComputations_.pelgar = nullptr;
    pvSetComputations_.vesk = nullptr;
    return;
  }
  PvSetForm form = [c = std::move(c)](Mira &m, Vorn::Ptr<Mroute> const &r, bool) {
    PvSetResult const result{c(m, r), false};
    r->dirtyIs(false);
    return result;
  };
  pvSetComputations_.pelgar = form;
  pvSetComputations_.vesk = std::move(form);
}

// --- Dirty-information steps ---

void Mira::absorbDirt(DirtyInfo const &tableDirt) {
  if (!tableDirt.isDirty()) return;
  if (reviewUpdateOn())
    newDirtyInfoIs()->mergeWith(tableDirt);
  else
    dirtyInfoIs()->mergeWith(tableDirt);
}

void Mira::rebuildDirtyInfo() {
  auto &di = *dirtyInfoIs();
  di.clear();
  if (newDirtyInfo_) di.mergeWith(*newDirtyInfo_);
  if (oldDirtyInfo_) di.mergeWith(*oldDirtyInfo_);
}

void Mira::rotateDirtyInfo() {
  auto &oldDi = *oldDirtyInfoIs();
  auto &newDi = *newDirtyInfoIs();
  oldDi.clear();
  oldDi.mergeWith(newDi);
  newDi.clear();
  auto &di = *dirtyInfoIs();
  di.clear();
  di.mergeWith(oldDi);
}

void Mira::finishDirtyInfo() {
  if (reviewUpdateOn()) {
    if (newDirtyInfo_) newDirtyInfo_->clear();
    if (oldDirtyInfo_) oldDirtyInfo_->clear();
  }
  if (dirtyInfo_) dirtyInfo_->clear();
}

// A new review generation; 0 stays reserved for "never reviewed".
void Mira::nextGeneration() {
  if (++review_ == 0) review_ = 1;
  doMaybeAddReviewInfo();
}

// --- The review ---

bool Mira::reviewGateOpen() const {
  if (!initialized_ || !nsfMiraEnabled_) return false;
  // Without its MFIB adapter a routing VRF has nothing to compute from; a VRF that is going only
  // has routes to drop, and its state goes once they have.
  if (l3Enabled_ && !mfibVrfAdapter_ && !markedForDeletion_)
    return name() == "default" && miraRoot_ && miraRoot_->l2Enabled();
  return true;
}

bool Mira::groupKeySkipped(RouteKey const &key) const {
  if (!miraRoot_ || !miraRoot_->config() || !miraRoot_->config()->mcastGroupProgrammerBuilder()) return false;
  // Group keys carry no group prefix of their own: they are IPv4 group routes in an IPv4 table.
  auto const groupAf = key.groupPrefix().af();
  bool const ipv4 = groupAf == static_cast<std::uint8_t>(Nivo::AddressFamily::ipv4) ||
                    (groupAf == 0 && af() == Nivo::AddressFamily::ipv4);
  if (!ipv4) return false;
  return Toggle::enabled("McastGroupProgrammerReview", "Mroute.json");
}

void Mira::doReview() {
  if (!reviewGateOpen()) return;
  auto const *th = MiraTrace::review();
  ReviewRun run;
  run.table = mrouteTable_;  // held: the run may delete routes and, at the end, the Mira itself
  DirtyInfo &tableDirt = *run.table->dirtyInfoIs();

  // New dirt begins a generation and extends the walk to a full circle from where it stands.
  if (tableDirt.isDirty()) {
    absorbDirt(tableDirt);
    startingBookmark_ = currentBookmark_;
    nextGeneration();
  }
  if (reviewUpdateOn()) rebuildDirtyInfo();

  run.startKey = startingBookmark_;
  if (currentBookmark_.isEmpty()) {
    DTRACE(th, 8, "doReview starts from the beginning for VRF {}", name());
    // Named by key so that a pause in the queue phase resumes in this generation.
    auto first = run.table->mrouteCursor();
    if (!first.done()) run.resumeKey = first.key();
    nextGeneration();
  } else {
    DTRACE(th, 8, "doReview starts from the middle for VRF {}", name());
    run.resumeKey = currentBookmark_;
    // A bookmark before the circle's start: the walk has passed the table's end already.
    run.wrapped = currentBookmark_ < startingBookmark_;
  }

  reviewInProgress_ = true;
  tableDirt.clear();
  DTRACE(th, 9, "doReview Number of routes: {} dirtyMroutes: {} af: {}", run.table->mrouteCount(), dirtyMroute_.size(),
         af());

  bool finished = true;
  if (run.table->mrouteCount() > 0) {
    // The slice: what the computations derive from bridging state may be kept until it ends.
    ReviewPassScope const pass;
    finished = reviewQueuePhase(run) && reviewTablePhase(run);
    if (!finished) reviewPause(run);
  }
  if (finished && reviewComplete(run)) return;  // the root dropped this Mira
  if (reviewUpdateOn() && dirtyInfo_) dirtyInfo_->clear();
}

// The queue phase; false when it paused.
bool Mira::reviewQueuePhase(ReviewRun &run) {
  auto const *th = MiraTrace::review();
  while (!dirtyMroute_.empty()) {
    RouteKey const key = dirtyMroute_.deq();
    if (skippedByGroupProgrammer(key)) {
      DTRACE(th, 7, "Async Mroute review happens in McastGroupProgrammer af: {}", af());
      continue;
    }
    Vorn::Ptr<Mroute> const route = run.table->mroute(key);
    if (!route || !route->dirty()) continue;
    if (route->markedForDeletion()) {
      DTRACE(th, 7, "Delete mroute {}, {} Vrf: {} Reason: Route marked for deletion af: {}", key.source(), key.group(),
             name(), af());
      // The walk and the circle's end are keys: one that goes stands for the route after it.
      run.table->mrouteDel(key);
    } else {
      DTRACE(th, 7, " Process mroute {}, {} Accepting VlanId: {} Vrf: {} af: {}", key.source(), key.group(),
             route->acceptingVlanIdValue(), name(), af());
      if (key.kind() != RouteKeyType::mcastGroup) doRefreshPortVlanSet(route);
      route->reviewIs(review_);
    }
    ++run.walked;
    ++run.dirtyMroutes;
    if (run.dirtyMroutes % 10 == 0 && task_ && task_->taskShouldYield()) return false;
  }
  return true;
}

// The table phase; false when it paused, true when the circle is complete.
bool Mira::reviewTablePhase(ReviewRun &run) {
  auto const *th = MiraTrace::review();
  MrouteTable &table = *run.table;
  // The circle is complete once the walk, past the table's end, reaches a key at or after its
  // start, or the end once more: then no key at or after the start is left, and every route has
  // been visited. Passing the end the first time wraps the walk to the first route.
  auto circleDone = [&]() {
    if (run.walk.done()) {
      if (run.wrapped || table.mrouteCount() == 0) return true;
      run.walk = table.mrouteCursor();
      run.wrapped = true;
      table.mroutesInitializedIs(true);
      if (reviewUpdateOn()) rotateDirtyInfo();
    }
    return run.wrapped && !(run.walk.key() < run.startKey);
  };

  // The queue phase may have emptied the table or deleted the route the walk resumes at.
  if (table.mrouteCount() == 0) return true;
  if (!markedForDeletion_) {
    // Only LAG bits dirty: the routes filed under them are the ones the walk would act on.
    auto const lagDirt = dirtyInfoIs();  // held, as below
    if (lagDirt->lagOnlyDirty()) return reviewLagRoutes(run, *lagDirt);
  }
  run.walk = table.mrouteCursor(run.resumeKey);
  if (circleDone()) return true;
  // A clean route costs its dirty-information query and nothing more: no counted pointer, no key
  // copy; only the routes acted on are held.
  auto const dirtHold = dirtyInfoIs();  // a computation may not replace it under the walk
  DirtyInfo const &dirt = *dirtHold;
  for (;;) {
    Mroute const &current = *run.walk.entry().second;
    // Group routes of the group programmer are left alone.
    bool const skipped = skippedByGroupProgrammer(current.key());
    bool const due = !skipped && !markedForDeletion_ && dirt.mrouteDirty(current) && current.review() != review_;
    if (due || (!skipped && markedForDeletion_)) {
      // Held, key copied: a deletion or the computation may release the table's reference.
      Vorn::Ptr<Mroute> const route = run.walk.entry().second;
      RouteKey const key = route->key();
      if (markedForDeletion_) {
        DTRACE(th, 7, "Delete mroute {}, {}Vrf: {} Reason: VRF marked for deletion af: {}", key.source(), key.group(),
               name(), af());
        table.mrouteDel(key);
      } else {
        reviewRoute(table, route, key);
      }
      ++run.dirty;
    } else if (!skipped) {
      DTRACE(th, 7,
             "Skipping {},{} not dirty {} dirtyInfo:{} mroute->vlanFilter:0x{:x} review:{} mroute->review:{} af: {}",
             current.key().source(), current.key().group(), dirt.mrouteDirtyInfoStr(current), dirt.stringValue(),
             current.vlanFilter(), review_, current.review(), af());
    }
    run.walk.advance();
    ++run.walked;
    if (circleDone()) return true;
    if (task_ && task_->taskShouldYield()) {
      run.resumeKey = run.walk.key();
      return false;
    }
  }
}

// A dirty route of the walk: deleted when marked for deletion, else recomputed and stamped with
// this review.
void Mira::reviewRoute(MrouteTable &table, Vorn::Ptr<Mroute> const &route, RouteKey const &key) {
  auto const *th = MiraTrace::review();
  if (route->markedForDeletion()) {
    DTRACE(th, 7, "Delete mroute {}, {} Vrf: {} Reason: Route marked for deletion af: {}", key.source(), key.group(),
           name(), af());
    table.mrouteDel(key);
    return;
  }
  DTRACE(th, 7, " Process mroute {}, {} Accepting VlanId: {} Vrf: {} af: {}", key.source(), key.group(),
         route->acceptingVlanIdValue(), name(), af());
  if (key.kind() != RouteKeyType::mcastGroup) doRefreshPortVlanSet(route);
  route->reviewIs(review_);
}

// The table phase when the dirt is LAG bits alone: mrouteDirty reports no route outside those
// filed under the bits, so the walk jumps from one filed route to the next in key order. It keeps
// the full walk's position (the key after the route it acted on), circle, wrap and yields, so it
// acts on the same routes in the same order; the routes it jumps over it would have left alone.
// Its cost follows the routes that use the dirty LAGs, not the table.
bool Mira::reviewLagRoutes(ReviewRun &run, DirtyInfo const &dirt) {
  MrouteTable &table = *run.table;
  std::uint32_t const bits = dirt.dirtyLag();  // the wrap's rotation only ever removes bits
  std::optional<RouteKey> position = run.resumeKey;
  std::optional<RouteKey> next;
  auto const keyOf = [](RouteKey const *k) { return k ? std::optional<RouteKey>(*k) : std::nullopt; };
  // Past the table's end the walk wraps once to the first route.
  auto const passEnd = [&]() {
    if (run.wrapped) return false;
    run.wrapped = true;
    table.mroutesInitializedIs(true);
    if (reviewUpdateOn()) rotateDirtyInfo();
    auto first = table.mrouteCursor();
    position = first.done() ? std::nullopt : std::optional<RouteKey>(first.key());
    return position.has_value();
  };
  // The next filed route from the position on; true when the circle is complete before it.
  auto const circleDone = [&]() {
    for (;;) {
      next = position ? keyOf(table.lagRouteFrom(bits, *position, true)) : std::nullopt;
      if (next) return run.wrapped && !(*next < run.startKey);
      if (!passEnd()) return true;
    }
  };

  if (circleDone()) return true;
  for (;;) {
    RouteKey const key = *next;
    Vorn::Ptr<Mroute> const route = table.mroute(key);
    if (route && !skippedByGroupProgrammer(key) && dirt.mrouteDirty(*route) && route->review() != review_) {
      reviewRoute(table, route, key);
      ++run.dirty;
    }
    ++run.walked;
    // Where the full walk stands now: the route after this one (also when this one went).
    auto after = table.mrouteCursor(key);
    if (!after.done() && after.key() == key) after.advance();
    position = after.done() ? std::nullopt : std::optional<RouteKey>(after.key());
    if (!position && !passEnd()) return true;
    if (run.wrapped && !(*position < run.startKey)) return true;
    if (circleDone()) return true;
    if (task_ && task_->taskShouldYield()) {
      run.resumeKey = *position;
      return false;
    }
  }
}

void Mira::reviewPause(ReviewRun &run) {
  if (task_) task_->taskWorkCountInc(run.dirty + run.dirtyMroutes);
  startingBookmark_ = run.startKey;
  currentBookmark_ = run.resumeKey;
  if (task_) task_->scheduleTask();
  FLTRACE(MiraTrace::reviewRing(), 8,
          "Mira::doReview() paused, loopQuantum used up. walked %s dirty %s dirtyMroutes %s mroutes %s", run.walked,
          run.dirty, run.dirtyMroutes, static_cast<std::uint64_t>(run.table->mrouteCount()));
}

// Completion; true when the root was asked to delete this Mira (nothing of it may be touched).
bool Mira::reviewComplete(ReviewRun &run) {
  MrouteTable &table = *run.table;
  if (task_) task_->taskWorkCountInc(run.dirty + run.dirtyMroutes);
  currentBookmark_ = RouteKey();
  startingBookmark_ = RouteKey();
  finishDirtyInfo();
  vxlanIntfDirty_ = false;
  reviewPending_ = false;
  reviewInProgress_ = false;
  doMaybeDeleteReviewInfo();
  table.mroutesInitializedIs(true);
  if (status_) {
    status_->routingEnabledIs(l3Enabled_);
    if (!status_->routingAllowed()) {
      DTRACE(MiraTrace::review(), 9, "Urpf triggered disable, increment the counter");
      status_->waitForRoutingDisabledCntInc(1);
    }
  }
  FLTRACE(MiraTrace::reviewRing(), 8, "Mira::doReview() finished. walked %s dirty %s dirtyMroutes %s mroutes %s",
          run.walked, run.dirty, run.dirtyMroutes, static_cast<std::uint64_t>(table.mrouteCount()));
  if (status_ && status_->batchNotify()) {
    FLTRACE(MiraTrace::reviewRing(), 8, ": notifying batch processing");
    table.mrouteBatchVersionInc(1);
  }
  if (table.mrouteCount() == 0 && markedForDeletion_ && miraRoot_) {
    miraRoot_->doDeleteMira(vrfName());
    return true;
  }
  return false;
}

}  // namespace Fanorel
