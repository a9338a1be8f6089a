/*
 * Follows the VTEP sets of the VLAN flood sets and the versions of the BUM tunnel statuses, and
 * turns their changes into counts, dirty marks and configuration deletions. A table change reaches
 * floodSetIs or floodSetDel, which make, re-point or retire one reactor per VLAN; that reactor
 * calls countIn and countOut, and these feed refCountIs and handleRefCount, where a count of 0
 * deletes the configuration. Handlers read the present state again instead of relying on the
 * change alone. A corrupted read leaves the counts alone and arms one timer, whose retry scans the
 * table again. The first scan must finish before unused configurations are deleted, since that
 * step treats an uncounted VTEP as unused.
 */
#include "overlay/MiraBumVtepSm.h"

#include <fmt/format.h>

#include <vector>

#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

using Multicast::Tunnel::TunnelId;
using Routing::Multicast::Evpn::OismFloodSet;
using Routing::Multicast::Evpn::OismVlanFloodSet;

constexpr double retryDelay = 1.0;  // seconds of loop time: a damaged table does not spin the loop

}  // namespace

// Runs the machine's retry once its deadline is due.
class MiraBumVtepSm::RetryTimer : public Zel::Clock::NotifieeConst {
 public:
  explicit RetryTimer(MiraBumVtepSm *owner)
      : Zel::Clock::NotifieeConst(Zel::ActivityFacility::clock().get()), owner_(owner) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    // The owner test matters after the machine's destructor has called ownerDel: a timer that
    // outlives it then does nothing.
    if (attr == Zel::Clock::attrTimeMin_ && owner_) owner_->retry();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MiraBumVtepSm *owner_;
};

// ---- one VLAN's flood set ----

MiraBumVtepSm::NestedSm_FloodSet::NestedSm_FloodSet(Vorn::PtrConst<OismVlanFloodSet> const &floodSet,
                                                    MiraBumVtepSm *owner, Bridging::VlanId vlanId)
    : Zel::NotifieeConst(floodSet.get()), owner_(owner), vlanId_(vlanId) {}

void MiraBumVtepSm::NestedSm_FloodSet::onAttribute(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == OismVlanFloodSet::attrVtep_ && c.keyIs<Nivo::IpGenAddr>() && !isZombie())
    handleVtep(c.key<Nivo::IpGenAddr>());
}

// The change only names the VTEP; whether it joined or left is read from the set itself. A
// repeated or late notification therefore ends in the same counts.
void MiraBumVtepSm::NestedSm_FloodSet::handleVtep(Nivo::IpGenAddr const &vtep) {
  MiraBumVtepSm *const m = owner_;
  OismVlanFloodSet const *const fs = floodSet();
  if (!m || !fs) return;
  auto const &set = fs->vtepColl();
  // The lookup answers only yes or no, so corruption shows solely as a rise of this counter.
  // Without the comparison an unreadable set could pass for one that no longer lists the VTEP, and
  // the VTEP would be counted out.
  std::uint64_t const corruptions = set.corruptionCount();
  bool const present = ZelSharedMem::contains(set, vtep);
  if (set.corruptionCount() != corruptions) {
    // Unreadable: no count changes on a guess; the set is read again later.
    m->drops_.drop("VTEP", fmt::format("the VTEP set of VLAN {} could not be read", vlanId_));
    // scanFloodSets reads a known, unchanged set again only when this flag is up.
    stale_ = true;
    m->retryIs();
    return;
  }
  if (present) {
    if (!vtep) {
      m->drops_.drop("VTEP", fmt::format("VLAN {} lists a VTEP without an address", vlanId_));
      return;
    }
    if (!m->countIn(vtep, vlanId_)) return;  // counted already
    ++counted_;
    m->markVlanDirty(vlanId_);
  } else {
    // countOut runs before the mark: if this was the last VLAN, the tunnel's configuration is
    // already deleted when the tunnel is marked dirty.
    if (!m->countOut(vtep, vlanId_)) return;  // never counted
    --counted_;
    m->markUlTunnelDirty(vtep);
  }
}

