/*
 * Follows two tables, the HER tunnel statuses and the OISM flood sets, and turns their changes
 * into dirty marks on the root's VRF instances, its L2 part or its VLANs. A table subscription
 * re-reads the entry that changed and adds, re-points or removes a reactor for it; the reactor
 * then reports changes inside that entry. Tunnel versions go through handleVersion and VTEPs
 * through handleVtep, and both meet in markL3MrouteUlTunnelDirty. The machine's active and zombie
 * flags govern the reactors, and retiring a flood-set reactor is itself a marking step, so it must
 * happen while the reactor still knows its owner.
 */
#include "overlay/MiraHerUnderlaySm.h"

#include <fmt/format.h>

#include <type_traits>

#include "mira/Mira.h"
#include "mira/MiraL2.h"
#include "mira/MiraRoot.h"
#include "trace/DebugHandle.h"
#include "trace/DuoTrace.h"
#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

using Multicast::Tunnel::TunnelId;
using Routing::Multicast::Evpn::OismFloodSet;
using Routing::Multicast::Evpn::OismVlanFloodSet;

Flitlog::TraceHandle *ring() {
  // Looked up once, on first use, and shared by every instance.
  static Flitlog::TraceHandle *const h = Flitlog::handle("MiraHerUnderlaySm");
  return h;
}

}  // namespace

// ---- one HER tunnel status ----

void MiraHerUnderlaySm::NestedSm_TunnelStatus::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  // The id stored in the reactor is used, so the status object itself need not be read.
  if (attr == Multicast::Tunnel::Status::attrVersion_ && owner_ && !isZombie()) owner_->handleVersion(tunnelId_);
}

// ---- one VLAN's flood set ----

void MiraHerUnderlaySm::NestedSm_FloodSet::onAttribute(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == OismVlanFloodSet::attrVtep_ && c.keyIs<Nivo::IpGenAddr>() && !isZombie())
    handleVtep(c.key<Nivo::IpGenAddr>());
}

void MiraHerUnderlaySm::NestedSm_FloodSet::handleVtep(Nivo::IpGenAddr const &vtep) {
  MiraHerUnderlaySm *const m = owner_;
  // Whether the VLAN is a VXLAN one is asked at the time of the change, so a VTEP of another kind
  // of VLAN marks nothing.
  if (!m || !m->miraRoot_ || !m->miraRoot_->isVxlanVlan(vlanId_)) return;
  DTRACE(m->trace_, 9, "Mira::handleVtep: Marking underlay HER tunnel: {} dirty for VLAN: {}", vtep, vlanId_);
  m->markL3MrouteUlTunnelDirty(vtep);
}

void MiraHerUnderlaySm::NestedSm_FloodSet::handleVtep() {
  MiraHerUnderlaySm *const m = owner_;
  OismVlanFloodSet const *const fs = floodSet();
  if (!m || !fs) return;
  DTRACE(m->trace_, 9, "Mira::handleVtep: Process all VTEPs in VLAN: {}", vlanId_);
  // The VTEPs are copied out before the first mark, so no marking runs in the middle of a walk
  // over the set.
  std::vector<Nivo::IpGenAddr> vteps;
  m->vtepsOf(*fs, vteps);  // a damaged set marks what it could read
  for (auto const &a : vteps) handleVtep(a);
}

void MiraHerUnderlaySm::NestedSm_FloodSet::handleVlanFloodSetDelete() {
  MiraHerUnderlaySm *const m = owner_;
  if (!m || !m->miraRoot_ || !m->miraRoot_->isVxlanVlan(vlanId_)) return;
  DTRACE(m->trace_, 9, "Mira::handleVlanFloodSetDelete: Marking VLAN ID: {} as dirty on L2Rib floodset delete for EVPN",
         vlanId_);
  m->miraRoot_->doMarkL3IntfVlanDirty(vlanId_);
}

// The new state is not looked at, so a change in either direction, retiring or reviving, marks the
// VLAN.
void MiraHerUnderlaySm::NestedSm_FloodSet::handleZombieChange(bool) { handleVlanFloodSetDelete(); }

// ---- the machine ----

