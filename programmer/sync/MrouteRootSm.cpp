/*
 * Matches programmers to route tables by reading the collection again when a notice arrives, so
 * creation, replacement and deletion of a table share one handler. The constructor walks the
 * collection once, and later changes come through onAttribute. Programmers call back into this
 * root: they report failed routes through vrfResourceFullIs and ask successorHolds before they
 * drop a status. Once successorIs has retired a root, it leaves the shared resource flag alone.
 */
#include "programmer/sync/MrouteRootSm.h"

#include <algorithm>
#include <vector>

#include "programmer/common/MrouteLog.h"
#include "programmer/common/MrouteTrace.h"
#include "programmer/sync/ZelMroute.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
auto *const th = MrouteTrace::debug();
}  // namespace

MrouteRootSm::MrouteRootSm(Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<Fabric> const &fabric,
                           Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
                           Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, bool noLoggingForOifFailures,
                           Vorn::Ptr<Multicast::Group::Status> const &mcastGroupResponseStatus,
                           bool hwProgrammerPublishVxlanFilteredOifSet)
    : Zel::NotifieeConst(mrouteTableColl.get()),
      clock_(clock),
      fabric_(fabric),
      mfib_(mfib),
      intfVlanIdTable_(intfVlanIdTable),
      noLoggingForOifFailures_(noLoggingForOifFailures),
      mcastGroupResponseStatus_(mcastGroupResponseStatus),
      publishFiltered_(hwProgrammerPublishVxlanFilteredOifSet),
      drops_(th) {
  // Creates the programmers, which program their routes as they are built, so the tables present
  // now are handled before MrouteRootSmIs switches notifications on.
  handleInitialized();
}

MrouteRootSm::~MrouteRootSm() {
  notificationActiveIs(false);
  if (!isZombie()) zelDoZombieReactors(true);
  // Must run in the destructor body. Members die in reverse order of declaration, so succession_
  // and fullVrfs_ would be gone before mrouteSm_, while the programmers' teardown can still call
  // successorHolds on this root.
  mrouteSmDelAll();
}

Vorn::Ptr<MrouteRootSm> MrouteRootSm::MrouteRootSmIs(
    Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<Fabric> const &fabric,
    Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, bool noLoggingForOifFailures,
    Vorn::Ptr<Multicast::Group::Status> const &mcastGroupResponseStatus, bool hwProgrammerPublishVxlanFilteredOifSet) {
  auto root = Vorn::make<MrouteRootSm>(clock, fabric, mrouteTableColl, mfib, intfVlanIdTable, noLoggingForOifFailures,
                                       mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
  root->hasNotificationActiveIs(true);
  return root;
}

Vorn::Ptr<MrouteRootSm> mrouteRootSmFactory(Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<Fabric> const &fabric,
                                            Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                            Vorn::Ptr<MrouteRootSm::HwStatus> const &mfib,
                                            Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                            bool noLoggingForOifFailures,
                                            Vorn::Ptr<Multicast::Group::Status> const &mcastGroupResponseStatus,
                                            bool hwProgrammerPublishVxlanFilteredOifSet) {
  return MrouteRootSm::MrouteRootSmIs(clock, fabric, mrouteTableColl, mfib, intfVlanIdTable, noLoggingForOifFailures,
                                      mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
}

bool MrouteRootSm::sameInputs(Zel::Clock const *clock, Fabric const *fabric, MrouteTableColl const *mrouteTableColl,
                              HwStatus const *mfib, IntfVlanId::Table const *intfVlanIdTable,
                              bool noLoggingForOifFailures, Multicast::Group::Status const *mcastGroupResponseStatus,
                              bool hwProgrammerPublishVxlanFilteredOifSet) const {
  return clock == clock_.get() && fabric == fabric_.get() && mrouteTableColl == this->mrouteTableColl() &&
         mfib == mfib_.get() && intfVlanIdTable == intfVlanIdTable_.get() &&
         noLoggingForOifFailures == noLoggingForOifFailures_ &&
         mcastGroupResponseStatus == mcastGroupResponseStatus_.get() &&
         hwProgrammerPublishVxlanFilteredOifSet == publishFiltered_;
}

void MrouteRootSm::cascadeNotificationActive(bool on) {
  // The copied pointers keep each programmer alive through its call, and the walk does not depend
  // on the map staying unchanged.
  std::vector<Vorn::Ptr<MrouteSm>> sms;
  for (auto const &[name, sm] : mrouteSm_.map()) sms.push_back(sm);
  for (auto const &sm : sms) sm->hasNotificationActiveIs(on);
}

void MrouteRootSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie()) return;
  // The notice supplies only the VRF name; handleVrf looks the table up itself to tell a new or
  // replaced table from a deleted one.
  if (attr == MrouteTableColl::attrVrfMrouteTable_)
    handleVrf(change.key<L3::VrfName>());
  else if (attr == MrouteTableColl::attrL2FloodsetTable_)
    handleFloodsetTable();
}

