/*
 * Marks VLANs dirty when the set of MACsec-enabled interfaces changes. For an interface it
 * searches the L2 flood routes for those that send to that port and marks their accepting VLANs
 * through the root. The whole set is handled once at construction, then one interface per
 * notification. The root keeps one such reactor for its current set and replaces it when the set
 * object changes.
 */
#include "mira/MacSecSm.h"

#include "mira/MiraRoot.h"
#include "mira/MiraRootTrace.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *macSecTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("MiraMacSecSm");
  return h;
}
}  // namespace

MacSecSm::MacSecSm(Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf, MiraRoot *miraRoot)
    : Zel::NotifieeConst(macSecEnabledIntf.get()), miraRoot_(miraRoot) {
  handleInitialized();
}

Vorn::Ptr<MacSecSm> MacSecSm::MacSecSmIs(Vorn::PtrConst<MacSecEnabledIntf> macSecEnabledIntf, MiraRoot *miraRoot) {
  auto sm = Vorn::make<MacSecSm>(std::move(macSecEnabledIntf), miraRoot);
  sm->notificationActiveIs(true);
  return sm;
}

void MacSecSm::handleInitialized() {
  DTRACE(macSecTrace(), 8, "handleInitialized");
  // The per-interface step dereferences the root unchecked, so this must hold before the walk
  // starts.
  ZEL_ASSERT_TEXT(miraRoot_ != nullptr, "miraRoot()");
  handleMacSecEnabledIntf();
}

void MacSecSm::handleMacSecEnabledIntf() {
  DTRACE(macSecTrace(), 8, "handleMacSecEnabledIntf");
  auto const *set = macSecEnabledIntf();
  if (!set) return;
  // Copied because marking runs synchronously and could change the set during the loop.
  std::vector<Nivo::IntfId> const intfs(set->intfId().begin(), set->intfId().end());
  for (auto const &i : intfs) handleMacSecEnabledIntf(i);
}

void MacSecSm::handleMacSecEnabledIntf(Nivo::IntfId intfId) {
  DTRACE(macSecTrace(), 8, "handleMacSecEnabledIntf intfId: {}", intfId);
  auto const &coll = miraRoot_->mrouteTableColl();
  // Without a table collection or a flood table there are no routes to mark.
  auto const table = coll ? coll->l2FloodsetTable() : nullptr;
  if (!table) return;
  // Marking runs the change road synchronously: walk a snapshot of the routes that send to the port.
  std::vector<Bridging::VlanIdOrNone> marks;
  for (auto const &[key, route] : table->mroute()) {
    auto const &oif = route->oifSet();
    if (!oif) continue;
    // Kept in a local so that the set outlives the loop over its members().
    PortVlanSet const pvs = oif->portVlanSet();
    for (auto const &pv : pvs.members())
      if (pv.port == intfId) marks.push_back(route->acceptingVlanId());
  }
  // Marked only after the table walk has ended. The VLAN is the route's accepting one, and it
  // appears once per matching member, so a route matching twice is marked twice.
  for (auto const v : marks) {
    if (v.isNone()) {
      // No VLAN to mark: the route is rebuilt with its VLAN when it gets one.
      DTRACE(macSecTrace(), 6, "handleMacSecEnabledIntf {}: a flood route without accepting VLAN skipped", intfId);
      continue;
    }
    DTRACE(macSecTrace(), 9, "handleMacSecEnabledIntf {} vlan {} marked dirty.", intfId, v.value());
    miraRoot_->doMarkVlanDirty(Bridging::VlanId(v.value()));
  }
}

// An interface joining the set and one leaving it are handled alike, since only the key of the
// change is used.
void MacSecSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != MacSecEnabledIntf::attrIntfId_ || isZombie() || !change.keyIs<Nivo::IntfId>()) return;
  handleMacSecEnabledIntf(change.key<Nivo::IntfId>());
}


// ---- the root's MACsec reactor ----

MacSecSm *MiraRoot::miraMacSecSm() const noexcept { return static_cast<MacSecSm *>(miraMacSecSm_.get()); }

void MiraRoot::macSecEnabledIntfIs(Vorn::PtrConst<MacSecEnabledIntf> set) {
  // Changes inside the same set reach the reactor by notification, so only another object matters
  // here.
  if (set == macSecEnabledIntf_) return;
  macSecEnabledIntf_ = std::move(set);
  handleMacSecEnabledIntf();
}

void MiraRoot::handleMacSecEnabledIntf() {
  DTRACE(MiraRootTrace::root(), 8, "handleMacSecEnabledIntf");
  if (macSecEnabledIntf_)
    miraMacSecSmIs(macSecEnabledIntf_, this);
  else
    miraMacSecSmDel();
}

MacSecSm *MiraRoot::miraMacSecSmIs(Vorn::PtrConst<MacSecEnabledIntf> const &set, MiraRoot *root) {
  // The present reactor is kept if set and root match, which avoids marking every VLAN again
  // through a new constructor walk.
  if (auto *cur = miraMacSecSm(); cur && cur->macSecEnabledIntf() == set.get() && cur->miraRoot() == root) return cur;
  auto fresh = MacSecSm::MacSecSmIs(set, root);
  // It takes the root's state: a root that is off or detached does not mark through it.
  fresh->zelDoZombieReactors(zombie_);
  fresh->notificationActiveIs(reacting());
  // The old reactor is switched off explicitly, as a caller may still hold it.
  if (auto old = std::exchange(miraMacSecSm_, fresh)) old->notificationActiveIs(false);
  return fresh.get();
}

// The returned reactor is already off; null means there was none.
Vorn::Ptr<Zel::NotifieeConst> MiraRoot::miraMacSecSmDel() {
  auto old = std::exchange(miraMacSecSm_, nullptr);
  if (old) old->notificationActiveIs(false);
  return old;
}

}  // namespace Fanorel
