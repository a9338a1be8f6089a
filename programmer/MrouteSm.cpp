/*
 * Keeps the chips of a fabric programmed with the multicast and boundary routes of one VRF.
 * Changes of the fabric, the route table and the internal VLANs enter through the dispatch
 * methods, which create, repoint or retire one reactor per chip and per route. Routes that could
 * not be programmed wait in failedMroute_ or retryMroute_; a chip that reports room calls
 * doKickReview, and the review timer brings control to handleClock, which walks both collections
 * and then the failed boundary routes. The reactors point back to this machine, so removal runs
 * their cleanup first and clears that pointer afterwards.
 */
#include "programmer/MrouteSm.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "programmer/MrouteLog.h"
#include "programmer/MrouteRootSm.h"
#include "programmer/MrouteTrace.h"
#include "programmer/ZelBoundaryMroute.h"
#include "programmer/ZelMroute.h"
#include "trace/BlockTimer.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
auto *const th = MrouteTrace::debug();
}  // namespace

// ---- ReviewMroute

MrouteSm::ReviewMroute::ReviewMroute() = default;
MrouteSm::ReviewMroute::ReviewMroute(RouteKey const &k, std::uint32_t r, Vorn::Ptr<ZelMroute> m)
    : key(k), reason(r), mroute(std::move(m)) {}
// Defaulted in this file, where the include of ZelMroute.h makes the type behind the mroute
// pointer complete.
MrouteSm::ReviewMroute::ReviewMroute(ReviewMroute const &) = default;
MrouteSm::ReviewMroute::ReviewMroute(ReviewMroute &&) noexcept = default;
MrouteSm::ReviewMroute &MrouteSm::ReviewMroute::operator=(ReviewMroute const &) = default;
MrouteSm::ReviewMroute &MrouteSm::ReviewMroute::operator=(ReviewMroute &&) noexcept = default;
MrouteSm::ReviewMroute::~ReviewMroute() = default;

// The route reactor is compared by pointer, so two entries with equal key and reason still differ
// when the key's reactor was replaced.
bool MrouteSm::ReviewMroute::operator==(ReviewMroute const &o) const {
  return this == &o || (reason == o.reason && mroute == o.mroute && key == o.key);
}

// False for a default-constructed value, which is what the lookups and deletions below return for
// an unknown key; a caller can therefore test the result directly.
MrouteSm::ReviewMroute::operator bool() const { return reason != 0 || mroute || !key.isEmpty(); }

std::string MrouteSm::ReviewMroute::stringValue() const {
  std::string out;
  Zel::ValueWriter w(out, "Fanorel::MrouteSm::ReviewMroute");
  w.field("key", key);
  w.field("reason", reason);
  if (mroute)
    w.field("mroute", std::string("ZelMroute(") + mroute->key().pretty() + ")");
  else
    w.field("mroute", std::string_view("None"));
  w.close();
  return out;
}

// ---- ZelChip

MrouteSm::ZelChip::ZelChip(MrouteSm *mrouteSm, SwitchChip const *chip)
    : Zel::NotifieeConst(chip), mrouteSm_(mrouteSm), name_(chip->name()) {}

void MrouteSm::ZelChip::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie() || !mrouteSm_) return;
  if (attr == SwitchChip::attrMrouteTcamFree_)
    handleTcamFree();
  else if (attr == SwitchChip::attrMtableFree_)
    handleMtableFree();
  else if (attr == SwitchChip::attrMrouteReviewKick_)
    handleMrouteReviewKick();
}

// Lowers the count but stops at zero. With 3 failures and a drop of 5 the mismatch is traced, n
// becomes 3 and the result is 0; the plain unsigned subtraction would wrap to 4294967294 and leave
// the chip looking full of failures.
std::uint32_t MrouteSm::ZelChip::routeFailedDec(std::uint32_t n) noexcept {
  if (n > routeFailed_) {
    DTRACE(th, 1, "Chip {}: routeFailed {} cannot drop by {}", name_, routeFailed_, n);
    n = routeFailed_;
  }
  return routeFailed_ -= n;
}

// Stops at zero in the same way as routeFailedDec, for the count that handleMtableFree tests.
std::uint32_t MrouteSm::ZelChip::oifFailedDec(std::uint32_t n) noexcept {
  if (n > oifFailed_) {
    DTRACE(th, 1, "Chip {}: oifFailed {} cannot drop by {}", name_, oifFailed_, n);
    n = oifFailed_;
  }
  return oifFailed_ -= n;
}

// Brings the machine up to date with the chip's present flags, as if each of the three attributes
// had just changed. The zombie state is tested again between the handlers, because a handler calls
// out into the machine and the reactor may be retired when it returns.
void MrouteSm::ZelChip::handleAll() {
  if (isZombie()) return;
  handleTcamFree();
  if (isZombie()) return;
  handleMtableFree();
  if (isZombie()) return;
  handleMrouteReviewKick();
}

void MrouteSm::ZelChip::handleTcamFree() {
  DTRACE(th, 8, "handleTcamFree");
  if (!mrouteSm_ || !chip()) return;
  // A review is worth its cost only when the chip has room and also has failed routes waiting for
  // it; a flag that turns false asks for nothing.
  if (chip()->mrouteTcamFree() && routeFailed_ != 0) mrouteSm_->doKickReview();
}

