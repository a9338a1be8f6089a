/*
 * Follows the prefix route entries of the interfaces, has the subclass program them and keeps what
 * failed for a later try. One ZelIntfStatus per interface looks an entry up and calls doAddMroute
 * or doDeleteMrouteUtil; the subclass reports back through updatePrefixRouteStatus, which writes a
 * status entry or queues the route in unprogrammedRoute_. handleClock sends queued routes through
 * the same reactors again, and a VLAN change replays the prefixes recorded in intfInfo_. Scans,
 * clock passes and VLAN changes do nothing until the subclass has called initializedIs().
 */
#include "prefix/PrefixMrouteBaseSm.h"

#include <vector>

#include "trace/DuoTrace.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("PrefixMrouteBaseSm");
  return h;
}
Flitlog::TraceHandle *fh() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("PrefixMrouteBaseSm");
  return h;
}
}  // namespace

using Routing::Multicast::Fib::PimIntf::PrefixMroute;

// The reactor on one interface status: its route entries coming and going.
class PrefixMrouteBaseSm::ZelIntfStatus : public Zel::NotifieeConst {
 public:
  ZelIntfStatus(PrefixMrouteBaseSm *owner, IntfStatus const *s) : Zel::NotifieeConst(s), owner_(owner) {}
  IntfStatus const *intfStatus() const noexcept { return static_cast<IntfStatus const *>(notifier()); }
  void ownerDel() noexcept { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != IntfStatus::attrRoute_ || !change.keyIs<Nivo::IpGenPrefix>()) return;
    handleRoute(change.key<Nivo::IpGenPrefix>());
  }
  // Rescan.
  void handleRoute() {
    // The base constructor gets here while doAddMroute is still pure virtual, so the scan waits
    // for initialized(); initializedIs() repeats it.
    if (!owner_ || !owner_->initialized() || !intfStatus()) return;
    std::vector<Nivo::IpGenPrefix> prefixes;
    prefixes.reserve(intfStatus()->routeCount());
    for (auto const &[p, r] : intfStatus()->route()) prefixes.push_back(p);
    for (auto const &p : prefixes) handleRoute(p);
  }
  void handleRoute(Nivo::IpGenPrefix const &pfx) {
    if (!owner_ || !intfStatus()) return;
    Vorn::Hold const keep(this);
    Nivo::IntfId const intf = intfStatus()->intfId();
    DTRACE(th(), 9, "handleRoute prefix: {} intf: {}", pfx, intf);
    // Goes by the entry present now, not by the kind of change, so notifications, rescans and
    // retries share one path, and an entry gone before its turn ends as a withdrawal.
    if (auto const entry = intfStatus()->route().get(pfx))
      owner_->doAddMroute(entry);
    else
      owner_->doDeleteMrouteUtil(pfx, intf, owner_->vlanOf(intf));
  }

 private:
  PrefixMrouteBaseSm *owner_;
};

class PrefixMrouteBaseSm::ZelClock : public Zel::Clock::NotifieeConst {
 public:
  ZelClock(PrefixMrouteBaseSm *owner, Zel::Clock const *c) : Zel::Clock::NotifieeConst(c), owner_(owner) {}
  void ownerDel() noexcept { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::attrTimeMin_ && owner_) owner_->handleClock();
  }

 private:
  PrefixMrouteBaseSm *owner_;
};