void MrouteRootSm::handleInitialized() {
  DTRACE(th, 8, "handleInitialized");
  if (initialized_) return;
  // Set before the walk, because both handleVrf overloads return at once while it is false and no
  // VRF would get its programmer.
  initialized_ = true;
  handleFloodsetTable();
  handleVrf();
}

void MrouteRootSm::handleVrf() {
  DTRACE(th, 8, "handleVrf");
  if (!initialized_ || !mrouteTableColl()) return;
  // Walks a copy of the names, since building a programmer runs much other code. A name whose
  // table has gone by its turn simply takes the deletion path in handleVrf.
  std::vector<L3::VrfName> names;
  for (auto const &[name, table] : mrouteTableColl()->vrfMrouteTable()) names.push_back(name);
  for (auto const &name : names) handleVrf(name);
}

// Compares the table objects by identity, not by content: a new table with the same routes still
// counts as a replacement, because the programmer is subscribed to the old object.
bool MrouteRootSm::knownTable(MrouteSm const &sm, MrouteTable const *table) const { return sm.mrouteTable() == table; }

void MrouteRootSm::handleVrf(L3::VrfName const &vrfName) {
  DTRACE(th, 8, "handleVrf ( {} )", vrfName);
  if (!initialized_ || !mrouteTableColl()) return;
  if (vrfName.empty()) {
    // The empty name is the flood-set table's: a VRF of that name would fight it for the entry.
    drops_.drop("vrf", "a route table without VRF name");
    return;
  }
  auto table = mrouteTableColl()->vrfMrouteTable(vrfName);
  if (table) {
    // The status entry comes before the programmer: MrouteSm looks it up while it is being built
    // to delete statuses of routes no longer in the table, and skips that cleanup when there is no
    // entry.
    mfib_->vrfStatusIs(vrfName);
    if (auto *sm = mrouteSm(vrfName); sm && !knownTable(*sm, table.get())) {
      // The VRF's table object was replaced: its programmer follows the new one.
      DTRACE(th, 8, "Replacing MrouteSm for vrf {}: its route table was replaced", vrfName);
      // Without this deletion mrouteSmIs would find the entry built from the old table and throw.
      // Unlike the swap of a whole root, the old programmer is let go before the new one is built.
      mrouteSmDel(vrfName);
    }
    // For a repeated notice with the same table this returns the present programmer and builds
    // nothing.
    mrouteSmIs(vrfName, clock_.get(), fabric_.get(), table.get(), mfib_.get(), intfVlanIdTable_.get(),
               mcastGroupResponseStatus_.get(), publishFiltered_);
    DTRACE(th, 8, "Created MrouteSm for vrf {}", vrfName);
  } else {
    // The programmer goes before the status entry, because cleanupMfibHwStatus needs the VRF's
    // entry to remove the statuses of single routes.
    mrouteSmDel(vrfName);
    mfib_->vrfStatusDel(vrfName);
    DTRACE(th, 8, "Deleted MrouteSm for vrf {}", vrfName);
  }
}

void MrouteRootSm::handleFloodsetTable() {
  DTRACE(th, 8, "handleFloodsetTable");
  if (!mrouteTableColl()) return;
  L3::VrfName const empty;
  auto const &table = mrouteTableColl()->l2FloodsetTable();
  if (table) {
    if (auto *sm = mrouteSm(empty)) {
      // The same table again needs no work, so the programmer and its routes stay untouched.
      if (knownTable(*sm, table.get())) return;
      DTRACE(th, 8, "Replacing MrouteSm for L2Floodset: its route table was replaced");
      mrouteSmDel(empty);
    }
    mfib_->vrfStatusIs(empty);
    mrouteSmIs(empty, clock_.get(), fabric_.get(), table.get(), mfib_.get(), intfVlanIdTable_.get(),
               mcastGroupResponseStatus_.get(), publishFiltered_);
    DTRACE(th, 8, "Created MrouteSm for L2Floodset");
  } else {
    mrouteSmDel(empty);
    mfib_->vrfStatusDel(empty);
    DTRACE(th, 8, "Deleted MrouteSm for L2Floodset");
  }
}