void MrouteSm::ZelChip::handleMtableFree() {
  DTRACE(th, 8, "handleMtableFree");
  if (!mrouteSm_ || !chip()) return;
  if (!chip()->mtableFree()) return;
  // Cleared whenever the table has room, even with no failure counted, and before the kick, so
  // that the review does not meet the old value.
  lastOifFailure_ = 0;
  if (oifFailed_ != 0) mrouteSm_->doKickReview();
}

void MrouteSm::ZelChip::handleMrouteReviewKick() {
  DTRACE(th, 8, "handleMrouteReviewKick");
  if (!mrouteSm_ || !chip()) return;
  // Unlike handleTcamFree this does not look at the free flag: the kick itself is the reason to
  // review, provided that routes have failed on this chip.
  if (routeFailed_ != 0) mrouteSm_->doKickReview();
}

// ---- ZelClock

void MrouteSm::ZelClock::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie() || !mrouteSm_) return;
  if (attr == Zel::Clock::attrTimeMin_) mrouteSm_->handleClock();
}

// ---- construction and teardown

MrouteSm::MrouteSm(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                   MrouteTable const *mrouteTable, HwStatus *mfib, IntfVlanId::Table const *intfVlanIdTable,
                   MrouteRootSm *rootSm, Multicast::Group::Status *mcastGroupResponseStatus,
                   bool hwProgrammerPublishVxlanFilteredOifSet)
    : vrfName_(vrfName),
      publishFiltered_(hwProgrammerPublishVxlanFilteredOifSet),
      fabric_(fabric),
      mrouteTable_(mrouteTable),
      mfib_(mfib),
      intfVlanIdTable_(intfVlanIdTable),
      rootSm_(rootSm),
      mcastGroupResponseStatus_(mcastGroupResponseStatus),
      drops_(th) {
  // A constructor that throws gets no destructor call, so the handler below has to run teardown
  // itself; otherwise reactors would be left pointing at a dead machine.
  try {
    if (clock) {
      clock_ = Vorn::make<ZelClock>(this, clock);
      clock_->notificationActiveIs(true);
    }
    if (fabric_) fabricSub_ = Vorn::make<Zel::Subscription<MrouteSm>>(this, &MrouteSm::fabricDispatch, fabric_.get());
    if (mrouteTable_)
      tableSub_ = Vorn::make<Zel::Subscription<MrouteSm>>(this, &MrouteSm::tableDispatch, mrouteTable_.get());
    if (intfVlanIdTable_)
      intfVlanSub_ =
          Vorn::make<Zel::Subscription<MrouteSm>>(this, &MrouteSm::intfVlanDispatch, intfVlanIdTable_.get());
    // The subscriptions go live before the present content is walked, so a change made during the
    // walk is not lost. An object that is then seen twice does no harm, because chipIs, mrouteIs
    // and boundaryMrouteIs return at once for an object they already hold.
    for (auto *s : {fabricSub_.get(), tableSub_.get(), intfVlanSub_.get()})
      if (s) s->notificationActiveIs(true);
    // At this point initialized_ is not yet set, so the call just resets the wake-up time to never
    // and returns without a review.
    handleClock();
    if (fabric_) {
      // The chips are copied out before chipIs runs, since its handlers must not meet a loop over
      // the live collection. Chips come before routes, so that the chip reactors exist when the
      // first route is set up.
      std::vector<Vorn::Ptr<SwitchChip>> chips;
      for (auto const &[name, chip] : fabric_->chipColl()) chips.push_back(chip);
      for (auto const &chip : chips) chipIs(chip);
    }
    if (mrouteTable_) {
      std::vector<Vorn::Ptr<Mroute>> routes;
      routes.reserve(mrouteTable_->mrouteCount());
      for (auto const &[key, route] : mrouteTable_->mroute()) routes.push_back(route);
      for (auto const &route : routes) mrouteIs(route);
      std::vector<Vorn::Ptr<BoundaryMroute>> boundaries;
      boundaries.reserve(mrouteTable_->boundaryMrouteCount());
      for (auto const &[key, b] : mrouteTable_->boundaryMroute()) boundaries.push_back(b);
      for (auto const &b : boundaries) boundaryMrouteIs(b);
    }
    // Last, because it creates the review timer; until then doKickReview ignores requests.
    handleInitialized();
  } catch (...) {
    teardown();
    throw;
  }
}

MrouteSm::~MrouteSm() { teardown(); }

void MrouteSm::teardown() {
  // Both the destructor and the constructor's error path come here. The flag also makes
  // doKickReview and a later hasNotificationActiveIs(true) ineffective, so nothing restarts while
  // the parts are being removed.
  if (dying_) return;
  dying_ = true;
  hasNotificationActiveIs(false);
  // The call above returns at once if active_ is still false, as when construction fails after the
  // subscriptions were switched on. They are therefore switched off here on their own.
  for (auto *s : {fabricSub_.get(), tableSub_.get(), intfVlanSub_.get()})
    if (s) s->notificationActiveIs(false);
  // The routes go while the chips, the fabric and the back pointers are still in place, because a
  // route's cleanup has to reach the chips.
  handleDel();
  zelDoZombieReactors(true);
  // Other holders may keep a reactor alive beyond this point, so each one loses its pointer to the
  // machine before the collections are emptied.
  if (clock_) clock_->mrouteSmIs(nullptr);
  if (fabricSub_) fabricSub_->ownerDel();
  for (auto const &[name, zc] : zelChip_) zc->mrouteSmIs(nullptr);
  if (tableSub_) tableSub_->ownerDel();
  for (auto const &[key, zm] : zelMroute_) zm->mrouteSmIs(nullptr);
  for (auto const &[key, zb] : zelBoundaryMroute_) zb->mrouteSmIs(nullptr);
  if (intfVlanSub_) intfVlanSub_->ownerDel();
  // The review collections hold route reactors: empty them before the reactors go.
  failedMroute_.clear();
  retryMroute_.clear();
  routeAllocFailedMroute_.clear();
  reviewTimer_.reset();
  zelMroute_.clear();
  zelBoundaryMroute_.clear();
  zelChip_.clear();
}

