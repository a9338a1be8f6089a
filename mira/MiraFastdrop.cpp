// Fanorel::Mira: the lifecycle of the VRF's fastdrops. An ageing clock deletes fastdrops the
// hardware found inactive too long, never programmed or left on the previous MoFRR VLAN; a
// configuration request or an interface's no-fastdrop setting clears them all; and the table's
// fastdrop count is watched against the limit, with a log message on reaching it and its twin
// once the count has stayed below for a delay.

#include <vector>

#include "log/Env.h"
#include "log/Handle.h"
#include "mira/Mira.h"
#include "mira/MiraTrace.h"
#include "state/config/FastdropLimit.h"
#include "trace/BlockTimer.h"

namespace Fanorel {

namespace {

// Drives two timers and one counter subscription over a VRF's route table. A change of the
// fastdrop count goes through mrtCountersDispatch to handleFastdropCount, which latches
// fastdropLimitReached_ and arms or disarms the log timer. Separately, the ageing timer walks the
// routes, compares each fastdrop with its last poll time and arms itself again through
// doUpdateFastdropClock. The three reactors made in fastdropClocksIs are dereferenced without a
// null check, so that method has to run before the timers or counters are used.
Log::Handle &limitExceededLog() { return fastdropLimitExceededLog(); }
Log::Handle &limitNormalLog() { return fastdropLimitNoLongerExceededLog(); }

// The static fixes the answer at the first call. Only the presence of the variable counts, not its
// value.
bool noFastdrops() {
  static bool const set = Zel::Env::atLoad("MIRA_NO_FASTDROPS").has_value();
  return set;
}

}  // namespace

void Mira::fastdropClocksIs() {
  zelFastdropClock_ = Vorn::make<ZelFastdropClock>(this, &Mira::handleFastdropClock, fastdropClock_.get());
  zelFastdropLogClock_ = Vorn::make<ZelFastdropLogClock>(this, &Mira::handleFastdropLogClock, fastdropLogClock_.get());
  // Made without a notifier; mrtCountersIs points it at the counters once they are known.
  mrtCountersReactor_ = Vorn::make<Zel::Subscription<Mira>>(this, &Mira::mrtCountersDispatch);
}

void Mira::fastdropClocksDel() {
  for (auto *r : {zelFastdropClock_.get(), zelFastdropLogClock_.get()}) {
    r->ownerDel();
    r->zelDoZombieReactors(true);
  }
  mrtCountersReactor_->ownerDel();
  mrtCountersReactor_->notificationActiveIs(false);
}

void Mira::fastdropReactorsAttachedIs(bool attach) {
  zelFastdropClock_->notificationActiveIs(attach);
  zelFastdropLogClock_->notificationActiveIs(attach);
  mrtCountersReactor_->notificationActiveIs(attach);
}

Zel::Seconds Mira::fastdropClockDeadline() const noexcept { return zelFastdropClock_->timeMin(); }
Zel::Seconds Mira::fastdropLogClockDeadline() const noexcept { return zelFastdropLogClock_->timeMin(); }

// Deadlines and idle times are both measured from this clock, so they share one time base.
Zel::Seconds Mira::fastdropNow() const {
  Zel::Clock const *clock = fastdropClock_ ? fastdropClock_.get() : Zel::ActivityFacility::clock().get();
  return clock->now();
}

void Mira::mrtCountersIs(Vorn::PtrConst<MrouteTableCounters> counters) {
  if (counters != mrtCounters_) {
    mrtCounters_ = std::move(counters);
    mrtCountersReactor_->notifierIs(mrtCounters_.get());
  }
  // Runs even when the same counters are set again, so a repeated call re-evaluates the count.
  // With null counters it is skipped and the limit latch keeps its state.
  if (active_ && !zombie_ && mrtCounters_) handleFastdropCount();
}

void Mira::mrtCountersDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == MrouteTableCounters::attrFastdropCount_) handleFastdropCount();
}

// Each call replaces the deadline with a full interval from now, so a call before expiry postpones
// the sweep. A count of zero parks the timer.
void Mira::doUpdateFastdropClock() {
  if (mrtCounters_ && mrtCounters_->fastdropCount() != 0 && !noFastdrops())
    zelFastdropClock_->timeMinIs(fastdropNow() + fastdropPollingInterval_);
  else
    zelFastdropClock_->timeMinIs(Zel::Clock::never);
}