// Reads the whole set into a vector before touching a count, so a walk that breaks off halfway
// changes nothing. Example: A and B are counted and the set now lists B and C. A is counted out
// and its tunnel marked, B stays as it is, C is counted in and the VLAN marked; counted_ goes 2,
// 1, 2.
bool MiraBumVtepSm::NestedSm_FloodSet::handleVtep() {
  MiraBumVtepSm *const m = owner_;
  OismVlanFloodSet const *const fs = floodSet();
  if (!m) return true;
  DTRACE(m->trace_, 9, "MiraBumVtepSm::handleVtep: Process all VTEPs in VLAN: {}", vlanId_);
  std::vector<Nivo::IpGenAddr> listed;
  listed.reserve(fs ? fs->vtepCount() : 0);
  // Without a flood set the list stays empty, and everything this VLAN counted is taken out below.
  if (fs) {
    auto const end = ZelSharedMem::walk(fs->vtepColl(), [&](Nivo::IpGenAddr const &a) { listed.push_back(a); });
    if (end == ZelSharedMem::WalkEnd::corrupted) {
      m->drops_.drop("VTEP set", fmt::format("the VTEP set of VLAN {} could not be read", vlanId_));
      stale_ = true;
      m->retryIs();
      return false;
    }
  }
  stale_ = false;
  // What this VLAN counted and the set no longer lists leaves (a replaced set object, a set read
  // again after a corruption); a reactor that counts nothing yet has nothing to compare.
  if (counted_ != 0) {
    Zel::HashSet<Nivo::IpGenAddr> now;
    now.reserve(listed.size());
    for (auto const &a : listed) now.insert(a);
    // countedIn returns a copy, which this loop needs: countOut may erase the VTEP's entry from
    // the map that countedIn walked.
    for (auto const &a : m->countedIn(vlanId_)) {
      if (now.has(a) || !m->countOut(a, vlanId_)) continue;
      --counted_;
      m->markUlTunnelDirty(a);
    }
  }
  for (auto const &a : listed) {
    if (!a) {
      m->drops_.drop("VTEP", fmt::format("VLAN {} lists a VTEP without an address", vlanId_));
      continue;
    }
    // An address listed twice, or counted before, returns false here and so neither raises
    // counted_ nor marks the VLAN again.
    if (!m->countIn(a, vlanId_)) continue;
    ++counted_;
    m->markVlanDirty(vlanId_);
  }
  return true;
}

// Needs the owner, so floodSetDel calls it before ownerDel. It marks only the underlay tunnels;
// the VLAN's own mark comes from the zombie change.
void MiraBumVtepSm::NestedSm_FloodSet::uncountAll() {
  MiraBumVtepSm *const m = owner_;
  if (!m || counted_ == 0) return;
  for (auto const &a : m->countedIn(vlanId_))
    if (m->countOut(a, vlanId_)) m->markUlTunnelDirty(a);
  counted_ = 0;
}

// Only marks the VLAN and leaves the counts alone, which lets the machine's destructor retire
// reactors without deleting configurations.
void MiraBumVtepSm::NestedSm_FloodSet::handleVlanFloodSetDelete() {
  if (!owner_) return;
  DTRACE(owner_->trace_, 9, "MiraBumVtepSm::handleVlanFloodSetDelete: marking VLAN {} dirty ", vlanId_);
  owner_->markVlanDirty(vlanId_);
}

// The new state is not looked at: the VLAN is marked whichever way it changes.
void MiraBumVtepSm::NestedSm_FloodSet::handleZombieChange(bool) { handleVlanFloodSetDelete(); }

// ---- one BUM tunnel's status ----

MiraBumVtepSm::NestedSm_TunnelStatus::NestedSm_TunnelStatus(Vorn::PtrConst<Multicast::Tunnel::Status> const &status,
                                                            MiraBumVtepSm *owner, TunnelId const &tunnelId)
    : Zel::NotifieeConst(status.get()), owner_(owner), tunnelId_(tunnelId) {}

void MiraBumVtepSm::NestedSm_TunnelStatus::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Multicast::Tunnel::Status::attrVersion_ && owner_ && !isZombie()) owner_->handleVersion(tunnelId_);
}

