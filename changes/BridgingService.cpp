/*
 * Fills up to two machine slots while the service is constructed, taking the directories from the
 * mount and the change set from the local status. Creating, replacing and deleting a machine work
 * on its slot, and a machine taken out is switched off before it is handed back. Switching the
 * service's notifications passes on to the machines present at that moment.
 */
#include "changes/BridgingService.h"

#include "log/Toggle.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Quorx::SmControl bridgingControl() {
  Quorx::SmControl c;
  c.priority = 3;
  return c;
}
template <class M>
Vorn::Ptr<M> takeMachine(Vorn::Ptr<M> &slot) {
  // The slot is emptied before the machine is switched off, so code that runs during the
  // switch-off finds no machine there; an empty slot gives null.
  auto old = std::exchange(slot, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}
}  // namespace

BridgingService::BridgingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)) {
  handleInitialized();
}

BridgingService::~BridgingService() {
  // Done in this destructor, since a virtual call from a base destructor would no longer reach
  // this class's overrides and the slots would be gone.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  takeMachine(vlanStatusChangeSm_);
  takeMachine(ethIntfStatusDirChangeSm_);
}

void BridgingService::handleInitialized() {
  static Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("McastService::Bridging");
  DTRACE(th, 8, "handleInitialized");
  // Without a mount or local status the service exists with both slots empty.
  if (!mount() || !localStatus()) return;
  Vorn::Ptr<DirtyChangeSet> const &changeSet = localStatus()->dirtyChangeSet();
  if (mount()->vlanStatusDir() && changeSet)
    vlanStatusChangeSmIs(mount()->vlanStatusDir(), changeSet, bridgingControl());
  // The toggle is read once at start; turning it later neither adds nor removes the machine of
  // this service.
  bool const trackEthIntf = Toggle::enabled("McastGroupProgrammerReview", "Mroute.json");
  if (trackEthIntf && mount()->ethIntfStatusDir() && changeSet)
    ethIntfStatusDirChangeSmIs(mount()->ethIntfStatusDir(), changeSet, bridgingControl());
}

Vorn::Ptr<Bridging::VlanStatusDirChangeSm> BridgingService::vlanStatusChangeSmIs(
    Vorn::PtrConst<::Bridging::VlanStatusDir> const &dir, Vorn::Ptr<DirtyChangeSet> const &changeSet,
    Quorx::SmControl const &control) {
  auto &m = vlanStatusChangeSm_;
  // Reuse compares object identity, not content: another directory or another change set means a
  // new machine.
  if (m && m->vlanStatusDir() == dir && m->changeSet() == changeSet) {
    m->quorrControlIs(control);
    return m;
  }
  // The new machine is already active when the factory returns, and the old one is switched off
  // only afterwards, so no stretch of time goes unwatched.
  auto fresh = Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(dir, changeSet, control);
  takeMachine(m);
  m = fresh;
  return fresh;
}

Vorn::Ptr<Bridging::EthIntfStatusDirChangeSm> BridgingService::ethIntfStatusDirChangeSmIs(
    Vorn::PtrConst<Interface::EthIntfStatusDir> const &dir, Vorn::Ptr<DirtyChangeSet> const &changeSet,
    Quorx::SmControl const &control) {
  auto &m = ethIntfStatusDirChangeSm_;
  if (m && m->ethIntfStatusDir() == dir && m->changeSet() == changeSet) {
    m->quorrControlIs(control);
    return m;
  }
  auto fresh = Bridging::EthIntfStatusDirChangeSm::EthIntfStatusDirChangeSmIs(dir, changeSet, control);
  takeMachine(m);
  m = fresh;
  return fresh;
}

Vorn::Ptr<Bridging::VlanStatusDirChangeSm> BridgingService::vlanStatusChangeSmDel() {
  return takeMachine(vlanStatusChangeSm_);
}
Vorn::Ptr<Bridging::EthIntfStatusDirChangeSm> BridgingService::ethIntfStatusDirChangeSmDel() {
  return takeMachine(ethIntfStatusDirChangeSm_);
}

void BridgingService::cascadeNotificationActive(bool on) {
  if (vlanStatusChangeSm_) vlanStatusChangeSm_->hasNotificationActiveIs(on);
  if (ethIntfStatusDirChangeSm_) ethIntfStatusDirChangeSm_->hasNotificationActiveIs(on);
}

}  // namespace Fanorel
