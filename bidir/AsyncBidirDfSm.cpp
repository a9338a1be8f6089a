/*
 * Drives one VRF's designated-forwarder profiles into the asynchronous chips and retries those
 * that fail. Status changes enter through updateDfProfileInfo and VLAN changes through
 * handleInternalVlanId; both lead to the record's handleDfProfile, which issues the chain of adds.
 * Results come back through the transaction reactors to handleDfAllocXact, which ends the round in
 * finishSuccess or dfFailureCleanup. Both of these call reasonIs, which feeds or empties the retry
 * queue, and afterTransactions, which runs the postponed deletes. A completion can arrive nested
 * inside a chip loop, so loops walk copies and local pointers hold the records.
 */
#include "bidir/AsyncBidirDfSm.h"

#include <vector>

#include "bidir/BidirStatusRead.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("AsyncBidirDfSm");
constexpr std::uint32_t inProgressBit = BidirDfFailureReason::inProgressBit;
}  // namespace

// --- DfChipInfo ---

AsyncBidirDfSm::XactPtr AsyncBidirDfSm::DfChipInfo::dfAllocXact() const noexcept {
  return xactReactor_ ? XactPtr(xactReactor_->xact()) : nullptr;
}

// Replaces the watched transaction; null just stops watching. The old reactor is cut off from its
// record before it is released, because it holds raw pointers and a late result must not reach the
// record through it.
void AsyncBidirDfSm::DfChipInfo::dfAllocXactIs(DfProfileInfo *record, XactPtr const &x) {
  if (xactReactor_) {
    xactReactor_->ownerDel();
    xactReactor_->notificationActiveIs(false);
    xactReactor_ = nullptr;
  }
  if (!x) return;
  // Always on: a completion may come while the machine is still being built.
  xactReactor_ = Vorn::make<ZelDfAllocXact>(record, this, x.get());
  xactReactor_->notificationActiveIs(true);
  // A transaction that is already complete may bring no further change, so its completion step
  // runs here directly.
  if (x->complete()) record->handleDfAllocXact(this);
}

void AsyncBidirDfSm::DfChipInfo::ZelDfAllocXact::handleResult() {
  if (!record_) return;
  // The completion step can run a postponed delete, which takes the record out of the machine's
  // maps; this reference keeps it alive until the step returns.
  Vorn::Ptr<DfProfileInfo> const hold(record_);
  record_->handleDfAllocXact(chipInfo_);
}

// --- DfProfileInfo ---

AsyncBidirDfSm::DfProfileInfo::~DfProfileInfo() { dropChipInfos(); }

// An equal bitmap stops here, so a repeated status notification issues no transactions. The value
// is stored before the run, so a replay after a round in progress reads the newest one.
void AsyncBidirDfSm::DfProfileInfo::rpaBitmapIs(RpaBitmap b) {
  if (b == rpaBitmap_) return;
  rpaBitmap_ = b;
  handleDfProfile();
}

// Reactors are detached before the map is cleared, since they point at this record and its chip
// entries. Clearing also forgets which chips were given the profile, so callers that still have to
// delete it copy the map first.
void AsyncBidirDfSm::DfProfileInfo::dropChipInfos() {
  for (auto const &[name, ci] : dfChipInfo_) ci->dfAllocXactIs(this, nullptr);
  dfChipInfo_.clear();
}

