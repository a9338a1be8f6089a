// Fanorel::Mira: the MFIB intake machines of a VRF, one per application of its MFIB adapter while
// multicast routing is enabled.

#include <vector>

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"

namespace Fanorel {

using Routing::Multicast::Fib::MfibAppType;

// The change tells only which application to look at; handleMfib() reads the current statuses
// itself. Creation, replacement and removal of a status can therefore share this one path.
void Mira::mfibVrfAdapterDispatch(Zel::AttrId attr, Zel::Change const &change) {
  using Adapter = Routing::Multicast::Fib::MfibVrfAdapter;
  if (attr != Adapter::attrPelgarPtr_ && attr != Adapter::attrVeskPtr_) return;
  if (change.keyIs<MfibAppType>()) handleMfib(change.key<MfibAppType>());
}

void Mira::handleMfibVrfAdapter() {
  DTRACE(MiraTrace::mira(), 8, "handleMfibVrfAdapter VRF: {} af: {}", name(), af());
  if (!mfibVrfAdapter_ || !initialized_) return;
  // The reactions below may replace the adapter: walk the one seen now.
  auto const adapter = mfibVrfAdapter_;
  // The keys are copied first because handling an application may change the maps being read. An
  // application in both maps is handled twice, which is harmless: the second call picks the same
  // statuses and gets the existing machine back.
  std::vector<MfibAppType> apps;
  for (auto const &[app, status] : adapter->pelgarPtr()) apps.push_back(app);
  for (auto const &[app, status] : adapter->veskPtr()) apps.push_back(app);
  for (MfibAppType app : apps) handleMfib(app);
}

// Brings one application's machine in line with the adapter, whatever the change was. With routing
// disabled or no adapter both pointers stay null, which leads to the removal below. Pelgar has
// precedence and the Vesk status is read only without it, so at most one of the two is set.
void Mira::handleMfib(MfibAppType app) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 8, "handleMfib VRF: {} app: {} af: {}", name(), app, af());
  if (!initialized_) return;
  Vorn::PtrConst<MfibRouteSm::PelgarStatus> pelgar;
  Vorn::PtrConst<MfibRouteSm::VeskStatus> vesk;
  if (l3Enabled_ && mfibVrfAdapter_) {
    pelgar = mfibVrfAdapter_->pelgarPtr(app);
    if (!pelgar) vesk = mfibVrfAdapter_->veskPtr(app);
  }
  if (pelgar || vesk) {
    // A status replaced under the application: the machine of the old one goes without handing
    // routes over, and the new machine's start-up walk takes every route of the table up again.
    if (auto const cur = mfibRouteSm(app); cur && (cur->mfibPelgar() != pelgar || cur->mfibVesk() != vesk)) {
      DTRACE(th, 8, " Replacing mfibRouteSm for {}", app);
      // Has to go before mfibRouteSmIs(), which throws when a machine exists with other statuses.
      mfibRouteSmDel(app);
    }
    if (pelgar)
      DTRACE(th, 8, " Creating mfibRouteSm for pelgar {}", app);
    else
      DTRACE(th, 8, " Creating mfibRouteSm for {}", app);
    mfibRouteSmIs(app, pelgar, vesk, mrouteTable_, ipGenStatus_, pimIntfStatus_);
    return;
  }
  if (auto const sm = mfibRouteSm(app)) {
    DTRACE(th, 8, " Deleting mfibRouteSm for {}", app);
    // Set before handleRoute() so that the machine's last run sees it. If routing itself was
    // disabled, that run goes without the flag.
    if (l3Enabled_) sm->forceDelRoutesIs(true);
    sm->handleRoute();
    mfibRouteSmDel(app);
  }
  // Reached whenever the application has no status, even if there was no machine to remove; the
  // creation path has returned by then.
  if (miraRoot_) miraRoot_->doMaybeUpdateHardwareRoutingEnable();
}

