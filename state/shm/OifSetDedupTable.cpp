/*
 * Gives equal member sets one id and counts the references to it, while the backlog queues what
 * the writer still has to do. A new set gets a record with one reference and joins toWrite;
 * publishedIs marks it written, the last release of a published set queues its removal, and
 * withdrawn drops the record. The two indexes, by members and by interned address, must change
 * together with the records.
 */
#include "state/shm/OifSetDedupTable.h"

#include <vector>

#include "vesk/SafeRead.h"
#include "zel/Assert.h"

namespace Pelgar::Multicast {

OifSetDedupTable::OifSetDedupTable(Vorn::Ptr<OifSetConfig> config, Vorn::Ptr<OifSetBacklog> backlog)
    : oifSetConfig_(std::move(config)), oifSetBacklog_(std::move(backlog)) {}

OifSetDedupTable::~OifSetDedupTable() = default;

void OifSetDedupTable::oifSetConfigIs(Vorn::Ptr<OifSetConfig> c) {
  if (c == oifSetConfig_) return;
  oifSetConfig_ = std::move(c);
  // forget() erases from records_, which would invalidate the loop's iterator, so unused ids are
  // gathered first and dropped afterwards.
  std::vector<OifSetId> unused;
  for (auto &[id, r] : records_) {
    r.published = false;
    if (r.refs == 0)
      unused.push_back(id);
    else if (oifSetBacklog_)
      oifSetBacklog_->toWriteIs(id);
  }
  for (OifSetId id : unused) {
    forget(id);
    if (oifSetBacklog_) oifSetBacklog_->toRemoveDel(id);
  }
  notify(attrOifSetConfig_);
}

// Pending work is derived again from each record: used but unpublished goes to toWrite, unused but
// published to toRemove. A published record with refs 2 joins neither.
void OifSetDedupTable::oifSetBacklogIs(Vorn::Ptr<OifSetBacklog> b) {
  if (b == oifSetBacklog_) return;
  Vorn::Ptr<OifSetBacklog> const old = std::exchange(oifSetBacklog_, std::move(b));
  for (auto const &[id, r] : records_) {
    if (old) {
      old->toWriteDel(id);
      old->toRemoveDel(id);
    }
    if (!oifSetBacklog_) continue;
    if (r.refs > 0 && !r.published) oifSetBacklog_->toWriteIs(id);
    if (r.refs == 0 && r.published) oifSetBacklog_->toRemoveIs(id);
  }
  notify(attrOifSetBacklog_);
}

OifSetId OifSetDedupTable::allocate() {
  // Ids still in the table (left there by an earlier run) are not reused before they are withdrawn.
  auto taken = [this](OifSetId id) {
    // Id 0 means no set, so it counts as taken, also when the 32-bit counter wraps round to it.
    return id == 0 || records_.contains(id) ||
           (oifSetConfig_ && ZelSharedMem::contains(oifSetConfig_->oifSetColl(), id));
  };
  while (taken(nextId_)) ++nextId_;
  return nextId_++;
}

void OifSetDedupTable::addRef(OifSetId id, Record &r) {
  // Only the step from 0 to 1 touches the backlog: it cancels the withdrawal queued when the count
  // fell to 0.
  if (r.refs++ == 0 && oifSetBacklog_) oifSetBacklog_->toRemoveDel(id);
}

// Tries the cheapest match first: the last address, then the address index, then the hashed
// members. Only the last path can create a record.
OifSetId OifSetDedupTable::acquire(Vorn::PtrConst<Fanorel::OifSet> const &set) {
  if (set.get() == lastInterned_) {
    addRef(lastId_, *lastRecord_);
    return lastId_;
  }
  if (auto it = byInterned_.find(set.get()); it != byInterned_.end()) {
    Record &r = records_.at(it->second);
    addRef(it->second, r);
    remember(set.get(), it->second, r);
    return it->second;
  }
  OifSetId const id = acquire(set->pvSet());
  Record &r = records_.at(id);
  // A second interned object with equal members shares the id but is not indexed, so it takes the
  // look-up by members on each call.
  if (!r.interned) {
    byInterned_.emplace(set.get(), id);
    r.interned = set;
    remember(set.get(), id, r);
  }
  return id;
}

void OifSetDedupTable::remember(Fanorel::OifSet const *set, OifSetId id, Record &r) noexcept {
  lastInterned_ = set;
  lastId_ = id;
  lastRecord_ = &r;
}

OifSetId OifSetDedupTable::acquire(Fanorel::PortVlanSet const &members) {
  if (auto it = byMembers_.find(members); it != byMembers_.end()) {
    OifSetId const id = (*it)->id();
    addRef(id, records_.at(id));
    return id;
  }
  OifSetId const id = allocate();
  auto entry = Vorn::make<OifSetEntry>(id, members);
  // The index holds a bare pointer; the record added next keeps the entry alive for it.
  byMembers_.insert(entry.get());
  records_.emplace(id, Record{entry, 1, false, nullptr});
  // Last: the output-set writer may publish it at once.
  if (oifSetBacklog_) oifSetBacklog_->toWriteIs(id);
  return id;
}

void OifSetDedupTable::release(OifSetId id) {
  if (id == 0) return;
  auto it = records_.find(id);
  ZEL_ASSERT_TEXT(it != records_.end() && it->second.refs > 0, "OifSetDedupTable::release: id not acquired");
  if (--it->second.refs > 0) return;
  if (it->second.published) {
    if (oifSetBacklog_) oifSetBacklog_->toRemoveIs(id);
    return;
  }
  // Never published, so there is nothing to withdraw: the record and its queued write go now.
  forget(id);
  if (oifSetBacklog_) oifSetBacklog_->toWriteDel(id);
}

std::uint32_t OifSetDedupTable::refs(OifSetId id) const {
  auto it = records_.find(id);
  return it == records_.end() ? 0 : it->second.refs;
}

bool OifSetDedupTable::published(OifSetId id) const {
  auto it = records_.find(id);
  return it != records_.end() && it->second.published;
}

Vorn::PtrConst<OifSetEntry> OifSetDedupTable::entry(OifSetId id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : it->second.entry;
}

OifSetId OifSetDedupTable::id(Fanorel::PortVlanSet const &members) const {
  auto it = byMembers_.find(members);
  return it == byMembers_.end() ? 0 : (*it)->id();
}

void OifSetDedupTable::publishedIs(OifSetId id) {
  auto it = records_.find(id);
  if (it == records_.end() || it->second.published) return;
  it->second.published = true;
  if (oifSetBacklog_) oifSetBacklog_->toWriteDel(id);
  notifyKey(attrPublished_, id);
}

// An id without a record, such as one found by the writer's sweep, only leaves toRemove.
void OifSetDedupTable::withdrawn(OifSetId id) {
  if (auto it = records_.find(id); it != records_.end()) {
    if (it->second.refs > 0) {
      // Used again before it went: it must be written back.
      if (!it->second.published) return;
      it->second.published = false;
      if (oifSetBacklog_) oifSetBacklog_->toWriteIs(id);
    } else {
      forget(id);
    }
  }
  if (oifSetBacklog_) oifSetBacklog_->toRemoveDel(id);
}

void OifSetDedupTable::forget(OifSetId id) {
  auto it = records_.find(id);
  if (it == records_.end()) return;
  // Must come before records_.erase: this look-up hashes the members through the entry, which the
  // record may be the last to hold.
  byMembers_.erase(it->second.entry.get());
  if (it->second.interned) byInterned_.erase(it->second.interned.get());
  if (id == lastId_) {
    lastInterned_ = nullptr;
    lastId_ = 0;
    lastRecord_ = nullptr;
  }
  records_.erase(it);  // may let the interned set go
}

}  // namespace Pelgar::Multicast
