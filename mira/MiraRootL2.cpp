// Fanorel::MiraRoot: the L2 routes and the L2 review object. The root keeps the set of wanted L2
// flood-set route keys; every change of it creates, revives or marks for deletion the route of
// the flood-set table "MiraL2" and kicks the L2 review, which does the rest. The table and the
// review object exist only while l2Enabled is set; a VLAN enabled through l2EnabledOnVlan alone
// still gets its keys recorded, without table work.

#include <vector>

#include "mira/MiraRoot.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "zel/Assert.h"

namespace Fanorel {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyType;

namespace {

// This name is used twice in doCreateMiraL2, for the flood-set table and, as a VRF name, for the
// status entry, so a change here moves both together.
constexpr char const *floodsetTableName = "MiraL2";

unsigned kindValue(RouteKeyType k) noexcept { return static_cast<unsigned>(k); }

}  // namespace

// --- The L2 route set ---

bool MiraRoot::l2Route(IpGenRouteKey const &key) const {
  // The set maps each key to a bool, so an entry stored as false answers just like a missing one.
  auto const *wanted = l2Route_.find(key);
  return wanted && *wanted;
}

void MiraRoot::l2RouteIs(IpGenRouteKey const &key, bool wanted) {
  // Only an equal stored value ends the call. A missing key with wanted == false is no match: it
  // is stored as false and the handler still runs, marking a route the table may hold for
  // deletion.
  if (auto const *cur = l2Route_.find(key); cur && *cur == wanted) return;
  IpGenRouteKey const k = key;
  l2Route_.put(k, wanted);
  // The handler is given only the key and reads the direction back through l2Route(), so the new
  // value must be in the set before this call.
  handleL2Route(k);
}

void MiraRoot::l2RouteDel(IpGenRouteKey const &key) {
  // The caller's reference may be the set's own key.
  IpGenRouteKey const k = key;
  // An absent key ends here without table work. After a successful erase l2Route(k) is false,
  // which sends handleL2Route down its deletion branch.
  if (!l2Route_.erase(k)) return;
  handleL2Route(k);
}

// Each pass takes the first key afresh instead of walking the set, since l2RouteDel erases from
// it. The erase comes before the handler, so the set shrinks on every pass and the loop ends even
// when the handler returns early.
void MiraRoot::l2RouteDelAll() {
  while (!l2Route_.empty()) l2RouteDel(IpGenRouteKey(l2Route_.firstKey()));
}

void MiraRoot::handleL2Route(IpGenRouteKey const &key) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 2, "handleL2Route af: {}({})", af(), key.pretty());
  auto const &coll = in_.mrouteTableColl;
  // l2RouteIs records a key without checking its type, so the set may hold keys that end here and
  // have no route in the table.
  if (!coll || !coll->supportedRouteKeyTypesHas(key.kind())) {
    DTRACE(th, 3, "Ignoring L2 route since route key type {} is not supported", kindValue(key.kind()));
    return;
  }
  auto const table = coll->floodsetTable();
  if (!table || !miraL2_) {
    // L2 enabled on single VLANs only: no flood-set table to program, the key is kept.
    DTRACE(th, 3, "No L2 flood-set table or L2 review, keeping l2 route {} out of the table", key.pretty());
    return;
  }
  Vorn::Ptr<Mroute> route;
  if (l2Route(key)) {
    // Clearing the mark matters for a route that was marked for deletion and is still in the
    // table: the wanted key takes it back into use.
    route = table->mrouteIs(key);
    route->markedForDeletionIs(false);
  } else {
    // This is a lookup without creation. A key that never got a route leaves nothing to delete,
    // and the review is not kicked.
    route = table->mroute(key);
    if (!route) return;
    route->markedForDeletionIs(true);
  }
  // The route's mark and the table's walk flag are set before the kick, so that a review started
  // by it already finds them.
  route->dirtyIs(true);
  table->dirtyInfoIs()->walkAllMroutesIs(true);
  miraL2_->doKickReview();
}

void MiraRoot::handleL2Route() {
  DTRACE(MiraTrace::mira(), 9, "handleL2Route af: {}", af());
  // The form without a key does no route work; it only accepts an empty set. Removals go key by
  // key through l2RouteDelAll and the handler above.
  ZEL_ASSERT(l2Routes() == 0);
}

bool MiraRoot::l2RoutesForVxlanVlansOnly() const {
  // If the info, the local status or its config is absent, the answer is false and no VLAN is left
  // out for lack of VXLAN.
  auto const config = in_.info && in_.info->localStatus() ? in_.info->localStatus()->config() : nullptr;
  return config && config->vlanFloodsetBuildMode() == VlanFloodsetBuildMode::vxlanVlansOnly;
}