// While doRefreshPortVlanSet() runs a computation, refreshEntry_ and refreshKey_ point at the
// entry and key it has read, so a lookup of that route gives the same entry without a second
// search. Both are set and cleared together, so testing the first is enough before the second is
// dereferenced. Other routes go to the adapter.
Mira::MfibEntry Mira::mfibEntry(Mroute const &route) const {
  auto const &key = route.key();
  if (refreshEntry_ && *refreshKey_ == key) return *refreshEntry_;
  return mfibVrfAdapter_ ? mfibVrfAdapter_->bestEntry(key, route.keptMfibEntry()) : MfibEntry();
}

Vorn::Ptr<MfibRouteSm> Mira::mfibRouteSm(MfibAppType app) const {
  auto const *sm = mfibRouteSm_.find(app);
  return sm ? *sm : nullptr;
}

// Get or create: equal arguments return the existing machine, differing ones throw with the name
// of the first that differs. Callers that mean to replace a machine delete it first.
Vorn::Ptr<MfibRouteSm> Mira::mfibRouteSmIs(MfibAppType app, Vorn::PtrConst<MfibRouteSm::PelgarStatus> mfibPelgar,
                                           Vorn::PtrConst<MfibRouteSm::VeskStatus> mfibVesk,
                                           Vorn::Ptr<MrouteTable> mrouteTable, Vorn::Ptr<IpGen::Status> ipGenStatus,
                                           Vorn::Ptr<MfibRouteSm::PimIntfStatus> pimIntfStatus) {
  if (auto const cur = mfibRouteSm(app)) {
    char const *differs = cur->mfibPelgar() != mfibPelgar         ? "mfibPelgar"
                          : cur->mfibVesk() != mfibVesk           ? "mfibVesk"
                          : cur->mrouteTable() != mrouteTable     ? "mrouteTable"
                          : cur->ipGenStatus() != ipGenStatus     ? "ipGenStatus"
                          : cur->pimIntfStatus() != pimIntfStatus ? "pimIntfStatus"
                                                                  : nullptr;
    if (differs) throw Zel::ReinstantiationException("Fanorel::Mira", "mfibRouteSm", differs);
    return cur;
  }
  auto sm = MfibRouteSm::MfibRouteSmIs(app, std::move(mfibPelgar), std::move(mfibVesk), std::move(mrouteTable),
                                       std::move(ipGenStatus), std::move(pimIntfStatus), this);
  // A new machine takes over the Mira's present state, since mfibRouteSmActiveIs() reaches only
  // machines already in the map.
  sm->hasNotificationActiveIs(active_);
  sm->zelDoZombieReactors(zombie_);
  mfibRouteSm_.put(app, sm);
  return sm;
}

// Takes the machine out of the map, then switches off its notifications; the returned pointer
// keeps it alive for the caller. Routes are not withdrawn here, so handleMfib() runs handleRoute()
// beforehand where that is wanted.
Vorn::Ptr<MfibRouteSm> Mira::mfibRouteSmDel(MfibAppType app) {
  Vorn::Ptr<MfibRouteSm> sm;
  if (!mfibRouteSm_.take(app, &sm)) return nullptr;
  sm->hasNotificationActiveIs(false);
  return sm;
}

// Asks for the first key anew on each turn, because every deletion changes the map and would upset
// an iterator held across it.
void Mira::mfibRouteSmDelAll() {
  while (!mfibRouteSm_.empty()) mfibRouteSmDel(mfibRouteSm_.firstKey());
}

// Does not touch active_ or zombie_: the caller has to keep them in step, or machines created
// later start in a different state from these.
void Mira::mfibRouteSmActiveIs(bool on, bool zombie) {
  for (auto const &[app, sm] : mfibRouteSm_) {
    sm->hasNotificationActiveIs(on);
    sm->zelDoZombieReactors(zombie);
  }
}

}  // namespace Fanorel
