/*
 * Reconciles tunnel configurations with the versions routes use, along two paths that share the
 * configuration directories. The slow path seeds a backlog with the configured ids at
 * construction, and a scheduled task drains it slice by slice through walkTunnel, which sets
 * activeVersion, keeps or deletes. The fast path skips the backlog: the directory subscription
 * maintains one reactor per tunnel status, and a version change there runs handleVersion directly.
 * Create the object through TunnelConfigWalkSmIs, because the constructor leaves notifications
 * off.
 */
#include "tunnel/TunnelConfigWalkSm.h"

#include "state/tunnel/VxlanTunnelDirs.h"
#include "zel/Exception.h"

namespace Fanorel::Tunnel {

// The handle is looked up on the first call and then reused. Its trace name is TunnelConfigReview,
// not the class name.
Vorn::DebugHandle *TunnelConfigWalkSm::trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("TunnelConfigReview");
  return h;
}


TunnelConfigWalkSm::TunnelConfigWalkSm(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                       Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
                                       Vorn::Ptr<LocalStatus> const &localStatus,
                                       Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus)
    : Tumo::WalkSmBase(scheduler, 3, "TunnelConfigWalkSm"),
      config_(config),
      localStatus_(localStatus),
      tunnelUseStatus_(localStatus ? localStatus->mcastTunnelUseStatus() : nullptr),
      mvpnTunnelStatus_(mvpnTunnelStatus),
      statusSub_(Vorn::make<Zel::Subscription<TunnelConfigWalkSm>>(this, &TunnelConfigWalkSm::statusDirDispatch,
                                                                   mvpnTunnelStatus.get())) {
  handleInitialized();
  // Statuses already in the directory are adopted here, so that they too get a reactor and not
  // just those announced later.
  if (mvpnTunnelStatus_)
    for (auto const &[id, s] : mvpnTunnelStatus_->mcastTunnelStatus()) tunnelStatusIs(s);
}

TunnelConfigWalkSm::~TunnelConfigWalkSm() {
  // Notifications stop before the reactors are made zombies and the subscription is detached,
  // while the members these calls use still exist.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  statusSub_->ownerDel();
  statusSub_->notifierIs(nullptr);
  tunnelStatus_.ownerGone();
}