void MiraRoot::doMaybeAddL2Route(Bridging::VlanId vid, IpGenRouteKey const &key) {
  auto const *th = MiraTrace::mira();
  DTRACE(MiraRootTrace::root(), 8, "doMaybeAddL2Route af: {},{}", af(), key.pretty());
  if (!l2EnabledVlan(vid)) return;
  auto const &coll = in_.mrouteTableColl;
  // Keys refused here are not even recorded. With vxlanVlansOnly set and VLAN 10 no VXLAN VLAN,
  // each key offered for VLAN 10 stops at this test, though its type is supported.
  if (!coll || !coll->supportedRouteKeyTypesHas(key.kind()) || (l2RoutesForVxlanVlansOnly() && !isVxlanVlan(vid))) {
    DTRACE(th, 3, "Ignoring L2 route since route key type {} is not supported", kindValue(key.kind()));
    return;
  }
  DTRACE(th, 3, "Adding l2 route {}", key.pretty());
  l2RouteIs(key, true);
}

IpGenRouteKey MiraRoot::getRouteKeyMulticastFloodset(Bridging::VlanId vid) const {
  auto const &coll = in_.mrouteTableColl;
  // The supported types choose the key form, and supporting both multicast forms at once breaks
  // the assertion. Without a collection the non-V6 form is returned. Adding and marking both use
  // this function, so they address the same route.
  if (coll && coll->supportedRouteKeyTypesHas(Routing::Multicast::Fib::multicastV6Floodset_)) {
    ZEL_ASSERT_TEXT(!coll->supportedRouteKeyTypesHas(Routing::Multicast::Fib::multicastFloodset_),
                    "!mrouteTableColl()->supportedRouteKeyTypesHas( Routing::Multicast::Fib::multicastFloodset_ )");
    return Routing::Multicast::Fib::makeRouteKeyMulticastV6Floodset(vid);
  }
  return Routing::Multicast::Fib::makeRouteKeyMulticastFloodset(vid);
}

void MiraRoot::doMaybeInitializeL2Routes() {
  DTRACE(MiraRootTrace::root(), 8, "doMaybeInitializeL2Routes af: {}", af());
  bool const useCoreSide = miraHelper_ && miraHelper_->useVxlanCoreSideFloodset();
  // The flood sets of every L2-enabled VLAN with a status.
  if (in_.vlanStatusDir) {
    // The VLANs are gathered first and handled after the walk, because adding a route runs the
    // handler and kicks the review; the status map is then no longer being iterated. The two
    // blocks below do the same.
    std::vector<Bridging::VlanId> vids;
    for (auto const &[vid, status] : in_.vlanStatusDir->vlanStatus())
      if (l2EnabledVlan(vid)) vids.push_back(vid);
    for (auto const vid : vids) {
      DTRACE(MiraTrace::mira(), 2, "Adding l2 floodsets for vlan{}", vid);
      doMaybeAddL2Route(vid, Routing::Multicast::Fib::makeRouteKeyVlanFloodset(vid));
      doMaybeAddL2Route(vid, getRouteKeyMulticastFloodset(vid));
      // Either condition is enough. If pimVxlanIntfPresent() holds, a VLAN 20 that is no VXLAN
      // VLAN is offered this third key too, even when the helper is absent and useCoreSide is
      // false.
      if ((useCoreSide && isVxlanVlan(vid)) || pimVxlanIntfPresent())
        doMaybeAddL2Route(vid, Routing::Multicast::Fib::makeRouteKeyVxlanCoreSideFloodset(vid));
    }
  }
  // The snooped groups of every L2-enabled VLAN that allows group routes.
  if (in_.snoopingStatus) {
    std::vector<Bridging::VlanId> vids;
    for (auto const &[vid, status] : in_.snoopingStatus->vlanStatus())
      if (l2EnabledVlan(vid)) vids.push_back(vid);
    for (auto const vid : vids)
      if (ethGroupRoutesAllowed(vid)) doEnableDisableVlanEthGroup(vid);
  }
  // The static groups of every FDB with a reactor whose identifier is an L2-enabled VLAN; the
  // FDB reactors have already dropped the identifiers that are no VLAN.
  if (in_.brConfig) {
    std::vector<Bridging::VlanId> fids;
    for (auto const &[fid, config] : in_.brConfig->fdbConfig()) {
      if (!brFdbConfigHas(fid)) continue;
      auto const vid = drops_.convert("fdb id", [&] { return Bridging::VlanId(fid.value()); });
      if (vid && l2EnabledVlan(*vid)) fids.push_back(*vid);
    }
    for (auto const vid : fids) handleBrFdbEthGroup(vid);
  }
}

// --- The L2 review object ---