MiraHerUnderlaySm::MiraHerUnderlaySm(MiraRoot *root,
                                     Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
                                     Vorn::PtrConst<OismFloodSet> oismFloodSet)
    : miraRoot_(root),
      herStatusDir_(std::move(herStatusDir)),
      oismFloodSet_(std::move(oismFloodSet)),
      trace_(Vorn::Platform::getDebugHandler("MiraHerUnderlaySm", false)),
      drops_(trace_) {
  // A null input simply leaves its half of the machine idle: no subscription, no reactors.
  if (herStatusDir_)
    statusSub_ = Vorn::make<Zel::Subscription<MiraHerUnderlaySm>>(this, &MiraHerUnderlaySm::onStatusDir, herStatusDir_.get());
  if (oismFloodSet_)
    floodSetSub_ =
        Vorn::make<Zel::Subscription<MiraHerUnderlaySm>>(this, &MiraHerUnderlaySm::onFloodSetTable, oismFloodSet_.get());
  if (herStatusDir_) {
    // Counted pointers keep the entries alive while tunnelStatusIs works through them outside the
    // iteration. The machine is not yet active, so the new reactors stay silent, but adding them
    // still marks their tunnels.
    std::vector<Vorn::PtrConst<Multicast::Tunnel::Status>> present;
    for (auto const &[id, s] : herStatusDir_->tunnelStatusGen())
      if (s) present.push_back(s);
    for (auto const &s : present) tunnelStatusIs(s);
  }
  if (oismFloodSet_) {
    std::vector<Vorn::PtrConst<OismVlanFloodSet>> present;
    auto const end = ZelSharedMem::walk(oismFloodSet_->floodSetColl(), [&](auto const &entry) {
      if (entry.value) present.push_back(entry.value);
    });
    // A broken walk is counted, and the flood sets read before the break still get their reactors
    // below.
    if (end == ZelSharedMem::WalkEnd::corrupted) drops_.drop("flood sets", "the OISM flood-set table could not be read");
    for (auto const &fs : present) floodSetIs(fs);
  }
}

MiraHerUnderlaySm::~MiraHerUnderlaySm() {
  // The root is a plain pointer and receives marks during this teardown, so it must outlive the
  // machine.
  hasNotificationActiveIs(false);
  // Every reactor retires: each VXLAN VLAN's flood set marks its VLAN.
  zelDoZombieReactors(true);
  // Owners are cleared only after the reactors have retired, because a flood-set reactor without
  // an owner marks nothing. Reactors and subscriptions are reference counted and could outlive the
  // machine, hence the cut pointers.
  for (auto const *sub : {&floodSetSub_, &statusSub_}) {
    if (!*sub) continue;
    (*sub)->notificationActiveIs(false);
    (*sub)->ownerDel();
  }
  for (auto const &[vlan, r] : floodSet_) {
    r->ownerDel();
    r->notifierIs(nullptr);
  }
  for (auto const &[id, r] : tunnelStatus_) {
    r->ownerDel();
    r->notifierIs(nullptr);
  }
}

Vorn::Ptr<MiraHerUnderlaySm> MiraHerUnderlaySm::MiraHerUnderlaySmIs(
    MiraRoot *root, Vorn::PtrConst<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir> herStatusDir,
    Vorn::PtrConst<OismFloodSet> oismFloodSet) {
  auto sm = Vorn::make<MiraHerUnderlaySm>(root, std::move(herStatusDir), std::move(oismFloodSet));
  // Turned on only after construction, so entries already present are handled by the constructor
  // and later changes by notifications.
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MiraHerUnderlaySm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  for (auto const *sub : {&floodSetSub_, &statusSub_})
    if (*sub) (*sub)->notificationActiveIs(on);
  for (auto const &[id, r] : tunnelStatus_)
    if (!r->isZombie()) r->notificationActiveIs(on);
  for (auto const &[vlan, r] : floodSet_)
    if (!r->isZombie()) r->notificationActiveIs(on);
}

void MiraHerUnderlaySm::zelDoZombieReactors(bool z) {
  // Lets the destructor retire unconditionally: a machine retired earlier does not cascade, and so
  // does not mark its VLANs, a second time.
  if (z == zombie_) return;
  zombie_ = z;
  for (auto const &[id, r] : tunnelStatus_) r->zelDoZombieReactors(z);
  for (auto const &[vlan, r] : floodSet_) r->zelDoZombieReactors(z);
}

// ---- marking ----

void MiraHerUnderlaySm::handleVersion(TunnelId const &tunnelId) {
  // The directory is another process's: an id of another kind is dropped, not asserted on.
  if (tunnelId.tunnelType() != Multicast::Tunnel::TunnelType::vxlanIR) {
    drops_.drop("HER tunnel status", fmt::format("tunnel {} is not of the VXLAN ingress-replication kind", tunnelId));
    return;
  }
  // Read only after the kind check above, since the VXLAN address belongs to that kind of id.
  Nivo::IpGenAddr const &tunnelIp = tunnelId.vxlan();
  markL3MrouteUlTunnelDirty(tunnelIp);
  if (!miraRoot_ || !miraRoot_->l2Enabled()) return;
  DUOTRACE(trace_, ring(), 8,
           "void Fanorel::MiraHerUnderlaySm::handleVersion(Multicast::Tunnel::TunnelId): "
           " Marking underlay tunnel {} dirty for L2 ",
           tunnelIp);
  // The L2 part can be null even when L2 is enabled; the VRF marks above have been made either
  // way.
  if (auto const &l2 = miraRoot_->miraL2()) l2->doMarkUlTunnelDirty(tunnelIp);
}

