#include "programmer/sync/MrouteSm.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "programmer/common/MrouteLog.h"
#include "programmer/common/MrouteTrace.h"
#include "programmer/sync/MrouteRootSm.h"
#include "programmer/sync/ZelBoundaryMroute.h"
#include "programmer/sync/ZelMroute.h"
#include "trace/BlockTimer.h"
#include "zel/Assert.h"
#include "zel/Exception.h"
#include "zel/System.h"

namespace Fanorel {

namespace {
auto *const th = MrouteTrace::debug();
}  // namespace

// ---- ReviewMroute

MrouteSm::ReviewMroute::ReviewMroute() = default;
MrouteSm::ReviewMroute::ReviewMroute(RouteKey const &k, std::uint32_t r, Vorn::Ptr<ZelMroute> m)
    : key(k), reason(r), mroute(std::move(m)) {}
MrouteSm::ReviewMroute::ReviewMroute(ReviewMroute const &) = default;
MrouteSm::ReviewMroute::ReviewMroute(ReviewMroute &&) noexcept = default;
MrouteSm::ReviewMroute &MrouteSm::ReviewMroute::operator=(ReviewMroute const &) = default;
MrouteSm::ReviewMroute &MrouteSm::ReviewMroute::operator=(ReviewMroute &&) noexcept = default;
MrouteSm::ReviewMroute::~ReviewMroute() = default;

bool MrouteSm::ReviewMroute::operator==(ReviewMroute const &o) const {
  return this == &o || (reason == o.reason && mroute == o.mroute && key == o.key);
}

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

// The chip publishes every route it allocates; this reactor takes only the resource signals, so
// those notices pass it by.
MrouteSm::ZelChip::ZelChip(MrouteSm *mrouteSm, SwitchChip const *chip)
    : Zel::NotifieeConst(chip), mrouteSm_(mrouteSm), name_(chip->name()) {
  static Zel::AttrsTaken const taken{SwitchChip::attrMrouteTcamFree_, SwitchChip::attrMtableFree_,
                                     SwitchChip::attrMrouteReviewKick_};
  attrsTakenIs(taken);
}

void MrouteSm::ZelChip::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie() || !mrouteSm_) return;
  if (attr == SwitchChip::attrMrouteTcamFree_)
    handleTcamFree();
  else if (attr == SwitchChip::attrMtableFree_)
    handleMtableFree();
  else if (attr == SwitchChip::attrMrouteReviewKick_)
    handleMrouteReviewKick();
}

std::uint32_t MrouteSm::ZelChip::routeFailedDec(std::uint32_t n) noexcept {
  if (n > routeFailed_) {
    DTRACE(th, 1, "Chip {}: routeFailed {} cannot drop by {}", name_, routeFailed_, n);
    n = routeFailed_;
  }
  return routeFailed_ -= n;
}

std::uint32_t MrouteSm::ZelChip::oifFailedDec(std::uint32_t n) noexcept {
  if (n > oifFailed_) {
    DTRACE(th, 1, "Chip {}: oifFailed {} cannot drop by {}", name_, oifFailed_, n);
    n = oifFailed_;
  }
  return oifFailed_ -= n;
}

void MrouteSm::ZelChip::handleAll() {
  if (isZombie()) return;
  handleTcamFree();
  if (isZombie()) return;
  handleMtableFree();
  if (isZombie()) return;
  handleMrouteReviewKick();
}

void MrouteSm::ZelChip::handleInit() {
  handleAll();
  if (mrouteSm_) mrouteSm_->handleChips(true);
}

void MrouteSm::ZelChip::postRepoint() {
  if (!mrouteSm_) return;
  Vorn::Hold hold(this);
  handleAll();
  if (mrouteSm_) mrouteSm_->handleChips(true);
}

void MrouteSm::ZelChip::handleDel() {
  if (!mrouteSm_) return;
  if (chip()) mrouteSm_->handleChipGone(chip()->index());
  mrouteSm_->handleChips(false);
}

