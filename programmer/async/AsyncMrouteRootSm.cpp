/*
 * Turns changes in a route-table collection into the creation, replacement and deletion of per-VRF
 * programmers. The constructor sets up a reactor per VRF table, then the programmers, then tries a
 * first reconciliation. Later, onAttribute passes a changed VRF or flood-set table to its handler,
 * while the table reactors call doMaybeReconcileMfib, which acts only when the VRF tables are all
 * initialised. Programmers carry a pointer back to this root, so they are torn down before its
 * members go.
 */
#include "programmer/async/AsyncMrouteRootSm.h"

#include <algorithm>
#include <vector>

#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
}  // namespace

void AsyncMrouteRootSm::NestedSm_Mrt::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  // A change of one table's flag is only a prompt; doMaybeReconcileMfib looks at the whole
  // collection itself. root_ is null once mrtDel has let the reactor go, as another reference may
  // keep it alive longer than the root.
  if (attr == MrouteTable::attrMroutesInitialized_ && !isZombie() && root_) root_->doMaybeReconcileMfib();
}

void AsyncMrouteRootSm::NestedSm_Mrt::postRepoint() {
  // The new table may have been initialised before the reactor was pointed at it, and then no flag
  // change would follow to start the reconciliation.
  if (table() && !isZombie() && root_) root_->doMaybeReconcileMfib();
}

AsyncMrouteRootSm::AsyncMrouteRootSm(Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
                                     Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                     Vorn::Ptr<HwStatus> const &mfib,
                                     Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                     Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
                                     Vorn::Ptr<PimIntfStatus> const &pimIntfStatus,
                                     Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus)
    : Zel::NotifieeConst(mrouteTableColl.get()),
      clock_(clock),
      fabric_(fabric),
      mrouteTableColl_(mrouteTableColl),
      mfib_(mfib),
      intfVlanIdTable_(intfVlanIdTable),
      reviewConfig_(reviewConfig),
      pimIntfStatus_(pimIntfStatus),
      mcastGroupStatus_(mcastGroupStatus) {
  for (auto const &[name, table] : mrouteTableColl_->vrfMrouteTable()) mrtIs(table);
  handleInitialized();
}

AsyncMrouteRootSm::~AsyncMrouteRootSm() {
  notificationActiveIs(false);
  // A root that was replaced is a zombie already; one that is simply dropped gets the mark here,
  // so that its table reactors ignore what the teardown sets off.
  if (!isZombie()) zelDoZombieReactors(true);
  mrtDelAll();
  // Done in the body, not left to the member destructors: members die in reverse order of
  // declaration, so succession_ and the two flag sets would be gone before asyncMrouteSm_, while
  // programmers being torn down can still reach them through their root pointer.
  asyncMrouteSmDelAll();
}

Vorn::Ptr<AsyncMrouteRootSm> AsyncMrouteRootSm::AsyncMrouteRootSmIs(
    Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
    Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl, Vorn::Ptr<HwStatus> const &mfib,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
    Vorn::Ptr<PimIntfStatus> const &pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus) {
  auto root = Vorn::make<AsyncMrouteRootSm>(clock, fabric, mrouteTableColl, mfib, intfVlanIdTable, reviewConfig,
                                            pimIntfStatus, mcastGroupStatus);
  // Switched on only after construction, when the programmers made by the constructor are in the
  // map and the cascade can reach them.
  root->hasNotificationActiveIs(true);
  return root;
}

Vorn::Ptr<AsyncMrouteRootSm> asyncMrouteRootSmFactory(Vorn::PtrConst<Zel::Clock> const &clock,
                                                      Vorn::Ptr<AsyncFabric> const &fabric,
                                                      Vorn::PtrConst<MrouteTableColl> const &mrouteTableColl,
                                                      Vorn::Ptr<AsyncMrouteRootSm::HwStatus> const &mfib,
                                                      Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                                      Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
                                                      Vorn::Ptr<AsyncMrouteRootSm::PimIntfStatus> const &pimIntfStatus,
                                                      Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus) {
  return AsyncMrouteRootSm::AsyncMrouteRootSmIs(clock, fabric, mrouteTableColl, mfib, intfVlanIdTable, reviewConfig,
                                                pimIntfStatus, mcastGroupStatus);
}