// ---- the machine ----

MiraBumVtepSm::MiraBumVtepSm(Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
                             Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir,
                             Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> vxlanBumTunnelStatusDir,
                             Vorn::PtrConst<OismFloodSet> oismFloodSet)
    : dirtyChangeSet_(std::move(dirtyChangeSet)),
      configDir_(std::move(vxlanBumTunnelConfigDir)),
      statusDir_(std::move(vxlanBumTunnelStatusDir)),
      oismFloodSet_(std::move(oismFloodSet)),
      trace_(Vorn::Platform::getDebugHandler("MiraBumVtepSm", false)),
      drops_(trace_) {
  // The change set is the one required argument, because the mark methods dereference it
  // unchecked. The directories and the flood-set table may be null; their part of the work is then
  // left out.
  if (!dirtyChangeSet_) throw Zel::NullArgumentException("Fanorel::MiraBumVtepSm", "MiraBumVtepSm", "dirtyChangeSet");
  if (statusDir_) statusSub_ = Vorn::make<Zel::Subscription<MiraBumVtepSm>>(this, &MiraBumVtepSm::onStatusDir, statusDir_.get());
  if (oismFloodSet_)
    floodSetSub_ = Vorn::make<Zel::Subscription<MiraBumVtepSm>>(this, &MiraBumVtepSm::onFloodSetTable, oismFloodSet_.get());
  // Statuses that exist already take the same path as later ones, so each VXLAN BUM tunnel among
  // them starts out marked dirty.
  if (statusDir_) {
    for (Zel::Cursor<Multicast::Tunnel::StatusDir::StatusMap::container_type> c(statusDir_->tunnelStatusGen().container());
         !c.done(); c.advance())
      if (Vorn::PtrConst<Multicast::Tunnel::Status> const s = c.entry().second) tunnelStatusIs(s);
  }
  // Must precede handleInitialized, which reads this flag and the counts that the scan builds.
  reconcilePending_ = !scanFloodSets();
  handleInitialized();
}

