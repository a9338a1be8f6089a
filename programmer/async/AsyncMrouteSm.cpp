/*
 * Keeps one route reactor per key of a VRF's multicast route table and retries the ones whose
 * programming failed. Table notifications arrive in tableDispatch and end in mrouteIs or
 * mrouteDel, which add, re-point or remove the key's reactor. Failed routes wait in failedMroute_;
 * doKickReview sets the clock's timeMin, and the clock then runs handleClock, which walks that map
 * in key order within a time quantum. The failure counters come back through countersDispatch and
 * drive the resource-full and backlog flags, which are merged across VRFs by the root when there
 * is one. Construction ends in handleInitialized, before which no review runs, and teardown undoes
 * it all once.
 */
#include "programmer/async/AsyncMrouteSm.h"

#include <vector>

#include "programmer/async/AsyncMrouteLog.h"
#include "programmer/async/AsyncMrouteRootSm.h"
#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "programmer/async/FailureCounters.h"
#include "programmer/common/MrouteLog.h"
#include "trace/BlockTimer.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
}  // namespace

AsyncMrouteSm::FailedMroute::FailedMroute() = default;
AsyncMrouteSm::FailedMroute::FailedMroute(RouteKey const &k, Vorn::Ptr<ZelMroute> m) : key(k), mroute(std::move(m)) {}
AsyncMrouteSm::FailedMroute::FailedMroute(FailedMroute const &) = default;
AsyncMrouteSm::FailedMroute &AsyncMrouteSm::FailedMroute::operator=(FailedMroute const &) = default;
AsyncMrouteSm::FailedMroute::~FailedMroute() = default;
bool AsyncMrouteSm::FailedMroute::operator==(FailedMroute const &o) const { return mroute == o.mroute && key == o.key; }

// timeMin is the wake-up of the review. The back pointer is tested because teardown clears it, and
// a clock reactor still held elsewhere must then do nothing.
void AsyncMrouteSm::ZelClock::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Zel::Clock::attrTimeMin_ && !isZombie() && asyncMrouteSm_) asyncMrouteSm_->handleClock();
}

AsyncMrouteSm::AsyncMrouteSm(L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock,
                             Vorn::Ptr<AsyncFabric> const &fabric, Vorn::PtrConst<MrouteTable> const &mrouteTable,
                             Vorn::Ptr<HwStatus> const &mfib, Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                             Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
                             Vorn::Ptr<PimIntfStatus> const &pimIntfStatus,
                             Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus, AsyncMrouteRootSm *rootSm)
    : vrfName_(vrfName),
      clock_(clock),
      fabric_(fabric),
      mrouteTable_(mrouteTable),
      mfib_(mfib),
      intfVlanIdTable_(intfVlanIdTable),
      reviewConfig_(reviewConfig),
      pimIntfStatus_(pimIntfStatus),
      mcastGroupStatus_(mcastGroupStatus),
      rootSm_(rootSm),
      drops_(th) {
  // A clock is a precondition: the constructor ends in handleInitialized, which asserts zelClock_.
  if (clock_) {
    zelClock_ = Vorn::make<ZelClock>(this, clock_.get());
    zelClock_->notificationActiveIs(true);
  }
  // The subscriptions go live before the table is read below. A route that is both notified and
  // read does no harm, since mrouteIs returns at once when the key already has that same route
  // object.
  tableSub_ = Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::tableDispatch, mrouteTable_.get());
  intfVlanSub_ =
      Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::intfVlanDispatch, intfVlanIdTable_.get());
  reviewConfigSub_ =
      Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::reviewConfigDispatch, reviewConfig_.get());
  for (auto *s : {tableSub_.get(), intfVlanSub_.get(), reviewConfigSub_.get()}) s->notificationActiveIs(true);
  // initialized_ is not set yet, so this call only parks timeMin at never and returns before the
  // walk.
  handleClock();
  // What a route reactor records into exists before the first reactor: a reason raised while
  // the programmer is built (blocked) is counted like any other.
  failureCountersIs();
  l2StatusIs("");
  if (zelClock_) reviewTimerIs(zelClock_.get(), reviewFillInterval, reviewCredits, minDelay_, maxDelay_);
  if (mrouteTable_) {
    // The routes are copied out first, so that the reactors built by mrouteIs run while nothing
    // iterates over the table's own collection.
    std::vector<Vorn::PtrConst<Mroute>> routes;
    for (auto const &[key, route] : mrouteTable_->mroute()) routes.emplace_back(route);
    for (auto const &route : routes) mrouteIs(route);
  }
  handleInitialized();
}

