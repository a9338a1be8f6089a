/*
 * Turns a new status version of an MPLS tunnel into dirty marks in the change sets of the local
 * status. Two inputs drive it: the base class calls handleVersion for a tunnel, and mapperDispatch
 * copies the mapper's `ready` into the base's initialized flag, whose rise scans the directory
 * through the same handleVersion. handleVersion filters, then doMarkMplsMrouteDirty walks from the
 * tunnel to its trees, VRFs and VLANs. The machine is switched on only after construction, and its
 * destructor detaches it from the mapper before the members go.
 */
#include "tunnel/MplsMiraUnderlaySm.h"

#include "log/Toggle.h"
#include "nivo/IntfIdKinds.h"
#include "pkg/bridging/VlanId.h"
#include "trace/DuoTrace.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

Flitlog::TraceHandle *MplsMiraUnderlaySm::ring() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("MiraUnderlaySm");
  return h;
}

// A missing entry or an empty name gives none quietly; a name that L3::VrfName refuses also gives
// none, but convert counts it on `drops`.
std::optional<L3::VrfName> MplsMiraUnderlaySm::vrfNameOf(Vrf::VrfIdMap::Status const &table, Vrf::VrfIdMap::VrfId id,
                                                         Zel::DropCounter &drops) {
  auto const name = ZelSharedMem::readOr<std::optional<std::string>>(
      table.vrfEntryColl(), std::nullopt, [&] { return std::optional(table.vrfEntry(id).vrfName); });
  if (!name || name->empty()) return std::nullopt;
  return drops.convert("VRF name of the VRF id map", [&] { return L3::VrfName(*name); });
}

MplsMiraUnderlaySm::MplsMiraUnderlaySm(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
    Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir,
    Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus, Vorn::Ptr<LocalStatus> const &localStatus)
    : MiraUnderlaySmBase(TunnelType::mpls, coll),
      tunnelConfigDir_(tunnelConfigDir),
      vrfIdToNameStatus_(vrfIdToNameStatus),
      localStatus_(localStatus),
      mapperSub_(Vorn::make<Zel::Subscription<MplsMiraUnderlaySm>>(this, &MplsMiraUnderlaySm::mapperDispatch)),
      drops_(trace()) {
  // If the mapper is already ready, this call scans the directory and reaches this class's
  // handleVersion, so it must stay in the body, where drops_ and the other members are built.
  mvpnMapperIs(localStatus_ ? Vorn::PtrConst<Routing::Multicast::MvpnMapper>(localStatus_->mvpnMapper()) : nullptr);
}

MplsMiraUnderlaySm::~MplsMiraUnderlaySm() {
  // Virtual calls made in a destructor stop at the class being destroyed, so the switch-off has to
  // happen here: from the base destructor the override that silences mapperSub_ could no longer be
  // reached.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  mapperSub_->ownerDel();
  mapperSub_->notifierIs(nullptr);
}