void AsyncBidirDfSm::DfProfileInfo::handleDfProfile() {
  if (!sm_) return;
  DTRACE(th, 8, "handleDfProfile for vrf {}", sm_->vrfName_);
  if (!sm_->intfVlanIdTable_) return;
  auto const vlan = sm_->vlanOf(intf_);
  // Without a VLAN the record just keeps its bitmap; handleInternalVlanId runs this again when the
  // interface gets one.
  if (vlan.isNone()) {
    DTRACE(th, 7, "Invalid vlanId for interface {}", intf_);
    return;
  }
  DTRACE(th, 7, "rpaBitmap {:#x}", rpaBitmap_.bitmap);
  // A record the machine does not have registered must not add: it deletes the VLAN's profile and
  // stops.
  if (sm_->dfProfileInfo(intf_).get() != this) {
    DTRACE(th, 7, "dfProfile is deleted {}", intf_);
    delDfProfile(vlan);
    return;
  }
  if (inProgress_) {
    DTRACE(th, 7, "inProgress, retry later");
    // The mark is or-ed in, so an earlier failure reason survives next to it until the round ends.
    reasonIs(reason_.value() | inProgressBit);
    return;
  }
  Vorn::Ptr<DfProfileInfo> const hold(this);
  inProgress_ = true;
  issuing_ = true;
  // Tells this round from one started by a nested completion. If round 3 ends inside a call and
  // round 4 begins, inProgress_ is true again and the number alone shows that this loop must stop.
  std::uint64_t const round = ++round_;
  std::vector<Vorn::Ptr<AsyncBidirDfChip>> chips;
  for (auto const &[name, c] : sm_->fabric_->bidirDfChipColl()) chips.push_back(c);
  XactPtr blocking;
  for (auto const &chip : chips) {
    auto &ci = dfChipInfo_[chip->name()];
    if (ci && ci->dfChip() != chip) {
      // Another chip object under the name: the old one loses the profile first.
      ci->dfChip()->doDelDfProfile(vlan);
      ci->dfAllocXactIs(this, nullptr);
      ci = nullptr;
    }
    if (!ci) ci = Vorn::make<DfChipInfo>(chip->name(), chip);
    // ci refers into the map, which a nested cleanup can clear; the copy keeps the entry alive
    // while its dfAllocXactIs runs.
    auto const chipInfo = ci;
    // With chips A, B and C, A's add gets a null blocker, B's waits behind A's and C's behind B's.
    XactPtr const xact = chip->doAddDfProfile(vlan, rpaBitmap_, blocking);
    blocking = xact;
    // A missing transaction counts as a failure. The chip already has its entry in dfChipInfo_, so
    // the cleanup sends the delete to it too.
    if (!xact) {
      DTRACE(th, 2, "Transaction is Null {}", chip->name());
      ZEL_ASSERT_TEXT(chip->dfProfileFailureReason().value() != 0, "chip->dfProfileFailureReason()");
      issuing_ = false;
      dfFailureCleanup(chip->dfProfileFailureReason());
      return;
    }
    // Handled before a reactor is attached, so the cleanup waits just for the adds of earlier
    // chips.
    if (xact->result() == Tumo::XactResult::failure) {
      DTRACE(th, 2, "Failed Transaction is {}", xact->text());
      auto const reason = chip->doGetBidirDfXactFailureReason(xact);
      ZEL_ASSERT_TEXT(reason.value() != 0, "reason");
      issuing_ = false;
      dfFailureCleanup(reason);
      return;
    }
    chipInfo->dfAllocXactIs(this, xact);
    // A nested completion ended this round, or failed it and waits for the adds issued so far.
    if (!inProgress_ || round_ != round || failure_.value() != 0) {
      issuing_ = false;
      return;
    }
  }
  issuing_ = false;
  // Success is judged once every chip was given the profile; no chip at all completes at once.
  if (allSucceeded()) finishSuccess();
}

void AsyncBidirDfSm::DfProfileInfo::delDfProfile(Bridging::VlanIdOrNone vlan) {
  if (!sm_ || !sm_->initialized_) return;
  DTRACE(th, 8, "delDfProfile delDfProfile for vlanId {}, for vrf {}", vlan.value(), sm_->vrfName_);
  std::vector<Vorn::Ptr<AsyncBidirDfChip>> chips;
  for (auto const &[name, c] : sm_->fabric_->bidirDfChipColl()) chips.push_back(c);
  for (auto const &c : chips) c->doDelDfProfile(vlan);
}

// Keeps the retry queue in step with reason_: zero takes the interface off it, another value puts
// it on and asks for a review. Other methods change the reason through here for that purpose.
void AsyncBidirDfSm::DfProfileInfo::reasonIs(BidirDfFailureReason r) {
  if (!sm_) return;
  DTRACE(th, 8, "reasonIs{} for intf {}", r.pretty(), intf_);
  reason_ = r;
  if (r.value() == 0)
    sm_->failedDfProfileDel(intf_);
  else {
    sm_->failedDfProfileIs(intf_, Vorn::Ptr<DfProfileInfo>(this));
    sm_->doReview();
  }
}

