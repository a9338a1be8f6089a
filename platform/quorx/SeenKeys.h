#pragma once
// Quorx::SeenKeys<Key>: the keys a reconciling output's into step named, kept for the deletion
// scan that removes every entry no key names.
//
// The scans that feed an output walk their inputs in key order and the deletion scan walks the
// output in key order, so the keys arrive mostly ascending and are asked for ascending: they are
// appended to one contiguous vector (no allocation per key), sorted once if an event named one
// out of order, and looked up by stepping forward from the previous answer, a merge of the two
// walks. Out-of-order asks and keys added during the deletion scan stay correct; they cost a
// binary search or a re-sort.
//
//   seen.insert(k);          // the into step, while reconciling
//   if (!seen.has(k)) del(k);  // the deletion scan, in key order

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Quorx {

template <class Key>
class SeenKeys {
 public:
  void insert(Key const &k) {
    if (!keys_.empty()) {
      Key const &last = keys_.back();
      if (last == k) return;
      if (k < last) sorted_ = false;
    }
    keys_.push_back(k);
  }
  bool has(Key const &k) const {
    normalize();
    auto const begin = keys_.begin(), end = keys_.end();
    auto at = begin + static_cast<std::ptrdiff_t>(std::min(hint_, keys_.size()));
    if (at != begin && k < *(at - 1)) at = begin;  // asked out of order: search from the start
    // Ascending asks step a few keys forward; a longer gap falls back to a binary search.
    for (int steps = 0; at != end && *at < k; ++at)
      if (++steps == 8) {
        at = std::lower_bound(at, end, k);
        break;
      }
    hint_ = static_cast<std::size_t>(at - begin);
    return at != end && *at == k;
  }
  bool empty() const noexcept { return keys_.empty(); }
  // Distinct keys once sorted; before that it may count a repeated key twice.
  std::size_t size() const noexcept { return keys_.size(); }
  void clear() {
    keys_.clear();
    keys_.shrink_to_fit();
    sorted_ = true;
    hint_ = 0;
  }

 private:
  void normalize() const {
    if (sorted_) return;
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    sorted_ = true;
    hint_ = 0;
  }

  mutable std::vector<Key> keys_;
  mutable bool sorted_ = true;
  mutable std::size_t hint_ = 0;
};

}  // namespace Quorx
