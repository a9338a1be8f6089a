// The root's view of VXLAN: which VLANs are VXLAN VLANs (those that "Vxlan1", while up, maps to a
// VNI), the reactors on the VTI statuses and on the enabled status, and how the VLAN and core-side
// flood-set keys of a VLAN of "Vxlan1" follow them.

#include <utility>
#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "trace/DuoTrace.h"

namespace Fanorel {

namespace {

using Routing::Multicast::Fib::makeRouteKeyVlanFloodset;
using Routing::Multicast::Fib::makeRouteKeyVxlanCoreSideFloodset;

// Parsed once: isVxlanVlan is asked per port of every route computation.
Nivo::IntfId vxlan1() {
  // A function-local static is initialised once, on the first call, and C++ makes that
  // initialisation thread-safe.
  static Nivo::IntfId const id = Nivo::VxlanTunnelIntfId::vxlanTunnelToIntfId(1);
  return id;
}

// VLAN handling is limited to tunnel 1; events of other VXLAN interfaces still reach the handlers
// and are turned away by this test.
bool isVxlan1(Nivo::IntfId intf) { return Nivo::VxlanTunnelIntfId::vxlanTunnelId(intf) == 1; }

// A copy: the handlers called per VLAN may reach code that changes the map.
std::vector<Bridging::VlanId> vlansOf(Vxlan::VtiStatus const &status) {
  std::vector<Bridging::VlanId> vlans;
  // The size is known up front, so the copy allocates once at most.
  vlans.reserve(status.vlanToVniMap().size());
  for (auto const &[vlan, vni] : status.vlanToVniMap()) vlans.push_back(vlan);
  return vlans;
}

}  // namespace

// --- Questions ---

bool MiraRoot::isVxlanVlan(Bridging::VlanId vlan) const {
  Nivo::IntfId const intf = vxlan1();
  // A mapped VLAN stops being a VXLAN VLAN when the interface goes down, although its mapping
  // remains. That is why a change of the operational status has to revisit each mapped VLAN.
  if (!vtiStatusDir_ || !vtiStatusDir_->isVxlanIntfUp(intf)) return false;
  Vxlan::VtiStatus const *status = vtiStatusDir_->vtiStatus(intf);
  return status && status->vlanToVniMapHas(vlan);
}

bool MiraRoot::isVxlanPimVlan(Bridging::VlanId vlan) const {
  if (!isVxlanVlan(vlan) || !pimVxlanStatus_) return false;
  // The entry may be absent or present with false; both mean no, so the pointer and the value are
  // tested.
  bool const *pim = pimVxlanStatus_->vxlanIntf(Nivo::VlanIntfId::vlanIdToIntfId(vlan.value()));
  return pim && *pim;
}

// One entry for some interface is enough, whatever its value. The answer is about the whole table,
// not about one VLAN.
bool MiraRoot::pimVxlanIntfPresent() const { return pimVxlanStatus_ && !pimVxlanStatus_->vxlanIntf().empty(); }

// --- Reactions ---

void MiraRoot::handleVxlanVlan(Nivo::IntfId intf, Bridging::VlanId vlan) {
  // The keys are recomputed from the current state, not from the kind of event, so adding,
  // removing, up and down share this path and a repeated call does no harm to the result. If VLAN
  // 10 has just left the map, isVxlanVlan( 10 ) is false: its flood set goes in the VXLAN-only
  // mode, and its core-side key goes too unless a PIM VXLAN interface is present.
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleVxlanVlan ( {} ) vlan:  ( {} ) af: {}", intf, vlan, af());
  if (!initialized_ || !isVxlan1(intf)) return;
  bool const vxlanVlan = isVxlanVlan(vlan);

  // With the VXLAN-only build mode a VLAN keeps its flood set only while it is a VXLAN VLAN.
  auto const floodset = makeRouteKeyVlanFloodset(vlan);
  // Without a configuration, or in another build mode, the VLAN is treated as wanting its flood
  // set.
  if (config_ && config_->vlanFloodsetBuildMode() == VlanFloodsetBuildMode::vxlanVlansOnly && !vxlanVlan) {
    DTRACE(th, 3, "handleVxlanVlan Delete vlanFloodset for vlan : {}", vlan);
    l2RouteDel(floodset);
  } else {
    doMaybeAddL2Route(vlan, floodset);
  }

  auto const coreSide = makeRouteKeyVxlanCoreSideFloodset(vlan);
  // The helper's choice applies to VXLAN VLANs only, while a PIM VXLAN interface asks for the
  // core-side key even if this VLAN is not one. When neither holds the key is withdrawn, so an
  // earlier one does not linger.
  if ((miraHelper_ && miraHelper_->useVxlanCoreSideFloodset() && vxlanVlan) || pimVxlanIntfPresent())
    doMaybeAddL2Route(vlan, coreSide);
  else
    l2RouteDel(coreSide);

  // A VLAN without a known interface resolves to the default VRF, so it is that VRF's Mira that
  // gets marked.
  L3::VrfName const vrf = doGetVrfNameFromVid(vlan);
  if (auto const m = mira(vrf)) {
    DTRACE(MiraTrace::mira(), 3, "Mark vxLan dirty for vlan: {}, vrfName: {}", vlan, vrf);
    m->vxlanIntfDirtyIs(true);
  }
}

void MiraRoot::handleVxlanOperStatus(Nivo::IntfId intf) {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "handleVxlanOperStatus");
  if (!isVxlan1(intf)) return;
  Vxlan::VtiStatus const *status = vtiStatusDir_ ? vtiStatusDir_->vtiStatus(intf) : nullptr;
  // This is also the normal end after the interface's status has been removed; vtiStatusIs() has
  // by then handled the old VLANs one by one.
  if (!status) {
    DTRACE(th, 3, "handleVxlanOperStatus Interface Vxlan1 not configured");
    return;
  }
  Vorn::Hold const keep(status);
  for (Bridging::VlanId const vlan : vlansOf(*status)) handleVxlanVlan(intf, vlan);
}