// A chip entry without a transaction counts as done. Chips the loop has not reached yet have no
// transaction to show, so the answer means success only after issuing has ended.
bool AsyncBidirDfSm::DfProfileInfo::allSucceeded() const {
  for (auto const &[name, ci] : dfChipInfo_) {
    auto const x = ci->dfAllocXact();
    if (x && x->result() != Tumo::XactResult::success) return false;
  }
  return true;
}

void AsyncBidirDfSm::DfProfileInfo::handleDfAllocXact(DfChipInfo *chipInfo) {
  auto const xact = chipInfo->dfAllocXact();
  if (!sm_ || !xact) return;
  DTRACE(th, 9, "handleDfAllocXact {}", xact->text());
  switch (xact->result()) {
    case Tumo::XactResult::failure: {
      auto const reason = chipInfo->dfChip()->doGetBidirDfXactFailureReason(xact);
      dfFailureCleanup(reason);
      DTRACE(th, 9, "failed reason, add to queue for retry {}", reason.value());
      return;
    }
    case Tumo::XactResult::success:
      // A failure is already waiting, so this success cannot complete the round; it may, however,
      // be the last outstanding add that the cleanup was waiting for.
      if (failure_.value() != 0) {
        if (!anyPending()) dfFailureCleanup(failure_);
        return;
      }
      if (issuing_) return;  // the rest of the chain is still being issued
      if (!allSucceeded()) {
        DTRACE(th, 9, "Incomplete success");
        return;
      }
      finishSuccess();
      return;
    default:
      DTRACE(th, 9, " Xact result {}", xact->result());
      return;
  }
}

// Transactions are released but the chip entries stay, because handleDel needs them to know where
// to remove the profile. Callers hold a reference, since afterTransactions may delete the record.
void AsyncBidirDfSm::DfProfileInfo::finishSuccess() {
  for (auto const &[name, ci] : dfChipInfo_) ci->dfAllocXactIs(this, nullptr);
  DTRACE(th, 9, "Success on all chips Set inProgress to false ");
  inProgress_ = false;
  // Drops an old failure reason and keeps a replay mark. Without the mark the result is zero and
  // the record leaves the queue; with it the record stays queued and the review issues the newer
  // bitmap.
  reasonIs(reason_.value() & inProgressBit);
  afterTransactions();
}

bool AsyncBidirDfSm::DfProfileInfo::anyPending() const {
  for (auto const &[name, ci] : dfChipInfo_) {
    auto const x = ci->dfAllocXact();
    if (x && !x->complete()) return true;
  }
  return false;
}

// Can run more than once in a round: while adds are outstanding it stores the reason and returns,
// and handleDfAllocXact calls it again as they end. A further failure in the round replaces the
// stored reason.
void AsyncBidirDfSm::DfProfileInfo::dfFailureCleanup(BidirDfFailureReason r) {
  if (!sm_ || !sm_->initialized_) return;
  DTRACE(th, 8, "dfFailureCleanup {}", r.value());
  ZEL_ASSERT_TEXT(r.value() != 0, "reason");
  // Adds of earlier chips still outstanding would land after the deletes: wait for them.
  failure_ = r;
  if (anyPending()) return;
  failure_ = BidirDfFailureReason();
  Vorn::Ptr<DfProfileInfo> const hold(this);
  auto const vlan = sm_->vlanOf(intf_);
  auto const chipInfos = dfChipInfo_;
  dropChipInfos();
  // Without a VLAN the profile already left the chips with the VLAN; only the record is reset.
  if (vlan.isNone())
    DTRACE(th, 7, "Invalid vlanId for interface {}", intf_);
  else
    for (auto const &[name, ci] : chipInfos) ci->dfChip()->doDelDfProfile(vlan);
  inProgress_ = false;
  issuing_ = false;
  // This overwrites a replay mark, yet a bitmap changed meanwhile is not lost: the non-zero reason
  // queues the record, and the retry reads the current rpaBitmap_.
  reasonIs(r);
  afterTransactions();
}