PrefixMrouteBaseSm::PrefixMrouteBaseSm(Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
                                       Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                       Vorn::Ptr<PrefixMrouteStatus> status)
    : mfibStatus_(std::move(mfibStatus)),
      clock_(std::move(clock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      status_(std::move(status)) {
  // Both subscriptions are made even when their source is null, so later code uses them unchecked.
  // clockReactor_ may stay null, and then no retry deadline is ever set.
  mfibReactor_ = Vorn::make<Zel::Subscription<PrefixMrouteBaseSm>>(this, &PrefixMrouteBaseSm::mfibDispatch,
                                                                   mfibStatus_.get());
  vlanReactor_ = Vorn::make<Zel::Subscription<PrefixMrouteBaseSm>>(this, &PrefixMrouteBaseSm::vlanDispatch,
                                                                   intfVlanIdTable_.get());
  if (clock_) clockReactor_ = Vorn::make<ZelClock>(this, clock_.get());
  if (mfibStatus_)
    for (auto const &[intf, s] : mfibStatus_->intfStatus()) intfStatusIs(s);
  handleClock();
}

PrefixMrouteBaseSm::~PrefixMrouteBaseSm() { teardown(); }

void PrefixMrouteBaseSm::teardown() {
  // Runs from the subclass's destructor and again from the base's; the flag makes the second call
  // do nothing. Requests and status entries already made stay as they are.
  if (tornDown_) return;
  tornDown_ = true;
  hasNotificationActiveIs(false);
  // The owner is cleared before the reactor is detached, so a callback raised by detaching finds
  // no machine to act on.
  mfibReactor_->ownerDel();
  mfibReactor_->notifierIs(nullptr);
  vlanReactor_->ownerDel();
  vlanReactor_->notifierIs(nullptr);
  if (clockReactor_) {
    clockReactor_->ownerDel();
    clockReactor_->timeMinIs(Zel::Clock::never);
    clockReactor_->zelDoZombieReactors(true);
  }
  for (auto const &[intf, r] : intfStatus_) {
    r->ownerDel();
    r->zelDoZombieReactors(true);
    r->notifierIs(nullptr);
  }
  intfStatus_.clear();
  unprogrammedRoute_.clear();
  intfInfo_.clear();
}

double PrefixMrouteBaseSm::retryTime() const noexcept {
  return clockReactor_ ? clockReactor_->timeMin() : Zel::Clock::never;
}

Zel::Clock::NotifieeConst *PrefixMrouteBaseSm::clockReactor() const noexcept { return clockReactor_.get(); }

double PrefixMrouteBaseSm::now() const { return clock_ ? clock_->now() : 0.0; }

void PrefixMrouteBaseSm::retryAt(double t) {
  // Idle is +infinity, so the first finite time arms the clock. Room signals at 12.0 and 12.00005
  // ask for 12.0001 and 12.00015; the second is ignored, so a stream of signals cannot keep
  // pushing the retry back.
  if (!clockReactor_ || t >= clockReactor_->timeMin()) return;
  clockReactor_->timeMinIs(t);
}

void PrefixMrouteBaseSm::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  mfibReactor_->notificationActiveIs(on);
  vlanReactor_->notificationActiveIs(on);
  if (clockReactor_) clockReactor_->notificationActiveIs(on);
  for (auto const &[intf, r] : intfStatus_) r->notificationActiveIs(on);
}

void PrefixMrouteBaseSm::initializedIs() {
  if (clockReactor_) clockReactor_->timeMinIs(Zel::Clock::never);
  // Set before the scan, which returns without it. The subclass's own members must be ready by
  // now, because the scan calls its doAddMroute.
  initialized_ = true;
  handleIntfStatus();
}

// --- Interface statuses ---

void PrefixMrouteBaseSm::mfibDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != PimIntfStatus::attrIntfStatus_ || !change.keyIs<Nivo::IntfId>()) return;
  Nivo::IntfId const intf = change.key<Nivo::IntfId>();
  if (auto const s = mfibStatus_->intfStatus(intf))
    intfStatusIs(s);
  else
    intfStatusDel(intf);
}

void PrefixMrouteBaseSm::intfStatusIs(Vorn::PtrConst<IntfStatus> const &s) {
  if (!s) throw Zel::NullArgumentException("Fanorel::PrefixMrouteBaseSm", "intfStatus");
  if (auto const *r = intfStatus_.find(s->intfId())) {
    Vorn::Ptr<ZelIntfStatus> const reactor = *r;
    if (reactor->intfStatus() == s.get()) return;
    reactor->notifierIs(s.get());
    if (!reactor->isZombie()) reactor->handleRoute();
    return;
  }
  auto reactor = Vorn::make<ZelIntfStatus>(this, s.get());
  intfStatus_.put(s->intfId(), reactor);
  reactor->handleRoute();
  reactor->notificationActiveIs(active_);
}

