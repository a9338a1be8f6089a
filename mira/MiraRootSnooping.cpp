// Fanorel::MiraRoot: the reactors on the IGMP/MLD snooping status. Every change marks the VLAN or
// the (VLAN, group) in the family's local change set, and the Ethernet-group L2 route of a snooped
// group follows the group while the VLAN is L2-enabled, allows group routes, does not flood and is
// no SBD VLAN.

#include <vector>

#include "mira/MiraRootSnoopingReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

using Routing::Multicast::Fib::makeRouteKeyEthGroup;
using NestedSm_VlanStatus = MiraRoot::ZelSnoopingStatus::NestedSm_VlanStatus;
using NestedSm_EthGroup = MiraRoot::ZelSnoopingStatus::NestedSm_VlanStatus::NestedSm_EthGroup;

// --- The decisions ---

bool MiraRoot::ethGroupRoutesAllowed(Bridging::VlanId vid) const {
  // With this flag set the PIM status is not consulted at all. Otherwise PIM or IGMP enabled on
  // the VLAN, either one alone, rules out its group routes, and a missing PIM status counts as
  // neither enabled.
  if (ignorePimConfigForL2Routes_) return true;
  auto const &pim = in_.pimEnabled;
  return !(pim && (pim->pimVlanEnabled(vid) || pim->igmpVlanEnabled(vid)));
}

void MiraRoot::doEnableDisableEthGroup(Nivo::EthAddr const &e, Bridging::VlanId vid) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "doEnableDisableEthGroup af: {}", af());
  auto const key = makeRouteKeyEthGroup(vid, e);
  // The group's presence is the caller's business: it passes present groups when it wants a route.
  auto const status = in_.snoopingStatus ? in_.snoopingStatus->vlanStatus(vid) : nullptr;
  // The null test on status has to stand before useVlanFloodset(). A failed condition leads to the
  // removal branch, so one call serves both directions: when VLAN 10 enters sbdVlanToVrf_,
  // handleSBDVlan re-decides its groups and their keys go; when it leaves the map, the same pass
  // asks for them again.
  bool const wanted = l2EnabledVlan(vid) && ethGroupRoutesAllowed(vid) && status && !status->useVlanFloodset() &&
                      !sbdVlanToVrf_.has(vid);
  if (wanted) {
    DTRACE(th, 2, "creating l2 route for key {}", key.pretty());
    doMaybeAddL2Route(vid, key);
  } else {
    // Not l2RouteDel directly: a static group may want the same key.
    snoopedEthGroupRouteDel(vid, e);
  }
}

void MiraRoot::doEnableDisableVlanEthGroup(Bridging::VlanId vid) {
  DTRACE(MiraTrace::mira(), 9, "doEnableDisableVlanEthGroup {} af: {}", vid, af());
  auto const status = in_.snoopingStatus ? in_.snoopingStatus->vlanStatus(vid) : nullptr;
  // Without a status there is no group list to walk. The routes of a removed VLAN status are let
  // go by its group reactors as they become zombies.
  if (!status) return;
  // A snapshot: adding or removing a route may reach back into the snooping state.
  std::vector<Nivo::EthAddr> groups;
  for (auto const &[e, group] : status->ethGroup()) groups.push_back(e);
  for (auto const &e : groups) doEnableDisableEthGroup(e, vid);
}

// The same conditions as in doEnableDisableEthGroup plus the group's presence, answered without
// touching a route. A condition changed in one place has to change in the other, or the two
// disagree about which keys belong.
bool MiraRoot::snoopedEthGroupWanted(Bridging::VlanId vid, Nivo::EthAddr const &e) const {
  auto const status = in_.snoopingStatus ? in_.snoopingStatus->vlanStatus(vid) : nullptr;
  return status && status->ethGroup(e) && l2EnabledVlan(vid) && ethGroupRoutesAllowed(vid) &&
         !status->useVlanFloodset() && !sbdVlanToVrf_.has(vid);
}

void MiraRoot::snoopedEthGroupRouteDel(Bridging::VlanId vid, Nivo::EthAddr const &e) {
  auto const key = makeRouteKeyEthGroup(vid, e);
  // Snooped and static groups of one VLAN and address share a single key, so a snooped group that
  // leaves must not take the route from the static one.
  if (staticEthGroupWanted(vid, e)) {
    DTRACE(MiraTrace::mira(), 2, "Keeping l2 route for key {}: a static group wants it", key.pretty());
    return;
  }
  DTRACE(MiraTrace::mira(), 2, "Deleting l2 route for key {}", key.pretty());
  l2RouteDel(key);
}

void MiraRoot::handleSnoopingVlanStatus(Bridging::VlanId vid) {
  if (!zelSnoopingStatus_ || !in_.snoopingStatus || !in_.snoopingStatus->vlanStatus(vid)) return;
  zelSnoopingStatus_->handleVlanStatus(vid);
}

// --- The status ---