Vorn::Ptr<MrouteSm> MrouteSm::MrouteSmIs(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                         MrouteTable const *mrouteTable, HwStatus *mfib,
                                         IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
                                         Multicast::Group::Status *mcastGroupResponseStatus,
                                         bool hwProgrammerPublishVxlanFilteredOifSet) {
  auto sm = Vorn::make<MrouteSm>(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, rootSm,
                                 mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
  // Activation waits until the machine is fully built and held by a counted pointer, as
  // handleClock and zelDoZombieReactors take a hold on it.
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<MrouteSm> mrouteSmFactory(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                    MrouteTable const *mrouteTable, MrouteSm::HwStatus *mfib,
                                    IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
                                    Multicast::Group::Status *mcastGroupResponseStatus,
                                    bool hwProgrammerPublishVxlanFilteredOifSet) {
  return MrouteSm::MrouteSmIs(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, rootSm,
                              mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
}

void MrouteSm::handleInitialized() {
  DTRACE(th, 8, "handleInitialized");
  if (initialized_) return;
  initialized_ = true;
  ZEL_ASSERT(clock_);
  reviewTimerIs(clock_.get(), reviewFillInterval, reviewCredits, reviewMinDelay, reviewMaxDelay);
  ZEL_ASSERT(chips() < 16);
  // Routes found not ready during the start-up asked for a review before there was a timer; no
  // chip signal will ask again for them.
  if (!retryMroute_.empty()) doKickReview();
  if (!mfib_) return;
  auto vrfStatus = mfib_->vrfStatus(vrfName_);
  if (!vrfStatus) return;
  // Status entries whose key is in neither route table have no route to stand for and are removed.
  // The keys are gathered first because routeDel changes the collection that is being walked.
  std::vector<RouteKey> stale;
  for (auto const &[key, status] : vrfStatus->route()) {
    // A boundary route of the same key owns the status entry as well.
    if (!mrouteTable_ || (!mrouteTable_->mrouteHas(key) && !mrouteTable_->boundaryMrouteHas(key)))
      stale.push_back(key);
  }
  for (auto const &key : stale) vrfStatus->routeDel(key);
}

bool MrouteSm::retired() const { return rootSm_ && rootSm_->retired(); }

// Without a root there can be no successor, so the answer is false and this machine goes on
// treating the status entry as its own.
bool MrouteSm::successorHoldsStatus(RouteKey const &key) const {
  return rootSm_ && rootSm_->successorHolds(vrfName_, key);
}

// ---- notification on and off, zombie state

void MrouteSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  // A machine in teardown can be switched off but not on again.
  if (on && dying_) return;
  active_ = on;
  // Zombie reactors are passed over here and below; they are already retired and must not start to
  // listen again.
  if (clock_ && !clock_->isZombie()) clock_->notificationActiveIs(on);
  if (fabricSub_) fabricSub_->notificationActiveIs(on);
  for (auto const &[name, zc] : zelChip_)
    if (!zc->isZombie()) zc->notificationActiveIs(on);
  if (tableSub_) tableSub_->notificationActiveIs(on);
  for (auto const &[key, zm] : zelMroute_)
    if (!zm->isZombie()) zm->notificationActiveIs(on);
  for (auto const &[key, zb] : zelBoundaryMroute_)
    if (!zb->isZombie()) zb->notificationActiveIs(on);
  if (intfVlanSub_) intfVlanSub_->notificationActiveIs(on);
}

void MrouteSm::zelDoZombieReactors(bool zombie) {
  if (zombie == zombie_) return;
  // Retiring a route runs its cleanup, which may release the last outside reference to this
  // machine; the hold keeps it alive until the end of the method.
  Vorn::Hold hold(this);
  if (clock_) clock_->zelDoZombieReactors(zombie);
  for (auto const &[name, zc] : zelChip_) zc->zelDoZombieReactors(zombie);
  // The reactors are copied out as counted pointers, so the loop neither depends on the live
  // collection nor loses a reactor that is removed during the walk.
  std::vector<Vorn::Ptr<ZelMroute>> routes;
  routes.reserve(zelMroute_.size());
  for (auto const &[key, zm] : zelMroute_) routes.push_back(zm);
  for (auto const &zm : routes) zm->zelDoZombieReactors(zombie);
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> boundaries;
  boundaries.reserve(zelBoundaryMroute_.size());
  for (auto const &[key, zb] : zelBoundaryMroute_) boundaries.push_back(zb);
  for (auto const &zb : boundaries) zb->zelDoZombieReactors(zombie);
  // Set after the walks, so code called back from them still sees the previous state.
  zombie_ = zombie;
}

// ---- dispatch

void MrouteSm::fabricDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_ || !fabric_) return;
  if (attr == Fabric::attrChip_) handleChip(change.key<std::string>());
}