void MiraHerUnderlaySm::markL3MrouteUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp) {
  // With no root or no route tables there is nothing to mark, and the call ends quietly.
  if (!miraRoot_ || !miraRoot_->mrouteTableColl()) return;
  Vorn::Hold hold(this);
  auto const &tables = miraRoot_->mrouteTableColl()->vrfMrouteTable().container();
  // A cursor, not a copy of the names: a mark only schedules a review, and a VRF going meanwhile
  // moves the cursor on.
  for (Zel::Cursor<std::remove_cvref_t<decltype(tables)>> c(tables); !c.done(); c.advance()) {
    L3::VrfName const &vrf = c.entry().first;
    auto const *found = miraRoot_->miraColl().find(vrf);
    // A VRF can have a route table and no instance. With tables for red and blue but an instance
    // for red only, red is marked and blue skipped.
    Mira *const mira = found ? found->get() : nullptr;
    if (!mira) continue;
    DUOTRACE(trace_, ring(), 8,
             "void Fanorel::MiraHerUnderlaySm::markL3MrouteUlTunnelDirty(Nivo::IpGenAddr): "
             " Marking underlay tunnel {} dirty for VRF {}",
             tunnelIp, vrf);
    mira->doMarkUlTunnelDirty(tunnelIp);
  }
}

bool MiraHerUnderlaySm::vtepsOf(OismVlanFloodSet const &fs, std::vector<Nivo::IpGenAddr> &out) {
  // Addresses are appended and out is not cleared. After a broken walk it holds those read so far,
  // and both callers go on with them despite the false result.
  auto const end = ZelSharedMem::walk(fs.vtepColl(), [&](Nivo::IpGenAddr const &a) { out.push_back(a); });
  if (end != ZelSharedMem::WalkEnd::corrupted) return true;
  drops_.drop("VTEP set", fmt::format("the VTEP set of VLAN {} could not be read", fs.vlanId()));
  return false;
}

// ---- the reactor collections ----

MiraHerUnderlaySm::NestedSm_TunnelStatus *MiraHerUnderlaySm::tunnelStatus(TunnelId const &id) const {
  auto const *r = tunnelStatus_.find(id);
  return r ? r->get() : nullptr;
}

void MiraHerUnderlaySm::tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraHerUnderlaySm", "tunnelStatusIs", "tunnelStatus");
  Vorn::Hold hold(this);
  // The key is the status's own id, copied so that it does not depend on the object.
  TunnelId const id = status->tunnelId();
  if (NestedSm_TunnelStatus *r = tunnelStatus(id)) {
    // The same object again changes nothing, as its version changes arrive through the reactor. A
    // different object counts as a version change, since its version may differ without any
    // notification having been sent.
    if (r->notifier() != status.get()) {
      r->notifierIs(status.get());
      if (!r->isZombie()) handleVersion(id);
    }
    return;
  }
  auto r = Vorn::make<NestedSm_TunnelStatus>(status.get(), this, id);
  tunnelStatus_.put(id, r);
  r->zelDoZombieReactors(zombie_);
  // Listening needs an active machine that is not retired; the mark below needs only the second,
  // which is how the constructor marks before activation.
  r->notificationActiveIs(active_ && !zombie_);
  if (!zombie_) handleVersion(id);
}

void MiraHerUnderlaySm::tunnelStatusDel(TunnelId const &id) {
  Vorn::Ptr<NestedSm_TunnelStatus> r;
  // The reactor leaves the map first and r keeps it alive through the steps below; an unknown id
  // is ignored. Unlike a flood set, a tunnel status that goes marks nothing.
  if (!tunnelStatus_.take(id, &r)) return;
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notifierIs(nullptr);
  r->notificationActiveIs(false);
}

void MiraHerUnderlaySm::tunnelStatusDelAll() {
  while (!tunnelStatus_.empty()) tunnelStatusDel(tunnelStatus_.begin()->first);
}

MiraHerUnderlaySm::NestedSm_FloodSet *MiraHerUnderlaySm::floodSet(Bridging::VlanId vlan) const {
  auto const *r = floodSet_.find(vlan);
  return r ? r->get() : nullptr;
}

