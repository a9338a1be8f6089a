/*
 * Keeps a shared-memory table, keyed by out-LIF, in step with the output sets that groups report.
 * A change in the L2 status creates, re-points or removes a reactor per group. A moved response
 * counter leads through handleResponseId to handleAnswer, which compares the new set with the
 * group's record, withdraws what is gone, adds what is there and rewrites the record. Withdrawal
 * works from the records alone, so construction rebuilds them from the table before it takes up
 * any status. Teardown turns notifications off and detaches the L2 status reactor before it
 * withdraws anything.
 */
#include "l2group/McastOutlifSetSm.h"

#include <algorithm>
#include <array>
#include <utility>

#include "state/local/McastGroupConfig.h"
#include "trace/DebugHandle.h"
#include "vesk/SafeRead.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastOutlifSetSm", false);
  return h;
}

constexpr std::uint32_t groupIndexMax = 0xFFFF;

// The mask folds larger indexes onto smaller ones: 0x10005 becomes 5, the slot of group 5.
// handleAnswer therefore rejects indexes above groupIndexMax before anything is published.
Pelgar::Multicast::GroupIndex groupIndex(Multicast::Group::GroupKey const &gk) {
  return static_cast<Pelgar::Multicast::GroupIndex>(gk.index & groupIndexMax);
}

// The out-LIFs of one output set, for membership tests: open addressing over a power-of-two table
// at most half full, inline for the usual small sets. Out-LIF 0 marks a free slot (out-LIFs lie
// above the VLAN range).
class OutlifHashSet {
 public:
  // n must be at least the number of distinct out-LIFs inserted, because the probe loops end only
  // at a match or a free slot. 16 members fit the 32 inline slots; 17 need 34, so the table
  // doubles to 64 on the heap.
  explicit OutlifHashSet(std::size_t n) {
    std::size_t cap = inlineSlots;
    while (cap < 2 * n) cap <<= 1;
    if (cap > inlineSlots) heap_.assign(cap, 0);
    slots_ = cap > inlineSlots ? heap_.data() : inline_.data();
    mask_ = cap - 1;
  }
  // slots_ may point into this object's own inline_, so a member-wise copy would probe the
  // source's storage.
  OutlifHashSet(OutlifHashSet const &) = delete;
  OutlifHashSet &operator=(OutlifHashSet const &) = delete;
  void insert(OutLif o) {
    for (std::size_t i = home(o);; i = (i + 1) & mask_) {
      if (slots_[i] == o) return;
      if (slots_[i] == 0) {
        slots_[i] = o;
        return;
      }
    }
  }
  // Needs a non-zero out-LIF: 0 would match the first free slot and be reported as present.
  bool has(OutLif o) const {
    for (std::size_t i = home(o);; i = (i + 1) & mask_) {
      if (slots_[i] == o) return true;
      if (slots_[i] == 0) return false;
    }
  }

 private:
  static constexpr std::size_t inlineSlots = 32;
  // The multiplication wraps at 32 bits and spreads neighbouring out-LIFs: with 32 slots, 5000
  // starts at slot 18 and 5001 at slot 5. Masking works as a modulo because the capacity is a
  // power of two.
  std::size_t home(OutLif o) const noexcept { return (std::uint32_t{o} * 0x9E3779B1u >> 7) & mask_; }
  std::array<OutLif, inlineSlots> inline_{};
  std::vector<OutLif> heap_;
  OutLif *slots_;
  std::size_t mask_;
};

}  // namespace

// ---- records

bool OutlifSetByGroupKey::outlifHas(OutLif o) const { return std::binary_search(outlif_.begin(), outlif_.end(), o); }

// Inserts at the lower bound, so the vector stays ascending and free of repeats, which the binary
// searches here rely on.
void OutlifSetByGroupKey::outlifIs(OutLif o) {
  auto const it = std::lower_bound(outlif_.begin(), outlif_.end(), o);
  if (it == outlif_.end() || *it != o) outlif_.insert(it, o);
}

void OutlifSetByGroupKey::outlifIs(std::vector<OutLif> outlifs) {
  // Sorting comes first because std::unique drops only adjacent repeats: {7, 3, 7} becomes {3, 7,
  // 7}, then {3, 7}.
  std::sort(outlifs.begin(), outlifs.end());
  outlifs.erase(std::unique(outlifs.begin(), outlifs.end()), outlifs.end());
  outlif_ = std::move(outlifs);
}

void OutlifSetByGroupKey::outlifDel(OutLif o) {
  auto const it = std::lower_bound(outlif_.begin(), outlif_.end(), o);
  if (it != outlif_.end() && *it == o) outlif_.erase(it);
}

// ---- reactors