Vorn::Ptr<MiraL2> MiraRoot::miraL2Is(Vorn::Ptr<MrouteTableColl> const &mrouteTableColl, MiraRoot *miraRoot,
                                     Vorn::Ptr<ReviewInfo> const &reviewInfo,
                                     Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                     Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) {
  // The same five inputs keep the present object, so a repeated initialisation does not replace
  // it; one differing input leads to a new one.
  if (miraL2_ && miraL2_->builtFrom(mrouteTableColl, miraRoot, reviewInfo, intfVlanIdTable, dirtyChangeSet))
    return miraL2_;
  // The new object is built before the exchange, so the member goes straight from the old object
  // to the new one and is not null in between.
  auto const old =
      std::exchange(miraL2_, MiraL2::MiraL2Is(mrouteTableColl, miraRoot, reviewInfo, intfVlanIdTable, dirtyChangeSet));
  // The replaced object stops taking notifications before it loses its root, so no notification
  // reaches it in a state without one.
  if (old) {
    old->hasNotificationActiveIs(false);
    old->miraRootDel();
  }
  return miraL2_;
}

// This takes the object out and silences it, but does not call miraRootDel on it; that is left to
// the caller, as in doDeleteMiraL2. The result is null if there was none.
Vorn::Ptr<MiraL2> MiraRoot::miraL2Del() {
  auto old = std::exchange(miraL2_, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}

void MiraRoot::doCreateMiraL2() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "doCreateMiraL2");
  if (!in_.l2Enabled || !in_.mrouteTableColl) return;
  DTRACE(th, 8, "doCreateMiraL2, creating miraL2");
  in_.mrouteTableColl->l2FloodsetTableIs(floodsetTableName);
  if (in_.status) in_.status->vrfStatusIs(L3::VrfName(floodsetTableName));
  // The family's L2 change set comes into being with the L2 review object that reads it.
  Vorn::Ptr<DirtyChangeSet> l2ChangeSet;
  // An existing L2 change set is used again. A new one on every run would hand miraL2Is a
  // different argument and so defeat its test for unchanged inputs. Without a local family status
  // the argument stays null.
  if (in_.info && in_.info->localAfStatus()) {
    auto const changeSetRoot = in_.info->localAfStatus()->dirtyChangeSetRootIs();
    if (!changeSetRoot->l2ChangeSet()) changeSetRoot->l2ChangeSetIs(Vorn::make<DirtyChangeSet>());
    l2ChangeSet = changeSetRoot->l2ChangeSet();
  }
  miraL2Is(in_.mrouteTableColl, this, in_.reviewInfo, in_.intfVlanIdTable, l2ChangeSet);
  // The routes come after both the table and the review object, since handleL2Route leaves a key
  // out of the table while either is absent.
  doMaybeInitializeL2Routes();
  handleVlanFilteredFloodset();
}

void MiraRoot::doDeleteMiraL2() {
  DTRACE(MiraRootTrace::root(), 8, "doDeleteMiraL2");
  // The member is already null when miraRootDel runs. The recorded keys and the flood-set table
  // are not touched here.
  if (auto const old = miraL2Del()) old->miraRootDel();
}

void MiraRoot::markFloodsetRouteDirty(IpGenRouteKey const &key) {
  auto const table = in_.mrouteTableColl ? in_.mrouteTableColl->floodsetTable() : nullptr;
  if (!table || !miraL2_) {
    DTRACE(MiraTrace::mira(), 3, "No L2 flood-set table or L2 review, not marking l2 route {}", key.pretty());
    return;
  }
  // Only a route already in the table is marked. The wanted set is not consulted, nothing is
  // created, and a pending deletion mark stays as it is.
  auto const route = table->mroute(key);
  if (!route) return;
  route->dirtyIs(true);
  table->dirtyInfoIs()->walkAllMroutesIs(true);
  miraL2_->doKickReview();
}

void MiraRoot::doMarkMulticastFloodsetDirty(Bridging::VlanId vid) {
  DTRACE(MiraTrace::mira(), 9, "doMarkMulticastFloodsetDirty ( {} ) af: {}", vid, af());
  markFloodsetRouteDirty(getRouteKeyMulticastFloodset(vid));
}

void MiraRoot::doMarkVlanFloodsetDirty(Bridging::VlanId vid) {
  DTRACE(MiraTrace::mira(), 9, "doMarkVlanFloodsetDirty ( {} ) af: {}", vid, af());
  markFloodsetRouteDirty(Routing::Multicast::Fib::makeRouteKeyVlanFloodset(vid));
}

// --- Switches that re-mark flood sets ---

void MiraRoot::floodToVlanWithPimIs(bool v) {
  if (v == floodToVlanWithPim_) return;
  floodToVlanWithPim_ = v;
  handleFloodToVlanWithPim();
}