bool AsyncMrouteRootSm::sameInputs(Zel::Clock const *clock, AsyncFabric const *fabric, MrouteTableColl const *coll,
                                   HwStatus const *mfib, IntfVlanId::Table const *intfVlanIdTable,
                                   MrouteReviewConfig const *reviewConfig, PimIntfStatus const *pimIntfStatus,
                                   Multicast::Group::Status const *mcastGroupStatus) const {
  return clock == clock_.get() && fabric == fabric_.get() && coll == mrouteTableColl_.get() && mfib == mfib_.get() &&
         intfVlanIdTable == intfVlanIdTable_.get() && reviewConfig == reviewConfig_.get() &&
         pimIntfStatus == pimIntfStatus_.get() && mcastGroupStatus == mcastGroupStatus_.get();
}

void AsyncMrouteRootSm::cascadeNotificationActive(bool on) {
  // Table reactors of a zombie root stay off even if it is switched on again: on = true with
  // isZombie() true gives false.
  for (Zel::Cursor<Mrts> c(mrt_); !c.done(); c.advance()) c.entry().second->notificationActiveIs(on && !isZombie());
  // Strong references are copied first, so the loop stays valid and each programmer alive if a
  // call changes the map.
  std::vector<Vorn::Ptr<AsyncMrouteSm>> sms;
  for (auto const &[name, sm] : asyncMrouteSm_.map()) sms.push_back(sm);
  for (auto const &sm : sms) sm->hasNotificationActiveIs(on);
}

void AsyncMrouteRootSm::cascadeZombie(bool zombie) {
  // Only the table reactors take the zombie mark; programmers are stopped through
  // cascadeNotificationActive.
  for (Zel::Cursor<Mrts> c(mrt_); !c.done(); c.advance()) c.entry().second->zelDoZombieReactors(zombie);
}

void AsyncMrouteRootSm::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie()) return;
  if (attr == MrouteTableColl::attrVrfMrouteTable_ && change.hasKey()) {
    auto const vrfName = change.key<L3::VrfName>();
    // The programmer comes before the reactor. If a VRF's table is replaced, handleVrf first binds
    // a fresh programmer to the new table; mrtIs then repoints the reactor, whose postRepoint may
    // reconcile at once and must not meet the programmer of the old table.
    handleVrf(vrfName);
    if (auto table = mrouteTableColl_->vrfMrouteTable(vrfName))
      mrtIs(table);
    else
      mrtDel(vrfName);
  } else if (attr == MrouteTableColl::attrL2FloodsetTable_) {
    handleFloodsetTable();
  }
}

void AsyncMrouteRootSm::handleInitialized() {
  DTRACE(th, 8, "handleInitialized");
  if (initialized_) return;
  initialized_ = true;
  // Programmers must exist before the reconciliation below, which walks their map and then deletes
  // routes left on the chips.
  handleFloodsetTable();
  handleVrf();
  doMaybeReconcileMfib();
}

void AsyncMrouteRootSm::handleVrf() {
  DTRACE(th, 8, "handleVrf");
  std::vector<L3::VrfName> names;
  for (auto const &[name, table] : mrouteTableColl_->vrfMrouteTable()) names.push_back(name);
  for (auto const &name : names) handleVrf(name);
}