void MiraRoot::handleDecapFloodsetExcludeCpu() {
  // Before initialisation handleVxlanVlan() would ignore every VLAN, so there is no point in
  // starting.
  if (!initialized_ || !enabledStatus_) return;
  bool const excludeCpu = enabledStatus_->decapUcastMcastFloodsetExcludeCpu();
  DUOTRACE(MiraTrace::mira(), MiraTrace::miraRing(), 8, "handleDecapFloodsetExcludeCpuvxlanDecapFloodsetExcludeCpu: {}",
           excludeCpu);
  handleVxlanOperStatus(vxlan1());
}

// --- Inputs ---

void MiraRoot::vtiStatusDirIs(Vorn::PtrConst<Vxlan::VtiStatusDir> d) {
  if (d == vtiStatusDir_) return;
  // The member already holds the new directory when the reactions run, so isVxlanVlan() judges by
  // the new state; the old one is kept for the comparison in on_self0().
  Vorn::PtrConst<Vxlan::VtiStatusDir> const old = std::exchange(vtiStatusDir_, std::move(d));
  // The reactor is made with the first directory and takes over the root's zombie and active state
  // before it sees any status.
  if (!onVtiStatusDir_) {
    onVtiStatusDir_ = Vorn::make<on_vtiStatusDir>(this);
    if (zombie_) onVtiStatusDir_->zelDoZombieReactors(true);
    onVtiStatusDir_->notificationActiveIs(reacting());
  }
  onVtiStatusDir_->on_self0(old.get(), vtiStatusDir_.get());
}

void MiraRoot::enabledStatusIs(Vorn::PtrConst<Vxlan::EnabledStatus> s) {
  if (s == enabledStatus_) return;
  // The previous status stays referenced to the end of the function, because enabledStatusSbdIs()
  // compares its entries with the new ones.
  Vorn::PtrConst<Vxlan::EnabledStatus> const old = std::exchange(enabledStatus_, std::move(s));
  if (!enabledStatusReactor_) enabledStatusReactor_ = subscribe(&MiraRoot::enabledStatusDispatch);
  enabledStatusReactor_->notifierIs(enabledStatus_.get());
  if (enabledStatus_ && !deleting_) handleDecapFloodsetExcludeCpu();
  if (!deleting_) enabledStatusSbdIs(old.get(), enabledStatus_.get());
}