void MrouteSm::ZelChip::handleTcamFree() {
  DTRACE(th, 8, "handleTcamFree");
  if (!mrouteSm_ || !chip()) return;
  if (chip()->mrouteTcamFree() && routeFailed_ != 0) mrouteSm_->doKickReview();
}

void MrouteSm::ZelChip::handleMtableFree() {
  DTRACE(th, 8, "handleMtableFree");
  if (!mrouteSm_ || !chip()) return;
  if (!chip()->mtableFree()) return;
  lastOifFailure_ = 0;
  if (oifFailed_ != 0) mrouteSm_->doKickReview();
}

void MrouteSm::ZelChip::handleMrouteReviewKick() {
  DTRACE(th, 8, "handleMrouteReviewKick");
  if (!mrouteSm_ || !chip()) return;
  if (routeFailed_ != 0) mrouteSm_->doKickReview();
}

// ---- ZelClock

void MrouteSm::ZelClock::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie() || !mrouteSm_) return;
  if (attr == Zel::Clock::attrTimeMin_) mrouteSm_->handleClock();
}

// ---- construction and teardown

MrouteSm::MrouteSm(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric, MrouteTable const *mrouteTable,
                   HwStatus *mfib, IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
                   Multicast::Group::Status *mcastGroupResponseStatus, bool hwProgrammerPublishVxlanFilteredOifSet)
    : vrfName_(vrfName),
      publishFiltered_(hwProgrammerPublishVxlanFilteredOifSet),
      fabric_(fabric),
      mrouteTable_(mrouteTable),
      mfib_(mfib),
      intfVlanIdTable_(intfVlanIdTable),
      rootSm_(rootSm),
      mcastGroupResponseStatus_(mcastGroupResponseStatus),
      drops_(th) {
  try {
    if (clock) {
      clock_ = Vorn::make<ZelClock>(this, clock);
      clock_->notificationActiveIs(true);
    }
    zelChip_ = Vorn::make<ChipColl>(ChipColl::Hooks{
        .attr = Fabric::attrChip_,
        .lookup = [](Fabric const &f, std::string const &name) { return Vorn::PtrConst<SwitchChip>(f.chip(name)); },
        .keys =
            [](Fabric const &f, auto const &fn) {
              for (auto const &[name, chip] : f.chipColl()) fn(name);
            },
        .make = [this](std::string const &, SwitchChip const *chip) { return zelChipIs(*chip); },
        .onEntry = nullptr});
    zelMroute_ = Vorn::make<MrouteColl>(MrouteColl::Hooks{
        .attr = MrouteTable::attrMroute_,
        .lookup = [this](MrouteTable const &t, RouteKey const &key) { return tableLookup(t, key); },
        .keys =
            [](MrouteTable const &t, auto const &fn) {
              for (auto const &[key, r] : t.mroute()) fn(key);
            },
        .make = [this](RouteKey const &, Mroute const *route) { return ZelMroute::ZelMrouteIs(route, this); },
        .onEntry = nullptr,
        // A table notice carries the route it stored: no second descent per new route.
        .entryFromChange = true});
    zelBoundaryMroute_ = Vorn::make<BoundaryMrouteColl>(BoundaryMrouteColl::Hooks{
        .attr = MrouteTable::attrBoundaryMroute_,
        .lookup = [](MrouteTable const &t,
                     RouteKey const &key) { return Vorn::PtrConst<BoundaryMroute>(t.boundaryMroute(key)); },
        .keys =
            [](MrouteTable const &t, auto const &fn) {
              for (auto const &[key, b] : t.boundaryMroute()) fn(key);
            },
        .make =
            [this](RouteKey const &, BoundaryMroute const *b) {
              return Vorn::make<ZelBoundaryMroute>(this, Vorn::PtrConst<BoundaryMroute>(b));
            },
        .onEntry = nullptr});
    if (mrouteTable_)
      tableSub_ = Vorn::make<Zel::Subscription<MrouteSm>>(this, &MrouteSm::tableDispatch, mrouteTable_.get());
    if (intfVlanIdTable_)
      intfVlanSub_ = Vorn::make<Zel::Subscription<MrouteSm>>(this, &MrouteSm::intfVlanDispatch, intfVlanIdTable_.get());
    for (auto *s : {tableSub_.get(), intfVlanSub_.get()})
      if (s) s->notificationActiveIs(true);
    handleClock();
    // The chips, then every route (each programmed here, before initialization), then the
    // boundary routes with the VLANs they list.
    if (fabric_) zelChip_->sourceIs(fabric_.get());
    if (mrouteTable_) {
      // Following the whole table asks for every key in the table's order (twice): one cursor
      // walks along instead of a search per key.
      tableWalk_.emplace(mrouteTable_->mrouteCursor());
      zelMroute_->sourceIs(mrouteTable_.get());
      tableWalk_.reset();
      zelBoundaryMroute_->sourceIs(mrouteTable_.get());
    }
    handleInitialized();
  } catch (...) {
    teardown();
    throw;
  }
}

