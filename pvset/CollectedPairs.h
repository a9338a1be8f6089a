#pragma once
// Fanorel::CollectedPairs: the pairs a port/tunnel director collects for one build, each once, in
// the order collected, with the mark of how many have been expanded. A build expands the pairs
// past the mark, so pairs collected after an earlier expansion of the same context are expanded
// by the next one and none twice. clear() keeps the storage for the next build.
//
//   if (pairs.insert(p)) ...;              // new
//   while (auto p = pairs.nextPending()) expand(*p);

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

#include "zel/Hash.h"

namespace Fanorel {

template <class T>
class CollectedPairs {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  bool has(T const &v) const {
    if (index_.empty()) return std::find(entries_.begin(), entries_.end(), v) != entries_.end();
    return index_.count(v) != 0;
  }
  // False when the pair is already collected.
  bool insert(T const &v) {
    if (has(v)) return false;
    entries_.push_back(v);
    if (!index_.empty()) {
      index_.insert(v);
    } else if (entries_.size() > linearLimit) {
      index_.insert(entries_.begin(), entries_.end());
    }
    return true;
  }
  bool erase(T const &v) {
    auto it = std::find(entries_.begin(), entries_.end(), v);
    if (it == entries_.end()) return false;
    if (static_cast<std::size_t>(it - entries_.begin()) < expanded_) --expanded_;
    entries_.erase(it);
    index_.erase(v);
    return true;
  }
  void clear() noexcept {
    entries_.clear();
    index_.clear();
    expanded_ = 0;
  }
  bool pending() const noexcept { return expanded_ < entries_.size(); }
  // The next pair past the mark, which moves past it; none when all are expanded. A copy: the
  // expansion may collect more pairs.
  std::optional<T> nextPending() {
    if (expanded_ >= entries_.size()) return std::nullopt;
    return entries_[expanded_++];
  }

 private:
  // Up to this many pairs a scan is cheaper than the hash index.
  static constexpr std::size_t linearLimit = 16;

  std::vector<T> entries_;
  std::unordered_set<T, Zel::KeyHash<T>> index_;
  std::size_t expanded_ = 0;
};

}  // namespace Fanorel