void MrouteSm::handleChip(std::string const &name) {
  // What the fabric holds now decides, not the kind of change. A chip replaced under its old name
  // thus reaches chipIs, which moves the existing reactor to the new object.
  if (auto chip = fabric_->chip(name))
    chipIs(chip);
  else
    chipDel(name);
}

void MrouteSm::tableDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_ || !mrouteTable_) return;
  if (attr == MrouteTable::attrMroute_)
    handleMroute(change.key<RouteKey>());
  else if (attr == MrouteTable::attrBoundaryMroute_)
    handleBoundaryMroute(change.key<RouteKey>());
  else if (attr == MrouteTable::attrMrouteBatchVersion_)
    handleMrouteBatchVersion();
}

void MrouteSm::handleMroute(RouteKey const &key) {
  // As with chips, the table's present content decides: a new object under a known key is an
  // update, and a key without an object is a deletion.
  if (auto route = mrouteTable_->mroute(key))
    mrouteIs(route);
  else
    mrouteDel(key);
}

void MrouteSm::handleBoundaryMroute(RouteKey const &key) {
  if (auto b = mrouteTable_->boundaryMroute(key))
    boundaryMrouteIs(b);
  else
    boundaryMrouteDel(key);
}

void MrouteSm::intfVlanDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_) return;
  if (attr == IntfVlanId::Table::attrInternalVlanId_) handleInternalVlanId(change.key<Nivo::IntfId>());
}

// ---- chips

void MrouteSm::chipIs(Vorn::Ptr<SwitchChip const> const &chip) {
  if (!chip) throw Zel::NullArgumentException("MrouteSm", "chip");
  std::string const &name = chip->name();
  if (chip->index() > maxChipIndex) {
    // Its bits would alias another chip's in the failure masks: leave it unwatched.
    drops_.drop("chip", fmt::format("{} has index {}; chip indexes above {} are not supported", name,
                                    chip->index(), maxChipIndex));
    // The name may still have a reactor from an earlier chip whose index was in range; it must not
    // go on watching a chip that has been replaced.
    chipDel(name);
    return;
  }
  if (auto const *cur = zelChip_.find(name)) {
    ZelChip *zc = cur->get();
    if (zc->chip() == chip.get()) return;
    // Moving the reactor runs its handlers, which could lead to its removal from zelChip_; the
    // extra reference keeps it valid for the line after.
    Vorn::Ptr<ZelChip> hold(zc);
    zc->notifierIs(chip.get());  // runs the three handlers on the new chip
    zc->zelDoZombieReactors(zombie_);
    handleBoundaryChip();
    return;
  }
  auto zc = Vorn::make<ZelChip>(this, chip.get());
  zc->handleAll();
  zc->notificationActiveIs(true);
  zelChip_.put(name, zc);
  // A machine that is already a zombie hands that state to the new reactor, and handleBoundaryChip
  // then does nothing.
  zc->zelDoZombieReactors(zombie_);
  handleBoundaryChip();
}

// A chip that joins the fabric gets the boundary fastdrops at once: the boundary must hold there
// too, not only from the VLAN's next change.
void MrouteSm::handleBoundaryChip() {
  if (zombie_ || zelBoundaryMroute_.empty()) return;
  // A snapshot without the zombies, since programming the fastdrops calls into the chips and back.
  // The update covers the whole fabric, not just the chip that joined.
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> boundaries;
  for (auto const &[key, zb] : zelBoundaryMroute_)
    if (!zb->isZombie()) boundaries.push_back(zb);
  for (auto const &zb : boundaries) zb->doUpdateFabricAll();
}

Vorn::PtrConst<SwitchChip> MrouteSm::chipDel(std::string const &name) {
  Vorn::Ptr<ZelChip> zc;
  // The reactor leaves the map before it is retired, so code called during its retirement no
  // longer finds it under this name.
  if (!zelChip_.take(name, &zc)) return nullptr;
  // The chip is read and held before the reactor is retired, so the caller still gets it
  // afterwards.
  Vorn::PtrConst<SwitchChip> chip(zc->chip());
  zc->zelDoZombieReactors(true);
  zc->mrouteSmIs(nullptr);
  zc->notificationActiveIs(false);
  return chip;
}

void MrouteSm::chipDelAll() {
  std::vector<std::string> names;
  for (auto const &[name, zc] : zelChip_) names.push_back(name);
  for (auto const &name : names) chipDel(name);
}

// The pointer is borrowed: it stays valid while the chip keeps its entry in zelChip_, and is null
// for an unknown name.
MrouteSm::ZelChip *MrouteSm::zelChip(std::string const &name) const {
  auto const *zc = zelChip_.find(name);
  return zc ? zc->get() : nullptr;
}

// ---- routes