void AsyncBidirDfSm::DfProfileInfo::afterTransactions() {
  if (!sm_) return;
  if (!staleVlans_.empty()) {
    auto const stale = std::exchange(staleVlans_, {});
    std::vector<Vorn::Ptr<AsyncBidirDfChip>> chips;
    for (auto const &[name, c] : sm_->fabric_->bidirDfChipColl()) chips.push_back(c);
    // A chip that left the fabric but still has an entry may hold the old VLAN's profile, so it
    // joins the list.
    for (auto const &[name, ci] : dfChipInfo_)
      if (!sm_->fabric_->bidirDfChip(name)) chips.push_back(ci->dfChip());
    for (auto const vlan : stale)
      for (auto const &c : chips) c->doDelDfProfile(vlan);
  }
  if (deletePending_) {
    deletePending_ = false;
    sm_->updateDfProfileInfo(intf_);  // the status decides again: still absent deletes the record
  }
}

// Runs after the record left the machine's map but while sm_ is still set, because the VLAN lookup
// and the removal from the retry queue go through it. The deletes go to the chips in the entries,
// even those no longer in the fabric.
void AsyncBidirDfSm::DfProfileInfo::handleDel() {
  if (!sm_) return;
  DTRACE(th, 8, "handleDel");
  auto const vlan = sm_->vlanOf(intf_);
  auto const chipInfos = dfChipInfo_;
  dropChipInfos();
  if (vlan.isNone())
    DTRACE(th, 7, "Invalid vlanId for interface {}", intf_);
  else
    for (auto const &[name, ci] : chipInfos) ci->dfChip()->doDelDfProfile(vlan);
  for (auto const stale : std::exchange(staleVlans_, {}))
    for (auto const &[name, ci] : chipInfos) ci->dfChip()->doDelDfProfile(stale);
  inProgress_ = false;
  deletePending_ = false;
  reasonIs(BidirDfFailureReason());
}

// --- AsyncBidirDfSm ---

void AsyncBidirDfSm::ZelClock::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Zel::Clock::attrTimeMin_ && sm_) sm_->handleClock();
}

AsyncBidirDfSm::AsyncBidirDfSm(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                               Vorn::PtrConst<Status> bidirStatus, Vorn::Ptr<AsyncFabric> fabric,
                               Vorn::PtrConst<Zel::Clock> clock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable)
    : vrfName_(vrfName),
      em_(std::move(em)),
      bidirStatus_(std::move(bidirStatus)),
      fabric_(std::move(fabric)),
      clockSource_(std::move(clock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)) {
  ZEL_ASSERT(bidirStatus_ && fabric_ && clockSource_);
  clock_ = Vorn::make<ZelClock>(this, clockSource_.get());
  statusSub_ =
      Vorn::make<Zel::Subscription<AsyncBidirDfSm>>(this, &AsyncBidirDfSm::statusDispatch, bidirStatus_.get());
  vlanSub_ = Vorn::make<Zel::Subscription<AsyncBidirDfSm>>(this, &AsyncBidirDfSm::vlanDispatch, intfVlanIdTable_.get());
  // Does no review yet, since initialized_ is still false.
  handleClock();
  handleInitialized();
}

// Notifications go off first so that the removals trigger no status, VLAN or clock callback.
// handleDel still uses clock_, so the reactors are detached after it.
AsyncBidirDfSm::~AsyncBidirDfSm() {
  hasNotificationActiveIs(false);
  handleDel();
  clock_->zelDoZombieReactors(true);
  clock_->ownerDel();
  statusSub_->ownerDel();
  vlanSub_->ownerDel();
}

Vorn::Ptr<AsyncBidirDfSm> AsyncBidirDfSm::AsyncBidirDfSmIs(L3::VrfName const &vrfName,
                                                           Vorn::Ptr<Kordex::EntityManager> em,
                                                           Vorn::PtrConst<Status> bidirStatus,
                                                           Vorn::Ptr<AsyncFabric> fabric,
                                                           Vorn::PtrConst<Zel::Clock> clock,
                                                           Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  auto sm = Vorn::make<AsyncBidirDfSm>(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric),
                                       std::move(clock), std::move(intfVlanIdTable));
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<AsyncBidirDfSm> asyncBidirDfSmFactory(L3::VrfName const &vrfName, Vorn::Ptr<Kordex::EntityManager> em,
                                                Vorn::PtrConst<AsyncBidirDfSm::Status> bidirStatus,
                                                Vorn::Ptr<AsyncFabric> fabric, Vorn::PtrConst<Zel::Clock> clock,
                                                Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable) {
  return AsyncBidirDfSm::AsyncBidirDfSmIs(vrfName, std::move(em), std::move(bidirStatus), std::move(fabric),
                                          std::move(clock), std::move(intfVlanIdTable));
}

