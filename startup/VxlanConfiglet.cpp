/*
 * Starts the VXLAN service when a VTEP address appears and removes it through a delayed task.
 * Address changes arrive at handleLocalTepAddr, and runs of the task reach handleCleanup through
 * the CleanupReactor. Both read enabled() afresh, so the state at that moment decides, not the
 * event that led there. The reactor listens to the task on its own, so the configlet passes its
 * active and zombie states on to it.
 */
#include "startup/VxlanConfiglet.h"

#include "overlay/VxlanServiceCreators.h"
#include "overlay/VxlanTunnelService.h"
#include "service/SwitchedOn.h"
#include "startup/MulticastServiceRoot.h"

namespace Fanorel {

VxlanConfiglet::VxlanConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                               MulticastServiceRoot *serviceRoot)
    : ServiceConfiglet("Vxlan", std::move(miraMount), std::move(localStatus), serviceRoot) {
  // The task comes first, because setting the status may at once run handleLocalTepAddr, which
  // uses it. The members are read through this-> since the parameters of the same names have been
  // moved from.
  cleanupTaskIs(Vorn::make<Tumo::TimerTask>(this->localStatus()->schedulerRoot(), cleanupPriority, "VxlanCleanupTask"));
  vxlanEnabledStatusIs(this->miraMount()->vxlanEnabledStatus());
}

VxlanConfiglet::~VxlanConfiglet() {
  // The reactor may outlive the configlet if something else still refers to it; clearing its owner
  // turns a late run into a no-op.
  if (cleanupReactor_) cleanupReactor_->ownerDel();
}

void VxlanConfiglet::cleanupTaskIs(Vorn::Ptr<Tumo::TimerTask> task) {
  if (task == cleanupTask_) return;
  if (cleanupReactor_) cleanupReactor_->ownerDel();
  cleanupTask_ = std::move(task);
  cleanupReactor_ = cleanupTask_ ? Vorn::make<CleanupReactor>(this, cleanupTask_.get()) : nullptr;
  if (cleanupReactor_) {
    // The cascades pass on only later changes, so a new reactor has to be given the present state
    // here.
    cleanupReactor_->zelDoZombieReactors(isZombie());
    cleanupReactor_->notificationActiveIs(notificationActive() && !isZombie());
  }
  // During construction this returns early, as no status is watched yet. After a later change of
  // task it removes a service without an address at once, with no delay.
  handleCleanup();
}

void VxlanConfiglet::vxlanEnabledStatusIs(Vorn::PtrConst<Vxlan::EnabledStatus> const &status) {
  if (status.get() == vxlanEnabledStatus()) return;
  notifierIs(status.get());
  // A null status is not taken as the loss of the address: the service stays, and handleCleanup
  // does nothing without a status either.
  if (status) handleLocalTepAddr();
}

void VxlanConfiglet::cascadeNotificationActive(bool on) {
  if (cleanupReactor_) cleanupReactor_->notificationActiveIs(on);
}

void VxlanConfiglet::cascadeZombie(bool z) {
  if (cleanupReactor_) cleanupReactor_->zelDoZombieReactors(z);
}

void VxlanConfiglet::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if ((attr == Vxlan::EnabledStatus::attrVtepAddrV4_ || attr == Vxlan::EnabledStatus::attrVtepAddrV6_) && reacting())
    handleLocalTepAddr();
}

bool VxlanConfiglet::enabled() const {
  auto const *s = vxlanEnabledStatus();
  // One family is enough: with only an IPv6 address the answer is true. Without a status it is
  // false.
  bool const answer = s && (static_cast<bool>(s->vtepAddrV4()) || static_cast<bool>(s->vtepAddrV6()));
  DTRACE(th(), 8, "enabled:{}", answer);
  return answer;
}

void VxlanConfiglet::handleLocalTepAddr() {
  DTRACE(th(), 8, "void Fanorel::VxlanConfiglet::handleLocalTepAddr()");
  if (!reacting()) return;
  bool const running = serviceRoot()->serviceHas(name());
  if (enabled()) {
    // A cleanup scheduled earlier stays; it will find VXLAN enabled and do nothing.
    if (running) return;
    installVxlanServiceCreators();
    auto service = VxlanTunnelService::VxlanTunnelServiceIs(miraMount(), localStatus());
    serviceIsChecked(service);
    if (cleanupTask_) cleanupTask_->stopTimerTask();
  } else if (running && cleanupTask_) {
    // If the address goes at 0 s and another notice comes at 6 s, the run stays at 15 s instead of
    // moving to 21 s. If an address returns at 10 s, that run finds it and keeps the service.
    cleanupTask_->scheduleTaskLowestDelay(cleanupDelay);
  }
}

void VxlanConfiglet::handleCleanup() {
  DTRACE(th(), 8, "void Fanorel::VxlanConfiglet::handleCleanup()");
  if (!reacting() || !vxlanEnabledStatus()) return;
  if (!enabled()) serviceRoot()->serviceDel(name());
}

Vorn::Ptr<VxlanConfiglet> VxlanConfiglet::VxlanConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                           Vorn::Ptr<LocalStatus> localStatus,
                                                           MulticastServiceRoot *serviceRoot) {
  return switchedOn(Vorn::make<VxlanConfiglet>(std::move(miraMount), std::move(localStatus), serviceRoot));
}

Vorn::Ptr<VxlanConfiglet> vxlanConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                MulticastServiceRoot *serviceRoot) {
  return VxlanConfiglet::VxlanConfigletIs(std::move(miraMount), std::move(localStatus), serviceRoot);
}

}  // namespace Fanorel