// The status going is every entry of it leaving: the SBD VLANs it named are released.
Vorn::PtrConst<Vxlan::EnabledStatus> MiraRoot::enabledStatusDel() {
  // The reference is taken before the member is cleared, so the status outlives the release and
  // can be returned.
  Vorn::PtrConst<Vxlan::EnabledStatus> old = enabledStatus_;
  enabledStatusIs(nullptr);
  return old;
}

void MiraRoot::enabledStatusDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (deleting_ || !enabledStatus_) return;
  if (attr == Vxlan::EnabledStatus::attrDecapUcastMcastFloodsetExcludeCpu_) {
    handleDecapFloodsetExcludeCpu();
  } else if (attr == Vxlan::EnabledStatus::attrVrfToSBDVlan_ && change.keyIs<L3::VrfName>()) {
    L3::VrfName const vrf = change.key<L3::VrfName>();
    // The old value comes from the change and the new one from the status, so one call covers all
    // cases: 100 replaced by 200 gives ( 100, 200 ), a new entry ( none, 100 ) and a removed one (
    // 100, none ).
    auto const *previous = change.previous<std::uint16_t>();
    auto const *now = enabledStatus_->vrfToSBDVlan(vrf);
    handleVxlanVrfToSBDVlan(vrf, previous ? std::optional<std::uint16_t>(*previous) : std::nullopt,
                            now ? std::optional<std::uint16_t>(*now) : std::nullopt);
  }
}

// --- The VTI status reactors ---

void MiraRoot::on_vtiStatusDir::on_self0(Vxlan::VtiStatusDir const *oldDir, Vxlan::VtiStatusDir const *newDir) {
  // Moving the notifier may release the reactor's own reference, yet the old directory is still
  // read in the loop below.
  Vorn::Hold const keepOld(oldDir);
  notifierIs(newDir);
  std::vector<Nivo::IntfId> oldIntfs;
  if (oldDir)
    for (auto const &[intf, status] : oldDir->vtiStatus()) oldIntfs.push_back(intf);
  // Interfaces in both directories are handled once, through the old list. With old { 1, 2 } and
  // new { 2, 3 }, 1 is removed, 2 is replaced and 3 is added.
  std::vector<Nivo::IntfId> newOnly;
  if (newDir)
    for (auto const &[intf, status] : newDir->vtiStatus())
      if (!oldDir || !oldDir->vtiStatus(intf)) newOnly.push_back(intf);
  for (Nivo::IntfId const intf : oldIntfs) {
    // Checked on each turn: a handler called by the previous one may have shut this reactor down
    // and cleared root_.
    if (!root_ || isZombie()) return;
    vtiStatusIs(intf, oldDir->vtiStatus(intf), newDir ? newDir->vtiStatus(intf) : nullptr);
  }
  for (Nivo::IntfId const intf : newOnly) {
    if (!root_ || isZombie()) return;
    vtiStatusIs(intf, nullptr, newDir->vtiStatus(intf));
  }
}

void MiraRoot::on_vtiStatusDir::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Vxlan::VtiStatusDir::attrVtiStatus_ || !change.keyIs<Nivo::IntfId>() || !root_ || isZombie()) return;
  auto const *dir = static_cast<Vxlan::VtiStatusDir const *>(notifier());
  Nivo::IntfId const intf = change.key<Nivo::IntfId>();
  auto const *previous = change.previous<Vorn::Ptr<Vxlan::VtiStatus>>();
  vtiStatusIs(intf, previous ? previous->get() : nullptr, dir ? dir->vtiStatus(intf) : nullptr);
}

