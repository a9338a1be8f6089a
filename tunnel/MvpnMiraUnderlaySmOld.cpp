/*
 * Turns a change of an MPLS tunnel's status version into dirty marks on the per-VRF Mira objects
 * whose multicast trees use that tunnel. handleVersion() filters the event and
 * doMarkMvpnMrouteDirty() walks from tunnel to trees to VRF names to Mira. The mapper's ready
 * flag, watched through a subscription, opens and closes the path by way of initializedIs(). The
 * creators at the end build or keep the root's MVPN machines, and installMvpnMachines() has to run
 * before the root can call them.
 */
#include "tunnel/MvpnMiraUnderlaySmOld.h"

#include "mira/Mira.h"
#include "trace/DuoTrace.h"
#include "tunnel/MplsMiraUnderlaySm.h"
#include "tunnel/MvpnMapperSm.h"
#include "tunnel/MvpnTunnelConfigSm.h"

namespace Fanorel {

MvpnMiraUnderlaySmOld::MvpnMiraUnderlaySmOld(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
                                             Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper,
                                             MiraRoot *miraRoot)
    : MiraUnderlaySmBase(TunnelType::mpls, coll),
      mvpnMapper_(mapper),
      miraRoot_(miraRoot),
      mapperSub_(Vorn::make<Zel::Subscription<MvpnMiraUnderlaySmOld>>(this, &MvpnMiraUnderlaySmOld::mapperDispatch,
                                                                      mapper.get())),
      drops_(trace()) {
  // Takes the readiness the mapper has now; later changes come through mapperDispatch(). With a
  // null mapper the machine stays uninitialized and handleVersion() returns early.
  initializedIs(mvpnMapper_ && mvpnMapper_->ready());
}

MvpnMiraUnderlaySmOld::~MvpnMiraUnderlaySmOld() {
  // Notifications stop before the subscription is detached, so no dispatch starts on a machine
  // that is half torn down.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  mapperSub_->ownerDel();
  mapperSub_->notifierIs(nullptr);
}

Vorn::Ptr<MvpnMiraUnderlaySmOld> MvpnMiraUnderlaySmOld::MvpnMiraUnderlaySmOldIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
    Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper, MiraRoot *miraRoot) {
  auto sm = Vorn::make<MvpnMiraUnderlaySmOld>(coll, mapper, miraRoot);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MvpnMiraUnderlaySmOld::mapperDispatch(Zel::AttrId a, Zel::Change const &) {
  if (a != Routing::Multicast::MvpnMapper::attrReady_ || isZombie() || !mvpnMapper_) return;
  // Holds a reference for the length of the call, in case initializedIs() leads to the last
  // outside one being dropped.
  Vorn::Hold keep(this);
  initializedIs(mvpnMapper_->ready());
}

void MvpnMiraUnderlaySmOld::hasNotificationActiveIs(bool on) {
  if (on == notificationActive()) return;
  MiraUnderlaySmBase::hasNotificationActiveIs(on);
  // Without a mapper there is nothing to listen to, so the subscription stays off even when the
  // machine is on.
  mapperSub_->notificationActiveIs(on && mvpnMapper_);
}

void MvpnMiraUnderlaySmOld::zelDoZombieReactors(bool z) { MiraUnderlaySmBase::zelDoZombieReactors(z); }

void MvpnMiraUnderlaySmOld::handleVersion(TunnelId const &id) {
  auto const *th = trace();
  DTRACE(th, 8, "handleVersion ( {} )", id);
  if (!initialized()) {
    DTRACE(th, 8, "Sm is not initialized");
    return;
  }
  // The id.mpls() calls below need an MPLS id, so another type is counted as a drop and goes no
  // further.
  if (id.tunnelType() != TunnelType::mpls) {
    drops_.drop("tunnel status", fmt::format("{} in the MPLS status directory", id));
    return;
  }
  auto const dir = miraRoot_ ? miraRoot_->mvpnTunnelConfigDir() : nullptr;
  if (!dir) {
    DTRACE(th, 8, "TunnelConfigDir is not initialized");
    return;
  }
  if (!dir->mcastTunnelConfig(id)) {
    DTRACE(th, 8, "TunnelConfig is not present for tunnelId {}", id.mpls().value());
    return;
  }
  auto const status = tunnelStatusDir() ? tunnelStatusDir()->tunnelStatus(id) : nullptr;
  if (!status) {
    DTRACE(th, 8, "handleVersion MvpnTunnelStatus not present for tunnelId:{}", id);
    return;
  }
  // Version 0 is the state at creation and marks nothing; a status that reaches version 1 passes
  // and marks its routes.
  if (status->version() == 0) {
    DTRACE(th, 8, "handleVersion MvpnTunnelStatus was just created for tunnelId:{} with version 0. Ignore.", id);
    return;
  }
  DUOTRACE(th, MplsMiraUnderlaySm::ring(), 6, "handleVersion, TunnelId: {}, version: {}", id.mpls().value(),
           status->version());
  doMarkMvpnMrouteDirty(id);
}

void MvpnMiraUnderlaySmOld::doMarkMvpnMrouteDirty(TunnelId const &tunnelId) {
  auto const *th = trace();
  auto *ring = MplsMiraUnderlaySm::ring();
  DTRACE(th, 8, "doMarkMvpnMrouteDirty ( {} )", tunnelId);
  if (!miraRoot_) return;
  auto const mapper = miraRoot_->mvpnMapper();
  auto const id = tunnelId.mpls();
  auto const trees = mapper ? mapper->tunnelIdToTreeIdColl(id) : nullptr;
  if (!trees) {
    DUOTRACE(th, ring, 6, "doMarkMvpnMrouteDirty Tunnel {} not found ", id.value());
    return;
  }
  auto const &names = miraRoot_->vrfIdToNameStatus();
  // Copies the tree ids first, so the loop does not depend on the mapper's set staying unchanged
  // while routes are marked.
  std::vector<Routing::Multicast::MulticastTreeId> const ids(trees->keyColl().begin(), trees->keyColl().end());
  for (auto const &tree : ids) {
    auto const *mapped = mapper->treeIdToVrfId(tree);
    Vrf::VrfIdMap::VrfId const vrfId = mapped ? *mapped : Vrf::VrfIdMap::VrfId();
    DUOTRACE(th, ring, 6, "doMarkMvpnMrouteDirty Tree id for tunnel {} is {}", id.value(),
             tree.mldpFecElementToStrep());
    auto const vrf = names ? MplsMiraUnderlaySm::vrfNameOf(*names, vrfId, drops_) : std::nullopt;
    auto const mira = vrf ? miraRoot_->mira(*vrf) : nullptr;
    // A VRF without a name or without a Mira skips this tree alone; the tunnel's other trees are
    // still handled.
    if (!mira) continue;
    DUOTRACE(th, ring, 6, "doMarkMvpnMrouteDirty Marking underlay tunnel {} dirty for VRF ID{}", id.value(),
             vrfId.value());
    // Marks once per tree, not per VRF: with two trees of VRF 5 on the tunnel, VRF 5's Mira is
    // marked twice.
    mira->doMarkTunnelDirty(tunnelId);
  }
}

// ---- the root's creators ----

namespace {

// The present machine goes first: a mapper's teardown leaves `ready` false, which must not follow the new one's start.
void release(ErasedRef &slot) {
  // Empties the slot before the old machine is switched off, so the slot no longer offers it
  // during the shutdown. The local reference goes on return.
  ErasedRef const old = std::exchange(slot, {});
  old.hasNotificationActiveIs(false);
}

Quorx::SmControl rootControl() {
  Quorx::SmControl c;
  c.priority = 3;
  return c;
}

void makeMapperSm(MiraRoot &r, ErasedRef &slot) {
  // Keeps the running machine when all its inputs are the very same objects, which avoids a
  // restart and a new scan; just its control settings are renewed.
  if (auto cur = slot.get<MvpnMapperSm>(); cur && cur->mvpnEncap() == r.mvpnTunnelEncapStatus() &&
                                           cur->mvpnRib() == r.mcastTunnelRib() && cur->mvpnMap() == r.mvpnMapper()) {
    cur->quorrControlIs(rootControl());
    return;
  }
  // Needed ahead of slot.is(), whose argument is evaluated first: without it the new machine would
  // start while the old one is still in the slot.
  release(slot);
  slot.is(MvpnMapperSm::MvpnMapperSmIs(r.mvpnTunnelEncapStatus(), r.mcastTunnelRib(), r.mvpnMapper(), rootControl()));
}

void makeTunnelConfigSm(MiraRoot &r, ErasedRef &slot) {
  if (auto cur = slot.get<MvpnTunnelConfigSm>(); cur && cur->mvpnMap() == r.mvpnMapper() &&
                                                 cur->mvpnIntfStatus() == r.mvpnIntfStatus() &&
                                                 cur->mvpnTunnelConfigDir() == r.mvpnTunnelConfigDir()) {
    cur->quorrControlIs(rootControl());
    return;
  }
  release(slot);
  slot.is(MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(r.mvpnMapper(), r.mvpnIntfStatus(), r.mvpnTunnelConfigDir(),
                                                   rootControl()));
}

void makeUnderlaySm(MiraRoot &r, ErasedRef &slot) {
  // Compares the root as well, because the machine keeps a plain pointer to it. There are no
  // control settings to renew here.
  if (auto cur = slot.get<MvpnMiraUnderlaySmOld>(); cur && cur->tunnelStatusDirColl() == r.tunnelStatusDirColl() &&
                                                    cur->mvpnMapper() == r.mvpnMapper() && cur->miraRoot() == &r)
    return;
  release(slot);
  slot.is(MvpnMiraUnderlaySmOld::MvpnMiraUnderlaySmOldIs(r.tunnelStatusDirColl(), r.mvpnMapper(), &r));
}

}  // namespace

void Tunnel::installMvpnMachines() {
  // The three creators share one signature, so the compiler would not notice a swapped order.
  MiraRoot::mvpnMachineCreatorsIs({&makeMapperSm, &makeTunnelConfigSm, &makeUnderlaySm});
}

}  // namespace Fanorel