void AsyncMrouteRootSm::handleVrf(L3::VrfName const &vrfName) {
  DTRACE(th, 8, "handleVrf ( {} )", vrfName);
  if (auto table = mrouteTableColl_->vrfMrouteTable(vrfName)) {
    mfib_->vrfStatusIs(vrfName);
    // With an unchanged table this branch is skipped, and asyncMrouteSmIs below returns the
    // present programmer instead of making another.
    if (auto *sm = asyncMrouteSm(vrfName); sm && sm->mrouteTable() != table.get()) {
      // A programmer is bound to its table: a replaced table gets a fresh one.
      DTRACE(th, 8, "Replacing MrouteSm for vrf {}: its route table was replaced", vrfName);
      asyncMrouteSmDel(vrfName);
      // Asked for again because the old programmer's teardown ran in between; the fresh one must
      // find the VRF's status in place.
      mfib_->vrfStatusIs(vrfName);
    }
    asyncMrouteSmIs(vrfName, clock_, fabric_, table, mfib_, intfVlanIdTable_, reviewConfig_, pimIntfStatus_,
                    mcastGroupStatus_);
    DTRACE(th, 8, "Created MrouteSm for vrf {}", vrfName);
  } else {
    // The programmer goes first, while the status it writes to is still there.
    asyncMrouteSmDel(vrfName);
    mfib_->vrfStatusDel(vrfName);
    DTRACE(th, 8, "Deleted MrouteSm for vrf {}", vrfName);
  }
}

void AsyncMrouteRootSm::handleFloodsetTable() {
  DTRACE(th, 8, "handleFloodsetTable");
  // The empty name puts this programmer in the same map as the VRF ones, so switching,
  // reconciliation and teardown reach it too. It has no table reactor, and doMaybeReconcileMfib
  // does not wait for its table.
  L3::VrfName const empty;
  auto const &table = mrouteTableColl_->l2FloodsetTable();
  if (table) {
    if (auto *sm = asyncMrouteSm(empty)) {
      if (sm->mrouteTable() == table.get()) return;
      DTRACE(th, 8, "Replacing AsyncMrouteSm for L2Floodset: its route table was replaced");
      asyncMrouteSmDel(empty);
    }
    // Unlike in handleVrf, the status is requested once, after any old programmer has gone.
    mfib_->vrfStatusIs(empty);
    asyncMrouteSmIs(empty, clock_, fabric_, table, mfib_, intfVlanIdTable_, reviewConfig_, pimIntfStatus_,
                    mcastGroupStatus_);
    DTRACE(th, 8, "Created AsyncMrouteSm for L2Floodset");
  } else {
    asyncMrouteSmDel(empty);
    mfib_->vrfStatusDel(empty);
    DTRACE(th, 8, "Deleted AsyncMrouteSm for L2Floodset");
  }
}

void AsyncMrouteRootSm::doMaybeReconcileMfib() {
  // All or nothing: with three tables and one not initialised, no programmer reconciles and no
  // chip route is deleted, since routes of the late table could still look left over. That table's
  // flag change brings control back here. With no VRF tables the check passes at once.
  for (auto const &[name, table] : mrouteTableColl_->vrfMrouteTable())
    if (!table->mroutesInitialized()) return;
  std::vector<Vorn::Ptr<AsyncMrouteSm>> sms;
  for (auto const &[name, sm] : asyncMrouteSm_.map()) sms.push_back(sm);
  for (auto const &sm : sms) sm->reconcileMfib();
  // Comes last, so that programmers have reconciled before unclaimed routes are looked for.
  deleteLeftRoutes();
}

// Every route a programmer answers for points at a set it holds, so a route left on a chip is no
// programmer's: deleting it takes nothing from a live route, and the key's own reactor programs
// the route afresh (a set it asks for again is taken over from the chip).
void AsyncMrouteRootSm::deleteLeftRoutes() {
  // Without a fabric there are no chips to clear; the reconciliation above has still run.
  if (!fabric_) return;
  std::vector<Vorn::Ptr<AsyncSwitchChip>> chips;
  for (auto const &[name, chip] : fabric_->chipColl()) chips.push_back(chip);
  for (auto const &chip : chips)
    for (RouteHandle const h : chip->doLeftRoutes()) {
      DTRACE(th, 2, "Deleting route handle {} left on chip {}", h.value(), chip->name());
      chip->doDeleteRoute(h);
    }
}

AsyncMrouteRootSm::NestedSm_Mrt *AsyncMrouteRootSm::mrt(L3::VrfName const &vrfName) const {
  auto const *m = mrt_.find(vrfName);
  return m ? m->get() : nullptr;
}

