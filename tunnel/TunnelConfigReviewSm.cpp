/*
 * Feeds one shared walk with the ids of tunnels whose configuration may need another look. The
 * outer machine waits for the reload stage to leave tablesNotInitialized, builds the walk first
 * and hands it to two feeders, one listening to version lists and the other to configuration
 * directories. The feeders judge nothing themselves: their paths end in addToBacklog on the walk.
 * The three machines here carry an active switch for notifications and a zombie flag for muting,
 * and pass both down. Teardown keeps a set order: switch off, zombie, cut the subscription, then
 * drop the children.
 */
#include "tunnel/TunnelConfigReviewSm.h"

#include <vector>

#include "changes/MiraGlueService.h"
#include "zel/Exception.h"

namespace Fanorel::Tunnel {

namespace {

// The function-local static looks the handle up once, at the first trace, and not during the
// program's static initialisation.
Vorn::DebugHandle *reviewTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("TunnelConfigReview");
  return h;
}

// Empties the slot before switching the machine off, so the owner no longer shows it while its
// notifications stop. The caller gets the reference the owner had, or null for an empty slot. The
// machine is left inactive but is not made a zombie.
template <class M>
Vorn::Ptr<M> takeChild(Vorn::Ptr<M> &slot) {
  auto m = std::exchange(slot, nullptr);
  if (m) m->hasNotificationActiveIs(false);
  return m;
}

}  // namespace

// ---- tunnel use ----

TunnelUseChangeSm::TunnelUseChangeSm(Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus,
                                     Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                     Vorn::Ptr<TunnelConfigWalkSm> const &review)
    : tunnelUseStatus_(tunnelUseStatus),
      config_(config),
      review_(review),
      sub_(Vorn::make<Zel::Subscription<TunnelUseChangeSm>>(this, &TunnelUseChangeSm::useDispatch,
                                                            tunnelUseStatus.get())) {
  // Lists already present get a reactor but are not queued: the walk queues the configured tunnels
  // when it starts, so only later changes matter here.
  if (tunnelUseStatus_)
    for (auto const &[id, list] : tunnelUseStatus_->tunnelColl()) tunnelUseIs(list);
}

// The reactors' callbacks capture this object's raw pointer, so they are silenced before the
// subscription forgets its owner and the reactors go. In another order a change could still reach
// a half-destroyed machine.
TunnelUseChangeSm::~TunnelUseChangeSm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  sub_->ownerDel();
  sub_->notifierIs(nullptr);
  tunnelUseDelAll();
}

Vorn::Ptr<TunnelUseChangeSm> TunnelUseChangeSm::TunnelUseChangeSmIs(
    Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus,
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config, Vorn::Ptr<TunnelConfigWalkSm> const &review) {
  auto sm = Vorn::make<TunnelUseChangeSm>(tunnelUseStatus, config, review);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Both kinds of use change end here: a list coming or going (from useDispatch) and a version
// change inside a list (from the reactor's callback). Without a walk the call only traces.
void TunnelUseChangeSm::handleVersion(TunnelId const &id) {
  DTRACE(reviewTrace(), 8, "handleVersion:{}", id.stringValue());
  if (review_) review_->addToBacklog(id);
}

TunnelUseChangeSm::UseSm *TunnelUseChangeSm::tunnelUse(TunnelId const &id) const { return tunnelUse_.find(id); }

// Keeps one reactor per tunnel id: a second list object for the same id re-points the existing
// reactor. Null throws before anything changes. Queueing is left to the caller, since useDispatch
// wants it and the constructor does not.
void TunnelUseChangeSm::tunnelUseIs(Vorn::PtrConst<TunnelVersionList> const &list) {
  if (!list) throw Zel::NullArgumentException("Fanorel::Tunnel::TunnelUseChangeSm", "tunnelUse");
  if (auto *r = tunnelUse(list->tunnelId())) {
    r->objIs(list);  // re-pointing queues nothing
    return;
  }
  tunnelUse_.isWith(list->tunnelId(), [&] {
    return Vorn::make<UseSm>(
        list,
        [this](UseSm &self, Zel::AttrId a, Zel::Change const &) {
          if (a == TunnelVersionList::attrVersion_ && !zombie_) handleVersion(self.key());
        },
        list->tunnelId());
  });
}

void TunnelUseChangeSm::tunnelUseDel(TunnelId const &id) { tunnelUse_.del(id); }
void TunnelUseChangeSm::tunnelUseDelAll() { tunnelUse_.delAll(); }

// Goes by the collection's present state and not by what the change says happened. Example: tunnel
// T loses its list, the lookup gives null, T's reactor is dropped and T is still queued, so the
// walk learns that the use ended.
void TunnelUseChangeSm::useDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a != TunnelVersionListColl::attrTunnel_ || !c.keyIs<TunnelId>() || !tunnelUseStatus_) return;
  TunnelId const id = c.key<TunnelId>();
  // Keeps the machine alive until the call returns, as the work below reaches other objects that
  // might let go of it.
  Vorn::Hold keep(this);
  if (auto const list = tunnelUseStatus_->tunnel(id))
    tunnelUseIs(list);
  else
    tunnelUseDel(id);
  // Comes after the reactor update, so the bookkeeping is current when the walk gets the id. A
  // zombie still updates its reactors but queues nothing.
  if (!zombie_) handleVersion(id);
}

void TunnelUseChangeSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  sub_->notificationActiveIs(on);
  tunnelUse_.cascadeActive(on);
}

// The reactors change before the machine's own flag, in both directions. On revival the active
// switch is cascaded again, once zombie_ is false, so that the reactors match active_.
void TunnelUseChangeSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  tunnelUse_.cascadeZombie(z);
  zombie_ = z;
  if (!z) tunnelUse_.cascadeActive(active_);
}

// ---- configuration changes ----

TunnelConfigChangeSm::TypeSm::TypeSm(Vorn::PtrConst<Multicast::Tunnel::ConfigDir> const &dir,
                                     TunnelConfigChangeSm *owner)
    : Zel::Follow<Multicast::Tunnel::ConfigDir, TunnelType>(
          dir,
          [this](Follow &, Zel::AttrId a, Zel::Change const &c) {
            // This callback is handed to the base before tunnelConfig_ exists, so it must not run
            // during the base's construction. As in useDispatch, the lookup decides between adding
            // and dropping.
            if (a != Multicast::Tunnel::ConfigDir::attrConfig_ || !c.keyIs<TunnelId>() || !obj()) return;
            TunnelId const id = c.key<TunnelId>();
            if (auto const config = obj()->tunnelConfig(id))
              tunnelConfigIs(config);
            else
              tunnelConfigDel(id);  // removal queues nothing
          },
          dir->tunnelType()),
      owner_(owner) {
  // owner_ is set by now, so each configuration already in the directory is queued as its reactor
  // is made. Unlike a version list, a configuration found at the start counts as a change.
  for (auto const &[id, c] : dir->config()) tunnelConfigIs(c);
}

TunnelConfigChangeSm::ConfigSm *TunnelConfigChangeSm::TypeSm::tunnelConfig(TunnelId const &id) const {
  return tunnelConfig_.find(id);
}

// Queues a tunnel whose configuration was added, replaced by another object, or had its mark
// flipped in either direction; despite the name, a removal does not come here. After ownerGone()
// the call only traces.
void TunnelConfigChangeSm::TypeSm::handleDel(TunnelId const &id) {
  DTRACE(reviewTrace(), 8, "handleDel");
  if (owner_ && owner_->review_) owner_->review_->addToBacklog(id);
}

// The same object given twice changes nothing, so dirIs can run over a whole directory and queue
// just the new and replaced entries.
void TunnelConfigChangeSm::TypeSm::tunnelConfigIs(Vorn::PtrConst<Multicast::Tunnel::Config> const &config) {
  if (!config) throw Zel::NullArgumentException("Fanorel::Tunnel::TunnelConfigChangeSm::TypeSm", "tunnelConfig");
  TunnelId const id = config->tunnelId();
  if (auto *r = tunnelConfig(id)) {
    if (r->obj() == config) return;
    r->objIs(config);
    // Another object under the same id may carry another mark, and the reactor reports later flips
    // only, so the tunnel is queued now.
    if (!r->isZombie()) handleDel(id);
    return;
  }
  tunnelConfig_.isWith(id, [&] {
    return Vorn::make<ConfigSm>(
        config,
        [this](ConfigSm &self, Zel::AttrId a, Zel::Change const &) {
          if (a == Multicast::Tunnel::Config::attrMarkedForDeletion_) handleDel(self.key());
        },
        id);
  });
  if (!isZombie()) handleDel(id);
}

void TunnelConfigChangeSm::TypeSm::tunnelConfigDel(TunnelId const &id) { tunnelConfig_.del(id); }
void TunnelConfigChangeSm::TypeSm::tunnelConfigDelAll() { tunnelConfig_.delAll(); }