void AsyncBidirDfSm::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  statusSub_->notificationActiveIs(on);
  vlanSub_->notificationActiveIs(on);
  clock_->notificationActiveIs(on);
}

Vorn::Ptr<AsyncBidirDfSm::DfProfileInfo> AsyncBidirDfSm::dfProfileInfo(Nivo::IntfId intf) const {
  auto const it = dfProfileInfo_.find(intf);
  return it == dfProfileInfo_.end() ? nullptr : it->second;
}

// Returns the VLAN last handled, while vlanOf asks the live table; the difference between them
// reveals a move.
Bridging::VlanIdOrNone AsyncBidirDfSm::internalVlanId(Nivo::IntfId intf) const {
  auto const it = internalVlanId_.find(intf);
  return it == internalVlanId_.end() ? Bridging::VlanIdOrNone() : it->second;
}

Bridging::VlanIdOrNone AsyncBidirDfSm::vlanOf(Nivo::IntfId intf) const {
  return intfVlanIdTable_ ? intfVlanIdTable_->intfIdToVlanId(intf) : Bridging::VlanIdOrNone();
}

void AsyncBidirDfSm::statusDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == Status::attrDfProfile_ && c.keyIs<Nivo::IntfId>()) updateDfProfileInfo(c.key<Nivo::IntfId>());
}

void AsyncBidirDfSm::vlanDispatch(Zel::AttrId attr, Zel::Change const &c) {
  if (attr == IntfVlanId::Table::attrInternalVlanId_ && c.keyIs<Nivo::IntfId>())
    handleInternalVlanId(c.key<Nivo::IntfId>());
}

void AsyncBidirDfSm::handleInitialized() {
  DTRACE(th, 9, "handleInitialized {}", vrfName_);
  clock_->timeMinIs(Zel::Clock::never);
  initialized_ = true;
  if (intfVlanIdTable_) {
    DTRACE(th, 9, " Num of vlans {}", intfVlanIdTable_->internalVlanIdCount());
    // Remembers the starting VLANs, so that a later move knows which one to delete.
    for (auto const &[intf, vlan] : intfVlanIdTable_->internalVlanId()) internalVlanId_[intf] = vlan;
  }
  updateDfProfileInfo();
}

void AsyncBidirDfSm::updateDfProfileInfo() {
  for (auto const intf : BidirStatusRead::keys(bidirStatus_->dfProfileColl())) updateDfProfileInfo(intf);
}

void AsyncBidirDfSm::updateDfProfileInfo(Nivo::IntfId intf) {
  if (!initialized_) return;
  auto const entry = BidirStatusRead::profile(*bidirStatus_, intf);
  // A zero bitmap is treated like a missing profile and leads to the delete path.
  if (BidirStatusRead::profilePresent(entry) && entry.bitmap != 0) {
    DTRACE(th, 9, " Add dfProfile for intf {} bitmap: {:#x}", intf, entry.bitmap);
    auto record = dfProfileInfo(intf);
    if (!record) {
      DTRACE(th, 9, " Creating dfProfileInfo for intf {}", intf);
      record = dfProfileInfoIs(intf);
    }
    // Cancels a waiting delete. If bitmap 0x5 vanishes and returns during a round, the equal value
    // issues nothing more; if it returns as 0x7, the record is marked for replay.
    record->deletePending_ = false;
    record->rpaBitmapIs(RpaBitmap(entry.bitmap));
    return;
  }
  DTRACE(th, 9, " Del dfProfile for intf {}", intf);
  auto const record = dfProfileInfo(intf);
  if (!record) return;
  if (record->inProgress()) {
    record->deletePending_ = true;  // after its transactions: an add must not land after the delete
    return;
  }
  dfProfileInfoDel(intf);
}