void Mira::handleFastdropClock() {
  if (!initialized_) return;
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "handleFastdropClock VRF: {}", name());
  Flitlog::BlockTimer timer(MiraTrace::miraRing(), "Mira::handleFastdropClock()");
  auto const config = mfibConfig();
  // Without a configuration the timeout is 0, and the idle test below then holds from -0.5 seconds
  // upwards, so a fastdrop polled just now is deleted too.
  Zel::Seconds const timeout = config ? config->fastdropTimeout() : 0;
  Zel::Seconds const now = fastdropNow();
  auto const vrfStatus = status_ ? status_->vrfStatus(vrfName()) : nullptr;
  for (auto c = mrouteTable_->mrouteCursor(); !c.done(); c.advance()) {
    Vorn::Ptr<Mroute> const route = c.entry().second;
    if (route->fastdropCount() == 0 || route->key().kind() != Routing::Multicast::Fib::mroute_) continue;
    auto const routeStatus = vrfStatus ? vrfStatus->route(route->key()) : nullptr;
    if (!routeStatus) {
      DTRACE(th, 8, "{} no route status ", route->key().pretty());
      route->doClearFastdrop();
      continue;
    }
    bool recompute = false;
    // Deleting a fastdrop changes the collection: walk a copy of its VLANs.
    std::vector<std::uint16_t> vlans;
    for (auto const &[vlan, set] : route->fastdrop()) vlans.push_back(vlan);
    for (std::uint16_t const vlan : vlans) {
      // The range is tested before the VlanId is built. A VLAN outside 1 to 4094, or a missing
      // table, gives an empty interface, which the next test treats as not programmed.
      Nivo::IntfId const intf = intfVlanIdTable_ && vlan >= 1 && vlan <= 4094
                                    ? intfVlanIdTable_->vlanIdToIntfId(Bridging::VlanId(vlan))
                                    : Nivo::IntfId();
      // Must stay ahead of the idle computation, which reads the poll time that this test proves
      // to be there.
      if (intf.isEmpty() || !routeStatus->fastdropLastPollTimeHas(intf.stringValue())) {
        DTRACE(th, 8, "{}: fastdrop not programmed in vlan {}", route->key().pretty(), vlan);
        route->fastdropValueDel(vlan);
        continue;
      }
      DTRACE(th, 8, "{}: previous MoFrr interface {}: fastdrop interface {}", route->key().pretty(),
             route->prevFrrValue(), vlan);
      if (vlan == route->prevFrrValue()) {
        DTRACE(th, 8, "{}: delete fastdrop at previous MoFrr interface {}", route->key().pretty(), vlan);
        route->fastdropValueDel(vlan);
        // Forgetting the previous VLAN makes this a one-time deletion: a fastdrop that comes back
        // there later is aged like the others.
        route->prevFrrIs(Bridging::VlanIdOrNone());
        recompute = true;
        continue;
      }
      Zel::Seconds const idle = now - routeStatus->fastdropLastPollTime(intf.stringValue());
      // Half a second of tolerance: with a timeout of 300, an idle time of 299.5 expires and 299.4
      // does not, so a sweep that runs slightly early need not leave the entry for another
      // interval.
      if (idle >= timeout - 0.5) {
        DTRACE(th, 8, "{}: deleting inactive fastdrop in vlan {}", route->key().pretty(), vlan);
        route->fastdropValueDel(vlan);
        recompute = true;
      } else {
        DTRACE(th, 8, "{}: fastdrop active in vlan {} {} secs ago", route->key().pretty(), vlan, idle);
      }
    }
    // Done once after the loop, so a route that lost three fastdrops is recomputed once.
    if (recompute) doRefreshPortVlanSet(route);
  }
  // Comes after the walk so that the count is read once the deletions have been made.
  doUpdateFastdropClock();
  if (status_ && status_->batchNotify() && !reviewPending_) mrouteTable_->mrouteBatchVersionInc(1);
}

void Mira::handleFastdropCount() {
  if (!initialized_) return;
  std::uint16_t const count = mrtCounters_ ? mrtCounters_->fastdropCount() : 0;
  // With a limit of 100, a count of 100 latches and logs, 99 starts the delay, and a return to 100
  // before it ends cancels it. A further drop to 98 starts the delay afresh, so it runs from the
  // latest count below the limit.
  if (count < fastdropLimitEffective()) {
    if (fastdropLimitReached_) zelFastdropLogClock_->timeMinIs(fastdropNow() + fastdropClockLogDelay_);
  } else if (fastdropLimitReached_) {
    zelFastdropLogClock_->timeMinIs(Zel::Clock::never);
  } else {
    fastdropLimitReached_ = true;
    limitExceededLog().raise(std::string(name()));
  }
  if (status_) {
    if (auto const vrfStatus = status_->vrfStatus(vrfName())) vrfStatus->fastdropCountIs(count);
  }
}

void Mira::handleFastdropLogClock() {
  zelFastdropLogClock_->timeMinIs(Zel::Clock::never);
  std::uint16_t const count = mrtCounters_ ? mrtCounters_->fastdropCount() : 0;
  // The count is read again at expiry. Releasing the latch here is what lets the next excess be
  // logged.
  if (count < fastdropLimitEffective() && fastdropLimitReached_) {
    limitNormalLog().raise(std::string(name()));
    fastdropLimitReached_ = false;
  }
}

void Mira::handleClearFastdrop() {
  if (!initialized_) return;
  DTRACE(MiraTrace::mira(), 9, "handleClearFastdrop VRF: {}", name());
  for (auto c = mrouteTable_->mrouteCursor(); !c.done(); c.advance()) {
    Vorn::Ptr<Mroute> const route = c.entry().second;
    if (route->fastdropCount() == 0) continue;
    route->doClearFastdrop();
    // Fastdrops of other key kinds are cleared as well, unlike in the ageing sweep, but only this
    // kind has its port set recomputed.
    if (route->key().kind() == Routing::Multicast::Fib::mroute_) doRefreshPortVlanSet(route);
  }
  zelFastdropClock_->timeMinIs(Zel::Clock::never);
}

void Mira::doFlushFastdrops(std::string const &) { handleClearFastdrop(); }

}  // namespace Fanorel