class McastOutlifSetSm::L2StatusReactor final : public Zel::NotifieeConst {
 public:
  L2StatusReactor(McastOutlifSetSm *sm, L2Status const *l2) : Zel::NotifieeConst(l2), sm_(sm) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr == L2Status::attrMcastGroupStatus_ && sm_) sm_->handleL2StatusEntry(change.key<RouteKey>());
  }
  void ownerDel() noexcept { sm_ = nullptr; }

 private:
  // Not owning; the machine's destructor clears it through ownerDel, after which notifications are
  // ignored.
  McastOutlifSetSm *sm_;
};

void McastOutlifSetSm::NestedSm_McastGroupStatus::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  // The output set and the status count only once the response counter moves.
  if (attr == McastGroupStatus::attrResponseId_) handleResponseId();
}

void McastOutlifSetSm::NestedSm_McastGroupStatus::handleResponseId() {
  if (owner_ && !isZombie() && status()) owner_->handleAnswer(*status());
}

void McastOutlifSetSm::NestedSm_McastGroupStatus::postRepoint() { handleResponseId(); }

void McastOutlifSetSm::NestedSm_McastGroupStatus::handleZombieChange(bool zombie) {
  if (zombie) onDelete();
}

void McastOutlifSetSm::NestedSm_McastGroupStatus::onDelete() {
  // With testKill set the table keeps its entries, as it would if the process had died, and the
  // next start reconciles them.
  if (!owner_ || owner_->testKill()) return;
  // No kind test: records exist for published keys only.
  owner_->withdraw(groupKey());
}

// ---- the machine

McastOutlifSetSm::McastOutlifSetSm(Vorn::PtrConst<L2Status> l2Status, Vorn::PtrConst<Zel::Dir> configDir,
                                   Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus)
    : l2Status_(std::move(l2Status)),
      configDir_(std::move(configDir)),
      mcastOutlifSetStatus_(std::move(mcastOutlifSetStatus)) {
  if (l2Status_) l2StatusReactor_ = Vorn::make<L2StatusReactor>(this, l2Status_.get());
  // Must run before handleL2Status: the first answers are compared with the records rebuilt here.
  // Without them, an out-LIF that left a group's set while no machine was running would never be
  // withdrawn.
  handleInitialized();
  handleL2Status();
}

void McastOutlifSetSm::handleL2Status() {
  if (!l2Status_) return;
  // The statuses are collected first, holding a reference to each, so the collection is not being
  // iterated while mcastGroupStatusIs does its work.
  std::vector<Vorn::PtrConst<McastGroupStatus>> present;
  present.reserve(l2Status_->mcastGroupStatus().size());
  for (auto const &[k, s] : l2Status_->mcastGroupStatus()) present.emplace_back(s);
  for (auto const &s : present) mcastGroupStatusIs(s);
}

McastOutlifSetSm::~McastOutlifSetSm() {
  hasNotificationActiveIs(false);
  if (l2StatusReactor_) l2StatusReactor_->ownerDel();
  // Set before the reactors go, since withdraw spares the successor's keys only while this flag is
  // true.
  tearingDown_ = true;
  // Every group goes with the machine, each reactor withdrawing its own, then what start-up
  // rebuilt for groups whose status never came; unless it stops as if the process had.
  mcastGroupStatus_.delAll();
  if (!testKill_) {
    // Withdrawing leaves records in place, so this pass visits every key that still has one,
    // including those whose reactor has just withdrawn it.
    std::vector<GroupKey> keys;
    keys.reserve(records_.size());
    for (auto const &[v, r] : records_) keys.push_back(r->key());
    for (auto const &k : keys) withdraw(k);
  }
  records_.clear();
}

