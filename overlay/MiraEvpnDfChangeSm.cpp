/*
 * Carries flood-filter changes from the EVPN status to the walk machine. A changed VLAN entry
 * reaches dispatch, which adds, re-points or removes that VLAN's reactor; the reactor turns filter
 * entries into (VLAN, interface) pairs, and these pass through the owner into the walk machine's
 * backlog. Pairs that arrive while there is no walk machine are dropped, so it is created before
 * the first reactor and released after the reactors have lost their owner. The active and zombie
 * flags live in the owner and are cascaded down to the reactors.
 */
#include "overlay/MiraEvpnDfChangeSm.h"

#include <vector>

#include "zel/Exception.h"

namespace Fanorel {

using Evpn::EvpnVlanFloodStatus;

void MiraEvpnDfChangeSm::NestedSm_VlanFloodStatus::report(EvpnVlanFloodStatus const &s) {
  DTRACE(trace(), 8, "handleVlanFloodStatus {}", s.vlanId());
  // Keys first: the owner's reaction may change the flood filter.
  std::vector<Nivo::IntfId> intfs;
  intfs.reserve(s.floodFilter().size());
  for (auto const &[intf, filtered] : s.floodFilter()) intfs.push_back(intf);
  for (auto const &intf : intfs) {
    // Read again on each pass: if handling one interface leads to ownerDel(), the remaining ones
    // are dropped instead of going through a null owner.
    if (!owner_) return;
    owner_->handleVlanFloodFilter(s.vlanId(), intf);
  }
}

void MiraEvpnDfChangeSm::NestedSm_VlanFloodStatus::handleVlanFloodStatus() {
  if (status_) report(*status_);
}

void MiraEvpnDfChangeSm::NestedSm_VlanFloodStatus::postRepoint() {
  // The new object is installed before anything is reported, while old keeps the replaced one
  // alive for its own report. With an old filter of Ethernet1 and Ethernet2 and a new one of
  // Ethernet2 and Ethernet3, four pairs go out; the repeated Ethernet2 collapses in the VLAN's
  // backlog record while that is still queued.
  Vorn::PtrConst<EvpnVlanFloodStatus> const old = std::exchange(
      status_, Vorn::PtrConst<EvpnVlanFloodStatus>(static_cast<EvpnVlanFloodStatus const *>(notifier())));
  // Needed for interfaces that only the old filter had, since the new one cannot name them.
  if (old) report(*old);
  handleVlanFloodStatus();
}

void MiraEvpnDfChangeSm::NestedSm_VlanFloodStatus::onAttribute(Zel::AttrId a, Zel::Change const &c) {
  // status_ supplies the VLAN, so a reactor without one has nothing to report. Of the change only
  // the interface key is used, not a value: the pair says just that this entry changed.
  if (a != EvpnVlanFloodStatus::attrFloodFilter_ || isZombie() || !owner_ || !status_ || !c.keyIs<Nivo::IntfId>())
    return;
  owner_->handleVlanFloodFilter(status_->vlanId(), c.key<Nivo::IntfId>());
}

MiraEvpnDfChangeSm::MiraEvpnDfChangeSm(Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> evpnStatus,
                                       Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                                       Vorn::Ptr<DirtyChangeSet> changeSet, Vorn::Ptr<Tumo::TaskScheduler> scheduler,
                                       bool hwProgrammerPublishVxlanFilteredOifSet)
    : af_(af),
      evpnStatus_(std::move(evpnStatus)),
      snoopingStatus_(std::move(snoopingStatus)),
      changeSet_(std::move(changeSet)),
      hwProgrammerPublishVxlanFilteredOifSet_(hwProgrammerPublishVxlanFilteredOifSet) {
  // Tests the members, because the parameters have already been moved from. A throw here skips the
  // destructor, and neither the subscription nor the walk machine exists yet.
  if (!snoopingStatus_) throw Zel::NullArgumentException("Fanorel::MiraEvpnDfChangeSm", "snoopingStatus");
  if (!changeSet_) throw Zel::NullArgumentException("Fanorel::MiraEvpnDfChangeSm", "changeSet");
  if (evpnStatus_)
    sub_ = Vorn::make<Zel::Subscription<MiraEvpnDfChangeSm>>(this, &MiraEvpnDfChangeSm::dispatch, evpnStatus_.get());
  // Has to precede the reactors below: each reports its whole filter on creation, and
  // handleVlanFloodFilter would discard those pairs without a walk machine.
  walkSmIs(scheduler, taskName(), snoopingStatus_, changeSet_, hwProgrammerPublishVxlanFilteredOifSet_);
  if (!evpnStatus_) return;
  // The handles are copied first, so the loop that creates reactors, and so runs reactions, does
  // not depend on the status's own collection staying unchanged.
  std::vector<Vorn::PtrConst<EvpnVlanFloodStatus>> statuses;
  for (auto const &[v, s] : evpnStatus_->vlanFloodStatus())
    if (s) statuses.push_back(s);
  for (auto const &s : statuses) vlanFloodStatusIs(s);
}

MiraEvpnDfChangeSm::~MiraEvpnDfChangeSm() {
  // Notifications stop first. The walk machine goes last because reactors report their interfaces
  // once more when they turn zombie, and those pairs still pass through walkSm_.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  if (sub_) {
    sub_->ownerDel();
    sub_->notifierIs(nullptr);
  }
  reactors_.ownerGone();
  walkSmDel();
}