Vorn::Ptr<AsyncBidirDfSm::DfProfileInfo> AsyncBidirDfSm::dfProfileInfoIs(Nivo::IntfId intf) {
  auto record = Vorn::make<DfProfileInfo>(this, intf);
  // Before it is registered its first run clears the VLAN's profile on every chip.
  record->handleDfProfile();
  dfProfileInfo_.emplace(intf, record);
  return record;
}

void AsyncBidirDfSm::dfProfileInfoDel(Nivo::IntfId intf) {
  auto const it = dfProfileInfo_.find(intf);
  if (it == dfProfileInfo_.end()) return;
  auto const record = it->second;
  dfProfileInfo_.erase(it);
  record->handleDel();
  // Cleared last: someone may still hold the record, and its methods do nothing once sm_ is null.
  record->sm_ = nullptr;
}

void AsyncBidirDfSm::failedDfProfileIs(Nivo::IntfId intf, Vorn::Ptr<DfProfileInfo> const &record) {
  failedDfProfile_[intf] = record;
}

void AsyncBidirDfSm::failedDfProfileDel(Nivo::IntfId intf) {
  failedDfProfile_.erase(intf);
  // An empty queue needs no review.
  if (failedDfProfile_.empty()) clock_->timeMinIs(Zel::Clock::never);
}

void AsyncBidirDfSm::doReview() {
  DTRACE(th, 9, "doReview");
  if (initialized_) clock_->timeMinIs(clockSource_->now());
}

void AsyncBidirDfSm::handleClock() {
  DTRACE(th, 9, "handleClock vrf {} handle failedDfProfile {}", vrfName_, failedDfProfile_.size());
  if (!initialized_) return;
  std::vector<Nivo::IntfId> intfs;
  for (auto const &[intf, record] : failedDfProfile_) intfs.push_back(intf);
  for (auto const intf : intfs) {
    // Looked up again because handling an earlier interface can change the queue.
    auto const it = failedDfProfile_.find(intf);
    if (it == failedDfProfile_.end()) continue;
    auto const record = it->second;
    if (record->reason().value() == 0) {
      DTRACE(th, 9, " reason is NULL, delete {} from failedDfProfile ", intf);
      failedDfProfileDel(intf);
      continue;
    }
    if (record->inProgress()) {
      DTRACE(th, 9, "Inprogress, Skipping handleDfProfile for {}", intf);
      continue;
    }
    if (record->reason().value() & inProgressBit) {
      DTRACE(th, 9, "unset inProgress in reason, invoke handleDfProfile");
      // If the mark was the whole reason, this takes the record off the queue; the local pointer
      // keeps it for the run below.
      record->reasonIs(record->reason().value() & ~inProgressBit);
    }
    record->handleDfProfile();
  }
  // Overrides the immediate deadline that a failure in the loop set through doReview, so a chip
  // that keeps refusing is retried at intervals: with now at 12.0 and the default of 1.0, next at
  // 13.0.
  clock_->timeMinIs(failedDfProfile_.empty() ? Zel::Clock::never : clockSource_->now() + reviewTime_);
}

void AsyncBidirDfSm::handleInternalVlanId(Nivo::IntfId intf) {
  auto const old = internalVlanId(intf);
  auto const now = vlanOf(intf);
  DTRACE(th, 9, "handleInternalVlanId new VlanId {} oldVlanId {}, vrf {}", now.value(), old.value(), vrfName_);
  if (old == now) return;
  if (now.isNone())
    internalVlanId_.erase(intf);
  else
    internalVlanId_[intf] = now;
  auto const record = dfProfileInfo(intf);
  if (!record) return;
  if (!old.isNone()) {
    if (record->inProgress())
      record->staleVlans_.insert(old);  // deleted once the outstanding adds at it ended
    else
      record->delDfProfile(old);
  }
  if (!now.isNone()) {
    // The current VLAN must not be deleted as stale. Moving 10 to 20 and back during a round
    // leaves {20}: 10 is inserted first, then 20, and then 10 is erased here.
    record->staleVlans_.erase(now);
    record->handleDfProfile();
  }
}

void AsyncBidirDfSm::handleDel() {
  DTRACE(th, 9, "handleDel");
  clock_->timeMinIs(Zel::Clock::never);
  while (!dfProfileInfo_.empty()) dfProfileInfoDel(dfProfileInfo_.begin()->first);
  failedDfProfile_.clear();
}

}  // namespace Fanorel