AsyncMrouteSm::~AsyncMrouteSm() { teardown(); }

void AsyncMrouteSm::teardown() {
  // The destructor calls this too, so a second call must find nothing to do. dying_ is set before
  // the rest because it also makes doKickReview return, which keeps the steps below from arming
  // another review.
  if (dying_) return;
  dying_ = true;
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  // countersSub_ is in this list although hasNotificationActiveIs leaves it out: from here on,
  // counter changes no longer reach the flags, and the flags are taken back by hand below.
  // ownerDel cuts the subscription's pointer to this object in case the subscription lives longer.
  for (auto *s : {tableSub_.get(), intfVlanSub_.get(), reviewConfigSub_.get(), countersSub_.get()})
    if (s) {
      s->notificationActiveIs(false);
      s->ownerDel();
    }
  // A VRF that goes takes its share of the family's resource and backlog state with it.
  mroutesFullIs(false);
  if (rootSm_ && !rootSm_->retired()) rootSm_->routeBacklogIs(vrfName_, false);
  if (zelClock_) zelClock_->asyncMrouteSmIs(nullptr);
  // Failed entries hold references to reactors just as mroute_ does, so both maps are emptied. The
  // reactors lose their back pointer first: one that is still held elsewhere then sees a null
  // asyncMrouteSm_ instead of a destroyed programmer.
  failedMroute_.clear();
  for (auto const &[key, zm] : mroute_) zm->asyncMrouteSmIs(nullptr);
  mroute_.clear();
  reviewTimer_.reset();
}