// Moves the reactor to another directory of its type. With old {A, B} and new {B, C}, B is
// re-pointed, and queued if its object differs, C is added and queued, and A is dropped without
// queueing. A null directory leaves the configuration reactors as they are.
void TunnelConfigChangeSm::TypeSm::dirIs(Vorn::PtrConst<Multicast::Tunnel::ConfigDir> const &dir) {
  if (dir == obj()) return;
  objIs(dir);
  if (!dir) return;
  for (auto const &[id, c] : dir->config()) tunnelConfigIs(c);
  std::vector<TunnelId> gone;
  // The missing ids are gathered first, because deleting from tunnelConfig_ inside a loop over its
  // reactors would disturb the iteration.
  for (auto const &[id, r] : tunnelConfig_.reactors())
    if (!dir->tunnelConfigHas(id)) gone.push_back(id);
  for (auto const &id : gone) tunnelConfigDel(id);
}

TunnelConfigChangeSm::TunnelConfigChangeSm(Vorn::PtrConst<Multicast::Tunnel::ConfigDirColl> const &config,
                                           Vorn::Ptr<TunnelConfigWalkSm> const &review)
    : config_(config),
      review_(review),
      sub_(Vorn::make<Zel::Subscription<TunnelConfigChangeSm>>(this, &TunnelConfigChangeSm::dirCollDispatch,
                                                               config.get())) {
  // Must come after the initialisers: configurations are queued on review_ from inside this call.
  handleInitialized();
}

// Same order as in TunnelUseChangeSm's destructor; configDirDelAll also clears each TypeSm's
// pointer back to this object.
TunnelConfigChangeSm::~TunnelConfigChangeSm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  sub_->ownerDel();
  sub_->notifierIs(nullptr);
  configDirDelAll();
}

Vorn::Ptr<TunnelConfigChangeSm> TunnelConfigChangeSm::TunnelConfigChangeSmIs(
    Vorn::PtrConst<Multicast::Tunnel::ConfigDirColl> const &config, Vorn::Ptr<TunnelConfigWalkSm> const &review) {
  auto sm = Vorn::make<TunnelConfigChangeSm>(config, review);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Picks up directories that entered the collection earlier. The types are copied out first, so no
// directory is handled inside an open iteration over the collection.
void TunnelConfigChangeSm::handleInitialized() {
  DTRACE(reviewTrace(), 8, "handleInitialized");
  if (!config_) return;
  std::vector<TunnelType> types;
  for (auto const &[t, d] : config_->tunnelConfigDirColl()) types.push_back(t);
  for (auto t : types) handleTunnelConfigDir(t);
}

void TunnelConfigChangeSm::handleTunnelConfigDir(TunnelType t) {
  DTRACE(reviewTrace(), 8, "handleTunnelConfigDir({})", t);
  // Looking the type up afresh lets one handler serve arrival, replacement and removal.
  auto const dir = config_ ? config_->tunnelConfigDir(t) : nullptr;
  if (!dir) {
    configDirDel(t);
    return;
  }
  if (dir->waitForDeletion()) configDirIs(dir);
}

TunnelConfigChangeSm::TypeSm *TunnelConfigChangeSm::configDir(TunnelType t) const { return configDir_.find(t); }

// A type keeps a single TypeSm. A second directory for it goes through dirIs, which keeps the
// reactors of configurations present in both.
void TunnelConfigChangeSm::configDirIs(Vorn::PtrConst<Multicast::Tunnel::ConfigDir> const &dir) {
  if (!dir) throw Zel::NullArgumentException("Fanorel::Tunnel::TunnelConfigChangeSm", "configDir");
  if (auto *r = configDir(dir->tunnelType())) {
    r->dirIs(dir);
    return;
  }
  // Its configurations' reactors take its switch when it takes the owner's.
  configDir_.isWith(dir->tunnelType(), [&] { return Vorn::make<TypeSm>(dir, this); });
}

// The removed reactor may still be referenced elsewhere, so its owner pointer is cleared before
// its configuration reactors go; its handleDel can then no longer reach this object.
void TunnelConfigChangeSm::configDirDel(TunnelType t) {
  if (auto const reactor = configDir_.del(t)) {
    reactor->ownerGone();
    reactor->tunnelConfigDelAll();
  }
}

// Uses configDirDel so that each TypeSm is cut from its owner, and takes begin() afresh each round
// because the deletion ends the previous iterator.
void TunnelConfigChangeSm::configDirDelAll() {
  while (!configDir_.empty()) configDirDel(configDir_.reactors().begin()->first);
}

// Unlike useDispatch, a zombie drops the change here before touching its reactors.
void TunnelConfigChangeSm::dirCollDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (zombie_ || a != Multicast::Tunnel::ConfigDirColl::attrTunnelConfigDir_ || !c.keyIs<TunnelType>()) return;
  Vorn::Hold keep(this);
  handleTunnelConfigDir(c.key<TunnelType>());
}

void TunnelConfigChangeSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  sub_->notificationActiveIs(on);
  configDir_.cascadeActive(on);
}

void TunnelConfigChangeSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  configDir_.cascadeZombie(z);
  zombie_ = z;
  if (!z)
    configDir_.cascadeActive(active_);
}

// ---- the review ----

TunnelConfigReviewSm::TunnelConfigReviewSm(Vorn::Ptr<LocalStatus> const &localStatus,
                                           Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                           Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus,
                                           Vorn::Ptr<Tumo::TaskScheduler> const &scheduler)
    : localStatus_(localStatus),
      tunnelUseStatus_(localStatus ? localStatus->mcastTunnelUseStatus() : nullptr),
      config_(config),
      mvpnTunnelStatus_(mvpnTunnelStatus),
      scheduler_(scheduler),
      sub_(Vorn::make<Zel::Subscription<TunnelConfigReviewSm>>(this, &TunnelConfigReviewSm::reloadDispatch)) {
  // sub_ has no notifier until this call binds it. A status already past the first stage starts
  // the machines right here, while active_ is false, so they stay off until the factory switches
  // the review on. The second evaluation below finds them matching and keeps them.
  reloadStatusIs(localStatus ? Vorn::PtrConst<MrouteReloadStatus>(localStatus->reloadStatus()) : nullptr);
  handleReloadStatus();
}

TunnelConfigReviewSm::~TunnelConfigReviewSm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  sub_->ownerDel();
  sub_->notifierIs(nullptr);
  // The feeders go before the walk, since both hold it and add to it.
  configChangeSmDel();
  tunnelUseSmDel();
  reviewSmDel();
}