void MrouteSm::mrouteIs(Vorn::PtrConst<Mroute> const &mroute) {
  if (!mroute) throw Zel::NullArgumentException("MrouteSm", "mroute");
  RouteKey const &key = mroute->key();
  if (auto const *cur = zelMroute_.find(key)) {
    Vorn::Ptr<ZelMroute> zm = *cur;
    // The same object again needs no work. This covers a route seen both by a notification and by
    // the walk in the constructor.
    if (zm->mroute() == mroute.get()) return;
    // A new object under a known key keeps its reactor, so whatever the reactor knows about the
    // route on the chips is not lost by a delete and a new start.
    zm->mrouteIs(mroute);
    zm->zelDoZombieReactors(zombie_);
    return;
  }
  auto zm = ZelMroute::ZelMrouteIs(mroute, this);
  zm->notificationActiveIs(true);
  zelMroute_.put(key, zm);
  zm->zelDoZombieReactors(zombie_);
}

Vorn::PtrConst<Mroute> MrouteSm::mrouteDel(RouteKey const &key) {
  Vorn::Ptr<ZelMroute> zm;
  if (!zelMroute_.take(key, &zm)) return nullptr;
  Vorn::PtrConst<Mroute> route(zm->mroute());
  zm->zelDoZombieReactors(true);  // runs its handleDel: the route leaves every chip
  // Cleared after the cleanup, which needs the machine. A review entry that still holds this
  // reactor is recognised by the null pointer: failedWalk deletes it and retryWalk passes over it.
  zm->mrouteSmIs(nullptr);
  zm->notificationActiveIs(false);
  return route;
}

void MrouteSm::mrouteDelAll() {
  // The keys are copied because each mrouteDel takes its entry out of the collection.
  std::vector<RouteKey> keys;
  keys.reserve(zelMroute_.size());
  for (auto const &[key, zm] : zelMroute_) keys.push_back(key);
  for (auto const &key : keys) mrouteDel(key);
}

Vorn::PtrConst<Mroute> MrouteSm::mroute(RouteKey const &key) const {
  auto const *zm = zelMroute_.find(key);
  return zm ? Vorn::PtrConst<Mroute>((*zm)->mroute()) : nullptr;
}

MrouteSm::ZelMroute *MrouteSm::zelMroute(RouteKey const &key) const {
  auto const *zm = zelMroute_.find(key);
  return zm ? zm->get() : nullptr;
}

// ---- boundary routes

void MrouteSm::boundaryMrouteIs(Vorn::PtrConst<BoundaryMroute> const &boundaryMroute) {
  if (!boundaryMroute) throw Zel::NullArgumentException("MrouteSm", "boundaryMroute");
  RouteKey const &key = boundaryMroute->key();
  if (auto const *cur = zelBoundaryMroute_.find(key)) {
    Vorn::Ptr<ZelBoundaryMroute> zb = *cur;
    // The same object again leaves the programmed VLANs untouched.
    if (zb->boundaryMroute() == boundaryMroute.get()) return;
    zb->boundaryMrouteIs(boundaryMroute);  // programs the new object's VLANs
    zb->zelDoZombieReactors(zombie_);
    return;
  }
  auto zb = Vorn::make<ZelBoundaryMroute>(this, boundaryMroute);
  zb->notificationActiveIs(true);
  zelBoundaryMroute_.put(key, zb);
  zb->zelDoZombieReactors(zombie_);
  // VLANs the boundary route lists already are programmed now, not at their next change.
  if (!zb->isZombie()) zb->doUpdateFabricAll();
}

Vorn::PtrConst<BoundaryMroute> MrouteSm::boundaryMrouteDel(RouteKey const &key) {
  Vorn::Ptr<ZelBoundaryMroute> zb;
  if (!zelBoundaryMroute_.take(key, &zb)) return nullptr;
  // The boundary route is held before its reactor is retired, for the same reason as in mrouteDel,
  // and the steps after it follow the same order.
  Vorn::PtrConst<BoundaryMroute> boundary(zb->boundaryMroute());
  zb->zelDoZombieReactors(true);  // runs its handleDel: its fastdrops leave every chip
  zb->mrouteSmIs(nullptr);
  zb->notificationActiveIs(false);
  return boundary;
}

void MrouteSm::boundaryMrouteDelAll() {
  std::vector<RouteKey> keys;
  keys.reserve(zelBoundaryMroute_.size());
  for (auto const &[key, zb] : zelBoundaryMroute_) keys.push_back(key);
  for (auto const &key : keys) boundaryMrouteDel(key);
}

MrouteSm::ZelBoundaryMroute *MrouteSm::zelBoundaryMroute(RouteKey const &key) const {
  auto const *zb = zelBoundaryMroute_.find(key);
  return zb ? zb->get() : nullptr;
}

// ---- batch commits, internal VLANs, dirty state

void MrouteSm::handleMrouteBatchVersion() {
  if (zombie_) return;
  DTRACE(th, 8, "handleMrouteBatchVersion");
  if (!fabric_) return;
  // This walks the fabric and not zelChip_, so a chip that chipIs left unwatched because of its
  // index gets its batch committed too.
  std::vector<Vorn::Ptr<SwitchChip>> chips;
  for (auto const &[name, chip] : fabric_->chipColl()) chips.push_back(chip);
  for (auto const &chip : chips) chip->doCommitRouteBatch();
}