Vorn::Ptr<McastOutlifSetSm> McastOutlifSetSm::McastOutlifSetSmIs(
    Vorn::PtrConst<L2Status> l2Status, Vorn::PtrConst<Zel::Dir> configDir,
    Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus) {
  auto sm = Vorn::make<McastOutlifSetSm>(std::move(l2Status), std::move(configDir), std::move(mcastOutlifSetStatus));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void McastOutlifSetSm::hasNotificationActiveIs(bool active) {
  // Stored before the cascade because the reactor collection reads active_ through its callback.
  active_ = active;
  if (l2StatusReactor_) l2StatusReactor_->notificationActiveIs(active);
  mcastGroupStatus_.cascadeActive(active);
}

void McastOutlifSetSm::successorIs(McastOutlifSetSm const *successor) {
  // Takes a snapshot: records the successor gains later are not covered, so call this once the
  // successor is built. If both machines have group 300 and only this one has 301, teardown
  // withdraws 301 alone. A null successor, or one on another table, leaves the snapshot empty and
  // everything is withdrawn.
  successorKeys_.clear();
  if (!successor || successor->mcastOutlifSetStatus_ != mcastOutlifSetStatus_) return;
  for (auto const &[v, r] : successor->records_) successorKeys_.insert(v);
}

// The pointer is borrowed and stays good while the record exists; adding other records does not
// move it, since the map holds pointers to the nodes.
OutlifSetByGroupKey *McastOutlifSetSm::outlifSetByGroupKey(GroupKey const &gk) const {
  auto const it = records_.find(gk.value());
  return it == records_.end() ? nullptr : it->second.get();
}

OutlifSetByGroupKey *McastOutlifSetSm::outlifSetByGroupKeyIs(GroupKey const &gk) {
  auto &r = records_[gk.value()];
  if (!r) r = Vorn::make<OutlifSetByGroupKey>(gk);
  return r.get();
}

void McastOutlifSetSm::outlifSetByGroupKeyDel(GroupKey const &gk) { records_.erase(gk.value()); }

McastOutlifSetSm::NestedSm_McastGroupStatus *McastOutlifSetSm::mcastGroupStatusIs(
    Vorn::PtrConst<McastGroupStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::McastOutlifSetSm", "mcastGroupStatus");
  RouteKey const k = status->key();
  // Looked up before the insertion below, after which a new reactor could not be told from an old
  // one.
  bool const fresh = mcastGroupStatus_.find(k) == nullptr;
  // A present reactor re-pointed to another status answers from it (postRepoint).
  auto *r = mcastGroupStatus_.is(k, status.get(), [&] { return Vorn::make<NestedSm_McastGroupStatus>(this, status.get()); });
  // A new reactor's status may already carry an answer, and no further counter change need follow,
  // so it is handled at once.
  if (fresh && r) r->handleResponseId();
  return r;
}

Vorn::PtrConst<McastGroupStatus> McastOutlifSetSm::mcastGroupStatusDel(RouteKey const &k) {
  auto const r = mcastGroupStatus_.del(k);
  return r ? Vorn::PtrConst<McastGroupStatus>(r->status()) : nullptr;
}

void McastOutlifSetSm::handleL2StatusEntry(RouteKey const &key) {
  RouteKey const k = key;  // the key may be the removed entry's own
  // Acts on what the L2 status holds now, not on the kind of change, so an added, replaced or
  // removed entry takes the same path.
  if (auto s = l2Status_->mcastGroupStatus(k))
    mcastGroupStatusIs(s);
  else
    mcastGroupStatusDel(k);
}

// ---- the table

bool McastOutlifSetSm::readEntry(OutLif outlif, Vorn::Ptr<Pelgar::Multicast::GroupKeySet> *entry, bool create) {
  auto *t = mcastOutlifSetStatus_.get();
  auto &coll = t->groupKeySetColl();
  try {
    *entry = create ? t->groupKeySetIs(outlif) : t->groupKeySet(outlif);
    // True does not mean an entry was found: *entry is null when the out-LIF is absent and
    // `create` is false, or when the full table refuses a new one. Callers must test both, and
    // must have checked that the table itself is not null.
    return true;
  } catch (Vorn::CorruptionDetectedException const &e) {
    coll.handleCorruptionDetected(e.what(), coll.manager());
    DTRACE(th(), 1, "out-LIF {} unreadable in the table: left as it is", outlif);
    drop();
    return false;
  }
}

void McastOutlifSetSm::addToMcastOutlifSetStatus(OutLif outlif, GroupKey const &gk) {
  if (!mcastOutlifSetStatus_) return;
  Vorn::Ptr<Pelgar::Multicast::GroupKeySet> entry;
  // An entry that cannot be read is not rewritten: a fresh one would drop the other groups.
  if (!readEntry(outlif, &entry, false)) return;
  if (!entry) {
    DTRACE(th(), 7, "addToMcastOutlifSetStatus Added:{}", outlif);
    if (!readEntry(outlif, &entry, true)) return;
    if (!entry) {
      DTRACE(th(), 1, "addToMcastOutlifSetStatus out-LIF {} refused by the full table: {} not added", outlif, gk);
      // handleAnswer still records a refused out-LIF. A later withdrawal finds no entry and does
      // nothing, while a later answer that still contains it tries the addition again.
      drop();
      return;
    }
  }
  entry->groupKeyIs(groupIndex(gk));
}

void McastOutlifSetSm::removeFromMcastOutlifSetStatus(OutLif outlif, GroupKey const &gk) {
  if (!mcastOutlifSetStatus_) return;
  Vorn::Ptr<Pelgar::Multicast::GroupKeySet> entry;
  if (!readEntry(outlif, &entry, false) || !entry) return;
  entry->groupKeyDel(groupIndex(gk));
  // A count the table cannot give reads as empty: the damaged entry goes.
  auto const &keys = entry->groupKeyColl();
  std::size_t left = 0;
  try {
    left = entry->groupKeyMemberCount();
  } catch (Vorn::CorruptionDetectedException const &e) {
    keys.handleCorruptionDetected(e.what(), keys.manager());
  }
  // The entry is shared by all groups using the out-LIF, so only the last one out deletes it: from
  // {300, 301}, removing 300 leaves one index and the entry stays; removing 301 then deletes it.
  if (left != 0) return;
  DTRACE(th(), 7, "removeFromMcastOutlifSetStatus Removed:{}", outlif);
  mcastOutlifSetStatus_->groupKeySetDel(outlif);
}

void McastOutlifSetSm::withdraw(GroupKey const &gk) {
  if (tearingDown_ && successorKeys_.count(gk.value())) return;
  auto const *r = outlifSetByGroupKey(gk);
  if (!r) return;
  // The record stays: the next answer replaces it, the teardown deletes it.
  for (OutLif o : r->outlif()) removeFromMcastOutlifSetStatus(o, gk);
}

void McastOutlifSetSm::handleAnswer(McastGroupStatus const &s) {
  // Zero means no answer has been given yet, so whatever the status holds is not acted on.
  if (s.responseId() == 0) return;
  if (s.key().kind() != Routing::Multicast::Fib::RouteKeyType::mcastGroup) return;
  GroupKey const g = s.key().mcastGroup();
  if (g.kind != outlifGroupKeyKind) return;
  if (g.index > groupIndexMax) {
    // Its 16-bit index would be another group's.
    DTRACE(th(), 1, "handleResponseId {}: index above 16 bits, not published", g);
    drop();
    return;
  }
  OifSet const *set = s.oifSet().get();
  bool const withdrawn = s.status() == ProgrammingStatus::notProgrammed || !set;
  auto *r = outlifSetByGroupKey(g);
  if (r) {
    if (withdrawn) {
      for (OutLif o : r->outlif()) removeFromMcastOutlifSetStatus(o, g);
      return;
    }
    // Only departed out-LIFs are withdrawn, so those in both sets never vanish from the table in
    // between. With a record of {5000, 5001} and a new set of {5001, 5002}, 5000 is removed, 5001
    // and 5002 are added, and the record becomes {5001, 5002}.
    OutlifHashSet kept(set->memberCount());
    for (auto const &m : set->pvSet())
      if (m.isOutLif()) kept.insert(m.outLif);
    for (OutLif o : r->outlif())
      if (!kept.has(o)) removeFromMcastOutlifSetStatus(o, g);
  } else if (withdrawn) {
    return;
  }
  // Members that are ports on VLANs name no out-LIF.
  for (auto const &m : set->pvSet())
    if (m.isOutLif()) addToMcastOutlifSetStatus(m.outLif, g);
  // The record is replaced by the new set, in place.
  std::vector<OutLif> now;
  // An upper bound, as members that are ports on VLANs are counted too.
  now.reserve(set->memberCount());
  for (auto const &m : set->pvSet())
    if (m.isOutLif()) now.push_back(m.outLif);
  (r ? r : outlifSetByGroupKeyIs(g))->outlifIs(std::move(now));
}

void McastOutlifSetSm::handleInitialized() {
  DTRACE(th(), 7, "handleInitialized");
  std::unordered_set<std::uint64_t> valid;
  // Without a config directory no key is valid, so every index found in the table is removed as
  // stale.
  if (configDir_) {
    for (auto const &[n, e] : configDir_->entities()) {
      auto const dir = Vorn::ptrCast<Zel::Dir const>(e);
      auto const config = dir ? dir->entityPtr<Multicast::Group::Config const>("ClientConfig") : nullptr;
      // Entries that are not directories, or that hold no ClientConfig, contribute no requests.
      if (!config) continue;
      for (auto const &[k, r] : config->request()) valid.insert(k.value());
    }
  }
  auto *t = mcastOutlifSetStatus_.get();
  if (!t) return;
  std::vector<Pelgar::Multicast::GroupIndex> indexes;
  ZelSharedMem::walk(t->groupKeySetColl(), [&](auto const &entry) {
    OutLif const o = entry.key;
    auto const set = entry.value;
    if (!set) return;
    // A damaged set ends the walk of its indexes; what was read before still counts.
    indexes.clear();
    // Indexes are copied out first because the removal below changes the very set being walked.
    ZelSharedMem::walk(set->groupKeyColl(), [&](Pelgar::Multicast::GroupIndex i) { indexes.push_back(i); });
    for (auto const i : indexes) {
      // The table stores bare indexes, so the kind is put back before the key is compared with the
      // requests. If out-LIF 5000 lists {300, 301} and only 300 is still requested, 300's record
      // gains 5000 and index 301 is removed.
      GroupKey const g(outlifGroupKeyKind, i);
      if (valid.count(g.value()))
        outlifSetByGroupKeyIs(g)->outlifIs(o);
      else
        removeFromMcastOutlifSetStatus(o, g);
    }
  });
}

}  // namespace Fanorel
