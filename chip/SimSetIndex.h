#pragma once
// Fanorel::SimSetIndex<K, V>: a small map from one pointer to another, for the per-set look-up a
// simulated chip makes on every output set it allocates: the hash collections' open-addressing
// slots (Zel::detail::HashSlots) keyed by the pointer's own bits, so a look-up is a multiply, a
// shift and usually one slot, with no node per entry.
//
//   SimSetIndex<OifSet const, SimMtableOifSet const> counted;
//   counted.put(shared, set);                  // inserts or replaces
//   if (auto *slot = counted.find(shared)) *slot = other;
//   counted.eraseIf(shared, set);              // only while it still maps to set
//
// Never: keep a slot from find across a put or an erase (both move slots), or use null as a key.

#include <cstddef>
#include <cstdint>

#include "zel/Assert.h"
#include "zel/HashSlots.h"

namespace Fanorel {

template <class K, class V>
class SimSetIndex {
 public:
  SimSetIndex() = default;
  SimSetIndex(SimSetIndex const &) = delete;
  SimSetIndex &operator=(SimSetIndex const &) = delete;

  std::size_t size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }

  // The value slot of k, or null when absent.
  V **find(K *k) const noexcept {
    Entry const *e = slots_.find(hashOf(k), [k](Entry const &x) { return x.key == k; });
    // The slots are the index's own, not const objects: a caller may replace the value in place.
    return e ? &const_cast<Entry *>(e)->value : nullptr;
  }
  // Maps k to v, replacing what k had.
  void put(K *k, V *v) {
    ZEL_ASSERT(k);
    if (V **slot = find(k)) {
      *slot = v;
      return;
    }
    slots_.insert(hashOf(k), Entry{k, v});
  }
  // Removes k while it maps to v; true when it did.
  bool eraseIf(K *k, V const *v) noexcept {
    Entry gone;
    return slots_.take(
        hashOf(k), [k, v](Entry const &x) { return x.key == k && x.value == v; }, &gone);
  }
  void clear() noexcept { slots_.clear(); }

 private:
  struct Entry {
    K *key = nullptr;
    V *value = nullptr;
  };
  // The address without its alignment bits; the slots spread it by Fibonacci hashing.
  static std::uint32_t hashOf(K *k) noexcept {
    auto const a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(k)) >> 3;
    return static_cast<std::uint32_t>(a ^ (a >> 32));
  }

  Zel::detail::HashSlots<Entry> slots_;
};

}  // namespace Fanorel