void MiraRoot::on_vtiStatusDir::vtiStatusIs(Nivo::IntfId intf, Vxlan::VtiStatus const *oldStatus,
                                            Vxlan::VtiStatus const *newStatus) {
  if (!oldStatus && !newStatus) return;
  Vorn::Hold const keepOld(oldStatus);
  Vorn::Hold const keepNew(newStatus);
  // The child reactor is settled before the VLANs are handled: removed with its status, moved to a
  // replacement, or created for a new interface.
  if (!newStatus) {
    Vorn::Ptr<on_vtiStatusDir_vtiStatus> gone;
    // The child leaves the collection before it is shut down, and gone keeps it alive until that
    // is done.
    if (vtiStatus_.take(intf, &gone)) gone->on_shutdown();
  } else if (auto const *r = vtiStatus_.find(intf)) {
    (*r)->notifierIs(newStatus);
  } else {
    // A new child copies this reactor's zombie and active state before it is stored, because the
    // cascades reach only children already in the collection.
    auto fresh = Vorn::make<on_vtiStatusDir_vtiStatus>(root_, intf, newStatus);
    if (isZombie()) fresh->zelDoZombieReactors(true);
    fresh->notificationActiveIs(notificationActive());
    vtiStatus_.put(intf, std::move(fresh));
  }

  // Read once, since a handler may shut this reactor down and set root_ to null during the loops.
  MiraRoot *const root = root_;
  std::vector<Bridging::VlanId> const oldVlans = oldStatus ? vlansOf(*oldStatus) : std::vector<Bridging::VlanId>();
  // Old VLANs go first, then those only the new status has. With { 10, 20 } replaced by { 20, 30 }
  // the calls are 10, 20 and 30, so 10 is cleaned up and 20 is not repeated.
  for (Bridging::VlanId const vlan : oldVlans) root->handleVxlanVlan(intf, vlan);
  if (newStatus)
    for (Bridging::VlanId const vlan : vlansOf(*newStatus))
      if (!oldStatus || !oldStatus->vlanToVniMapHas(vlan)) root->handleVxlanVlan(intf, vlan);
  // This goes over the VLANs of the present status once more; for a removed status it finds none
  // and only traces.
  root->handleVxlanOperStatus(intf);
}

MiraRoot::on_vtiStatusDir_vtiStatus *MiraRoot::on_vtiStatusDir::vtiStatus(Nivo::IntfId intf) const {
  auto const *r = vtiStatus_.find(intf);
  return r ? r->get() : nullptr;
}

void MiraRoot::on_vtiStatusDir::cascadeNotificationActive(bool on) {
  // A zombie child stays inactive even when its parent is switched on.
  for (Zel::Cursor<decltype(vtiStatus_)> c(vtiStatus_); !c.done(); c.advance())
    c.entry().second->notificationActiveIs(on && !c.entry().second->isZombie());
}

void MiraRoot::on_vtiStatusDir::cascadeZombie(bool z) {
  for (Zel::Cursor<decltype(vtiStatus_)> c(vtiStatus_); !c.done(); c.advance())
    c.entry().second->zelDoZombieReactors(z);
}

void MiraRoot::on_vtiStatusDir::on_shutdown() {
  // root_ is cleared before anything else, so a notification still under way finds null and
  // returns.
  root_ = nullptr;
  notificationActiveIs(false);
  for (auto const &[intf, r] : vtiStatus_) r->on_shutdown();
}

void MiraRoot::on_vtiStatusDir_vtiStatus::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (!root_ || isZombie()) return;
  // An operational change affects the interface's whole VLAN map, a map change only the VLAN in
  // its key.
  if (attr == Vxlan::VtiStatus::attrOperStatus_)
    root_->handleVxlanOperStatus(intf_);
  else if (attr == Vxlan::VtiStatus::attrVlanToVniMap_ && change.keyIs<Bridging::VlanId>())
    root_->handleVxlanVlan(intf_, change.key<Bridging::VlanId>());
}

void MiraRoot::on_vtiStatusDir_vtiStatus::on_shutdown() {
  root_ = nullptr;
  notificationActiveIs(false);
}

// --- Switching ---

void MiraRoot::vxlanReactorsActiveIs(bool on) {
  // Without a reactor there is nothing to switch; vtiStatusDirIs() asks reacting() when it makes
  // one later.
  if (onVtiStatusDir_) onVtiStatusDir_->notificationActiveIs(on);
}

void MiraRoot::vxlanReactorsZombieIs(bool zombie) {
  if (onVtiStatusDir_) onVtiStatusDir_->zelDoZombieReactors(zombie);
}

void MiraRoot::vxlanReactorsRootDel() {
  // The reactors point back at the root, so they must be cut loose before the root goes. After
  // this neither the directory reactor nor its children call into it.
  if (onVtiStatusDir_) onVtiStatusDir_->on_shutdown();
}

}  // namespace Fanorel
