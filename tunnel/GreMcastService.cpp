/*
 * Keeps one GRE underlay machine for the service and passes the service's notification state on to
 * it. Construction takes the collection from the mount and the change set from the local status,
 * then builds the machine through greMcastMiraUnderlaySmIs, which is also the way to replace it
 * later. A machine that is replaced, removed or left at destruction is switched off first, since
 * the accessors hand out shared pointers that may outlive the service's own.
 */
#include "tunnel/GreMcastService.h"

#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *greTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::GreMcast");
  return h;
}
}  // namespace

GreMcastService::GreMcastService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)) {
  handleInitialized();
}

GreMcastService::~GreMcastService() {
  notificationActiveIs(false);
  if (auto sm = std::exchange(greMcastMiraUnderlaySm_, nullptr)) sm->hasNotificationActiveIs(false);
}

void GreMcastService::handleInitialized() {
  DTRACE(greTrace(), 8, "void Fanorel::GreMcastService::handleInitialized()");
  auto const &m = mount();
  auto const &ls = localStatus();
  // A missing mount or local status becomes null; the machine is still built, but without a
  // directory it follows nothing and without a change set it marks nothing.
  greMcastMiraUnderlaySmIs(m ? Vorn::PtrConst<Multicast::Tunnel::StatusDirColl>(m->tunnelStatusDirColl()) : nullptr,
                           ls ? ls->dirtyChangeSet() : nullptr);
}

Vorn::Ptr<GreMcastMiraUnderlaySm> GreMcastService::greMcastMiraUnderlaySmIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  // Building anew would mark every known tunnel again, so an unchanged pair keeps its machine.
  if (greMcastMiraUnderlaySm_ && greMcastMiraUnderlaySm_->tunnelStatusDirColl() == coll &&
      greMcastMiraUnderlaySm_->dirtyChangeSet() == changeSet)
    return greMcastMiraUnderlaySm_;
  // The new machine is running before the old one is switched off, so no change falls between the
  // two.
  auto fresh = GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(coll, changeSet);
  auto old = std::exchange(greMcastMiraUnderlaySm_, fresh);
  if (old) old->hasNotificationActiveIs(false);
  return fresh;
}

Vorn::Ptr<GreMcastMiraUnderlaySm> GreMcastService::greMcastMiraUnderlaySmDel() {
  auto sm = std::exchange(greMcastMiraUnderlaySm_, nullptr);
  if (sm) sm->hasNotificationActiveIs(false);
  return sm;
}

void GreMcastService::cascadeNotificationActive(bool on) {
  if (greMcastMiraUnderlaySm_) greMcastMiraUnderlaySm_->hasNotificationActiveIs(on);
}

}  // namespace Fanorel
