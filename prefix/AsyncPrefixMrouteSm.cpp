/*
 * Turns prefix route entries into platform requests, and the platform's answers into outcomes of
 * the base machine. The base calls doAddMroute and doDeleteMrouteUtil, which set or remove a key
 * in prefixRouteConfig_; statusDispatch later passes changed answers to handlePrefixRouteStatus,
 * which reports them through updatePrefixRouteStatus. Because answers may come later than
 * requests, outstanding_ remembers the routes asked again during a clock pass, and NORMAL waits
 * for that set as well as for the retry list. Construction works through the state already
 * present, and AsyncPrefixMrouteSmIs then switches notifications on.
 */
#include "prefix/AsyncPrefixMrouteSm.h"

#include <vector>

#include "trace/DuoTrace.h"
#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::AsyncPrefixMrouteSm, &Fanorel::AsyncPrefixMrouteSm::AsyncPrefixMrouteSmIs);

namespace {
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("AsyncPrefixMroute");
  return h;
}
Flitlog::TraceHandle *fh() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("AsyncPrefixMroute");
  return h;
}
}  // namespace

using Routing::Multicast::Fib::PimIntf::PrefixMroute;

AsyncPrefixMrouteSm::AsyncPrefixMrouteSm(Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
                                         Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                         Vorn::Ptr<PrefixMrouteStatus> status,
                                         Vorn::Ptr<PrefixRouteConfig> prefixRouteConfig,
                                         Vorn::PtrConst<PrefixRouteStatus> prefixRouteStatus)
    : PrefixMrouteBaseSm(std::move(mfibStatus), std::move(clock), std::move(intfVlanIdTable), std::move(status)),
      prefixRouteConfig_(std::move(prefixRouteConfig)),
      prefixRouteStatus_(std::move(prefixRouteStatus)) {
  // The base accepts a null clock and then arms no retry, but the review timer below is built on
  // the clock reactor. The parameters were moved from in the initializer list, so the checks read
  // the stored members.
  if (!this->clock()) throw Zel::NullArgumentException("Fanorel::AsyncPrefixMrouteSm", "clock");
  if (!prefixRouteConfig_) throw Zel::NullArgumentException("Fanorel::AsyncPrefixMrouteSm", "prefixRouteConfig");
  if (!prefixRouteStatus_) throw Zel::NullArgumentException("Fanorel::AsyncPrefixMrouteSm", "prefixRouteStatus");
  retryTimer_ = Vorn::make<Tumo::ReviewTimer>(clockReactor(), retryFillInterval, retryCredits, retryDelay, maxRetryDelay);
  statusReactor_ = Vorn::make<Zel::Subscription<AsyncPrefixMrouteSm>>(this, &AsyncPrefixMrouteSm::statusDispatch,
                                                                      prefixRouteStatus_.get());
  DTRACE(th(), 9, "handleInitialized");
  // Requests for the present routes go out first, then status entries without a route entry are
  // dropped, then answers already present are applied. A negative answer reaches routeQueued() at
  // once, so retryTimer_ must exist by now.
  initializedIs();
  handleStatusSync();
  handlePrefixRouteStatus();
}

AsyncPrefixMrouteSm::~AsyncPrefixMrouteSm() {
  hasNotificationActiveIs(false);
  statusReactor_->ownerDel();
  statusReactor_->notifierIs(nullptr);
  // The timer was built on the base's clock reactor, so it goes while that reactor still exists.
  retryTimer_ = nullptr;
  teardown();
}

Vorn::Ptr<AsyncPrefixMrouteSm> AsyncPrefixMrouteSm::AsyncPrefixMrouteSmIs(
    Vorn::Ptr<PimIntfStatus> mfibStatus, Vorn::PtrConst<Zel::Clock> clock,
    Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<PrefixMrouteStatus> status,
    Vorn::Ptr<PrefixRouteConfig> prefixRouteConfig, Vorn::PtrConst<PrefixRouteStatus> prefixRouteStatus) {
  auto sm = Vorn::make<AsyncPrefixMrouteSm>(std::move(mfibStatus), std::move(clock), std::move(intfVlanIdTable),
                                            std::move(status), std::move(prefixRouteConfig),
                                            std::move(prefixRouteStatus));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void AsyncPrefixMrouteSm::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  PrefixMrouteBaseSm::hasNotificationActiveIs(on);
  statusReactor_->notificationActiveIs(on);
}

// --- Requests ---

void AsyncPrefixMrouteSm::doAddMroute(Vorn::PtrConst<PrefixRouteInfo> const &route) {
  if (!route || !route->owner()) return;
  Nivo::IntfId const intf = route->owner()->intfId();
  DTRACE(th(), 8, "Prefix: {} IntfId: {}", route->prefix(), intf);
  // A retried request is outstanding until the platform answers it.
  if (retrying()) outstanding_.insert(PrefixIntf(route->prefix(), intf));
  // Comes after the insert, so an answer arriving within this call already finds the route in
  // outstanding_.
  prefixRouteConfig_->prefixRouteIs(requestKey(route->prefix(), intf));
}