Vorn::Ptr<AsyncMrouteSm> AsyncMrouteSm::AsyncMrouteSmIs(
    L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
    Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<HwStatus> const &mfib,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
    Vorn::Ptr<PimIntfStatus> const &pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus,
    AsyncMrouteRootSm *rootSm) {
  auto sm = Vorn::make<AsyncMrouteSm>(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, reviewConfig,
                                      pimIntfStatus, mcastGroupStatus, rootSm);
  // Reactors take their notification state from active_ when they are made. This runs once the
  // object is complete and owned by a pointer, and brings the clock, the subscriptions and the
  // reactors made during construction to the active state.
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<AsyncMrouteSm> asyncMrouteSmFactory(
    L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
    Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<AsyncMrouteSm::HwStatus> const &mfib,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
    Vorn::Ptr<AsyncMrouteSm::PimIntfStatus> const &pimIntfStatus,
    Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus, AsyncMrouteRootSm *rootSm) {
  return AsyncMrouteSm::AsyncMrouteSmIs(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, reviewConfig,
                                        pimIntfStatus, mcastGroupStatus, rootSm);
}

void AsyncMrouteSm::handleInitialized() {
  DTRACE(th, 8, "handleInitialized");
  if (initialized_) return;
  initialized_ = true;
  ZEL_ASSERT(zelClock_);
  // Coming from the constructor, this call, failureCountersIs and l2StatusIs find their objects
  // present: the timer has the same reactor and only gets its parameters again, the counters are
  // returned as they are, and the status with the same name is kept.
  reviewTimerIs(zelClock_.get(), reviewFillInterval, reviewCredits, minDelay_, maxDelay_);
  ZEL_ASSERT(fabric()->chips() < 16);
  failureCountersIs();
  l2StatusIs("");
  // Routes that were in the table before the programmer was ready are handled now.
  std::vector<Vorn::Ptr<ZelMroute>> reactors;
  for (auto const &[key, zm] : mroute_) reactors.push_back(zm);
  for (auto const &zm : reactors) zm->handleChange();
}

// Route reactors call this after recording a failure. A kick that comes while the review is
// disabled is dropped, not remembered; the failed entries stay in the map, and handleReviewFreq
// kicks again when the review is enabled. An immediate kick sets timeMin to now, the other kind
// leaves the time to the review timer.
void AsyncMrouteSm::doKickReview(bool immediately) {
  DTRACE(th, 8, "doKickReview");
  if (!initialized_ || dying_) return;
  if (!reviewConfig_ || reviewConfig_->reviewFreq() != MrouteReviewFreq::mrouteReviewEnabled) {
    DTRACE(th, 2, "Review blocked by reviewConfig");
    return;
  }
  if (immediately) {
    if (zelClock_ && clock_) zelClock_->timeMinIs(clock_->now());
  } else if (reviewTimer_) {
    reviewTimer_->doUpdateNextReview();
  }
}

void AsyncMrouteSm::handleReviewFreq() {
  DTRACE(th, 8, "handleReviewFreq");
  if (!initialized_ || !reviewConfig_) return;
  if (reviewConfig_->reviewFreq() == MrouteReviewFreq::mrouteReviewEnabled) {
    DTRACE(th, 2, "enabling review");
    doKickReview(false);
  } else {
    DTRACE(th, 2, "disabling review");
    // Only the wake-up is cancelled. failedMroute_ and bookmark_ stay, so a walk that was cut
    // short goes on from its bookmark once the review is enabled again.
    if (zelClock_) zelClock_->timeMinIs(Zel::Clock::never);
  }
}

// The walk goes by key, so entries added, removed or replaced by a retry leave it where it is:
// it goes on with the next key of the collection as it then stands.
void AsyncMrouteSm::handleClock() {
  DTRACE(th, 8, "handleClock");
  Flitlog::BlockTimer timer(AsyncTrace::ring(), "void Fanorel::AsyncMrouteSm::handleClock()");
  // The wake-up is cleared before the walk, not after it: a retry that fails calls doKickReview,
  // and the time set by that kick has to survive this pass.
  if (zelClock_) zelClock_->timeMinIs(Zel::Clock::never);
  if (!initialized_ || !clock_) return;
  Vorn::Hold hold(this);
  ++reviewPasses_;
  double const start = clock_->now();
  double const deadline = start + reviewQuantum_;
  bool const fromStart = bookmark_.isEmpty();
  // lowerBound starts at the bookmarked key itself, which the previous pass did not visit, or at
  // the next key if that entry has gone since.
  auto it = fromStart ? failedMroute_.begin() : failedMroute_.lowerBound(bookmark_);
  std::uint32_t n = 0;
  bool outOfTime = false;
  while (it != failedMroute_.end()) {
    // The time is read only before entries 1, 11, 21 and so on, so a pass can overrun its quantum
    // by several retries. With 25 entries and a quantum that ends during the 4th, entries 5 to 10
    // are still retried and the 11th becomes the bookmark. The next pass visits 11 to 25 if time
    // allows, then asks for another pass because it did not begin at the start.
    if (n % 10 == 0 && clock_->now() > deadline) {
      outOfTime = true;
      break;
    }
    ++n;
    // The key is copied because the retry may remove the entry the iterator stands on. The next
    // position is then searched by key, without using the old iterator.
    RouteKey const key = it->first;
    reviewEntry(it->second);
    it = failedMroute_.upperBound(key);
  }
  lastReviewVisited_ = n;
  DTRACE(th, 2, "Review retried {} routes", n);
  if (reviewTimer_) reviewTimer_->lastReviewTimeIs(clock_->now());
  if (outOfTime) {
    // The loop was left by its break, so the iterator stands on an entry that was not visited and
    // can be read. The immediate kick ends this turn and lets the walk go on at the next clock
    // notification.
    bookmark_ = it->first;
    doKickReview(true);
  } else {
    bookmark_ = RouteKey();
    // A pass that began in the middle has the entries before its start still to see.
    if (!fromStart) doKickReview(false);
  }
  DTRACE(th, 8, "handleClock took {} sec", clock_->now() - start);
}

void AsyncMrouteSm::reviewEntry(FailedMroute const &entry) {
  // The entry is a reference into failedMroute_, so its reactor and key are copied before
  // failedMrouteDel or a reason change can destroy it.
  Vorn::Ptr<ZelMroute> const zm = entry.mroute;
  RouteKey const key = entry.key;
  if (!zm || zm->reason().isNone()) {
    DTRACE(th, 8, "mroute has no reason");
    failedMrouteDel(key);
    return;
  }
  // A dirty route is not retried with its present values. Its reason is cleared, and should the
  // entry still be in the map at the next review, the test for an empty reason above removes it.
  if (zm->mroute() && isDirty(*zm->mroute())) {
    DTRACE(th, 9, "Skipping doUpdateFabric for {} and clearing form failed routes", key.pretty());
    zm->reasonIs(MrouteFailureReason());
    return;
  }
  // A pass is still waiting for its transactions. The entry stays in the map, so a later review
  // looks at it again.
  if (zm->inProgress()) {
    DTRACE(th, 9, "Skipping doUpdateFabric for {}, it is currently in progress", key.pretty());
    return;
  }
  // Values out of range: no retry can program the route; its next computation will.
  if (zm->reason().isInvalidValues()) {
    DTRACE(th, 9, "Skipping doUpdateFabric for {}, its values are out of range", key.pretty());
    return;
  }
  // Only the blocked bit, and below it the in-progress bit, is taken off; the other bits stay in
  // the reason during the retry. The reason is read afresh for the second test because the first
  // reasonIs may have changed it.
  if (zm->reason().isBlocked()) zm->reasonIs(MrouteFailureReason(zm->reason().value() & ~MrouteFailureReason::blocked));
  if (zm->reason().isInProgress())
    zm->reasonIs(MrouteFailureReason(zm->reason().value() & ~MrouteFailureReason::inProgress));
  if (key.kind() == Routing::Multicast::Fib::RouteKeyType::mroute)
    zm->doUpdateFabricMroute();
  else
    zm->doUpdateFabricL2Group();
}

double AsyncMrouteSm::timeMin() const noexcept { return zelClock_ ? zelClock_->timeMin() : Zel::Clock::never; }

bool AsyncMrouteSm::isDirty(Mroute const &mroute) const {
  DTRACE(th, 8, "isDirty");
  auto const &di = mrouteTable_ ? mrouteTable_->dirtyInfo() : nullptr;
  // Without a table or its dirty info a route counts as not dirty, so the review goes on to retry
  // it.
  return di && di->mrouteDirty(mroute);
}

void AsyncMrouteSm::handleInternalVlanId(Nivo::IntfId const &intfId) {
  DTRACE(th, 8, "handleInternalVlanId, intf: {}", intfId);
  std::vector<Vorn::Ptr<ZelMroute>> routes;
  routes.reserve(mroute_.size());
  // The interface serves only the trace: each reactor recomputes its status, so one VLAN change
  // costs a pass over all routes of the VRF. The references are collected first so that the
  // updates do not run inside an iteration over mroute_.
  for (auto const &[key, zm] : mroute_) routes.push_back(zm);
  for (auto const &zm : routes) zm->doUpdateStatus();
}

void AsyncMrouteSm::tableDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != MrouteTable::attrMroute_ || !change.hasKey() || !mrouteTable_) return;
  // The notification supplies only the key, and the table is asked for the route as it now stands.
  // A late notification therefore still leads to the present state: found means add or replace,
  // not found means delete. Unlike the other dispatchers this one also runs for a zombie, and
  // mrouteIs hands the zombie state on to the reactor.
  auto const key = change.key<RouteKey>();
  if (auto route = mrouteTable_->mroute(key))
    mrouteIs(route);
  else
    mrouteDel(key);
}