// The interface is not used: a change of one internal VLAN refreshes the status of all routes,
// since there is no index here from an interface to the routes that use it. The cost grows with
// the number of routes.
void MrouteSm::handleInternalVlanId(Nivo::IntfId const &) {
  if (zombie_) return;
  std::vector<Vorn::Ptr<ZelMroute>> routes;
  routes.reserve(zelMroute_.size());
  for (auto const &[key, zm] : zelMroute_) routes.push_back(zm);
  for (auto const &zm : routes) zm->doUpdateStatus();
  // A route reactor brings the boundary route of its key along; the others go on their own.
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> boundaries;
  for (auto const &[key, zb] : zelBoundaryMroute_)
    if (!zelMroute_.has(key)) boundaries.push_back(zb);
  for (auto const &zb : boundaries) zb->doUpdateStatus();
}

// The overload without an interface must not be called; it ends the process even if the assertion
// before the abort lets control pass.
void MrouteSm::handleInternalVlanId() { ZEL_ASSERT(false); std::abort(); }

// Without a table or its dirty information a route counts as not dirty, so the review goes on to
// program it instead of holding it back.
bool MrouteSm::isDirty(Mroute const &mroute) const {
  DTRACE(th, 8, "isDirty");
  if (!mrouteTable_) return false;
  auto const &dirtyInfo = mrouteTable_->dirtyInfo();
  if (!dirtyInfo) return false;
  bool const dirty = dirtyInfo->mrouteDirty(mroute);
  if (dirty) DTRACE(th, 9, "dirty {}", dirtyInfo->mrouteDirtyInfoStr(mroute));
  return dirty;
}

void MrouteSm::handleDel() {
  DTRACE(th, 8, "handleDel");
  DTRACE(th, 8, "Members: {}", zelMroute_.size());
  // This covers the ordinary routes. In teardown the boundary routes leave the chips through
  // zelDoZombieReactors, which follows.
  mrouteDelAll();
}

// ---- failed-route collections

void MrouteSm::failedMrouteIs(ReviewMroute const &value) {
  // An unchanged entry stops here, so a route that keeps failing for the same reason does not
  // recompute the counts or touch the published status.
  if (auto const *cur = failedMroute_.find(value.key); cur && *cur == value) return;
  failedMroute_.put(value.key, value);
  handleFailedMroute(value.key);
}

MrouteSm::ReviewMroute MrouteSm::failedMrouteDel(RouteKey const &key) {
  ReviewMroute old;
  if (!failedMroute_.take(key, &old)) return old;
  // Called after the entry has left the collection, so that the recount sees the smaller size and
  // can take back the resource-full state.
  handleFailedMroute(key);
  return old;
}

void MrouteSm::failedMrouteDelAll() {
  std::vector<RouteKey> keys;
  for (auto const &[key, v] : failedMroute_) keys.push_back(key);
  for (auto const &key : keys) failedMrouteDel(key);
}

MrouteSm::ReviewMroute MrouteSm::failedMroute(RouteKey const &key) const {
  auto const *v = failedMroute_.find(key);
  return v ? *v : ReviewMroute();
}

// Waiting for a retry is not a failure: unlike failedMrouteIs this leaves the failure count and
// the resource-full flag alone.
void MrouteSm::retryMrouteIs(ReviewMroute const &value) { retryMroute_.put(value.key, value); }

MrouteSm::ReviewMroute MrouteSm::retryMrouteDel(RouteKey const &key) {
  ReviewMroute old;
  retryMroute_.take(key, &old);
  return old;
}

void MrouteSm::retryMrouteDelAll() { retryMroute_.clear(); }

MrouteSm::ReviewMroute MrouteSm::retryMroute(RouteKey const &key) const {
  auto const *v = retryMroute_.find(key);
  return v ? *v : ReviewMroute();
}

void MrouteSm::routeAllocFailedMrouteIs(RouteKey const &key, bool value) { routeAllocFailedMroute_.put(key, value); }

bool MrouteSm::routeAllocFailedMrouteDel(RouteKey const &key) {
  bool old = false;
  routeAllocFailedMroute_.take(key, &old);
  return old;
}

void MrouteSm::routeAllocFailedMrouteDelAll() { routeAllocFailedMroute_.clear(); }

// A key that is not in the collection and a key stored with false give the same answer.
bool MrouteSm::routeAllocFailedMroute(RouteKey const &key) const {
  auto const *v = routeAllocFailedMroute_.find(key);
  return v && *v;
}

// Brings everything derived from the failed collection up to date after an entry was stored or
// removed: the allocation failures, the published count, the family's flag and the log. The entry
// is looked up again, so null stands for a removal.
void MrouteSm::handleFailedMroute(RouteKey const &key) {
  auto const *value = failedMroute_.find(key);
  DTRACE(th, 8, "MrouteSm::handleFailedMroute({},{}) reason: {:x}", key.source(), key.group(),
         value ? value->reason : 0u);
  // Any bit in the upper half of the reason puts the route among the allocation failures. A reason
  // of 0x00010002 enters the set, while 0x00000002 takes the key out of it, also when an earlier
  // reason had put it there.
  if (value && (value->reason & 0xFFFF0000u))
    routeAllocFailedMroute_.put(key, true);
  else
    routeAllocFailedMroute_.erase(key);
  // A root that was replaced leaves the shared counts and the family flag to its successor.
  if (retired() || !mfib_) return;
  bool const oifFailuresSilent = rootSm_ && rootSm_->noLoggingForOifFailures();
  // With silent OIF failures only the allocation failures can raise the flag. Three failed routes
  // whose reasons use the lower half alone give a count of 0 instead of 3, while the published
  // failedMroutes still reads 3.
  std::size_t const count = oifFailuresSilent ? routeAllocFailedMroute_.size() : failedMroute_.size();
  if (auto vrfStatus = mfib_->vrfStatus(vrfName_))
    vrfStatus->failedMroutesIs(static_cast<std::uint32_t>(failedMroute_.size()));
  // The flag belongs to the address family: it is set while any VRF of the family has failures.
  bool const full = rootSm_ ? rootSm_->vrfResourceFullIs(vrfName_, count != 0) : count != 0;
  // The old flag is compared with the new value before it is overwritten below, so a message is
  // raised on a transition and not at each further failure.
  if (!mfib_->hwResourceFull() && full)
    MrouteLog::hwResourceFull().raise("");
  else if (mfib_->hwResourceFull() && !full)
    MrouteLog::hwResourceNormal().raise();
  mfib_->hwResourceFullIs(full);
}