MrouteSm::~MrouteSm() { teardown(); }

void MrouteSm::teardown() {
  if (dying_) return;
  dying_ = true;
  hasNotificationActiveIs(false);
  for (auto *s : {tableSub_.get(), intfVlanSub_.get()})
    if (s) s->notificationActiveIs(false);
  handleDel();
  // Every route and boundary reactor leaves the hardware on entering the zombie state.
  zelDoZombieReactors(true);
  if (clock_) clock_->mrouteSmIs(nullptr);
  if (tableSub_) tableSub_->ownerDel();
  if (intfVlanSub_) intfVlanSub_->ownerDel();
  // The review collections hold route reactors: empty them before the reactors go.
  failedMroute_.clear();
  outOfRangeFailed_ = 0;
  retryMroute_.clear();
  routeAllocFailedMroute_.clear();
  reviewTimer_.reset();
  programmedChips_.clear();
  if (zelMroute_)
    for (auto const &[key, zm] : zelMroute_->reactors()) zm->mrouteSmIs(nullptr);
  if (zelBoundaryMroute_)
    for (auto const &[key, zb] : zelBoundaryMroute_->reactors()) zb->mrouteSmIs(nullptr);
  if (zelChip_)
    for (auto const &[name, zc] : zelChip_->reactors()) zc->mrouteSmIs(nullptr);
  zelMroute_.reset();
  zelBoundaryMroute_.reset();
  zelChip_.reset();
}

Vorn::Ptr<MrouteSm> MrouteSm::MrouteSmIs(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                         MrouteTable const *mrouteTable, HwStatus *mfib,
                                         IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
                                         Multicast::Group::Status *mcastGroupResponseStatus,
                                         bool hwProgrammerPublishVxlanFilteredOifSet) {
  auto sm = Vorn::make<MrouteSm>(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, rootSm,
                                 mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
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
  std::vector<RouteKey> stale;
  if (!mrouteTable_) {
    for (auto const &[key, status] : vrfStatus->route()) stale.push_back(key);
  } else {
    // The statuses and the table's routes are both in key order: one walk of the table along the
    // statuses, not a search per status.
    auto const &routes = mrouteTable_->mroute();
    auto route = routes.begin();
    for (auto const &[key, status] : vrfStatus->route()) {
      while (route != routes.end() && route->first < key) ++route;
      if (route != routes.end() && route->first == key) continue;
      // A boundary route of the same key owns the status entry as well.
      if (!mrouteTable_->boundaryMrouteHas(key)) stale.push_back(key);
    }
  }
  for (auto const &key : stale) vrfStatus->routeDel(key);
}

bool MrouteSm::retired() const { return rootSm_ && rootSm_->retired(); }

bool MrouteSm::successorHoldsStatus(RouteKey const &key) const {
  return rootSm_ && rootSm_->successorHolds(vrfName_, key);
}

// ---- notification on and off, zombie state

void MrouteSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  if (on && dying_) return;
  active_ = on;
  if (clock_ && !clock_->isZombie()) clock_->notificationActiveIs(on);
  if (zelChip_) zelChip_->notificationActiveIs(on);
  if (tableSub_) tableSub_->notificationActiveIs(on);
  if (zelMroute_) zelMroute_->notificationActiveIs(on);
  if (zelBoundaryMroute_) zelBoundaryMroute_->notificationActiveIs(on);
  if (intfVlanSub_) intfVlanSub_->notificationActiveIs(on);
}