void AsyncMrouteSm::intfVlanDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_ || attr != IntfVlanId::Table::attrInternalVlanId_ || !change.hasKey()) return;
  handleInternalVlanId(change.key<Nivo::IntfId>());
}

void AsyncMrouteSm::reviewConfigDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (zombie_ || attr != MrouteReviewConfig::attrReviewFreq_) return;
  handleReviewFreq();
}

void AsyncMrouteSm::countersDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (zombie_) return;
  if (attr == FailureCounters::attrFailedMroutesHwOverflow_)
    handleMroutesHwOverflow();
  else if (attr == FailureCounters::attrFailedEthGroupsHwOverflow_)
    handleEthGroupsHwOverflow();
  else if (attr == FailureCounters::attrBlockedRoutes_)
    handleBlockedRoutes();
}

FailureCounters *AsyncMrouteSm::failureCountersIs() {
  if (failureCounters_) return failureCounters_.get();
  // The member is set before the subscription and the handlers, which all read it. The
  // subscription reports later changes only, so the three direct calls bring the flags in line
  // with the new counters.
  failureCounters_ = Vorn::make<FailureCounters>();
  countersSub_ =
      Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::countersDispatch, failureCounters_.get());
  countersSub_->notificationActiveIs(true);
  handleMroutesHwOverflow();
  handleEthGroupsHwOverflow();
  handleBlockedRoutes();
  return failureCounters_.get();
}