// The flood-set computation reads the switch; the marks have the review recompute with it.
void MiraRoot::handleFloodToVlanWithPim() {
  // Before initialisation the switch is only stored.
  if (!initialized_ || !in_.vlanStatusDir) return;
  std::vector<Bridging::VlanId> vids;
  for (auto const &[vid, status] : in_.vlanStatusDir->vlanStatus())
    if (l2EnabledVlan(vid)) vids.push_back(vid);
  for (auto const vid : vids) doMarkMulticastFloodsetDirty(vid);
}

void MiraRoot::disableL2FloodingIs(bool v) {
  if (v == disableL2Flooding_) return;
  disableL2Flooding_ = v;
  handleDisableL2Flooding();
}

void MiraRoot::handleDisableL2Flooding() {
  std::vector<Vorn::Ptr<Mira>> miras;
  // The copied pointers keep each Mira alive through its marking, even if the map changes
  // meanwhile.
  for (auto const &[vrf, m] : mira_) miras.push_back(m);
  for (auto const &m : miras) m->doMarkAllVlansDirty();
  if (miraL2_) miraL2_->doMarkAllVlansDirty();
}

// --- L2 on single VLANs ---

void MiraRoot::l2EnabledOnVlanIs(Bridging::VlanId vid, bool on) {
  if (auto const *cur = l2EnabledOnVlan_.find(vid); cur && *cur == on) return;
  l2EnabledOnVlan_.put(vid, on);
  handleL2EnabledOnVlan(vid);
}

void MiraRoot::l2EnabledOnVlanDel(Bridging::VlanId vid) {
  if (!l2EnabledOnVlan_.erase(vid)) return;
  handleL2EnabledOnVlan(vid);
}

void MiraRoot::l2EnabledOnVlanDelAll() {
  while (!l2EnabledOnVlan_.empty()) l2EnabledOnVlanDel(l2EnabledOnVlan_.firstKey());
}

void MiraRoot::handleL2EnabledOnVlan(Bridging::VlanId vid) {
  // With L2 enabled as a whole the per-VLAN entry is stored but triggers nothing. Otherwise
  // enabling, disabling and removing all take the path below, which re-evaluates the VLAN in each
  // source that knows it.
  if (in_.l2Enabled) return;
  auto const *on = l2EnabledOnVlan_.find(vid);
  DTRACE(MiraRootTrace::root(), 8, "handleL2EnabledOnVlan ( {} ) l2EnabledOnVlan: {} af: {}", vid,
         MiraRootTrace::tf(on && *on), af());
  if (in_.vlanStatusDir && in_.vlanStatusDir->vlanStatus(vid) && zelVlanStatusDir_)
    zelVlanStatusDir_->handleVlanStatus(vid);
  if (in_.snoopingStatus && in_.snoopingStatus->vlanStatus(vid)) {
    handleSnoopingVlanStatus(vid);
    if (ethGroupRoutesAllowed(vid)) doEnableDisableVlanEthGroup(vid);
  }
  // The FDB identifier is the VLAN number itself: VLAN 100 looks up FDB 100, the reverse of the
  // conversion in doMaybeInitializeL2Routes.
  if (in_.brConfig && in_.brConfig->fdbConfig(Bridging::Fid(vid))) handleBrFdbEthGroup(vid);
}

// --- EVPN filtered flood sets ---

void MiraRoot::vlanFilteredFloodSetDirIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> dir) {
  if (dir == vlanFilteredFloodSetDir_) return;
  vlanFilteredFloodSetDir_ = std::move(dir);
  handleVlanFilteredFloodset();
}

void MiraRoot::handleVlanFilteredFloodset() {
  // A directory set before initialisation waits in the member. handleInitialized sets the flag
  // before doCreateMiraL2, whose last call then hands the directory over.
  if (!initialized_) return;
  auto const *th = MiraTrace::mira();
  DTRACE(th, 8, "handleVlanFilteredFloodset");
  if (!in_.l2Enabled) {
    DTRACE(th, 2, "L2 Disabled. Doing nothing.");
    return;
  }
  // A directory that went is not withdrawn from the review object.
  if (!vlanFilteredFloodSetDir_) return;
  DTRACE(th, 2, "L2 Enabled. Assigning vlanFilteredFloodSetDir to MiraL2.");
  if (!miraL2_) return;
  // The local reference keeps the object alive across both calls, even if the member is replaced
  // during the first.
  auto const l2 = miraL2_;
  l2->vlanFilteredFloodSetDirIs(vlanFilteredFloodSetDir_);
  l2->handleFilteredFloodSet();
}

// --- Switching ---

void MiraRoot::l2ReactorsActiveIs(bool on) {
  if (miraL2_) miraL2_->hasNotificationActiveIs(on);
}

void MiraRoot::l2ReactorsRootDel() {
  if (miraL2_) miraL2_->miraRootDel();
}

}  // namespace Fanorel