void MrouteSm::zelDoZombieReactors(bool zombie) {
  if (zombie == zombie_) return;
  Vorn::Hold hold(this);
  if (clock_) clock_->zelDoZombieReactors(zombie);
  if (zelChip_) zelChip_->zelDoZombieReactors(zombie);
  if (zelMroute_) zelMroute_->zelDoZombieReactors(zombie);
  if (zelBoundaryMroute_) zelBoundaryMroute_->zelDoZombieReactors(zombie);
  zombie_ = zombie;
}

// ---- dispatch

// Routes and boundary routes come through their collections; the table's batch comes here.
void MrouteSm::tableDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (zombie_ || !mrouteTable_) return;
  if (attr == MrouteTable::attrMrouteBatchVersion_) handleMrouteBatchVersion();
}

void MrouteSm::intfVlanDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (zombie_) return;
  if (attr == IntfVlanId::Table::attrInternalVlanId_) handleInternalVlanId(change.key<Nivo::IntfId>());
}

// ---- chips

// A chip whose index does not fit the failure masks would alias another chip's bits: it is not
// watched.
Vorn::Ptr<MrouteSm::ZelChip> MrouteSm::zelChipIs(SwitchChip const &chip) {
  if (chip.index() > maxChipIndex) {
    drops_.drop("chip", fmt::format("{} has index {}; chip indexes above {} are not supported", chip.name(),
                                    chip.index(), maxChipIndex));
    return nullptr;
  }
  return Vorn::make<ZelChip>(this, &chip);
}

void MrouteSm::chipIs(Vorn::Ptr<SwitchChip const> const &chip) {
  if (!chip) throw Zel::NullArgumentException("MrouteSm", "chip");
  std::string const name = chip->name();
  zelChip_->onAttribute(Fabric::attrChip_, Zel::Change::keyed(name));
}

std::size_t MrouteSm::chips() const noexcept { return zelChip_ ? zelChip_->size() : 0; }

MrouteSm::ZelChip *MrouteSm::zelChip(std::string const &name) const {
  return zelChip_ ? zelChip_->reactor(name) : nullptr;
}

MrouteSm::ZelChipMap const &MrouteSm::zelChipColl() const noexcept { return zelChip_->reactors(); }

void MrouteSm::handleChips(bool joined) {
  programmedChips_.clear();
  if (fabric_ && zelChip_) {
    for (auto const &[name, zc] : zelChip_->reactors()) {
      auto chip = fabric_->chip(name);
      // A chip replaced under its name by one whose index does not fit stays unprogrammed.
      if (!chip || chip.get() != zc->chip() || chip->index() > maxChipIndex) continue;
      programmedChips_.push_back(ProgrammedChip{chip, zc.get(), chip->index()});
    }
  }
  if (joined) handleBoundaryChip();
}

// The counts a route holds for a chip belong to that chip's reactor: they go with it, and a chip
// that takes the index later starts from its own.
void MrouteSm::handleChipGone(std::uint32_t index) {
  if (zelMroute_)
    for (auto const &[key, zm] : zelMroute_->reactors()) zm->chipCountsDel(index);
  if (zelBoundaryMroute_)
    for (auto const &[key, zb] : zelBoundaryMroute_->reactors()) zb->chipCountsDel(index);
}

MrouteSm::ProgrammedChip const *MrouteSm::programmedChip(SwitchChip const *chip) const {
  for (auto const &pc : programmedChips_)
    if (pc.chip.get() == chip) return &pc;
  return nullptr;
}