void AsyncPrefixMrouteSm::doDeleteMrouteUtil(Nivo::IpGenPrefix const &pfx, Nivo::IntfId intfId,
                                             Bridging::VlanIdOrNone vlanId) {
  DTRACE(th(), 9, "Prefix: {} IntfId: {} vlanId: {}", pfx, intfId, vlanId);
  PrefixRouteKey const key(pfx, intfId, vlanId);
  // Read before the request goes, since the platform may take its answer back with it. An answer
  // counts whatever its status; with nothing waiting, freed room would serve no route.
  bool const answered = !unprogrammedRoute().empty() && prefixRouteStatus_->prefixRoute(key);
  outstanding_.erase(PrefixIntf(pfx, intfId));
  deleteIntfInfo(pfx, intfId);
  DUOTRACE(th(), fh(), 7, "doDeleteMrouteUtil(): delete prefix mroute prefix: {} for intf: {}", pfx, intfId);
  prefixRouteConfig_->prefixRouteDel(key);
  // An answered request that goes may free a TCAM entry on the platform.
  if (answered) handleTcamFree();
}

void AsyncPrefixMrouteSm::routeQueued() { retryTimer_->doUpdateNextReview(); }

// --- Answers ---

void AsyncPrefixMrouteSm::statusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != PrefixRouteStatus::attrPrefixRoute_ || !change.keyIs<PrefixRouteKey>()) return;
  handlePrefixRouteStatus(change.key<PrefixRouteKey>());
}

void AsyncPrefixMrouteSm::handlePrefixRouteStatus() {
  DTRACE(th(), 8, "handlePrefixRouteStatus answers: {}", prefixRouteStatus_->prefixRouteCount());
  // Keys are copied first: a negative answer withdraws its request, which can change the
  // collection being walked.
  std::vector<PrefixRouteKey> keys;
  keys.reserve(prefixRouteStatus_->prefixRouteCount());
  for (auto const &[k, e] : prefixRouteStatus_->prefixRoute()) keys.push_back(k);
  for (auto const &k : keys) handlePrefixRouteStatus(k);
}

void AsyncPrefixMrouteSm::handlePrefixRouteStatus(PrefixRouteKey const &key) {
  Vorn::Hold const keep(this);
  DTRACE(th(), 8, "Prefix: {} IntfId: {}", key.prefix, key.intfId);
  PrefixIntf const route(key.prefix, key.intfId);
  auto const *answer = prefixRouteStatus_->prefixRoute(key);
  if (answer && answer->status) {
    bool const wasOutstanding = outstanding_.erase(route);
    updatePrefixRouteStatus(key.prefix, key.intfId, false);
    // With A and B retried in one pass, a positive answer to A leaves B in outstanding_ and raises
    // nothing; the one to B empties the set and raises NORMAL. A route that succeeds on its first
    // request was never in the set and raises nothing here.
    if (wasOutstanding && unprogrammedRoute().empty() && outstanding_.empty()) raiseNormalIfDone();
    return;
  }
  if (answer) {
    DUOTRACE(th(), fh(), 1, "Failed to allocate tcam entry ");
    DUOTRACE(th(), fh(), 2, "handlePrefixRouteStatus(): Failed to allocate tcam entry for key: {} intfId: {}",
             key.prefix, key.intfId);
    outstanding_.erase(route);
    updatePrefixRouteStatus(key.prefix, key.intfId, true);
    return;
  }
  // The answer went. It is the route's only when it answered the current request: after a VLAN
  // move the old key's answer may go after the new key's positive one.
  if (key != requestKey(key.prefix, key.intfId)) {
    // Example: an interface moves from VLAN 10 to 20 and the request under 20 has its positive
    // answer. When the answer under 10 then goes, the status entry stays. Without a positive
    // answer under 20 the entry is removed, and a later positive one puts it back.
    auto const *current = prefixRouteStatus_->prefixRoute(requestKey(key.prefix, key.intfId));
    if (current && current->status) return;
  }
  if (status()) status()->routeDel(PrefixMroute(key.intfId, key.prefix));
}

void AsyncPrefixMrouteSm::handleStatusSync() {
  DTRACE(th(), 9, "handleStatusSync");
  if (!status()) return;
  // Teardown leaves status entries in place, so a machine started on a used status drops those
  // whose route went meanwhile. They are collected first because routeDel changes the map being
  // walked.
  std::vector<PrefixMroute> stale;
  for (auto const &[r, v] : status()->route())
    if (!routeEntry(r.prefix, r.intfId)) stale.push_back(r);
  for (auto const &r : stale) status()->routeDel(r);
}

}  // namespace Fanorel