void MiraHerUnderlaySm::floodSetIs(Vorn::PtrConst<OismVlanFloodSet> const &fs) {
  if (!fs) throw Zel::NullArgumentException("Fanorel::MiraHerUnderlaySm", "floodSetIs", "floodSet");
  Vorn::Hold hold(this);
  Bridging::VlanId const vlan = fs->vlanId();
  if (NestedSm_FloodSet *r = floodSet(vlan)) {
    if (r->notifier() == fs.get()) return;
    // A replaced object: the VTEPs it no longer lists and those it lists now both changed.
    std::vector<Nivo::IpGenAddr> before;
    // Must come before the re-pointing, after which the old object can no longer be reached
    // through the reactor. If the old set lists A and B and the new one B and C, the marks are A,
    // B, then B, C.
    if (auto const *old = r->floodSet()) vtepsOf(*old, before);
    r->notifierIs(fs.get());
    // A retired reactor follows the new object but marks nothing for it.
    if (r->isZombie()) return;
    for (auto const &a : before) r->handleVtep(a);
    r->handleVtep();
    return;
  }
  auto r = Vorn::make<NestedSm_FloodSet>(fs.get(), this, vlan);
  floodSet_.put(vlan, r);
  r->zelDoZombieReactors(zombie_);  // created under a retired owner: marks the VLAN
  r->notificationActiveIs(active_ && !zombie_);
  // A new flood set counts as every VTEP in it having joined.
  if (!zombie_) r->handleVtep();
}

void MiraHerUnderlaySm::floodSetDel(Bridging::VlanId vlan) {
  Vorn::Ptr<NestedSm_FloodSet> r;
  if (!floodSet_.take(vlan, &r)) return;
  Vorn::Hold hold(this);
  r->zelDoZombieReactors(true);  // marks the VLAN
  // Clearing the owner any earlier would make the retirement above return without marking the
  // VLAN.
  r->ownerDel();
  r->notifierIs(nullptr);
  r->notificationActiveIs(false);
}

void MiraHerUnderlaySm::floodSetDelAll() {
  while (!floodSet_.empty()) floodSetDel(floodSet_.begin()->first);
}

// ---- notifications ----

void MiraHerUnderlaySm::onStatusDir(Zel::AttrId attr, Zel::Change const &c) {
  // While the machine is retired, table changes are not followed and the reactors keep the objects
  // they had.
  if (zombie_ || attr != Multicast::Tunnel::StatusDir::attrTunnelStatusGen_ || !c.keyIs<TunnelId>()) return;
  Vorn::Hold hold(this);
  TunnelId const id = c.key<TunnelId>();
  // The directory is read again, so the present entry decides: one that is there is added or
  // re-pointed, a missing one is removed.
  if (Vorn::PtrConst<Multicast::Tunnel::Status> const s = herStatusDir_->tunnelStatus(id))
    tunnelStatusIs(s);
  else
    tunnelStatusDel(id);
}

void MiraHerUnderlaySm::onFloodSetTable(Zel::AttrId attr, Zel::Change const &c) {
  if (zombie_ || attr != OismFloodSet::attrFloodSet_ || !c.keyIs<Bridging::VlanId>()) return;
  Vorn::Hold hold(this);
  Bridging::VlanId const vlan = c.key<Bridging::VlanId>();
  auto const &table = oismFloodSet_->floodSetColl();
  // A null result alone cannot tell a missing entry from an unreadable one, so the counter is
  // sampled before the lookup. If it goes from 4 to 5, the lookup hit damage; if it stays at 4,
  // null means the entry is gone.
  std::uint64_t const corruptions = table.corruptionCount();
  Vorn::PtrConst<OismVlanFloodSet> const fs = ZelSharedMem::lookup(table, vlan);
  if (table.corruptionCount() != corruptions) {
    // Unreadable: the reactor stays as it is rather than being removed on a guess.
    drops_.drop("flood set", fmt::format("the flood set of VLAN {} could not be read", vlan));
    return;
  }
  if (!fs) {
    floodSetDel(vlan);
  } else if (fs->vlanId() != vlan) {
    // floodSetIs files by the object's own VLAN, so an object of VLAN 20 found under key 10 would
    // re-point VLAN 20's reactor. It is dropped, and the reactors of both VLANs stay as they are.
    drops_.drop("flood set", fmt::format("the flood set of VLAN {} is filed under VLAN {}", fs->vlanId(), vlan));
  } else {
    floodSetIs(fs);
  }
}

}  // namespace Fanorel