Vorn::Ptr<TunnelConfigWalkSm> TunnelConfigWalkSm::TunnelConfigWalkSmIs(
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &config,
    Vorn::Ptr<LocalStatus> const &localStatus, Vorn::PtrConst<McastTunnelStatusDir> const &mvpnTunnelStatus) {
  auto sm = Vorn::make<TunnelConfigWalkSm>(scheduler, config, localStatus, mvpnTunnelStatus);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void TunnelConfigWalkSm::handleInitialized() {
  DTRACE(trace(), 8, "handleInitialized");
  // Without a configuration collection nothing is queued, and the walk is still scheduled.
  if (config_)
    for (auto const &[t, dir] : config_->tunnelConfigDirColl())
      for (auto const &[id, c] : dir->config()) backlog_.insert(id);
  scheduleWalk();
}

// Unlike backlogIs, which only inserts, this also schedules the walk.
void TunnelConfigWalkSm::addToBacklog(TunnelId const &id) {
  DTRACE(trace(), 8, "addToBacklog({})", id.stringValue());
  backlog_.insert(id);
  scheduleWalk();
}

bool TunnelConfigWalkSm::walkStartedNotification() { return !backlog_.empty(); }

Tumo::WalkSmBase::WalkResult TunnelConfigWalkSm::walk() {
  Tumo::Task *const t = task();
  // Outside the running task no tunnel is reviewed: the call only publishes the pending count,
  // schedules the task and reports zero processed.
  if (!t->taskCurrentlyRunning()) {
    std::size_t const n = backlog_.size();
    if (n > 0) {
      t->taskWorkPendingIs(n);
      t->scheduleTask();
    }
    return {0, n > 0};
  }
  // The yield test bounds the slice. If 2 ids are processed and 3 remain, the work count grows by
  // 2, pending becomes 3 and the result is {2, true}, which asks for more walking.
  std::size_t const processed =
      backlog_.process([this](TunnelId const &id) { walkTunnel(id); }, [t] { return t->taskShouldYield(); });
  std::size_t const remaining = backlog_.size();
  t->taskWorkCountInc(processed);
  t->taskWorkPendingIs(remaining);
  return {static_cast<std::uint32_t>(processed), remaining > 0};
}

void TunnelConfigWalkSm::traceEvent(TraceEvent e) const { DTRACE(trace(), 7, "traceEvent {}", traceEventName(e)); }

void TunnelConfigWalkSm::handleVersion(TunnelId const &id) {
  DTRACE(trace(), 8, "handleVersion:{}", id.stringValue());
  auto const config = config_ ? config_->tunnelConfig(id) : nullptr;
  if (!config) return;
  if (tunnelUseStatus_)
    if (auto const list = tunnelUseStatus_->tunnel(id); list && list->versionCount() > 0) return;
  if (localStatus_ && localStatus_->isTunnelReferencedByMroute(id)) return;
  auto const status = mvpnTunnelStatus_ ? mvpnTunnelStatus_->mcastTunnelStatus(id) : nullptr;
  if (!status) return;
  DTRACE(trace(), 9, "Tunnel {} is not referenced by any mroute, update the activeVersion to {}",
         id.mpls().stringValue(), status->version());
  config->activeVersionIs(status->version());
}

void TunnelConfigWalkSm::walkTunnel(TunnelId const &key) {
  // A local copy keeps the id usable below whatever happens to the caller's reference.
  TunnelId const id = key;
  ++walked_;
  DTRACE(trace(), 8, "walkTunnel{}", id.stringValue());
  auto const dir = config_ ? config_->tunnelConfigDir(id.tunnelType()) : nullptr;
  if (!dir) return;
  auto const config = dir->tunnelConfig(id);
  if (!config) return;
  if (tunnelUseStatus_)
    if (auto const list = tunnelUseStatus_->tunnel(id))
      if (auto const v = list->maxVersion()) {
        DTRACE(trace(), 9, "Active Version {}", *v);
        config->activeVersionIs(*v);
        return;
      }
  // Deletion is reached when the directory does not wait for deletion, or when it does and this
  // configuration is marked.
  if (dir->waitForDeletion() && !config->markedForDeletion()) {
    if (dir->tunnelType() == Multicast::Tunnel::TunnelType::vxlanIR)
      if (auto her = Vorn::ptrCast<Multicast::Vxlan::VxlanMcastHerTunnelConfig>(config)) her->smetPresentIs(false);
    return;
  }
  DTRACE(trace(), 9, "Cleanup tunnel {}", id.stringValue());
  dir->tunnelConfigDel(id);
}

void TunnelConfigWalkSm::statusDirDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (isZombie() || a != McastTunnelStatusDir::attrMcastTunnelStatus_ || !c.keyIs<TunnelId>() || !mvpnTunnelStatus_)
    return;
  TunnelId const id = c.key<TunnelId>();
  Vorn::Hold keep(this);
  // The directory's current content decides, not the kind of change: a status found is adopted, a
  // missing one drops its reactor.
  if (auto const s = mvpnTunnelStatus_->mcastTunnelStatus(id))
    tunnelStatusIs(s);
  else
    tunnelStatusDel(id);
}

void TunnelConfigWalkSm::tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::Tunnel::TunnelConfigWalkSm", "tunnelStatus");
  TunnelId const id = status->tunnelId();
  if (auto *r = tunnelStatus_.find(id)) {
    Vorn::Ptr<NestedSm_TunnelStatus> const reactor = r;
    // The same object again is a no-op. A different object is swapped into the existing reactor
    // and its version handled here, as the replacement may carry another version.
    if (reactor->obj() == status) return;
    reactor->objIs(status);
    if (!reactor->isZombie()) handleVersion(id);
    return;
  }
  tunnelStatus_.isWith(id, [&] {
    return Vorn::make<NestedSm_TunnelStatus>(
        status,
        [this](NestedSm_TunnelStatus &self, Zel::AttrId a, Zel::Change const &) {
          if (a == Multicast::Tunnel::Status::attrVersion_) handleVersion(self.key());
        },
        id);
  });
}

void TunnelConfigWalkSm::tunnelStatusDel(TunnelId const &id) { tunnelStatus_.del(id); }

void TunnelConfigWalkSm::tunnelStatusDelAll() { tunnelStatus_.delAll(); }

void TunnelConfigWalkSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  // Set before the cascade, since the nested collection reads active_ through its callback.
  active_ = on;
  Tumo::WalkSmBase::hasNotificationActiveIs(on);
  statusSub_->notificationActiveIs(on);
  tunnelStatus_.cascadeActive(on);
}

void TunnelConfigWalkSm::zelDoZombieReactors(bool z) {
  if (z == isZombie()) return;
  tunnelStatus_.cascadeZombie(z);
  Tumo::WalkSmBase::zelDoZombieReactors(z);
  if (!z) {
    // Leaving the zombie state must push the unchanged setting again. With active_ true, it is
    // flipped to false so that the call with true passes the equality check and reaches the base,
    // subscription and reactors.
    bool const on = active_;
    active_ = !on;
    hasNotificationActiveIs(on);
  }
}

}  // namespace Fanorel::Tunnel
