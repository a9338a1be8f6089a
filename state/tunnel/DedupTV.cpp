/*
 * Ties the use counts of (tunnel, version) pairs to the lifetime of shared lists and single pairs.
 * A table's onInsert hands the new entry the common counter and adds its pairs; the entry's
 * lastUserGone withdraws them. The collection changes only when a pair's count leaves or returns
 * to zero.
 */
#include "state/tunnel/DedupTV.h"

#include <algorithm>

#include <fmt/format.h>

namespace Fanorel {

namespace detail {

namespace {
// Both containers iterate in ascending order, so equal contents hash alike and a run can find an
// existing list.
template <class Pairs>
std::size_t hashOfPairs(Pairs const &e) noexcept {
  Zel::Hash h;
  for (auto const &[id, version] : e) {
    id.zelHashMix(h);
    h.hashMix(version);
  }
  return h.result();
}
}  // namespace

std::size_t TunnelVersionEntriesHash::operator()(TunnelVersionEntries const &e) const noexcept {
  return hashOfPairs(e);
}

std::size_t TunnelVersionEntriesHash::operator()(TunnelVersionRun const &e) const noexcept { return hashOfPairs(e); }

std::size_t TunnelVersionRun::count(TunnelVersionPair const &p) const {
  return std::binary_search(pairs_.begin(), pairs_.end(), p) ? 1 : 0;
}

// Pairs arriving in order are appended without a search. Otherwise, adding version 2 to versions 1
// and 3 of one tunnel places it before 3, and adding 3 again changes nothing.
void TunnelVersionRun::insert(TunnelVersionPair const &p) {
  if (pairs_.empty() || pairs_.back() < p) {
    pairs_.push_back(p);
    return;
  }
  auto const it = std::lower_bound(pairs_.begin(), pairs_.end(), p);
  if (*it == p) return;  // `it` is not end: the last pair is not below p
  pairs_.insert(it, p);
}

bool operator==(TunnelVersionEntries const &a, TunnelVersionRun const &b) {
  // The sizes must be compared first: this std::equal does not check the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::size_t TunnelVersionPairHash::operator()(TunnelVersionPair const &p) const noexcept {
  Zel::Hash h;
  p.first.zelHashMix(h);
  h.hashMix(p.second);
  return h.result();
}

void TunnelVersionUse::add(TunnelVersionEntries const &entries) {
  for (auto const &pair : entries) {
    if (++count_[pair] == 1 && coll_) coll_->tunnelIs(pair.first)->versionIs(pair.second);
  }
}

// If two lists hold a pair, its count is 2: the first withdrawal leaves 1 and the collection
// untouched, the second removes the version.
void TunnelVersionUse::withdraw(TunnelVersionEntries const &entries) {
  for (auto const &pair : entries) {
    auto it = count_.find(pair);
    if (it == count_.end() || --it->second != 0) continue;
    count_.erase(it);
    if (!coll_) continue;
    if (auto list = coll_->tunnel(pair.first)) {
      list->versionDel(pair.second);
      if (list->versionCount() == 0) coll_->tunnelDel(pair.first);
    }
  }
}

}  // namespace detail

std::string DedupTVList::pretty() const {
  std::string out = "[";
  for (auto const &[id, version] : value()) out += fmt::format(" {}:{}", id.stringValue(), version);
  return out + " ]";
}

void DedupTVList::lastUserGone() {
  // Leave the table first, so nothing reacting to the withdrawal can find this list again.
  Vorn::Ptr<detail::TunnelVersionUse> use = std::move(use_);
  // Copied because the base call destroys the value, while withdraw still needs the pairs.
  Entries const entries = value();
  Tumo::DedupEntry<Entries>::lastUserGone();  // deletes this
  if (use) use->withdraw(entries);
}

void DedupTVListTable::onInsert(DedupTVList const &e) {
  auto &entry = const_cast<DedupTVList &>(e);
  entry.use_ = use_;
  use_->add(e.entries());
}

void DedupTVPair::lastUserGone() {
  Vorn::Ptr<detail::TunnelVersionUse> use = std::move(use_);
  detail::TunnelVersionEntries const entries{value()};
  Tumo::DedupEntry<detail::TunnelVersionPair>::lastUserGone();  // deletes this
  if (use) use->withdraw(entries);
}

void DedupTVPairTable::onInsert(DedupTVPair const &e) {
  auto &entry = const_cast<DedupTVPair &>(e);
  // The entry shares ownership of the counter, so it can still withdraw once the table is gone.
  entry.use_ = use_;
  use_->add({e.value()});
}

}  // namespace Fanorel