void PrefixMrouteBaseSm::intfStatusDel(Nivo::IntfId intf) {
  Vorn::Ptr<ZelIntfStatus> reactor;
  // Routes of this interface still in unprogrammedRoute_ stay there until a clock pass finds no
  // reactor for them and drops them.
  if (!intfStatus_.take(intf, &reactor)) return;
  // Its routes went with its route entries, before the status.
  reactor->zelDoZombieReactors(true);
  reactor->ownerDel();
  reactor->notificationActiveIs(false);
}

void PrefixMrouteBaseSm::handleIntfStatus() {
  if (!initialized_) return;
  // Strong copies let an interface go during the scan: its reactor has lost its owner by then, and
  // handleRoute() returns.
  std::vector<Vorn::Ptr<ZelIntfStatus>> reactors;
  reactors.reserve(intfStatus_.size());
  for (auto const &[intf, r] : intfStatus_) reactors.push_back(r);
  for (auto const &r : reactors) r->handleRoute();
}

bool PrefixMrouteBaseSm::routeHandle(Nivo::IntfId intf, Nivo::IpGenPrefix const &prefix) {
  auto const *r = intfStatus_.find(intf);
  if (!r) return false;
  Vorn::Ptr<ZelIntfStatus> const reactor = *r;
  reactor->handleRoute(prefix);
  return true;
}

Vorn::PtrConst<PrefixMrouteBaseSm::PrefixRouteInfo> PrefixMrouteBaseSm::routeEntry(Nivo::IpGenPrefix const &prefix,
                                                                                  Nivo::IntfId intf) const {
  auto const s = mfibStatus_ ? mfibStatus_->intfStatus(intf) : nullptr;
  return s ? Vorn::PtrConst<PrefixRouteInfo>(s->route().get(prefix)) : nullptr;
}

// --- Outcomes ---

void PrefixMrouteBaseSm::doDeleteMroute(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId) {
  doDeleteMrouteUtil(pfx, intfId, vlanOf(intfId));
}

void PrefixMrouteBaseSm::updatePrefixRouteStatus(Nivo::IpGenPrefix const &prefix, Nivo::IntfId intfId, bool failed) {
  // A failure is recorded too, but only until doDeleteMrouteUtil below takes the prefix out again.
  // A waiting route is thus absent from intfInfo_ and a VLAN change passes it by; its retry in
  // AsyncPrefixMrouteSm uses the VLAN current at that time.
  if (auto *info = intfInfo_.findMutable(intfId))
    info->insert(prefix);
  else
    intfInfo_.put(intfId, IntfInfo{}), intfInfo_.findMutable(intfId)->insert(prefix);
  if (!failed) {
    DUOTRACE(th(), fh(), 7,
             "updatePrefixRouteStatus(): Prefix Mroute got successfully programmed in tcam for prefix: {} intfId: {}",
             prefix, intfId);
    if (status_) status_->routeIs(PrefixMroute(intfId, prefix), true);
    return;
  }
  resourceDomain_.raiseFull();
  // The route is queued only after this. With nothing else waiting, the withdrawal in
  // AsyncPrefixMrouteSm sees an empty retry list and sends no room signal; queued earlier, the
  // route's own refusal would arm a retry 0.0001 s ahead, past the back-off of routeQueued().
  doDeleteMrouteUtil(prefix, intfId, vlanOf(intfId));
  // A route whose entry went meanwhile has nothing left to retry.
  auto const entry = routeEntry(prefix, intfId);
  if (!entry) {
    DTRACE(th(), 7, "Not queueing prefix {} intf {}: its route entry is gone", prefix, intfId);
    return;
  }
  unprogrammedRoute_.put(PrefixIntf(prefix, intfId), entry);
  routeQueued();
}