// A chip that joins the fabric gets the boundary fastdrops at once: the boundary must hold there
// too, not only from the VLAN's next change.
void MrouteSm::handleBoundaryChip() {
  if (zombie_ || !zelBoundaryMroute_ || zelBoundaryMroute_->size() == 0) return;
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> boundaries;
  for (auto const &[key, zb] : zelBoundaryMroute_->reactors())
    if (!zb->isZombie()) boundaries.push_back(zb);
  for (auto const &zb : boundaries) zb->doUpdateFabricAll();
}

// ---- routes

Vorn::PtrConst<Mroute> MrouteSm::tableLookup(MrouteTable const &t, RouteKey const &key) {
  if (!tableWalk_) return t.mroute(key);
  auto &walk = *tableWalk_;
  if (walk.done() || !(walk.key() == key)) {
    walk = t.mrouteCursor(key);
    if (walk.done() || !(walk.key() == key)) return nullptr;
  }
  Vorn::PtrConst<Mroute> route(walk.entry().second);
  walk.advance();
  return route;
}

void MrouteSm::mrouteIs(Vorn::PtrConst<Mroute> const &mroute) {
  if (!mroute) throw Zel::NullArgumentException("MrouteSm", "mroute");
  RouteKey const key = mroute->key();
  zelMroute_->onAttribute(MrouteTable::attrMroute_, Zel::Change::keyed(key));
}

Vorn::PtrConst<Mroute> MrouteSm::mroute(RouteKey const &key) const {
  auto *zm = zelMroute(key);
  return zm ? Vorn::PtrConst<Mroute>(zm->mroute()) : nullptr;
}

MrouteSm::ZelMroute *MrouteSm::zelMroute(RouteKey const &key) const {
  return zelMroute_ ? zelMroute_->reactor(key) : nullptr;
}

std::size_t MrouteSm::zelMrouteCount() const noexcept { return zelMroute_ ? zelMroute_->size() : 0; }

MrouteSm::ZelMrouteMap const &MrouteSm::zelMrouteColl() const noexcept { return zelMroute_->reactors(); }

// ---- boundary routes

void MrouteSm::boundaryMrouteIs(Vorn::PtrConst<BoundaryMroute> const &boundaryMroute) {
  if (!boundaryMroute) throw Zel::NullArgumentException("MrouteSm", "boundaryMroute");
  RouteKey const key = boundaryMroute->key();
  zelBoundaryMroute_->onAttribute(MrouteTable::attrBoundaryMroute_, Zel::Change::keyed(key));
}

MrouteSm::ZelBoundaryMroute *MrouteSm::zelBoundaryMroute(RouteKey const &key) const {
  return zelBoundaryMroute_ && zelBoundaryMroute_->size() != 0 ? zelBoundaryMroute_->reactor(key) : nullptr;
}

std::size_t MrouteSm::zelBoundaryMrouteCount() const noexcept {
  return zelBoundaryMroute_ ? zelBoundaryMroute_->size() : 0;
}

MrouteSm::ZelBoundaryMrouteMap const &MrouteSm::zelBoundaryMrouteColl() const noexcept {
  return zelBoundaryMroute_->reactors();
}

// ---- batch commits, internal VLANs, dirty state

void MrouteSm::handleMrouteBatchVersion() {
  if (zombie_) return;
  DTRACE(th, 8, "handleMrouteBatchVersion");
  if (!fabric_) return;
  std::vector<Vorn::Ptr<SwitchChip>> chips;
  for (auto const &[name, chip] : fabric_->chipColl()) chips.push_back(chip);
  for (auto const &chip : chips) chip->doCommitRouteBatch();
}

void MrouteSm::handleInternalVlanId(Nivo::IntfId const &) {
  if (zombie_) return;
  std::vector<Vorn::Ptr<ZelMroute>> routes;
  routes.reserve(zelMroute_->size());
  for (auto const &[key, zm] : zelMroute_->reactors()) routes.push_back(zm);
  for (auto const &zm : routes) zm->doUpdateStatus();
  // A route reactor brings the boundary route of its key along; the others go on their own.
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> boundaries;
  for (auto const &[key, zb] : zelBoundaryMroute_->reactors())
    if (!zelMroute(key)) boundaries.push_back(zb);
  for (auto const &zb : boundaries) zb->doUpdateStatus();
}