void AsyncMrouteSm::mroutesFullIs(bool full) {
  if (full == mroutesFull_) return;
  bool const retired = rootSm_ && rootSm_->retired();
  // The old value is read before mroutesFull_ is overwritten, since without a root that member is
  // itself the flag to compare. Messages and mfib_ follow the merged flag, not this VRF's own: if
  // this VRF clears while the root still answers full, before and after are both true and nothing
  // is raised.
  bool const before = rootSm_ ? rootSm_->mroutesFull() : mroutesFull_;
  mroutesFull_ = full;
  // A replaced root leaves the family's flag and messages to its successor.
  if (retired) return;
  bool const after = rootSm_ ? rootSm_->mroutesFullIs(vrfName_, full) : full;
  if (before == after) return;
  auto const lastReason = failureCounters_ ? failureCounters_->lastHwOverflowReason() : MrouteFailureReason();
  if (after) {
    MrouteLog::hwResourceFull().raise(lastReason.logExplain());
    DTRACE(th, 2, "We no longer have room to program mroutes with reason {}", lastReason.pretty());
  } else {
    MrouteLog::hwResourceNormal().raise();
    DTRACE(th, 2, "Mroutes are no longer overflowing");
  }
  if (mfib_) mfib_->hwResourceFullIs(after);
}

void AsyncMrouteSm::handleMroutesHwOverflow() {
  if (!failureCounters_) return;
  std::uint32_t const n = failureCounters_->failedMroutesHwOverflow();
  DTRACE(th, 8, "handleMroutesHwOverflow {}", n);
  // Full is raised at a count of exactly 1 and cleared at 0. For counts 1, 2, 1, 0 the first 1
  // raises it, the 2 and the second 1 change nothing, and the 0 clears it.
  if (n == 1 && !mroutesFull_)
    mroutesFullIs(true);
  else if (n == 0 && mroutesFull_)
    mroutesFullIs(false);
}

