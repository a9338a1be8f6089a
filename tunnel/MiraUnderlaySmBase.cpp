/*
 * Follows the generic status collection of one tunnel type and calls the virtual handleVersion for
 * ids that need attention. dirSub_ reports additions and removals to dirDispatch, while a reactor
 * per tunnel id reports version changes. Handling of the initial content waits until a derived
 * class calls initializedIs(true). The active and zombie flags kept here are passed down to the
 * subscription and the reactors as they change.
 */
#include "tunnel/MiraUnderlaySmBase.h"

#include "zel/Exception.h"

namespace Fanorel {

Vorn::DebugHandle *MiraUnderlaySmBase::trace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("MiraUnderlaySm");
  return h;
}


MiraUnderlaySmBase::MiraUnderlaySmBase(TunnelType type, Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll)
    : tunnelType_(type),
      tunnelStatusDirColl_(coll),
      dirSub_(Vorn::make<Zel::Subscription<MiraUnderlaySmBase>>(this, &MiraUnderlaySmBase::dirDispatch)) {
  // Only creates reactors and calls no handler: during base construction a virtual call would not
  // reach the derived handleVersion.
  followDir(coll ? Vorn::PtrConst<Multicast::Tunnel::StatusDir>(coll->tunnelStatusDir(type)) : nullptr);
}

// Virtual calls no longer reach a derived override here, so a derived class has to silence its own
// members in its own destructor. Flags it has already set make the first two calls return at once.
MiraUnderlaySmBase::~MiraUnderlaySmBase() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  dirSub_->ownerDel();
  dirSub_->notifierIs(nullptr);
  tunnelStatus_.ownerGone();
}

void MiraUnderlaySmBase::followDir(Vorn::PtrConst<Multicast::Tunnel::StatusDir> const &dir) {
  if (dir == tunnelStatusDir_) return;
  // Unsubscribes before the pointer changes, so that no report from the old directory is checked
  // against the new one.
  dirSub_->notifierIs(nullptr);
  tunnelStatusDir_ = dir;
  if (!dir) return;  // the reactors stay as they are
  dirSub_->notifierIs(dir.get());
  for (auto const &[id, s] : dir->tunnelStatusGen()) tunnelStatusIs(s);
  std::vector<TunnelId> gone;
  for (auto const &[id, r] : tunnelStatus_.reactors())
    if (!dir->tunnelStatus(id)) gone.push_back(id);
  for (auto const &id : gone) tunnelStatusDel(id);
}

Vorn::PtrConst<Multicast::Tunnel::StatusDir> MiraUnderlaySmBase::tunnelStatusDirDel() {
  dirSub_->notifierIs(nullptr);
  return std::exchange(tunnelStatusDir_, nullptr);
}

void MiraUnderlaySmBase::tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraUnderlaySmBase", "tunnelStatus");
  TunnelId const id = status->tunnelId();
  if (auto *r = tunnelStatus_.find(id)) {
    Vorn::Ptr<NestedSm_TunnelStatus> const reactor = r;
    if (reactor->obj() != status) {
      reactor->objIs(status);
      if (!reactor->isZombie()) handleVersion(id);
    }
    // Applied even when the status is the same object, so that a known reactor takes on the
    // machine's present flags.
    reactor->zelDoZombieReactors(zombie_);
    if (!zombie_) reactor->notificationActiveIs(active_);
    return;
  }
  // A new reactor does not lead to handleVersion here; dirDispatch or handleTunnelStatus makes
  // that first call.
  tunnelStatus_.isWith(id, [&] {
    return Vorn::make<NestedSm_TunnelStatus>(
        status,
        [this](NestedSm_TunnelStatus &self, Zel::AttrId a, Zel::Change const &) {
          if (a == Multicast::Tunnel::Status::attrVersion_) handleVersion(self.key());
        },
        id);
  });
}

void MiraUnderlaySmBase::tunnelStatusDel(TunnelId const &id) { tunnelStatus_.del(id); }

void MiraUnderlaySmBase::tunnelStatusDelAll() { tunnelStatus_.delAll(); }

void MiraUnderlaySmBase::dirDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a != Multicast::Tunnel::StatusDir::attrTunnelStatusGen_ || !c.keyIs<TunnelId>() || !tunnelStatusDir_) return;
  TunnelId const id = c.key<TunnelId>();
  // Holds the machine while the handlers run, in case one of them releases the last outside
  // reference.
  Vorn::Hold keep(this);
  auto const status = tunnelStatusDir_->tunnelStatus(id);
  if (status)
    tunnelStatusIs(status);
  else
    tunnelStatusDel(id);
  // Needed for an added status. A replaced one has already been handled inside tunnelStatusIs, so
  // handleVersion must cope with a second call for the same change.
  if (!zombie_ && status) handleVersion(id);
}

void MiraUnderlaySmBase::initializedIs(bool v) {
  if (v == initialized_) return;
  initialized_ = v;
  if (v) handleTunnelStatus();
}

void MiraUnderlaySmBase::handleTunnelStatus() {
  DTRACE(trace(), 8, "handleTunnelStatus");
  if (!tunnelStatusDir_ || !initialized_) return;
  // Keys first: a handler may change the directory.
  std::vector<TunnelId> ids;
  for (auto const &[id, s] : tunnelStatusDir_->tunnelStatusGen()) ids.push_back(id);
  for (auto const &id : ids) {
    // A handler may turn the machine into a zombie midway, and the remaining ids are then skipped.
    if (zombie_) return;
    handleVersion(id);
  }
}

void MiraUnderlaySmBase::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  dirSub_->notificationActiveIs(on);
  tunnelStatus_.cascadeActive(on);
}

void MiraUnderlaySmBase::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  // The reactors change state first, while zombie_ still holds the old value. On revival they are
  // activated only after the flag is cleared.
  tunnelStatus_.cascadeZombie(z);
  zombie_ = z;
  if (!z)
    tunnelStatus_.cascadeActive(active_);
}

}  // namespace Fanorel