Vorn::Ptr<MiraEvpnDfChangeSm> MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(
    Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> evpnStatus,
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
    Vorn::Ptr<Tumo::TaskScheduler> scheduler, bool hwProgrammerPublishVxlanFilteredOifSet) {
  auto sm = Vorn::make<MiraEvpnDfChangeSm>(af, std::move(evpnStatus), std::move(snoopingStatus), std::move(changeSet),
                                           std::move(scheduler), hwProgrammerPublishVxlanFilteredOifSet);
  // The constructor leaves active_ false; this call switches on the subscription, the walk machine
  // and the reactors built so far.
  sm->hasNotificationActiveIs(true);
  return sm;
}

std::string MiraEvpnDfChangeSm::taskName() const {
  DTRACE(trace(), 8, "taskName({})", af_);
  return "MiraEvpnDfWalkSmV2::" + Nivo::stringValue(af_);
}

Vorn::Ptr<MiraEvpnDfWalkSmV2> MiraEvpnDfChangeSm::walkSmIs(
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, std::string const &taskName,
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
    bool hwProgrammerPublishVxlanFilteredOifSet) {
  // The scheduler and task name are not compared, so a call that differs only in those keeps the
  // present machine. A replacement starts with an empty backlog.
  if (!walkSm_ || walkSm_->snoopingStatus() != snoopingStatus || walkSm_->changeSet() != changeSet ||
      walkSm_->hwProgrammerPublishVxlanFilteredOifSet() != hwProgrammerPublishVxlanFilteredOifSet) {
    auto fresh = MiraEvpnDfWalkSmV2::MiraEvpnDfWalkSmV2Is(scheduler, taskName, snoopingStatus, changeSet,
                                                          hwProgrammerPublishVxlanFilteredOifSet);
    if (auto old = std::exchange(walkSm_, fresh)) old->hasNotificationActiveIs(false);
  }
  walkSm_->hasNotificationActiveIs(true);
  return walkSm_;
}

Vorn::Ptr<MiraEvpnDfWalkSmV2> MiraEvpnDfChangeSm::walkSmDel() {
  // The member is cleared before the old machine is switched off, so a pair reported from here on
  // is dropped.
  auto old = std::exchange(walkSm_, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}

void MiraEvpnDfChangeSm::handleVlanFloodFilter(Bridging::VlanId vlan, Nivo::IntfId intf) {
  DTRACE(trace(), 8, "handleVlanFloodFilter {}, {}", vlan, intf);
  if (walkSm_) walkSm_->changedIs(vlan, intf);
}

void MiraEvpnDfChangeSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  if (sub_) sub_->notificationActiveIs(on);
  if (walkSm_) walkSm_->hasNotificationActiveIs(on);
  reactors_.cascadeActive(on);
}

void MiraEvpnDfChangeSm::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  zombie_ = z;
  reactors_.cascadeZombie(z);
  // Reviving also hands the reactors the current active_; retiring leaves their activity alone.
  if (!z) reactors_.cascadeActive(active_);
}

void MiraEvpnDfChangeSm::dispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a != Evpn::EvpnStatus::attrVlanFloodStatus_ || !c.keyIs<Bridging::VlanId>()) return;
  Bridging::VlanId const vlan = c.key<Bridging::VlanId>();
  // Keeps this object alive to the end of the call, even if a reaction below releases the last
  // other reference.
  Vorn::Hold keep(this);
  // The change names only the VLAN; the present content of the status decides. An entry found
  // creates or re-points the reactor, a missing one removes it.
  if (auto const status = evpnStatus_->vlanFloodStatus(vlan))
    vlanFloodStatusIs(status);
  else
    vlanFloodStatusDel(vlan);
}

MiraEvpnDfChangeSm::NestedSm_VlanFloodStatus *MiraEvpnDfChangeSm::vlanFloodStatusIs(
    Vorn::PtrConst<EvpnVlanFloodStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraEvpnDfChangeSm", "vlanFloodStatus");
  return reactors_.is(status->vlanId(), status.get(), [&] {
    // The constructor reports nothing, so the first report is made here, before the reactor is
    // handed to the collection.
    auto r = Vorn::make<NestedSm_VlanFloodStatus>(this, status);
    r->handleVlanFloodStatus();
    return r;
  });
}

Vorn::PtrConst<EvpnVlanFloodStatus> MiraEvpnDfChangeSm::vlanFloodStatusDel(Bridging::VlanId vlan) {
  // The local handle keeps the reactor, and so its status, readable after it has left the
  // collection.
  auto const r = reactors_.del(vlan);
  return r ? r->status() : nullptr;
}

}  // namespace Fanorel