void MrouteSm::handleInternalVlanId() {
  ZEL_ASSERT(false);
  std::abort();
}

bool MrouteSm::isDirty(Mroute const &mroute) const {
  DTRACE(th, 8, "isDirty");
  if (!mrouteTable_) return false;
  auto const &dirtyInfo = mrouteTable_->dirtyInfo();
  if (!dirtyInfo) return false;
  bool const dirty = dirtyInfo->mrouteDirty(mroute);
  if (dirty) DTRACE(th, 9, "dirty {}", dirtyInfo->mrouteDirtyInfoStr(mroute));
  return dirty;
}

// The route reactors leave the hardware: they enter the zombie state (the collection stays, so a
// revived programmer brings them back).
void MrouteSm::handleDel() {
  DTRACE(th, 8, "handleDel");
  DTRACE(th, 8, "Members: {}", zelMrouteCount());
  if (zelMroute_) zelMroute_->zelDoZombieReactors(true);
}

// ---- failed-route collections

// An entry without chip bits failed only for values out of range: no hardware is short for it.
static bool resourceFailure(MrouteSm::ReviewMroute const &value) { return value.reason != 0; }

void MrouteSm::failedMrouteIs(ReviewMroute const &value) {
  auto const *cur = failedMroute_.find(value.key);
  if (cur && *cur == value) return;
  if (cur && !resourceFailure(*cur)) --outOfRangeFailed_;
  if (!resourceFailure(value)) ++outOfRangeFailed_;
  failedMroute_.put(value.key, value);
  handleFailedMroute(value.key);
}

