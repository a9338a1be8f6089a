/*
 * Turns changes of GRE tunnel statuses into dirty marks. The constructor looks up the GRE
 * directory, subscribes to it and gives each status a reactor keyed by tunnel id. Later additions
 * and removals arrive through infoDispatch and version changes through the reactors, and all of
 * them that call for a mark end in handleVersion, which the base class also calls for the generic
 * collection. The notification and zombie flags live in the base; the overrides here pass them on
 * to this class's own subscription and reactors.
 */
#include "tunnel/GreMcastMiraUnderlaySm.h"

#include "zel/Exception.h"

namespace Fanorel {

GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySm(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
                                               Vorn::Ptr<DirtyChangeSet> const &changeSet)
    : MiraUnderlaySmBase(TunnelType::gre, coll),
      dirtyChangeSet_(changeSet),
      infoSub_(Vorn::make<Zel::Subscription<GreMcastMiraUnderlaySm>>(this, &GreMcastMiraUnderlaySm::infoDispatch)),
      drops_(trace()) {
  handleInitialized();
  // Statuses already followed as the same object return early in greEncapStatusIs, so this pass
  // does not mark them again.
  if (greEncapStatusInfo_)
    for (auto const &[id, s] : greEncapStatusInfo_->greEncapStatus()) greEncapStatusIs(s);
}

// The subscription and the reactor callbacks hold a bare this, so both are silenced and detached
// before the members go. The base destructor then does the same for its own part.
GreMcastMiraUnderlaySm::~GreMcastMiraUnderlaySm() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  infoSub_->ownerDel();
  infoSub_->notifierIs(nullptr);
  greEncapStatus_.ownerGone();
}

Vorn::Ptr<GreMcastMiraUnderlaySm> GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  auto sm = Vorn::make<GreMcastMiraUnderlaySm>(coll, changeSet);
  // The constructor does not switch notifications on, so a machine made without this function
  // needs this call as well.
  sm->hasNotificationActiveIs(true);
  return sm;
}

void GreMcastMiraUnderlaySm::handleInitialized() {
  if (initialized()) {
    DTRACE(trace(), 8, "GreMcastMiraUnderlaySm: already initialized, returning");
    return;
  }
  auto const dir = tunnelStatusDirColl() ? tunnelStatusDirColl()->tunnelStatusDir(tunnelType()) : nullptr;
  // Marks the statuses found in the directory, since greEncapStatusIs calls handleVersion for each
  // new one.
  greEncapStatusInfoIs(Vorn::ptrCast<GreEncapStatusInfo const>(Vorn::PtrConst<Multicast::Tunnel::StatusDir>(dir)));
  DTRACE(trace(), 8, "GreMcastMiraUnderlaySm::handleInitialized {}",
         greEncapStatusInfo_ ? greEncapStatusInfo_->describe() : std::string("null"));
  // Comes last because it makes the base run handleTunnelStatus, which calls handleVersion for the
  // ids of the generic collection.
  initializedIs(true);
}

// Brings the reactors in line with the new directory. Going from ids {A, B} to {B, C} points B at
// its new status, adds C and then drops A. Null only ends the subscription and leaves the reactors
// in place.
void GreMcastMiraUnderlaySm::greEncapStatusInfoIs(Vorn::PtrConst<GreEncapStatusInfo> const &info) {
  if (info == greEncapStatusInfo_) return;
  infoSub_->notifierIs(nullptr);
  greEncapStatusInfo_ = info;
  if (!info) return;
  infoSub_->notifierIs(info.get());
  for (auto const &[id, s] : info->greEncapStatus()) greEncapStatusIs(s);
  // The ids are collected first, because deleting inside the loop would change the collection
  // being walked.
  std::vector<TunnelId> gone;
  for (auto const &[id, r] : greEncapStatus_.reactors())
    if (!info->greEncapStatus(id)) gone.push_back(id);
  for (auto const &id : gone) greEncapStatusDel(id);
}

Vorn::PtrConst<GreEncapStatusInfo> GreMcastMiraUnderlaySm::greEncapStatusInfoDel() {
  infoSub_->notifierIs(nullptr);
  return std::exchange(greEncapStatusInfo_, nullptr);
}

void GreMcastMiraUnderlaySm::greEncapStatusIs(Vorn::PtrConst<GreEncapStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::GreMcastMiraUnderlaySm", "greEncapStatus");
  TunnelId const id = status->tunnelId();
  if (auto *r = greEncapStatus_.find(id)) {
    // Keeps the reactor alive until the end of the block, even if one of the calls below leads to
    // its removal.
    Vorn::Ptr<NestedSm_GreEncapStatus> const reactor = r;
    if (reactor->obj() == status) return;
    reactor->objIs(status);
    if (!reactor->isZombie()) handleVersion(id);
    return;
  }
  greEncapStatus_.isWith(id, [&] {
    return Vorn::make<NestedSm_GreEncapStatus>(
        status,
        [this](NestedSm_GreEncapStatus &self, Zel::AttrId a, Zel::Change const &) {
          if (a == GreEncapStatus::attrVersion_) handleVersion(self.key());
        },
        id);
  });
  // The callback reports later version changes, so the first mark of a new status has to be made
  // here.
  if (!isZombie()) handleVersion(id);
}

void GreMcastMiraUnderlaySm::greEncapStatusDel(TunnelId const &id) { greEncapStatus_.del(id); }

void GreMcastMiraUnderlaySm::greEncapStatusDelAll() { greEncapStatus_.delAll(); }

void GreMcastMiraUnderlaySm::infoDispatch(Zel::AttrId a, Zel::Change const &c) {
  if (a != GreEncapStatusInfo::attrGreEncapStatus_ || !c.keyIs<TunnelId>() || !greEncapStatusInfo_) return;
  TunnelId const id = c.key<TunnelId>();
  Vorn::Hold keep(this);
  // The directory's present content decides, not the kind of change: an id that is already gone
  // again is treated as removed.
  if (auto const s = greEncapStatusInfo_->greEncapStatus(id))
    greEncapStatusIs(s);
  else
    greEncapStatusDel(id);
}

void GreMcastMiraUnderlaySm::handleVersion(TunnelId const &id) {
  DTRACE(trace(), 8, "tunnelId: {}", id.stringValue());
  // Must come before greIntf() is read, as the id may be of another kind.
  if (id.tunnelType() != TunnelType::gre) {
    drops_.drop("tunnel id", "not a GRE tunnel in the GRE status directory: " + id.stringValue());
    return;
  }
  DTRACE(trace(), 8, "{}", id.greIntf().stringValue());
  if (dirtyChangeSet_) dirtyChangeSet_->markMcastTunnelDirty(L3::VrfName("default"), id);
}

void GreMcastMiraUnderlaySm::hasNotificationActiveIs(bool on) {
  if (on == notificationActive()) return;
  // The base goes first because it stores the flag that notificationActive() returns, which the
  // nested collection reads through its active callback.
  MiraUnderlaySmBase::hasNotificationActiveIs(on);
  infoSub_->notificationActiveIs(on);
  greEncapStatus_.cascadeActive(on);
}

void GreMcastMiraUnderlaySm::zelDoZombieReactors(bool z) {
  if (z == isZombie()) return;
  greEncapStatus_.cascadeZombie(z);
  if (!z) greEncapStatus_.cascadeActive(notificationActive());
  MiraUnderlaySmBase::zelDoZombieReactors(z);
}

}  // namespace Fanorel
