#include "programmer/async/AsyncMrouteSm.h"

#include <vector>

#include "programmer/async/AsyncMrouteRootSm.h"
#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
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
      rootSm_(rootSm) {
  if (clock_) {
    zelClock_ = Vorn::make<ZelClock>(this, clock_.get());
    zelClock_->notificationActiveIs(true);
  }
  tableSub_ = Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::tableDispatch, mrouteTable_.get());
  intfVlanSub_ =
      Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::intfVlanDispatch, intfVlanIdTable_.get());
  reviewConfigSub_ =
      Vorn::make<Zel::Subscription<AsyncMrouteSm>>(this, &AsyncMrouteSm::reviewConfigDispatch, reviewConfig_.get());
  for (auto *s : {tableSub_.get(), intfVlanSub_.get(), reviewConfigSub_.get()}) s->notificationActiveIs(true);
  handleClock();
  // What a route reactor records into exists before the first reactor.
  l2StatusIs("");
  if (zelClock_) reviewTimerIs(zelClock_.get(), reviewFillInterval, reviewCredits, minDelay_, maxDelay_);
  if (mrouteTable_) {
    std::vector<Vorn::PtrConst<Mroute>> routes;
    for (auto const &[key, route] : mrouteTable_->mroute()) routes.emplace_back(route);
    for (auto const &route : routes) mrouteIs(route);
  }
  handleInitialized();
}

AsyncMrouteSm::~AsyncMrouteSm() { teardown(); }

void AsyncMrouteSm::teardown() {
  if (dying_) return;
  dying_ = true;
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  for (auto *s : {tableSub_.get(), intfVlanSub_.get(), reviewConfigSub_.get()})
    if (s) {
      s->notificationActiveIs(false);
      s->ownerDel();
    }
  if (zelClock_) zelClock_->asyncMrouteSmIs(nullptr);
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
  reviewTimerIs(zelClock_.get(), reviewFillInterval, reviewCredits, minDelay_, maxDelay_);
  ZEL_ASSERT(fabric()->chips() < 16);
  l2StatusIs("");
  // Routes that were in the table before the programmer was ready are handled now.
  std::vector<Vorn::Ptr<ZelMroute>> reactors;
  for (auto const &[key, zm] : mroute_) reactors.push_back(zm);
  for (auto const &zm : reactors) zm->handleChange();
}

void AsyncMrouteSm::handleClock() {
  DTRACE(th, 8, "handleClock");
  if (zelClock_) zelClock_->timeMinIs(Zel::Clock::never);
}

double AsyncMrouteSm::timeMin() const noexcept { return zelClock_ ? zelClock_->timeMin() : Zel::Clock::never; }

bool AsyncMrouteSm::isDirty(Mroute const &mroute) const {
  DTRACE(th, 8, "isDirty");
  auto const &di = mrouteTable_ ? mrouteTable_->dirtyInfo() : nullptr;
  return di && di->mrouteDirty(mroute);
}

void AsyncMrouteSm::handleInternalVlanId(Nivo::IntfId const &intfId) {
  DTRACE(th, 8, "handleInternalVlanId, intf: {}", intfId);
}

void AsyncMrouteSm::tableDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != MrouteTable::attrMroute_ || !change.hasKey() || !mrouteTable_) return;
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
  DTRACE(th, 2, "review frequency changed");
}

AsyncMrouteSm::ZelMroute *AsyncMrouteSm::zelMroute(RouteKey const &key) const {
  auto const *zm = mroute_.find(key);
  return zm ? zm->get() : nullptr;
}

void AsyncMrouteSm::mrouteIs(Vorn::PtrConst<Mroute> const &mroute) {
  if (!mroute) throw Zel::NullArgumentException("AsyncMrouteSm", "mroute", "mroute");
  auto const key = mroute->key();
  if (auto *present = zelMroute(key)) {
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
  if (!mroute_.take(key, &zm)) return {};
  Vorn::PtrConst<Mroute> route(zm->mroute());
  zm->zelDoZombieReactors(true);
  zm->asyncMrouteSmIs(nullptr);
  zm->notificationActiveIs(false);
  return route;
}

void AsyncMrouteSm::mrouteDelAll() {
  std::vector<RouteKey> keys;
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

std::size_t AsyncMrouteSm::blockedRoutes() const {
  std::size_t n = 0;
  for (auto const &[key, f] : failedMroute_)
    if (f.mroute && (f.mroute->reason().value() & MrouteFailureReason::blocked)) ++n;
  return n;
}

Vorn::Ptr<L2Status> AsyncMrouteSm::l2StatusIs(std::string const &name) {
  if (!l2Status_ || l2Status_->name() != name) l2Status_ = L2Status::L2StatusIs(name);
  return l2Status_;
}

Vorn::Ptr<L2Status> AsyncMrouteSm::l2StatusDel() { return std::exchange(l2Status_, nullptr); }

Tumo::ReviewTimer *AsyncMrouteSm::reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval,
                                                std::uint32_t credits, double minDelay, double maxDelay) {
  auto const narrow = [](double v) { return static_cast<double>(static_cast<float>(v)); };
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
  for (auto *s : {tableSub_.get(), intfVlanSub_.get(), reviewConfigSub_.get()})
    if (s) s->notificationActiveIs(on);
  for (Zel::Cursor<ZelMrouteMap> c(mroute_); !c.done(); c.advance())
    c.entry().second->notificationActiveIs(on && !c.entry().second->isZombie());
}

void AsyncMrouteSm::zelDoZombieReactors(bool zombie) {
  if (zombie == zombie_) return;
  zombie_ = zombie;
  if (zelClock_) zelClock_->zelDoZombieReactors(zombie);
  std::vector<Vorn::Ptr<ZelMroute>> reactors;
  for (auto const &[key, zm] : mroute_) reactors.push_back(zm);
  for (auto const &zm : reactors) zm->zelDoZombieReactors(zombie);
}

}  // namespace Fanorel