// ---- the review

void MrouteSm::reviewTimerIs(ZelClock *notifiee, double fillInterval, std::uint32_t credits, double minDelay,
                             double maxDelay) {
  // For the same reactor just the parameters change and the timer object with its state survives;
  // another reactor gets a new timer.
  if (reviewTimer_ && reviewTimer_->reactor() == notifiee) {
    reviewTimer_->parametersIs(fillInterval, credits, minDelay, maxDelay);
    return;
  }
  reviewTimer_ = Vorn::make<Tumo::ReviewTimer>(notifiee, fillInterval, credits, minDelay, maxDelay);
}

void MrouteSm::reviewTimerDel() { reviewTimer_.reset(); }

double MrouteSm::timeMin() const noexcept { return clock_ ? clock_->timeMin() : Zel::Clock::never; }

void MrouteSm::doKickReview() {
  DTRACE(th, 8, "doKickReview");
  // A request that comes before initialization is dropped, which is why handleInitialized looks at
  // retryMroute_ and asks again.
  if (!initialized_ || dying_ || !reviewTimer_) return;
  reviewTimer_->doUpdateNextReview();
}

void MrouteSm::handleClock() {
  DTRACE(th, 8, "handleClock");
  Flitlog::BlockTimer timer(MrouteTrace::ring(), "void Fanorel::MrouteSm::handleClock()");
  // The wake-up that led here is used up first, so that one set during the walks below is not
  // overwritten at the end.
  if (clock_) clock_->timeMinIs(Zel::Clock::never);
  if (!initialized_ || !clock_ || !clock_->clock()) return;
  Vorn::Hold hold(this);
  double const t0 = clock_->clock()->now();
  // Reported before the walks, so the timer already knows of this review if one of them asks for
  // the next.
  if (reviewTimer_) reviewTimer_->lastReviewTimeIs(t0);
  failedWalk();
  DTRACE(th, 8, "handleClock : Reviewing failed mroutes took {} sec", clock_->clock()->now() - t0);
  retryWalk();
  boundaryWalk();
  DTRACE(th, 8, "handleClock took {} sec", clock_->clock()->now() - t0);
}

void MrouteSm::failedWalk() {
  // Only the visited entry changes during its visit, and the list nodes are stable, so the walk
  // steps past it first.
  for (auto it = failedMroute_.begin(); it != failedMroute_.end();) {
    auto const next = std::next(it);
    // Key and reactor are copied out of the entry, because the visit may erase it and both are
    // still used afterwards.
    RouteKey const key = it->first;
    Vorn::Ptr<ZelMroute> zm = it->second.mroute;
    // An entry is obsolete when its reactor is absent, detached from the machine or no longer has
    // a reason to fail. It is removed through failedMrouteDel, so the counts and the resource-full
    // flag follow.
    if (!zm || !zm->mrouteSm() || zm->reason() == 0) {
      failedMrouteDel(key);
      it = next;
      continue;
    }
    Mroute const *route = zm->mroute();
    if (route && isDirty(*route)) {
      DTRACE(th, 9, "Skipping doUpdateFabric for {},{}", key.source(), key.group());
      // A dirty route is not programmed from here. With its reason at 0, an entry that is still in
      // the collection at the next walk is dropped by the test above.
      zm->reasonIs(0);
      it = next;
      continue;
    }
    if (zm->reason() & ZelMroute::invalidRouteBit) {
      // Its values are out of range: no review can program it; its next change will.
      it = next;
      continue;
    }
    FLTRACE(MrouteTrace::ring(), 8, "handleClock, adding oif set for %s/%s", key.source(), key.group());
    zm->doUpdateFabric();
    if (zm->reason() != 0) {
      DTRACE(th, 8, "Failed to reload {},{}", key.source(), key.group());
      // The first route that fails again ends the walk and keeps its entry. If the first of three
      // routes is programmed and the second fails, the third is not tried until a later review,
      // which begins at the front again. This keeps a full chip from being asked once per failed
      // route.
      break;
    }
    DTRACE(th, 8, "Successfully reloaded {},{}", key.source(), key.group());
    it = next;
  }
}