void AsyncMrouteRootSm::mrtIs(Vorn::Ptr<MrouteTable> const &table) {
  if (!table) throw Zel::NullArgumentException("AsyncMrouteRootSm", "mrt", "table");
  // The key is the table's own VRF name, not the name it has in the collection. A reactor already
  // under that key is kept and repointed.
  auto const vrfName = table->vrfName();
  if (auto *present = mrt(vrfName)) {
    present->notifierIs(table.get());
    return;
  }
  auto fresh = Vorn::make<NestedSm_Mrt>(table.get(), this);
  fresh->notificationActiveIs(true);
  mrt_.put(vrfName, fresh);
}

void AsyncMrouteRootSm::mrtDel(L3::VrfName const &vrfName) {
  Vorn::Ptr<NestedSm_Mrt> m;
  if (!mrt_.take(vrfName, &m)) return;
  // The zombie mark is set first, because both callbacks test it: nothing raised by the next two
  // steps gets through to the root. The local reference keeps the reactor alive after it has left
  // the map, and ownerDel then cuts its raw pointer to the root.
  m->zelDoZombieReactors(true);
  m->notificationActiveIs(false);
  m->ownerDel();
}

void AsyncMrouteRootSm::mrtDelAll() {
  // Names are copied because mrtDel removes entries from the map being walked.
  std::vector<L3::VrfName> names;
  for (auto const &[name, m] : mrt_) names.push_back(name);
  for (auto const &name : names) mrtDel(name);
}

Vorn::Ptr<AsyncMrouteSm> AsyncMrouteRootSm::asyncMrouteSmIs(
    L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
    Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<HwStatus> const &mfib,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
    Vorn::Ptr<PimIntfStatus> const &pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus) {
  // For a known VRF only mfib is taken over; the other arguments, the table included, are ignored.
  // A caller with a new table must therefore delete the old programmer first, as both handlers do.
  if (auto const *present = asyncMrouteSm_.findPtr(vrfName)) {
    if ((*present)->mfib() != mfib.get()) (*present)->mfibIs(mfib);
    return *present;
  }
  auto sm = AsyncMrouteSm::AsyncMrouteSmIs(vrfName, clock, fabric, mrouteTable, mfib, intfVlanIdTable, reviewConfig,
                                           pimIntfStatus, mcastGroupStatus, this);
  asyncMrouteSm_.put(vrfName, sm);
  return sm;
}

Vorn::Ptr<AsyncMrouteSm> AsyncMrouteRootSm::asyncMrouteSmDel(L3::VrfName const &vrfName) {
  return asyncMrouteSm_.del(vrfName);
}

void AsyncMrouteRootSm::asyncMrouteSmDelAll() { asyncMrouteSm_.delAll(); }

void AsyncMrouteRootSm::successorIs(AsyncMrouteRootSm *successor) { succession_.successorIs(successor); }

bool AsyncMrouteRootSm::successorHolds(L3::VrfName const &vrfName, AsyncMrouteSm::RouteKey const &key,
                                       HwStatus const *mfib) const {
  return succession_.anyHolds([&](AsyncMrouteRootSm const &r) {
    // A successor that writes to another status object does not count, even if it has the same
    // route: nobody would then take over the entry in this one. A missing programmer or route also
    // gives false.
    if (r.mfib() != mfib) return false;
    auto *sm = r.asyncMrouteSm(vrfName);
    return sm && sm->zelMroute(key);
  });
}

bool AsyncMrouteRootSm::mroutesFullIs(L3::VrfName const &vrfName, bool full) {
  // One flag per VRF: if two VRFs are full and one clears, the result is still true until the
  // other clears as well.
  return mroutesFullVrfs_.is(vrfName, full);
}

bool AsyncMrouteRootSm::routeBacklogIs(L3::VrfName const &vrfName, bool backlog) {
  return backlogVrfs_.is(vrfName, backlog);
}

}  // namespace Fanorel