// The order matters: the reactors retire while they still know their owner, since without one they
// would mark no VLAN. uncountAll is not called, so no count falls to 0 and no configuration is
// deleted. Clearing the owners afterwards keeps a reactor or timer held elsewhere from calling
// into a destroyed machine.
MiraBumVtepSm::~MiraBumVtepSm() {
  hasNotificationActiveIs(false);
  // Every reactor retires: each VLAN flood set marks its VLAN. The configurations stay.
  zelDoZombieReactors(true);
  for (auto const *sub : {&floodSetSub_, &statusSub_}) {
    if (!*sub) continue;
    (*sub)->notificationActiveIs(false);
    (*sub)->ownerDel();
  }
  if (retry_) {
    retry_->notificationActiveIs(false);
    retry_->ownerDel();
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

Vorn::Ptr<MiraBumVtepSm> MiraBumVtepSm::MiraBumVtepSmIs(
    Vorn::Ptr<DirtyChangeSet> dirtyChangeSet, Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> vxlanBumTunnelConfigDir,
    Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> vxlanBumTunnelStatusDir,
    Vorn::PtrConst<OismFloodSet> oismFloodSet) {
  auto sm = Vorn::make<MiraBumVtepSm>(std::move(dirtyChangeSet), std::move(vxlanBumTunnelConfigDir),
                                      std::move(vxlanBumTunnelStatusDir), std::move(oismFloodSet));
  // The constructor leaves the machine inactive. Switching on here, after the first scan, also
  // starts a retry timer which that scan may have created.
  sm->hasNotificationActiveIs(true);
  return sm;
}

bool MiraBumVtepSm::scanFloodSets() {
  // No table counts as a clean scan with nothing listed, so it does not hold back the start's
  // deletions.
  if (!oismFloodSet_) return true;
  bool clean = true;
  // Entries are gathered first and applied after the walk, so no counting or marking runs inside
  // it. Those gathered before a corruption are still applied.
  std::vector<Vorn::PtrConst<OismVlanFloodSet>> present;
  auto const end = ZelSharedMem::walk(oismFloodSet_->floodSetColl(), [&](auto const &entry) {
    if (entry.value && filedRight(entry.key, *entry.value)) present.push_back(entry.value);
  });
  if (end == ZelSharedMem::WalkEnd::corrupted) {
    drops_.drop("flood sets", "the OISM flood-set table could not be read");
    clean = false;
  }
  for (auto const &fs : present) floodSetIs(fs);
  // floodSetIs does not read an unchanged object again, so sets whose last read failed get their
  // new attempt here. A set that failed just above is tried a second time at once.
  for (auto const &[vlan, r] : floodSet_)
    if (r->stale() && !r->handleVtep()) clean = false;
  if (!clean) retryIs();
  return clean;
}

void MiraBumVtepSm::handleInitialized() {
  DTRACE(trace_, 9, "MiraBumVtepSm::handleInitialized");
  if (configDir_ && !reconcilePending_) deleteUnusedConfigs();
  // Set even when the deletions were put off; reconcilePending tells whether they are still due.
  initialized_ = true;
}

// An entry's mere presence in refCount_ means "in use", which holds because handleRefCount removes
// entries that reach 0. The ids are collected first so that the configuration map is not changed
// while it is being walked.
void MiraBumVtepSm::deleteUnusedConfigs() {
  std::vector<TunnelId> unused;
  for (auto const &[id, config] : configDir_->config()) {
    Nivo::IpGenAddr const &vtep = id.vxlan();
    if (refCount_.find(vtep)) continue;
    DTRACE(trace_, 9, "MiraBumVtepSm::handleInitialized: ref count of VTEP: {} is 0. Deleting state. ", vtep);
    unused.push_back(id);
  }
  for (auto const &id : unused) configDir_->tunnelConfigDel(id);
}

void MiraBumVtepSm::retryIs() {
  if (!retry_) {
    retry_ = Vorn::make<RetryTimer>(this);
    retry_->notificationActiveIs(active_);
  }
  // An armed timer keeps its deadline, so a stream of failures cannot push the retry away:
  // failures at 10.0 and 10.4 seconds both lead to one retry at 11.0.
  if (!retry_->armed()) retry_->timeMinIs(Zel::ActivityFacility::clock()->now() + retryDelay);
}

void MiraBumVtepSm::retry() {
  if (zombie_) return;
  // Keeps the machine alive until the end, even if the last outside reference goes away during the
  // scan.
  Vorn::Hold hold(this);
  // Disarmed before the scan, because a failing scan calls retryIs, which sets a deadline only on
  // an unarmed timer.
  retry_->timeMinIs(Zel::Clock::never);
  bool const clean = scanFloodSets();
  // The flag is raised only in the constructor, so the postponed deletions run once, after the
  // first clean scan; later retries only repair counts.
  if (clean && reconcilePending_) {
    reconcilePending_ = false;
    if (configDir_) deleteUnusedConfigs();
  }
}

// ---- counting ----

bool MiraBumVtepSm::countIn(Nivo::IpGenAddr const &vtep, Bridging::VlanId vlan) {
  Vorn::Ptr<VtepToVlanList> list;
  if (auto const *l = vtepToVlanList_.find(vtep)) {
    list = *l;
  } else {
    list = Vorn::make<VtepToVlanList>(vtep);
    vtepToVlanList_.put(vtep, list);
  }
  // Example: VLANs 10 and 20 list a VTEP, giving counts 1 and 2. A second notice for VLAN 10 stops
  // here and the count stays 2. Taking out 10 and then 20 gives 1 and 0.
  if (!list->vlanListIs(vlan, true)) return false;
  std::uint32_t const count = static_cast<std::uint32_t>(list->vlanList().size());
  DTRACE(trace_, 9, "MiraBumVtepSm::handleVtep: ref count of VTEP: {} {}", vtep, count);
  refCountIs(vtep, count);
  return true;
}

bool MiraBumVtepSm::countOut(Nivo::IpGenAddr const &vtep, Bridging::VlanId vlan) {
  auto const *l = vtepToVlanList_.find(vtep);
  if (!l) return false;
  // An own reference, since erasing the map entry below would otherwise destroy the list and leave
  // the found pointer dangling.
  Vorn::Ptr<VtepToVlanList> const list = *l;
  if (!list->vlanListDel(vlan)) return false;
  std::uint32_t const count = static_cast<std::uint32_t>(list->vlanList().size());
  if (count == 0) vtepToVlanList_.erase(vtep);
  DTRACE(trace_, 9, "MiraBumVtepSm::handleVtep: ref count of VTEP: {} {}", vtep, count);
  refCountIs(vtep, count);
  return true;
}

std::uint32_t MiraBumVtepSm::refCount(Nivo::IpGenAddr const &vtep) const {
  auto const *c = refCount_.find(vtep);
  return c ? *c : 0;
}

// On a fall to 0 the entry is stored, then erased and published by handleRefCount, then published
// once more here. Observers reading refCount at either moment get 0.
void MiraBumVtepSm::refCountIs(Nivo::IpGenAddr const &vtep, std::uint32_t count) {
  if (auto const *c = refCount_.find(vtep); c && *c == count) return;
  Vorn::Hold hold(this);
  Nivo::IpGenAddr const key = vtep;
  refCount_.put(key, count);
  handleRefCount(key);
  notifyKey(attrRefCount_, key);
}

void MiraBumVtepSm::refCountDel(Nivo::IpGenAddr const &vtep) {
  // The copy is needed: refCountDelAll passes a reference to the key inside the very entry that is
  // erased next.
  Nivo::IpGenAddr const key = vtep;
  if (!refCount_.erase(key)) return;
  // The entry is gone, so handleRefCount sees 0 and deletes the configuration; its own erase finds
  // nothing, and the change is published once, below.
  handleRefCount(key);
  notifyKey(attrRefCount_, key);
}

void MiraBumVtepSm::refCountDelAll() {
  while (!refCount_.empty()) refCountDel(refCount_.begin()->first);
}

void MiraBumVtepSm::handleRefCount(Nivo::IpGenAddr const &vtep) {
  std::uint32_t const count = refCount(vtep);
  DTRACE(trace_, 9, "MiraBumVtepSm::handleRefCount: VTEP: {} refCount: {}", vtep, count);
  if (count != 0) return;
  DTRACE(trace_, 9, "MiraBumVtepSm::handleRefCount: ref count of VTEP: {} is 0. Deleting state. ", vtep);
  if (configDir_) configDir_->tunnelConfigDel(TunnelId::fromVxlanBum(vtep));
  if (refCount_.erase(vtep)) notifyKey(attrRefCount_, vtep);
}

// Visits every counted VTEP, as there is no index by VLAN; the cost grows with the number of
// VTEPs, not with the size of the VLAN's set.
std::vector<Nivo::IpGenAddr> MiraBumVtepSm::countedIn(Bridging::VlanId vlan) const {
  std::vector<Nivo::IpGenAddr> out;
  for (auto const &[vtep, list] : vtepToVlanList_)
    if (list->vlanList(vlan)) out.push_back(vtep);
  return out;
}

// Borrowed pointer, null for an uncounted VTEP. The list leaves the map when its last VLAN is
// counted out, so do not keep the pointer across count changes.
VtepToVlanList const *MiraBumVtepSm::vtepToVlanList(Nivo::IpGenAddr const &vtep) const {
  auto const *l = vtepToVlanList_.find(vtep);
  return l ? l->get() : nullptr;
}

// ---- the flood sets and the tunnel statuses ----

MiraBumVtepSm::NestedSm_FloodSet *MiraBumVtepSm::floodSet(Bridging::VlanId vlan) const {
  auto const *r = floodSet_.find(vlan);
  return r ? r->get() : nullptr;
}

void MiraBumVtepSm::floodSetIs(Vorn::PtrConst<OismVlanFloodSet> const &fs) {
  if (!fs) throw Zel::NullArgumentException("Fanorel::MiraBumVtepSm", "floodSetIs", "floodSet");
  Vorn::Hold hold(this);
  Bridging::VlanId const vlan = fs->vlanId();
  if (NestedSm_FloodSet *r = floodSet(vlan)) {
    // The same object again needs no reading, because its membership changes arrive through the
    // reactor. A different object is attached first and then compared with what the VLAN had
    // counted.
    if (r->notifier() != fs.get()) {
      r->notifierIs(fs.get());
      r->handleVtep();
    }
    r->zelDoZombieReactors(zombie_);
    return;
  }
  auto r = Vorn::make<NestedSm_FloodSet>(fs, this, vlan);
  // The result can be ignored: a failed read has already set the reactor's stale flag and armed
  // the retry.
  r->handleVtep();
  r->notificationActiveIs(active_);
  floodSet_.put(vlan, r);
  r->zelDoZombieReactors(zombie_);
}

// Retiring and uncounting both need the owner, so ownerDel comes after them. Example: VLAN 10
// lists A and B, and VLAN 20 lists B. Deleting VLAN 10 takes A from 1 to 0, which deletes its
// configuration, and B from 2 to 1; VLAN 10 and both tunnels are marked.
void MiraBumVtepSm::floodSetDel(Bridging::VlanId vlan) {
  Vorn::Ptr<NestedSm_FloodSet> r;
  if (auto const *p = floodSet_.find(vlan)) r = *p;
  if (!r) return;
  Vorn::Hold hold(this);
  floodSet_.erase(vlan);
  r->zelDoZombieReactors(true);  // marks the VLAN
  r->uncountAll();
  r->ownerDel();
  r->notifierIs(nullptr);
  r->notificationActiveIs(false);
}

void MiraBumVtepSm::floodSetDelAll() {
  while (!floodSet_.empty()) floodSetDel(floodSet_.begin()->first);
}

MiraBumVtepSm::NestedSm_TunnelStatus *MiraBumVtepSm::tunnelStatus(TunnelId const &id) const {
  auto const *r = tunnelStatus_.find(id);
  return r ? r->get() : nullptr;
}

void MiraBumVtepSm::tunnelStatusIs(Vorn::PtrConst<Multicast::Tunnel::Status> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraBumVtepSm", "tunnelStatusIs", "tunnelStatus");
  TunnelId const id = status->tunnelId();
  // A known status object causes no mark, while a replaced one counts as a version change, since
  // the reactor saw no notification for the swap.
  if (NestedSm_TunnelStatus *r = tunnelStatus(id)) {
    if (r->notifier() != status.get()) {
      r->notifierIs(status.get());
      if (!r->isZombie()) handleVersion(id);
    }
    r->zelDoZombieReactors(zombie_);
    return;
  }
  auto r = Vorn::make<NestedSm_TunnelStatus>(status, this, id);
  handleVersion(id);
  r->notificationActiveIs(active_);
  tunnelStatus_.put(id, r);
  r->zelDoZombieReactors(zombie_);
}

// Unlike the removal of a flood set, this marks nothing dirty and touches no count; only the
// reactor goes.
void MiraBumVtepSm::tunnelStatusDel(TunnelId const &id) {
  Vorn::Ptr<NestedSm_TunnelStatus> r;
  if (auto const *p = tunnelStatus_.find(id)) r = *p;
  if (!r) return;
  tunnelStatus_.erase(id);
  r->zelDoZombieReactors(true);
  r->ownerDel();
  r->notifierIs(nullptr);
  r->notificationActiveIs(false);
}

void MiraBumVtepSm::tunnelStatusDelAll() {
  while (!tunnelStatus_.empty()) tunnelStatusDel(tunnelStatus_.begin()->first);
}

void MiraBumVtepSm::handleVersion(TunnelId const &tunnelId) {
  // The directory is another process's: an id of another kind is dropped, not asserted on.
  if (tunnelId.tunnelType() != Multicast::Tunnel::TunnelType::vxlanBum) {
    drops_.drop("BUM tunnel status", fmt::format("tunnel {} is not of the VXLAN BUM kind", tunnelId));
    return;
  }
  Nivo::IpGenAddr const &vtep = tunnelId.vxlan();
  DTRACE(trace_, 9, "MiraBumVtepSm::handleVersion: marking tunnel {} dirty ", vtep);
  markUlTunnelDirty(vtep);
}

void MiraBumVtepSm::markVlanDirty(Bridging::VlanId vlan) {
  DTRACE(trace_, 9, "MiraBumVtepSm::markVlanDirty: marking VLAN {} dirty", vlan);
  dirtyChangeSet_->markVlanDirty(Bridging::VlanIdOrNone(vlan));
}

void MiraBumVtepSm::markUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp) {
  DTRACE(trace_, 9, "MiraBumVtepSm::markUlTunnelDirty: marking tunnel {} dirty", tunnelIp);
  dirtyChangeSet_->markIpTunnelDirty(tunnelIp);
}

// ---- notifications ----

void MiraBumVtepSm::onFloodSetTable(Zel::AttrId attr, Zel::Change const &c) {
  // The key says which VLAN to look up; adding, replacing and removing a set all go through the
  // same lookup below.
  if (zombie_ || attr != OismFloodSet::attrFloodSet_ || !c.keyIs<Bridging::VlanId>()) return;
  Vorn::Hold hold(this);
  Bridging::VlanId const vlan = c.key<Bridging::VlanId>();
  auto const &table = oismFloodSet_->floodSetColl();
  std::uint64_t const corruptions = table.corruptionCount();
  Vorn::PtrConst<OismVlanFloodSet> const fs = ZelSharedMem::lookup(table, vlan);
  // An unreadable entry must not pass for a missing one: that would delete the VLAN's reactor and
  // perhaps tunnel configurations. The reactor stays as it is and a scan is scheduled.
  if (table.corruptionCount() != corruptions) {
    drops_.drop("flood set", fmt::format("the flood set of VLAN {} could not be read", vlan));
    retryIs();
    return;
  }
  if (!fs)
    floodSetDel(vlan);
  else if (filedRight(vlan, *fs))
    floodSetIs(fs);
}

// Example: a set of VLAN 20 filed under key 10 would make reactor 20, but removing key 10 calls
// floodSetDel(10) and would leave reactor 20 and its counts behind.
bool MiraBumVtepSm::filedRight(Bridging::VlanId key, OismVlanFloodSet const &fs) {
  if (fs.vlanId() == key) return true;
  // The reactors are keyed by the set's own VLAN: one filed under another would never be removed.
  drops_.drop("flood set", fmt::format("the flood set of VLAN {} is filed under VLAN {}", fs.vlanId(), key));
  return false;
}

void MiraBumVtepSm::onStatusDir(Zel::AttrId attr, Zel::Change const &c) {
  if (zombie_ || attr != Multicast::Tunnel::StatusDir::attrTunnelStatusGen_ || !c.keyIs<TunnelId>()) return;
  Vorn::Hold hold(this);
  TunnelId const id = c.key<TunnelId>();
  if (Vorn::PtrConst<Multicast::Tunnel::Status> const s = statusDir_->tunnelStatus(id))
    tunnelStatusIs(s);
  else
    tunnelStatusDel(id);
}

// Passes the switch on to the subscriptions, the reactors that are not retired and the timer.
// Reactors and timers made later take the current value of active_ when they are created.
void MiraBumVtepSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  for (auto const *sub : {&floodSetSub_, &statusSub_})
    if (*sub) (*sub)->notificationActiveIs(on);
  for (auto const &[id, r] : tunnelStatus_)
    if (!r->isZombie()) r->notificationActiveIs(on);
  for (auto const &[vlan, r] : floodSet_)
    if (!r->isZombie()) r->notificationActiveIs(on);
  if (retry_) retry_->notificationActiveIs(on);
}

// Retiring touches neither counts nor configurations. While zombie_ is set, table changes,
// directory changes and due retries are ignored.
void MiraBumVtepSm::zelDoZombieReactors(bool z) {
  for (auto const &[id, r] : tunnelStatus_) r->zelDoZombieReactors(z);
  for (auto const &[vlan, r] : floodSet_) r->zelDoZombieReactors(z);
  zombie_ = z;
}

}  // namespace Fanorel