void MrouteSm::retryWalk() {
  // A route still not ready enters the collection again during its visit: walk what is there now.
  std::vector<ReviewMroute> entries;
  entries.reserve(retryMroute_.size());
  for (auto const &[key, v] : retryMroute_) entries.push_back(v);
  for (auto const &entry : entries) {
    // An earlier visit in this walk may have removed the entry, for example together with its
    // route; the snapshot alone does not prove that a retry is still wanted.
    if (!retryMroute_.has(entry.key)) continue;
    // Removed before the visit: a route that is still not ready stores itself again during
    // doUpdateFabric, and a removal afterwards would lose that request.
    retryMrouteDel(entry.key);
    ZelMroute *zm = entry.mroute.get();
    if (!zm || !zm->mrouteSm()) continue;
    if (zm->mroute() && isDirty(*zm->mroute())) {
      DTRACE(th, 9, "Skipping doUpdateFabric for {},{}", entry.key.source(), entry.key.group());
      continue;
    }
    zm->doUpdateFabric();
  }
}

// Boundary fastdrops that failed are retried with the failed routes: a boundary left without its
// drop would let the traffic through. Like the failed walk, it stops at the first that still fails.
void MrouteSm::boundaryWalk() {
  // The failed reactors are collected as counted pointers, so a retry may change the boundary
  // collection without disturbing the loop.
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> failed;
  for (auto const &[key, zb] : zelBoundaryMroute_)
    if (zb->reason() != 0 && !zb->isZombie()) failed.push_back(zb);
  for (auto const &zb : failed) {
    // A reactor retired by an earlier retry has lost its machine and is skipped.
    if (!zb->mrouteSm()) continue;
    if (!zb->doRetryFailed()) break;
  }
}

// ---- route status and group responses

void MrouteSm::cleanupMfibHwStatus(RouteKey const &key) {
  DTRACE(th, 8, "MrouteSm::cleanupMfibHwStatus({},{})", key.source(), key.group());
  auto hwMfib = mfib_ ? mfib_->vrfStatus(vrfName_) : nullptr;
  // The caller has to make sure that the VRF has a status; it is used below without another test.
  ZEL_ASSERT(hwMfib);
  // A programmer that replaced this one's root owns the key's status now.
  if (successorHoldsStatus(key)) return;
  ZelBoundaryMroute *zb = zelBoundaryMroute(key);
  if (!zb) {
    // No boundary route shares the key, so nobody else needs the entry and it goes as a whole.
    hwMfib->routeDel(key);
    return;
  }
  // The boundary route of the key keeps the entry: what the ordinary route wrote goes.
  if (auto rs = hwMfib->route(key)) {
    rs->acceptingIntfIdIs(Nivo::IntfId());
    rs->notifyingIntfIdIs(Nivo::IntfId());
    rs->staticFastdropIntfIdIs(Nivo::IntfId());
    rs->frrIntfIdIs(Nivo::IntfId());
    rs->noRpfIs(false);
    // The flags are rebuilt from the boundary route's own reason, so failures of the ordinary
    // route do not linger in them.
    rs->hwFlagsIs(routeStatusHwFlags(zb->reason()));
    // Runs last, so that what the boundary route itself publishes is written over the fields just
    // cleared.
    zb->doUpdateStatus();
  }
}

void MrouteSm::populateMcastGroupStatus(Vorn::Ptr<MtableOifSet> const &oifSet, Mroute const &mroute) {
  if (!mcastGroupResponseStatus_) return;
  auto const groupKey = mroute.key().mcastGroup();
  auto response = mcastGroupResponseStatus_->responseIs(groupKey);
  response->successIs(true);
  // Id 0 reports success without an OIF set.
  response->multicastIdIs(oifSet ? oifSet->getOifSetId() : 0);
  // Echoing the request's id lets the requester match the answer to what it asked.
  response->requestIdIs(mroute.mcastGroupRequestId());
  // Raised after the other fields are filled in, so a reader that waits for a new response id
  // finds a complete answer.
  response->responseIdInc(1);
  DTRACE(th, 8, "populateMcastGroupStatus;mroute: {};multicastId: {}", groupKey, response->multicastId());
}

// Publishes a refusal once per request. If request 7 fails twice, the second call returns early; a
// failure of request 8, or of request 7 after a success, is published with a new response id.
void MrouteSm::failMcastGroupStatus(Mroute const &mroute) {
  if (!mcastGroupResponseStatus_) return;
  auto const groupKey = mroute.key().mcastGroup();
  // The requester has this answer already: nothing new to tell.
  if (auto cur = mcastGroupResponseStatus_->response(groupKey);
      cur && !cur->success() && cur->requestId() == mroute.mcastGroupRequestId())
    return;
  auto response = mcastGroupResponseStatus_->responseIs(groupKey);
  response->successIs(false);
  response->multicastIdIs(0);
  response->requestIdIs(mroute.mcastGroupRequestId());
  response->responseIdInc(1);
  DTRACE(th, 8, "failMcastGroupStatus;mroute: {};requestId: {}", groupKey, mroute.mcastGroupRequestId());
}

// Takes back the answer for the route's group, whether it was a success or a failure.
void MrouteSm::deleteMcastGroupStatus(RouteKey const &key) {
  if (!mcastGroupResponseStatus_) return;
  auto const groupKey = key.mcastGroup();
  mcastGroupResponseStatus_->responseDel(groupKey);
  DTRACE(th, 8, "deleteMcastGroupStatus;mroute: {};grpKey: {}", key, groupKey);
}

// Writes a prefix for trace lines, such as MrouteSm(default):: for the VRF named default.
std::ostream &operator<<(std::ostream &os, MrouteSm const &sm) {
  return os << "MrouteSm(" << sm.vrfName() << ")::";
}

}  // namespace Fanorel