Vorn::Ptr<MrouteSm> MrouteRootSm::mrouteSmIs(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                             MrouteTable const *mrouteTable, HwStatus *mfib,
                                             IntfVlanId::Table const *intfVlanIdTable,
                                             Multicast::Group::Status *mcastGroupResponseStatus,
                                             bool hwProgrammerPublishVxlanFilteredOifSet) {
  if (auto const *cur = mrouteSm_.findPtr(vrfName)) {
    MrouteSm const &sm = **cur;
    // Names the first argument that differs, in the order tested. If both the table and mfib
    // differ, the exception says "mrouteTable".
    char const *differs = nullptr;
    if (sm.clock() != clock)
      differs = "clock";
    else if (sm.fabric() != fabric)
      differs = "fabric";
    else if (sm.mrouteTable() != mrouteTable)
      differs = "mrouteTable";
    else if (sm.mfib() != mfib)
      differs = "mfib";
    else if (sm.intfVlanIdTable() != intfVlanIdTable)
      differs = "intfVlanIdTable";
    else if (sm.mcastGroupResponseStatus() != mcastGroupResponseStatus)
      differs = "mcastGroupResponseStatus";
    else if (sm.hwProgrammerPublishVxlanFilteredOifSet() != hwProgrammerPublishVxlanFilteredOifSet)
      differs = "hwProgrammerPublishVxlanFilteredOifSet";
    if (differs) throw Zel::ReinstantiationException("MrouteRootSm", "mrouteSm", differs);
    return *cur;
  }
  // The entry is stored only after construction succeeds. If MrouteSm throws, the name stays free
  // and a later call can try again; until then mrouteSm(vrfName) answers null, even to code that
  // the constructor calls.
  auto sm = MrouteSm::MrouteSmIs(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, this,
                                 mcastGroupResponseStatus, hwProgrammerPublishVxlanFilteredOifSet);
  mrouteSm_.put(vrfName, sm);
  return sm;
}

Vorn::Ptr<MrouteSm> MrouteRootSm::mrouteSmDel(L3::VrfName const &vrfName) { return mrouteSm_.del(vrfName); }

void MrouteRootSm::mrouteSmDelAll() { mrouteSm_.delAll(); }

// Called by a programmer when its failed routes change. With VRFs a and b both full, clearing a
// still answers true because b remains; clearing b then answers false, and the family's flag can
// drop.
bool MrouteRootSm::vrfResourceFullIs(L3::VrfName const &vrfName, bool full) { return fullVrfs_.is(vrfName, full); }

void MrouteRootSm::handleResourceFull() {
  // A retired root must not write the flag, which now follows its successor's failures.
  if (retired_ || !mfib_) return;
  bool const full = resourceFull();
  // Logs only on a change, so the old flag must be compared before it is overwritten below. For
  // example, a replaced root left the flag true and no VRF of this root is full: the normal
  // message is raised and the flag becomes false.
  if (!mfib_->hwResourceFull() && full)
    MrouteLog::hwResourceFull().raise("");
  else if (mfib_->hwResourceFull() && !full)
    MrouteLog::hwResourceNormal().raise();
  mfib_->hwResourceFullIs(full);
}

void MrouteRootSm::successorIs(MrouteRootSm *successor) {
  // Kept apart from the successor pointer, which turns null again when the successor is destroyed
  // first. This root must stay silent even then.
  retired_ = true;
  succession_.successorIs(successor);
}

bool MrouteRootSm::successorHolds(L3::VrfName const &vrfName, MrouteSm::RouteKey const &key) const {
  // Looks through the whole chain, not just the next root: if A was replaced by B and B by C, A's
  // teardown also spares statuses that only C holds. An ordinary route and a boundary route with
  // the same key share one status entry, so either one counts as holding it.
  return succession_.anyHolds([&](MrouteRootSm const &r) {
    auto *sm = r.mrouteSm(vrfName);
    return sm && (sm->zelMroute(key) || sm->zelBoundaryMroute(key));
  });
}

}  // namespace Fanorel