MiraRoot::ZelSnoopingStatus::ZelSnoopingStatus(MiraRoot *root, Bridging::IgmpSnooping::Status const *status)
    : Zel::NotifieeConst(status), root_(root) {
  // Collected before the first reactor is made, because a VLAN reactor's constructor already runs
  // handlers that reach into the root. Null entries are left out, since vlanStatusIs throws on
  // null.
  std::vector<Vorn::Ptr<Bridging::IgmpSnooping::VlanStatus>> statuses;
  for (auto const &[vid, s] : status->vlanStatus())
    if (s) statuses.push_back(s);
  for (auto const &s : statuses) vlanStatusIs(s);
}

MiraRoot::ZelSnoopingStatus::~ZelSnoopingStatus() {
  // Notifications stop first, so that no change arrives while the nested reactors wind down. The
  // VLAN collection still exists here, as members are destroyed only after this body.
  notificationActiveIs(false);
  zelDoZombieReactors(true);
}

NestedSm_VlanStatus *MiraRoot::ZelSnoopingStatus::vlanStatusIs(
    Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::MiraRoot::ZelSnoopingStatus", "vlanStatus");
  return vlanStatus_.is(status->vlanId(), status.get(),
                        [&] { return Vorn::make<NestedSm_VlanStatus>(this, status.get()); });
}

Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> MiraRoot::ZelSnoopingStatus::vlanStatusDel(Bridging::VlanId vid) {
  // r holds the removed reactor until its status has been read; a VLAN without a reactor gives
  // null.
  auto const r = vlanStatus_.del(vid);
  return r ? Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus>(r->status()) : nullptr;
}

void MiraRoot::ZelSnoopingStatus::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != Bridging::IgmpSnooping::Status::attrVlanStatus_ || !change.keyIs<Bridging::VlanId>()) return;
  if (!root_ || isZombie()) return;
  Bridging::VlanId const vid = change.key<Bridging::VlanId>();
  // The current content of the status decides, not the value carried by the change, so added,
  // replaced and removed entries all end in the state the status has now.
  if (auto const status = this->status()->vlanStatus(vid))
    vlanStatusIs(status);
  else
    vlanStatusDel(vid);
  // Asked again because the reactor work above runs handlers. A removed VLAN is marked too.
  if (!isZombie()) handleVlanStatus(vid);
}

void MiraRoot::ZelSnoopingStatus::handleVlanStatus(Bridging::VlanId vid) {
  if (!root_) return;
  DTRACE(MiraRootTrace::root(), 8, "handleVlanStatus{} af: {}", vid, root_->af());
  // The L2 routes of the VLAN's groups follow the group reactors.
  if (root_->initialized()) root_->markVlanDirtyInChangeSet(vid);
}

// --- One VLAN ---

NestedSm_VlanStatus::NestedSm_VlanStatus(ZelSnoopingStatus *owner, Bridging::IgmpSnooping::VlanStatus const *status)
    : Zel::NotifieeConst(status), owner_(owner), vlanId_(status->vlanId()) {
  handleEthGroup();
  // This is what decides the routes of groups already present: doEnableDisableVlanEthGroup walks
  // the groups of the root's snooping status, not the reactors, which do not exist yet. The group
  // reactors made below only mark their groups dirty.
  handleUseVlanFloodset();
  std::vector<Vorn::Ptr<Bridging::EthGroup>> groups;
  for (auto const &[e, group] : status->ethGroup())
    if (group) groups.push_back(group);
  for (auto const &group : groups) ethGroupIs(group);
}

NestedSm_VlanStatus::~NestedSm_VlanStatus() {
  notificationActiveIs(false);
  zelDoZombieReactors(true);
}

NestedSm_EthGroup *NestedSm_VlanStatus::ethGroupIs(Vorn::PtrConst<Bridging::EthGroup> const &group) {
  if (!group) throw Zel::NullArgumentException("Fanorel::MiraRoot::ZelSnoopingStatus::NestedSm_VlanStatus", "ethGroup");
  return ethGroup_.is(group->addr(), group.get(), [&] { return Vorn::make<NestedSm_EthGroup>(this, group.get()); });
}

Vorn::PtrConst<Bridging::EthGroup> NestedSm_VlanStatus::ethGroupDel(Nivo::EthAddr const &e) {
  auto const r = ethGroup_.del(e);
  return r ? Vorn::PtrConst<Bridging::EthGroup>(r->group()) : nullptr;
}

void NestedSm_VlanStatus::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie() || !owner_) return;
  using VlanStatus = Bridging::IgmpSnooping::VlanStatus;
  if (attr == VlanStatus::attrEthGroup_ && change.keyIs<Nivo::EthAddr>()) {
    Nivo::EthAddr const e = change.key<Nivo::EthAddr>();
    if (auto const group = status()->ethGroup(e))
      ethGroupIs(group);
    else
      ethGroupDel(e);
    // Comes after the reactor has been created or removed. For a group still present this decides
    // the route; for one that left it only marks the group, as its key is already dealt with.
    if (!isZombie()) handleEthGroup(e);
  } else if (attr == VlanStatus::attrUseVlanFloodset_) {
    handleUseVlanFloodset();
  } else if (attr == VlanStatus::attrRouterIntf_ && change.keyIs<Nivo::IntfId>()) {
    handleRouterIntf(change.key<Nivo::IntfId>());
  }
}