Vorn::Ptr<TunnelConfigReviewSm> TunnelConfigReviewSm::TunnelConfigReviewSmIs(
    Vorn::Ptr<LocalStatus> const &localStatus, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
    Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus, Vorn::Ptr<Tumo::TaskScheduler> const &scheduler) {
  auto sm = Vorn::make<TunnelConfigReviewSm>(localStatus, config, mvpnTunnelStatus, scheduler);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// Evaluates at once, because the new status may already have left the first stage and need not
// send another change. Setting the same pointer again does nothing.
void TunnelConfigReviewSm::reloadStatusIs(Vorn::PtrConst<MrouteReloadStatus> const &s) {
  if (s == reloadStatus_) return;
  reloadStatus_ = s;
  sub_->notifierIs(s.get());
  if (!zombie_) handleReloadStatus();
}

// Stops following the stage but leaves running machines alone. The former status goes back to the
// caller, null if there was none.
Vorn::PtrConst<MrouteReloadStatus> TunnelConfigReviewSm::reloadStatusDel() {
  sub_->notifierIs(nullptr);
  return std::exchange(reloadStatus_, nullptr);
}

void TunnelConfigReviewSm::reloadDispatch(Zel::AttrId a, Zel::Change const &) {
  if (zombie_ || a != MrouteReloadStatus::attrStage_) return;
  handleReloadStatus();
}

// Can run at each stage change, since the three calls below return the existing machine when its
// inputs are the same. A missing status counts as tablesNotInitialized.
void TunnelConfigReviewSm::handleReloadStatus() {
  auto const stage = reloadStatus_ ? reloadStatus_->stage() : MrouteReloadStage::tablesNotInitialized;
  DTRACE(reviewTrace(), 8, "handleReloadStatus:{}", stage);
  if (stage == MrouteReloadStage::tablesNotInitialized) return;
  // The walk comes first because both feeders take it as an input and are matched on it: a new
  // walk brings new feeders, an unchanged one keeps them.
  auto const walk = reviewSmIs(scheduler_, config_, localStatus_, mvpnTunnelStatus_);
  tunnelUseSmIs(tunnelUseStatus_, config_, walk);
  configChangeSmIs(config_, walk);
}

// Keeps the present walk if the configuration, local status and status directory are the same
// pointers; the scheduler is not compared. Otherwise the new walk takes the slot before the old
// one is switched off, so reviewSm_ is not empty in between.
Vorn::Ptr<TunnelConfigWalkSm> TunnelConfigReviewSm::reviewSmIs(
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
    Vorn::Ptr<LocalStatus> const &localStatus, Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus) {
  if (reviewSm_ && reviewSm_->config() == config && reviewSm_->localStatus() == localStatus &&
      reviewSm_->mvpnTunnelStatus() == mvpnTunnelStatus)
    return reviewSm_;
  auto fresh = TunnelConfigWalkSm::TunnelConfigWalkSmIs(scheduler, config, localStatus, mvpnTunnelStatus);
  fresh->hasNotificationActiveIs(active_);
  auto old = std::exchange(reviewSm_, fresh);
  if (old) old->hasNotificationActiveIs(false);
  return fresh;
}

Vorn::Ptr<TunnelUseChangeSm> TunnelConfigReviewSm::tunnelUseSmIs(
    Vorn::PtrConst<TunnelVersionListColl> const &tunnelUseStatus,
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config, Vorn::Ptr<TunnelConfigWalkSm> const &review) {
  if (tunnelUseSm_ && tunnelUseSm_->tunnelUseStatus() == tunnelUseStatus && tunnelUseSm_->config() == config &&
      tunnelUseSm_->review() == review)
    return tunnelUseSm_;
  auto fresh = TunnelUseChangeSm::TunnelUseChangeSmIs(tunnelUseStatus, config, review);
  // The factory returned the machine switched on, so this brings it to the owner's state. During
  // the review's construction active_ is false: the machine goes on, off, then on again when the
  // review's own factory activates it.
  fresh->hasNotificationActiveIs(active_);
  auto old = std::exchange(tunnelUseSm_, fresh);
  if (old) old->hasNotificationActiveIs(false);
  return fresh;
}

// Same keep-or-replace rule as tunnelUseSmIs. A rebuild also queues the configurations of the
// waitForDeletion directories again.
Vorn::Ptr<TunnelConfigChangeSm> TunnelConfigReviewSm::configChangeSmIs(
    Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config, Vorn::Ptr<TunnelConfigWalkSm> const &review) {
  if (configChangeSm_ && configChangeSm_->config() == config && configChangeSm_->review() == review)
    return configChangeSm_;
  auto fresh = TunnelConfigChangeSm::TunnelConfigChangeSmIs(config, review);
  fresh->hasNotificationActiveIs(active_);
  auto old = std::exchange(configChangeSm_, fresh);
  if (old) old->hasNotificationActiveIs(false);
  return fresh;
}

Vorn::Ptr<TunnelConfigWalkSm> TunnelConfigReviewSm::reviewSmDel() { return takeChild(reviewSm_); }
Vorn::Ptr<TunnelUseChangeSm> TunnelConfigReviewSm::tunnelUseSmDel() { return takeChild(tunnelUseSm_); }
Vorn::Ptr<TunnelConfigChangeSm> TunnelConfigReviewSm::configChangeSmDel() { return takeChild(configChangeSm_); }

// The walk is switched before the feeders, so on activation it is listening before they can add to
// it.
void TunnelConfigReviewSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  sub_->notificationActiveIs(on);
  if (reviewSm_) reviewSm_->hasNotificationActiveIs(on);
  if (tunnelUseSm_) tunnelUseSm_->hasNotificationActiveIs(on);
  if (configChangeSm_) configChangeSm_->hasNotificationActiveIs(on);
}

// reloadDispatch and reloadStatusIs test this object's own flag, so that flag is what keeps a
// zombie review from starting machines.
void TunnelConfigReviewSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  if (reviewSm_) reviewSm_->zelDoZombieReactors(z);
  if (tunnelUseSm_) tunnelUseSm_->zelDoZombieReactors(z);
  if (configChangeSm_) configChangeSm_->zelDoZombieReactors(z);
  zombie_ = z;
}

void installTunnelConfigReview() {
  // The creator captures nothing and takes its inputs when called, so it can be installed before
  // they exist. ErasedRef lets the service receive the review without its concrete type.
  MiraGlueService::tunnelConfigReviewCreatorIs(
      [](Vorn::Ptr<LocalStatus> const &ls, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
         Vorn::PtrConst<TunnelConfigReviewSm::McastTunnelStatusDir> const &mvpn,
         Vorn::Ptr<Tumo::TaskScheduler> const &scheduler) {
        ErasedRef ref;
        ref.is(TunnelConfigReviewSm::TunnelConfigReviewSmIs(ls, config, mvpn, scheduler));
        return ref;
      });
}

}  // namespace Fanorel::Tunnel