void PrefixMrouteBaseSm::deleteIntfInfo(Nivo::IpGenPrefix const &prefix, Nivo::IntfId intfId) {
  if (auto *info = intfInfo_.findMutable(intfId)) {
    info->erase(prefix);
    return;
  }
  // The set stays when its last prefix goes, so an interface is missing here when no outcome has
  // been recorded for it yet.
  DUOTRACE(th(), fh(), 9, "deleteIntfInfo(): Failed to find prefix: {} in intf info: {}", prefix, intfId);
}

// --- Retry ---

void PrefixMrouteBaseSm::handleTcamFree() {
  DTRACE(th(), 9, "handleTcamFree waiting: {}", unprogrammedRoute_.size());
  if (unprogrammedRoute_.empty() || !clockReactor_) return;
  retryAt(now() + retryDelay);
}

void PrefixMrouteBaseSm::raiseNormalIfDone() {
  if (nothingWaits()) resourceDomain_.raiseNormalIfNoneWaits();
}

void PrefixMrouteBaseSm::handleClock() {
  if (!initialized_) return;
  DTRACE(th(), 9, "handleClock waiting: {}", unprogrammedRoute_.size());
  Vorn::Hold const keep(this);
  // Disarmed before the loop, so a retry armed by a failure inside it, through routeQueued(), is
  // not wiped out.
  if (clockReactor_) clockReactor_->timeMinIs(Zel::Clock::never);
  retrying_ = true;
  // Example with A, B and C waiting: A is taken out, tried and stays out; B fails at once and is
  // queued again, so the pass ends with B and C waiting and no NORMAL. A subclass that gets its
  // answers later empties the list here and holds NORMAL back through retryOutstanding().
  while (!unprogrammedRoute_.empty()) {
    PrefixIntf const key = unprogrammedRoute_.firstKey();
    unprogrammedRoute_.erase(key);
    // A route whose interface has no reactor any more is dropped.
    routeHandle(key.intfId, key.prefix);
    // The key is back when the try failed within the call; going on would pick the same route up
    // again and again.
    if (unprogrammedRoute_.has(key)) {
      DTRACE(th(), 9, "Failed to restore {} intf {}", key.prefix, key.intfId);
      retrying_ = false;
      return;
    }
  }
  retrying_ = false;
  raiseNormalIfDone();
}

// --- Internal VLAN ---

void PrefixMrouteBaseSm::vlanDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != IntfVlanId::Table::attrInternalVlanId_ || !change.keyIs<Nivo::IntfId>()) return;
  Nivo::IntfId const intf = change.key<Nivo::IntfId>();
  auto const *prev = change.previous<Bridging::VlanIdOrNone>();
  handleInternalVlanId(intf, prev ? *prev : Bridging::VlanIdOrNone(), vlanOf(intf));
}

void PrefixMrouteBaseSm::handleInternalVlanId(Nivo::IntfId intfId, Bridging::VlanIdOrNone previous,
                                              Bridging::VlanIdOrNone next) {
  DTRACE(th(), 9, "handleInternalVlanId intfId : {} previous: {} new: {}", intfId, previous, next);
  if (!initialized_) return;
  Vorn::Hold const keep(this);
  auto const *info = intfInfo_.find(intfId);
  if (!info) return;
  // Copied because doDeleteMrouteUtil erases from the set being walked. Example: a move from VLAN
  // 10 to 20 withdraws each prefix under 10, then adds it under the VLAN the table gives now. The
  // next argument only feeds the trace, so the table must hold 20 before this runs.
  std::vector<Nivo::IpGenPrefix> const prefixes(info->begin(), info->end());
  for (auto const &p : prefixes) {
    // Withdrawn under the VLAN it went in with: none counts as VLAN 0, so a route programmed
    // before the interface had a VLAN is replaced too.
    doDeleteMrouteUtil(p, intfId, previous);
    // Added again also without a VLAN: the route then goes in with VLAN 0 as any route of an
    // interface without one does, and stays recorded, so the VLAN's return reprograms it.
    if (auto const entry = routeEntry(p, intfId)) doAddMroute(entry);
  }
}

}  // namespace Fanorel