Vorn::Ptr<MplsMiraUnderlaySm> MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll,
    Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir,
    Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus, Vorn::Ptr<LocalStatus> const &localStatus) {
  auto sm = Vorn::make<MplsMiraUnderlaySm>(coll, tunnelConfigDir, vrfIdToNameStatus, localStatus);
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MplsMiraUnderlaySm::mvpnMapperIs(Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &m) {
  if (m == mvpnMapper_) return;
  // The subscription is given a raw pointer, so it leaves the old mapper before the assignment
  // below can release that mapper.
  mapperSub_->notifierIs(nullptr);
  mvpnMapper_ = m;
  if (!m) return;
  mapperSub_->notifierIs(m.get());
  mapperSub_->notificationActiveIs(notificationActive());
  // The subscription reports later changes, so the present `ready` is taken by hand. A ready
  // mapper on a machine not yet initialized starts the full scan at once.
  if (!isZombie()) initializedIs(m->ready());
}

// Since initialized keeps its value, a machine that was ready goes on marking, with the mapper it
// reads from the local status.
Vorn::PtrConst<Routing::Multicast::MvpnMapper> MplsMiraUnderlaySm::mvpnMapperDel() {
  mapperSub_->notifierIs(nullptr);
  return std::exchange(mvpnMapper_, nullptr);
}

void MplsMiraUnderlaySm::mapperDispatch(Zel::AttrId a, Zel::Change const &) {
  if (a != Routing::Multicast::MvpnMapper::attrReady_ || isZombie() || !mvpnMapper_) return;
  // initializedIs may run a whole scan; the hold keeps the machine alive until it ends, even if a
  // mark leads to its release.
  Vorn::Hold keep(this);
  initializedIs(mvpnMapper_->ready());
}

void MplsMiraUnderlaySm::hasNotificationActiveIs(bool on) {
  if (on == notificationActive()) return;
  MiraUnderlaySmBase::hasNotificationActiveIs(on);
  // Without a mapper the subscription stays off; mvpnMapperIs passes on the current state when one
  // arrives.
  mapperSub_->notificationActiveIs(on && mvpnMapper_);
}

void MplsMiraUnderlaySm::zelDoZombieReactors(bool z) { MiraUnderlaySmBase::zelDoZombieReactors(z); }

void MplsMiraUnderlaySm::handleVersion(TunnelId const &id) {
  auto const *th = trace();
  DTRACE(th, 8, "void Fanorel::MplsMiraUnderlaySm::handleVersion(const Multicast::Tunnel::TunnelId&) ( {} )", id);
  // A version that arrives too early is not lost: the scan on the rise of initialized visits its
  // status again.
  if (!initialized()) {
    DTRACE(th, 8, "Sm is not initialized");
    return;
  }
  if (id.tunnelType() != TunnelType::mpls) {
    drops_.drop("tunnel status", fmt::format("{} in the MPLS status directory", id));
    return;
  }
  if (!tunnelConfigDir_ || !tunnelConfigDir_->mcastTunnelConfig(id)) {
    DTRACE(th, 8, "TunnelConfig is not present for tunnelId {}", id.mpls().value());
    return;
  }
  auto const status = tunnelStatusDir() ? tunnelStatusDir()->tunnelStatus(id) : nullptr;
  if (!status) {
    DTRACE(th, 8, "handleVersion MvpnTunnelStatus not present for tunnelId:{}", id);
    return;
  }
  // A new status typically passes twice: at version 0 it stops here, and its change to version 1,
  // say, calls handleVersion again and marks the tunnel.
  if (status->version() == 0) {
    DTRACE(th, 8, "handleVersion MvpnTunnelStatus was just created for tunnelId:{} with version 0. Ignore.", id);
    return;
  }
  DUOTRACE(th, ring(), 6, "handleVersion, TunnelId: {}, version: {}", id.mpls().value(), status->version());
  doMarkMplsMrouteDirty(id);
}

void MplsMiraUnderlaySm::doMarkMplsMrouteDirty(TunnelId const &tunnelId) {
  auto const *th = trace();
  DTRACE(th, 8, "void Fanorel::MplsMiraUnderlaySm::doMarkMplsMrouteDirty(const Multicast::Tunnel::TunnelId&) ( {} )",
         tunnelId);
  auto const mapper = localStatus_ ? localStatus_->mvpnMapper() : nullptr;
  auto const id = tunnelId.mpls();
  auto const trees = mapper ? mapper->tunnelIdToTreeIdColl(id) : nullptr;
  if (!trees) {
    DUOTRACE(th, ring(), 6, "doMarkMplsMrouteDirty Tunnel {} not found ", id.value());
    return;
  }
  static Toggle::Cached const oism("OismMplsTunnel", "MvpnLib.json");
  // localStatus_ needs no test from here on, because non-null trees can only have come through a
  // present local status.
  auto const ipv4 = localStatus_->afStatus(Nivo::AddressFamily::ipv4);
  auto const root = ipv4 ? ipv4->dirtyChangeSetRoot() : nullptr;
  // Keys first: a mark may reach back into the mapper's readers.
  std::vector<Routing::Multicast::MulticastTreeId> const ids(trees->keyColl().begin(), trees->keyColl().end());
  for (auto const &tree : ids) {
    auto const *mapped = mapper->treeIdToVrfId(tree);
    Vrf::VrfIdMap::VrfId const vrfId = mapped ? *mapped : Vrf::VrfIdMap::VrfId();
    auto const intfKeys = mapper->tunnelIdToRouteIntfKeys(id);
    DUOTRACE(th, ring(), 6, "doMarkMplsMrouteDirty Tree id for tunnel {} is {}", id.value(),
             tree.mldpFecElementToStrep());
    // The interface keys belong to the tunnel, not to the tree, and are marked before the VRF is
    // looked up. A tunnel with 2 trees and 3 VLAN interfaces makes 6 markVlanDirty calls, even if
    // neither tree has a VRF name.
    if (oism() && intfKeys) {
      std::vector<Routing::Multicast::MvpnVrfRouteIntfKey> const keys(intfKeys->keyColl().begin(),
                                                                      intfKeys->keyColl().end());
      for (auto const &key : keys) {
        Nivo::IntfId const intf = key.routeIntfKey.intfId;
        if (!Nivo::VlanIntfId::isVlanIntfId(intf)) continue;
        auto const vlan =
            drops_.convert("route interface VLAN", [&] { return Bridging::VlanId(Nivo::VlanIntfId::vlanId(intf)); });
        if (!vlan) continue;
        DUOTRACE(th, ring(), 6, "doMarkMplsMrouteDirty Marking vlan {} dirty", vlan->value());
        localStatus_->dirtyChangeSet()->markVlanDirty(Bridging::VlanIdOrNone(vlan->value()));
      }
    }
    auto const vrf = vrfIdToNameStatus_ ? vrfNameOf(*vrfIdToNameStatus_, vrfId, drops_) : std::nullopt;
    auto const changeSet = vrf && root ? root->l3ChangeSet(*vrf) : nullptr;
    // One unresolved tree must not stop the others: with trees in VRFs 5 and 7 and no name for 5,
    // the tunnel is still marked in 7.
    if (!changeSet) {
      DUOTRACE(th, ring(), 6, "l3ChangeSet is empty for {} {}", vrf ? vrf->stringValue() : std::string(),
               vrfId.value());
      continue;
    }
    DUOTRACE(th, ring(), 6, "doMarkMplsMrouteDirty Marking underlay tunnel {} dirty for VRF ID{}", id.value(),
             vrfId.value());
    changeSet->markMcastTunnelDirty(*vrf, tunnelId);
  }
}

}  // namespace Fanorel
