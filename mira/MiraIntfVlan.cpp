// Fanorel::Mira: the VRF's copy of the interface-to-internal-VLAN assignments and the boundary
// machine. The copy is what tells, once the table has changed, which VLAN an interface left.

#include "mira/Mira.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
// Follows the VRF's interface-to-VLAN table: each change becomes a re-evaluation of interfaces at
// miraRoot_ and dirty marks for VLANs. The dispatch passes the changed interface to
// handleInternalVlanId, which compares the table with internalVlanId_, updates that copy and then
// calls handleIntfVlanId for every interface concerned. The boundary machine is kept in
// miraBoundarySm_ and replaced when one of its inputs differs.
Nivo::IntfId vlanIntf(Bridging::VlanIdOrNone vlan) { return Nivo::VlanIntfId::vlanIdToIntfId(vlan.value()); }
}  // namespace

void Mira::intfVlanIdTableDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr != IntfVlanId::Table::attrInternalVlanId_ || !active_ || zombie_) return;
  handleInternalVlanId(change.key<Nivo::IntfId>());
}

// The overload without an interface must not be called; the abort stops the process even where the
// assertion does not.
void Mira::handleInternalVlanId() {
  ZEL_ASSERT_TEXT(false, "false");
  std::abort();
}

void Mira::handleInternalVlanId(Nivo::IntfId intfId) {
  DTRACE(MiraTrace::mira(), 9, "handleInternalVlanId {}", intfId);
  // Read before the copy is changed, as it is the only source of the VLAN being left.
  Bridging::VlanIdOrNone const oldVlan = internalVlanId(intfId);
  auto const *entry = intfVlanIdTable_ ? intfVlanIdTable_->internalVlanId().find(intfId) : nullptr;
  if (entry) {
    Bridging::VlanIdOrNone const newVlan = *entry;
    if (newVlan == oldVlan) return;
    if (!newVlan.isNone()) {
      internalVlanId_.set(intfId, newVlan);
      // A move from VLAN 1006 to 1007 makes three calls: VLAN interface 1007 marking 1007, the
      // interface itself marking 1006, and VLAN interface 1006 marking none.
      handleIntfVlanId(vlanIntf(newVlan), newVlan);
      handleIntfVlanId(intfId, oldVlan);
      if (!oldVlan.isNone()) handleIntfVlanId(vlanIntf(oldVlan), Bridging::VlanIdOrNone());
      return;
    }
  }
  if (oldVlan.isNone()) return;
  // The entry went, or its VLAN became none.
  internalVlanId_.del(intfId);
  handleIntfVlanId(intfId, oldVlan);
  handleIntfVlanId(vlanIntf(oldVlan), Bridging::VlanIdOrNone());
}

// The second argument is simply the VLAN to mark; callers also pass the new VLAN or none.
void Mira::handleIntfVlanId(Nivo::IntfId intf, Bridging::VlanIdOrNone oldVlanId) {
  DTRACE(MiraTrace::mira(), 9, "handleIntfVlanId, intf, {} vlan: {}", intf, oldVlanId);
  if (miraRoot_) miraRoot_->handleIntfConfig(intf);
  doMarkVlanDirty(oldVlanId);
}

Vorn::Ptr<MiraBoundarySm> Mira::miraBoundarySmIs(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> const &mrouteTable,
                                                 Mira *mira,
                                                 Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status,
                                                 Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                                 Vorn::Ptr<BoundaryFastdrop::Status> const &boundaryFastdropStatus,
                                                 Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) {
  auto const &sm = miraBoundarySm_;
  // Inputs are compared by identity, the VRF name by value. A single difference leads to a new
  // machine.
  if (sm && sm->vrfName() == vrfName && sm->mrouteTable() == mrouteTable && sm->mira() == mira &&
      sm->status() == status && sm->intfVlanIdTable() == intfVlanIdTable &&
      sm->boundaryFastdropStatus() == boundaryFastdropStatus && sm->dirtyChangeSet() == dirtyChangeSet)
    return miraBoundarySm_;
  // The old machine is switched off before its successor is built, so the two never react to the
  // same change.
  if (miraBoundarySm_) miraBoundarySm_->hasNotificationActiveIs(false);
  miraBoundarySm_ = MiraBoundarySm::MiraBoundarySmIs(vrfName, mrouteTable, mira, status, intfVlanIdTable,
                                                     boundaryFastdropStatus, dirtyChangeSet);
  miraBoundarySm_->hasNotificationActiveIs(true);
  return miraBoundarySm_;
}

Vorn::Ptr<MiraBoundarySm> Mira::miraBoundarySmDel() {
  if (miraBoundarySm_) miraBoundarySm_->hasNotificationActiveIs(false);
  return std::exchange(miraBoundarySm_, nullptr);
}

}  // namespace Fanorel