void AsyncMrouteSm::handleEthGroupsHwOverflow() {
  if (!failureCounters_) return;
  std::uint32_t const n = failureCounters_->failedEthGroupsHwOverflow();
  DTRACE(th, 8, "handleEthGroupsHwOverflow {}", n);
  // Without a table the messages are those of ipv4. This flag belongs to the VRF alone and is not
  // merged through the root as the mroute flag is.
  bool const ipv4 = !mrouteTable_ || mrouteTable_->af() == Nivo::AddressFamily::ipv4;
  char const *const af = ipv4 ? "ipv4" : "ipv6";
  if (n == 1 && !ethGroupsFull_) {
    auto const reason = failureCounters_->lastHwOverflowReason();
    AsyncMrouteLog::snoopingResourceFull(ipv4).raise(reason.logExplain());
    DTRACE(th, 2, "We no longer have room to program{} ethGroups with reason {}", af, reason.pretty());
    ethGroupsFull_ = true;
  } else if (n == 0 && ethGroupsFull_) {
    AsyncMrouteLog::snoopingResourceNormal(ipv4).raise();
    DTRACE(th, 2, "{} ethGroups are no longer overflowing", af);
    ethGroupsFull_ = false;
  }
}

// The backlog flag is shared by every programmer of the review configuration: it stays set while
// any of them has blocked routes.
void AsyncMrouteSm::handleBlockedRoutes() {
  if (!failureCounters_ || !reviewConfig_) return;
  std::uint32_t const n = failureCounters_->blockedRoutes();
  DTRACE(th, 8, "handleBlockedRoutes {}", n);
  if (n != 0)
    DTRACE(th, 9, "Routes are backloged due to programming congestion");
  else
    DTRACE(th, 9, "Routes are no longer backloged due to programming congestion");
  if (rootSm_ && rootSm_->retired()) return;
  // Without a root, this programmer's own count decides the flag.
  bool const backlog = rootSm_ ? rootSm_->routeBacklogIs(vrfName_, n != 0) : n != 0;
  reviewConfig_->routeBacklogIs(backlog);
}

AsyncMrouteSm::ZelMroute *AsyncMrouteSm::zelMroute(RouteKey const &key) const {
  auto const *zm = mroute_.find(key);
  return zm ? zm->get() : nullptr;
}

void AsyncMrouteSm::mrouteIs(Vorn::PtrConst<Mroute> const &mroute) {
  if (!mroute) throw Zel::NullArgumentException("AsyncMrouteSm", "mroute", "mroute");
  auto const key = mroute->key();
  if (auto *present = zelMroute(key)) {
    // The same route object is a no-op. Another object for a known key keeps the reactor and
    // re-points it, so no second reactor is made for the key.
    if (present->mroute() == mroute.get()) return;
    Vorn::Ptr<ZelMroute> keep(present);
    // Re-pointing reprograms the key over its present hardware state.
    keep->notifierIs(mroute.get());
    keep->zelDoZombieReactors(zombie_);
    return;
  }
  auto zm = Vorn::make<ZelMroute>(mroute, this);
  zm->notificationActiveIs(active_ && !zombie_);
  mroute_.put(key, zm);
  zm->zelDoZombieReactors(zombie_);
}

Vorn::PtrConst<Mroute> AsyncMrouteSm::mrouteDel(RouteKey const &key) {
  Vorn::Ptr<ZelMroute> zm;
  // The reactor leaves the map first, so a lookup by key no longer finds it while it shuts down;
  // the local reference keeps it alive until the end. As in teardown, it turns zombie while its
  // back pointer still stands, and only then loses it. An unknown key gives a null route.
  if (!mroute_.take(key, &zm)) return {};
  Vorn::PtrConst<Mroute> route(zm->mroute());
  zm->zelDoZombieReactors(true);
  zm->asyncMrouteSmIs(nullptr);
  zm->notificationActiveIs(false);
  return route;
}

