#pragma once
// Fanorel::SimSetIndex<K, V>: a small map from one pointer to another, for the per-set look-up a
// simulated chip makes on every output set it allocates. Open addressing with linear probing in
// one array of slots, removal by shifting the following run back (no tombstones), so a look-up
// is a multiply, a shift and usually one slot.
//
//   SimSetIndex<OifSet const, SimMtableOifSet const> counted;
//   counted.put(shared, set);                  // inserts or replaces
//   if (auto *slot = counted.find(shared)) *slot = other;
//   counted.eraseIf(shared, set);              // only while it still maps to set
//
// Never: keep a slot from find across a put or an erase (both move slots), or use null as a key.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zel/Assert.h"

namespace Fanorel {

template <class K, class V>
class SimSetIndex {
 public:
  SimSetIndex() = default;
  SimSetIndex(SimSetIndex const &) = delete;
  SimSetIndex &operator=(SimSetIndex const &) = delete;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // The value slot of k, or null when absent.
  V **find(K *k) const noexcept {
    std::size_t const i = locate(k);
    return i == npos ? nullptr : &slots_[i].value;
  }
  // Maps k to v, replacing what k had.
  void put(K *k, V *v) {
    ZEL_ASSERT(k);
    if (V **slot = find(k)) {
      *slot = v;
      return;
    }
    // At most three quarters full: every probe ends at an empty slot.
    if (4 * (size_ + 1) > 3 * capacity()) grow();
    place(k, v);
    ++size_;
  }
  // Removes k while it maps to v; true when it did.
  bool eraseIf(K *k, V const *v) noexcept {
    std::size_t const i = locate(k);
    if (i == npos || slots_[i].value != v) return false;
    erase(i);
    return true;
  }
  // Keeps the slots.
  void clear() noexcept {
    for (std::size_t i = 0; i < capacity(); ++i) slots_[i] = Slot{};
    size_ = 0;
  }

 private:
  struct Slot {
    K *key = nullptr;
    V *value = nullptr;
  };
  static constexpr std::size_t firstCapacity = 16;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t locate(K *k) const noexcept {
    if (size_ == 0) return npos;
    for (std::size_t i = home(k);; i = (i + 1) & mask_) {
      if (slots_[i].key == k) return i;
      if (!slots_[i].key) return npos;
    }
  }

  std::size_t capacity() const noexcept { return slots_ ? mask_ + 1 : 0; }
  // Fibonacci hashing of the address: the low bits of an aligned pointer carry nothing.
  std::size_t home(K *k) const noexcept {
    auto const a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(k));
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void place(K *k, V *v) noexcept {
    std::size_t i = home(k);
    while (slots_[i].key) i = (i + 1) & mask_;
    slots_[i] = Slot{k, v};
  }
  void grow() {
    std::size_t const old = capacity();
    std::size_t const cap = old ? 2 * old : firstCapacity;
    std::unique_ptr<Slot[]> was = std::move(slots_);
    slots_ = std::make_unique<Slot[]>(cap);
    mask_ = cap - 1;
    shift_ = 64;
    for (std::size_t c = cap; c > 1; c >>= 1) --shift_;
    for (std::size_t i = 0; i < old; ++i)
      if (was[i].key) place(was[i].key, was[i].value);
  }
  // Empties slot `hole` and moves back every later entry of the run that may not stay behind it.
  void erase(std::size_t hole) noexcept {
    --size_;
    for (std::size_t i = (hole + 1) & mask_; slots_[i].key; i = (i + 1) & mask_) {
      std::size_t const want = home(slots_[i].key);
      // The entry stays when its home lies cyclically in (hole, i].
      bool const stays = hole < i ? (want > hole && want <= i) : (want > hole || want <= i);
      if (stays) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole] = Slot{};
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t size_ = 0;
};

}  // namespace Fanorel