void NestedSm_VlanStatus::handleEthGroup(Nivo::EthAddr const &e) {
  DTRACE(MiraRootTrace::root(), 8, "handleEthGroup {}", e);
  MiraRoot *const root = this->root();
  if (!root || !root->initialized()) return;
  // Marked ahead of the L2 conditions, so a group that left, or one on a VLAN without group
  // routes, is still recomputed.
  root->markVlanGroupDirtyInChangeSet(vlanId_, e);
  // A group that left the status lets its key go through its reactor's handleDel.
  if (root->l2EnabledVlan(vlanId_) && status() && status()->ethGroup(e) && root->ethGroupRoutesAllowed(vlanId_))
    root->doEnableDisableEthGroup(e, vlanId_);
}

void NestedSm_VlanStatus::handleEthGroup() {
  DTRACE(MiraRootTrace::root(), 8, "handleEthGroup");
  std::vector<Nivo::EthAddr> groups;
  for (auto const &[e, r] : ethGroup()) groups.push_back(e);
  for (auto const &e : groups) handleEthGroup(e);
}

void NestedSm_VlanStatus::handleUseVlanFloodset() {
  DTRACE(MiraRootTrace::root(), 8, "handleUseVlanFloodset");
  MiraRoot *const root = this->root();
  if (!root || !root->initialized()) return;
  root->markVlanDirtyInChangeSet(vlanId_);
  // Flooding removes every group route of the VLAN; snooping again restores them.
  if (root->l2EnabledVlan(vlanId_)) root->doEnableDisableVlanEthGroup(vlanId_);
}

void NestedSm_VlanStatus::handleRouterIntf(Nivo::IntfId intf) {
  DTRACE(MiraRootTrace::root(), 8, "handleRouterIntf {}", intf);
  // Router ports of a flooding VLAN change nothing.
  if (status() && !status()->useVlanFloodset()) handleUseVlanFloodset();
}

// Example: the old status has groups A and B, the new one B and C. B's reactor is re-pointed, C's
// is created, A's is deleted and lets its key go, and the last call then decides the routes of B
// and C.
void NestedSm_VlanStatus::postRepoint() {
  if (!status() || isZombie()) return;
  std::vector<Vorn::Ptr<Bridging::EthGroup>> groups;
  for (auto const &[e, group] : status()->ethGroup())
    if (group) groups.push_back(group);
  for (auto const &group : groups) ethGroupIs(group);
  // Gathered first, because ethGroupDel changes the collection being walked.
  std::vector<Nivo::EthAddr> gone;
  for (auto const &[e, r] : ethGroup())
    if (!status()->ethGroup(e)) gone.push_back(e);
  for (auto const &e : gone) ethGroupDel(e);
  handleUseVlanFloodset();
}

// --- One group ---

NestedSm_EthGroup::NestedSm_EthGroup(NestedSm_VlanStatus *owner, Bridging::EthGroup const *group)
    : EthGroupReactor(owner, group) {
  // Called here and not in the base constructor, where a virtual call would not reach this class.
  handleIntf();
}

// Which member changed does not matter: the group is marked as a whole.
void NestedSm_EthGroup::handleIntf(Nivo::IntfId) { handleIntf(); }

void NestedSm_EthGroup::handleIntf() {
  DTRACE(MiraRootTrace::root(), 8, "handleIntf");
  MiraRoot *const root = this->root();
  if (!root || !root->initialized()) return;
  // Membership never adds or removes the route; the group's routes are recomputed, unless the
  // VLAN floods anyway.
  auto const *status = owner()->status();
  // owner() cannot be null here, since root() is found through it.
  if (status && !status->useVlanFloodset()) root->markVlanGroupDirtyInChangeSet(owner()->vlanId(), addr());
}

void NestedSm_EthGroup::handleDel() {
  DTRACE(MiraRootTrace::root(), 8, "handleDel {}", addr());
  MiraRoot *const root = this->root();
  if (!root) return;
  Bridging::VlanId const vid = owner()->vlanId();
  if (root->l2EnabledVlan(vid) && root->ethGroupRoutesAllowed(vid)) root->snoopedEthGroupRouteDel(vid, addr());
}

// handleDel finds the root and the VLAN through the owner, so the zombie state has to be entered
// before the owner pointer is cleared. In the other order handleDel would return at the null root
// and leave the route in place.
void NestedSm_EthGroup::handleZombieChange(bool z) {
  if (z) {
    handleDel();
    return;
  }
  // Revived: the key came off on entering, so the group is decided again.
  if (owner()) owner()->handleEthGroup(addr());
}

}  // namespace Fanorel