void AsyncMrouteSm::mrouteDelAll() {
  std::vector<RouteKey> keys;
  // mrouteDel changes mroute_, so the keys are copied before the first deletion.
  for (auto const &[key, zm] : mroute_) keys.push_back(key);
  for (auto const &key : keys) mrouteDel(key);
}

void AsyncMrouteSm::failedMrouteIs(FailedMroute const &failed) { failedMroute_.put(failed.key, failed); }

AsyncMrouteSm::FailedMroute AsyncMrouteSm::failedMrouteDel(RouteKey const &key) {
  FailedMroute out;
  failedMroute_.take(key, &out);
  return out;
}

void AsyncMrouteSm::failedMrouteDelAll() { failedMroute_.clear(); }

AsyncMrouteSm::FailedMroute AsyncMrouteSm::failedMroute(RouteKey const &key) const {
  auto const *f = failedMroute_.find(key);
  return f ? *f : FailedMroute();
}

// Counts by walking the failed entries and testing the blocked bit of each reactor's present
// reason, independently of the counter that handleBlockedRoutes reads. An entry without a reactor
// is not counted.
std::size_t AsyncMrouteSm::blockedRoutes() const {
  std::size_t n = 0;
  for (auto const &[key, f] : failedMroute_)
    if (f.mroute && (f.mroute->reason().value() & MrouteFailureReason::blocked)) ++n;
  return n;
}

Vorn::Ptr<L2Status> AsyncMrouteSm::l2StatusIs(std::string const &name) {
  // A status of the same name is kept, so repeated calls return the same object; another name
  // replaces it.
  if (!l2Status_ || l2Status_->name() != name) l2Status_ = L2Status::L2StatusIs(name);
  return l2Status_;
}

Vorn::Ptr<L2Status> AsyncMrouteSm::l2StatusDel() { return std::exchange(l2Status_, nullptr); }

Tumo::ReviewTimer *AsyncMrouteSm::reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval,
                                                std::uint32_t credits, double minDelay, double maxDelay) {
  // The delays are rounded to float precision while the fill interval is passed as it is: 0.5
  // stays 0.5, but 0.1 becomes about 0.1000000015.
  auto const narrow = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  // With the same reactor the timer object stays and only takes new parameters; another reactor
  // gets a new timer in its place.
  if (reviewTimer_ && reviewTimer_->reactor() == reactor)
    reviewTimer_->parametersIs(fillInterval, credits, narrow(minDelay), narrow(maxDelay));
  else
    reviewTimer_ = Vorn::make<Tumo::ReviewTimer>(reactor, fillInterval, credits, narrow(minDelay), narrow(maxDelay));
  return reviewTimer_.get();
}

Vorn::Ptr<Tumo::ReviewTimer> AsyncMrouteSm::reviewTimerDel() { return std::exchange(reviewTimer_, nullptr); }

void AsyncMrouteSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  if (zelClock_) zelClock_->notificationActiveIs(on);
  // The counters' subscription is not switched here, so the resource and backlog flags go on
  // following the counters while the table is silent.
  for (auto *s : {tableSub_.get(), intfVlanSub_.get(), reviewConfigSub_.get()})
    if (s) s->notificationActiveIs(on);
  for (Zel::Cursor<ZelMrouteMap> c(mroute_); !c.done(); c.advance())
    c.entry().second->notificationActiveIs(on && !c.entry().second->isZombie());
}

void AsyncMrouteSm::zelDoZombieReactors(bool zombie) {
  if (zombie == zombie_) return;
  // The flag changes before the reactors are told, so a reactor that mrouteIs adds in the meantime
  // already takes the new state.
  zombie_ = zombie;
  if (zelClock_) zelClock_->zelDoZombieReactors(zombie);
  std::vector<Vorn::Ptr<ZelMroute>> reactors;
  for (auto const &[key, zm] : mroute_) reactors.push_back(zm);
  for (auto const &zm : reactors) zm->zelDoZombieReactors(zombie);
}

}  // namespace Fanorel