MrouteSm::ReviewMroute MrouteSm::failedMrouteDel(RouteKey const &key) {
  ReviewMroute old;
  if (!failedMroute_.take(key, &old)) return old;
  if (!resourceFailure(old)) --outOfRangeFailed_;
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

bool MrouteSm::routeAllocFailedMroute(RouteKey const &key) const {
  auto const *v = routeAllocFailedMroute_.find(key);
  return v && *v;
}

void MrouteSm::handleFailedMroute(RouteKey const &key) {
  auto const *value = failedMroute_.find(key);
  DTRACE(th, 8, "MrouteSm::handleFailedMroute({},{}) reason: {:x}", key.source(), key.group(),
         value ? value->reason : 0u);
  if (value && (value->reason & 0xFFFF0000u))
    routeAllocFailedMroute_.put(key, true);
  else
    routeAllocFailedMroute_.erase(key);
  // A root that was replaced leaves the shared counts and the family flag to its successor.
  if (retired() || !mfib_) return;
  bool const oifFailuresSilent = rootSm_ && rootSm_->noLoggingForOifFailures();
  std::size_t const count =
      oifFailuresSilent ? routeAllocFailedMroute_.size() : failedMroute_.size() - outOfRangeFailed_;
  if (auto vrfStatus = mfib_->vrfStatus(vrfName_))
    vrfStatus->failedMroutesIs(static_cast<std::uint32_t>(failedMroute_.size()));
  // The flag belongs to the address family: it is set while any VRF of the family has failures.
  bool const full = rootSm_ ? rootSm_->vrfResourceFullIs(vrfName_, count != 0) : count != 0;
  if (!mfib_->hwResourceFull() && full)
    MrouteLog::hwResourceFull().raise("");
  else if (mfib_->hwResourceFull() && !full)
    MrouteLog::hwResourceNormal().raise();
  mfib_->hwResourceFullIs(full);
}

// ---- the review

void MrouteSm::reviewTimerIs(ZelClock *notifiee, double fillInterval, std::uint32_t credits, double minDelay,
                             double maxDelay) {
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
  if (!initialized_ || dying_ || !reviewTimer_) return;
  reviewTimer_->doUpdateNextReview();
}

void MrouteSm::handleClock() {
  DTRACE(th, 8, "handleClock");
  Flitlog::BlockTimer timer(MrouteTrace::ring(), "void Fanorel::MrouteSm::handleClock()");
  if (clock_) clock_->timeMinIs(Zel::Clock::never);
  if (!initialized_ || !clock_ || !clock_->clock()) return;
  Vorn::Hold hold(this);
  double const t0 = clock_->clock()->now();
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
    RouteKey const key = it->first;
    Vorn::Ptr<ZelMroute> zm = it->second.mroute;
    if (!zm || !zm->mrouteSm() || zm->reason() == 0) {
      failedMrouteDel(key);
      it = next;
      continue;
    }
    Mroute const *route = zm->mroute();
    if (route && isDirty(*route)) {
      DTRACE(th, 9, "Skipping doUpdateFabric for {},{}", key.source(), key.group());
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
    if (!retryMroute_.has(entry.key)) continue;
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
  std::vector<Vorn::Ptr<ZelBoundaryMroute>> failed;
  for (auto const &[key, zb] : zelBoundaryMroute_->reactors())
    if (zb->reason() != 0 && !zb->isZombie()) failed.push_back(zb);
  for (auto const &zb : failed) {
    if (!zb->mrouteSm()) continue;
    if (!zb->doRetryFailed()) break;
  }
}

// ---- route status and group responses

Routing::Multicast::Fib::Hardware::VrfStatus *MrouteSm::vrfStatus() const {
  if (!vrfStatus_ && mfib_) vrfStatus_ = mfib_->vrfStatus(vrfName_);
  return vrfStatus_.get();
}

Routing::Multicast::Fib::Hardware::RouteStatus *MrouteSm::routeStatus(RouteKey const &key) const {
  auto *vs = vrfStatus();
  return vs ? vs->route(key).get() : nullptr;
}

void MrouteSm::statusFlagsIs(RouteKey const &key, Routing::Multicast::Fib::Hardware::RouteStatus &rs,
                             ZelMroute const *route) const {
  std::uint64_t mask = 0;
  if (ZelMroute const *zm = route ? route : liveRoute(key)) mask |= zm->reason();
  if (ZelBoundaryMroute const *zb = zelBoundaryMroute(key)) mask |= zb->reason();
  rs.hwFlagsIs(routeStatusHwFlags(mask));
}

// Poll times: one entry per interface on whose VLAN the route or the boundary route has a fastdrop
// on its first chip, made when first seen and kept while either has it.
void MrouteSm::statusPollTimesIs(RouteKey const &key) { statusPollTimesIs(key, routeStatus(key), liveRoute(key)); }

// A route reactor that has left the hardware (zombie) no longer shares the key's status.
MrouteSm::ZelMroute const *MrouteSm::liveRoute(RouteKey const &key) const {
  ZelMroute const *zm = zelMroute(key);
  return zm && !zm->isZombie() ? zm : nullptr;
}

void MrouteSm::statusPollTimesIs(RouteKey const &key, Routing::Multicast::Fib::Hardware::RouteStatus *rs,
                                 ZelMroute const *zm) {
  if (!rs) return;
  ZelBoundaryMroute const *zb = zelBoundaryMroute(key);
  // Nothing to reconcile: no entry, and no fastdrop on either side. (Tested first: most routes
  // have none, and the successor's look-up would change nothing then.)
  if (rs->fastdropLastPollTimeCount() == 0 && !(zm && zm->hasFastdrops()) && !zb) return;
  if (successorHoldsStatus(key)) return;
  IntfVlanId::Table const *table = intfVlanIdTable();
  auto programmed = [&](Bridging::VlanId v) {
    return (zm && zm->fastdropProgrammed(v)) || (zb && zb->fastdropProgrammed(v));
  };
  std::vector<std::string> gone;
  for (auto const &[name, time] : rs->fastdropLastPollTime()) {
    auto const vlan = table ? table->intfIdToVlanId(Nivo::IntfId(name)) : Bridging::VlanIdOrNone();
    if (vlan.isNone() || !programmed(Bridging::VlanId(vlan.value()))) gone.push_back(name);
  }
  for (auto const &name : gone) rs->fastdropLastPollTimeDel(name);
  if (!table) return;
  auto add = [&](auto const &fastdrops) {
    for (auto const &[vlan, info] : fastdrops) {
      Nivo::IntfId const intf = table->vlanIdToIntfId(vlan);
      if (intf.isEmpty()) continue;
      std::string const name = intf.stringValue();
      if (rs->fastdropLastPollTimeHas(name)) continue;
      DTRACE(th, 6, "Updating fastdropLastPollTime, intf {}", intf);
      rs->fastdropLastPollTimeIs(name, Zel::System::currentTime());
    }
  };
  if (zm && !zm->chipInfoColl().empty()) add(zm->chipInfoColl().front()->fastdrop());
  if (zb && !zb->chipInfoColl().empty()) add(zb->chipInfoColl().front()->fastdrop());
}

void MrouteSm::statusBoundaryVlanGone(RouteKey const &key, Bridging::VlanId vlan) {
  if (successorHoldsStatus(key)) return;
  auto *vs = vrfStatus();
  auto rs = vs ? vs->route(key) : nullptr;
  if (!rs) return;
  ZelMroute const *zm = liveRoute(key);
  ZelBoundaryMroute const *zb = zelBoundaryMroute(key);
  Nivo::IntfId const intf = intfVlanIdTable() ? intfVlanIdTable()->vlanIdToIntfId(vlan) : Nivo::IntfId();
  if (!intf.isEmpty() && !(zm && zm->fastdropProgrammed(vlan))) rs->fastdropLastPollTimeDel(intf.stringValue());
  // The entry goes with the last poll time unless the route, another programmed VLAN (one without
  // an interface has no entry) or a recorded failure still needs it.
  if (rs->fastdropLastPollTimeCount() == 0 && !zm && !(zb && zb->hasVlans()))
    vs->routeDel(key);
  else
    statusFlagsIs(key, *rs);
}

void MrouteSm::cleanupMfibHwStatus(RouteKey const &key) {
  DTRACE(th, 8, "MrouteSm::cleanupMfibHwStatus({},{})", key.source(), key.group());
  auto *hwMfib = vrfStatus();
  ZEL_ASSERT(hwMfib);
  // A programmer that replaced this one's root owns the key's status now.
  if (successorHoldsStatus(key)) return;
  ZelBoundaryMroute const *zb = zelBoundaryMroute(key);
  if (!zb || zb->isZombie()) {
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
    statusFlagsIs(key, *rs);
    statusPollTimesIs(key);
  }
}

void MrouteSm::populateMcastGroupStatus(Vorn::Ptr<MtableOifSet> const &oifSet, Mroute const &mroute) {
  if (!mcastGroupResponseStatus_) return;
  auto const groupKey = mroute.key().mcastGroup();
  auto response = mcastGroupResponseStatus_->responseIs(groupKey);
  response->successIs(true);
  response->multicastIdIs(oifSet ? oifSet->getOifSetId() : 0);
  response->requestIdIs(mroute.mcastGroupRequestId());
  response->responseIdInc(1);
  DTRACE(th, 8, "populateMcastGroupStatus;mroute: {};multicastId: {}", groupKey, response->multicastId());
}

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

void MrouteSm::deleteMcastGroupStatus(RouteKey const &key) {
  if (!mcastGroupResponseStatus_) return;
  auto const groupKey = key.mcastGroup();
  mcastGroupResponseStatus_->responseDel(groupKey);
  DTRACE(th, 8, "deleteMcastGroupStatus;mroute: {};grpKey: {}", key, groupKey);
}

std::ostream &operator<<(std::ostream &os, MrouteSm const &sm) { return os << "MrouteSm(" << sm.vrfName() << ")::"; }

}  // namespace Fanorel
