#pragma once
// Zel::detail::HashSlots<Ref>: the index under the hash collections. An open-addressing table of
// small handles (a pointer, a list iterator), each kept with its key's 32-bit hash: a look-up
// compares hashes before it looks at a key, growing moves the stored hashes and never hashes a
// key again, and an entry costs one slot, no node of its own.
//
//   HashSlots<Node *> slots;
//   slots.insert(h, node);                                      // the key must be absent
//   Node *const *n = slots.find(h, [&](Node *n) { return n->key == k; });
//   slots.take(h, [&](Node *n) { return n->key == k; }, &node);
//
// Linear probing from the slot the hash picks (Fibonacci hashing of its bits, so hashes that
// differ only in their high bits spread too), at most three quarters full; a removal shifts the
// following run back instead of leaving a tombstone, so look-ups never walk over dead slots.
// Never: insert a key that is present, or keep a pointer from find() across an insert or a take.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace Zel::detail {

template <class Ref>
class HashSlots {
 public:
  HashSlots() = default;
  HashSlots(HashSlots const &) = delete;
  HashSlots &operator=(HashSlots const &) = delete;
  HashSlots(HashSlots &&o) noexcept
      : slots_(std::move(o.slots_)), bits_(std::exchange(o.bits_, 0)), size_(std::exchange(o.size_, 0)) {}
  HashSlots &operator=(HashSlots &&o) noexcept {
    slots_ = std::move(o.slots_);
    bits_ = std::exchange(o.bits_, 0);
    size_ = std::exchange(o.size_, 0);
    return *this;
  }
  void swap(HashSlots &o) noexcept {
    slots_.swap(o.slots_);
    std::swap(bits_, o.bits_);
    std::swap(size_, o.size_);
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return bits_ ? std::size_t{1} << bits_ : 0; }

  static constexpr std::size_t noSlot = ~std::size_t{0};
  // A look-up's answer: the handle, or (found null) the free slot that ends the key's probe run,
  // where an insert of the key goes while the slots have not changed since (noSlot: no table).
  struct Found {
    Ref const *found;
    std::size_t free;
  };
  // The handle stored under hash h for which same(handle) holds, or where it would go.
  template <class Same>
  Found lookUp(std::uint32_t h, Same &&same) const {
    if (!size_) return {nullptr, capacity() ? home(h) : noSlot};
    std::size_t const m = mask();
    for (std::size_t i = home(h);; i = (i + 1) & m) {
      Slot const &s = slots_[i];
      if (!s.used) return {nullptr, i};
      if (s.hash == h && same(s.ref)) return {&s.ref, noSlot};
    }
  }
  // The handle stored under hash h for which same(handle) holds, or null.
  template <class Same>
  Ref const *find(std::uint32_t h, Same &&same) const {
    return lookUp(h, same).found;
  }
  // Stores a handle whose key is absent.
  void insert(std::uint32_t h, Ref r) { insertAt(noSlot, h, std::move(r)); }
  // The same, into `free` from the key's lookUp when nothing was stored or taken since (noSlot:
  // probe again).
  void insertAt(std::size_t free, std::uint32_t h, Ref r) {
    bool const grows = (size_ + 1) * 4 > capacity() * 3;
    if (grows) grow(capacity() ? 2 * capacity() : minCapacity);
    if (!grows && free != noSlot)
      slots_[free] = Slot{std::move(r), h, true};
    else
      place(h, std::move(r));
    ++size_;
  }
  // Removes the handle of hash h for which same(handle) holds, handing it to *out. False when absent.
  template <class Same>
  bool take(std::uint32_t h, Same &&same, Ref *out) {
    if (!size_) return false;
    std::size_t const m = mask();
    std::size_t i = home(h);
    for (;; i = (i + 1) & m) {
      Slot &s = slots_[i];
      if (!s.used) return false;
      if (s.hash == h && same(s.ref)) break;
    }
    *out = std::move(slots_[i].ref);
    // Backward shift: each later slot of the run moves into the hole unless the hole lies before
    // its home (it would then be unreachable from there).
    for (std::size_t j = (i + 1) & m;; j = (j + 1) & m) {
      Slot &s = slots_[j];
      if (!s.used) break;
      std::size_t const k = home(s.hash);
      // The hole at i may take slot j when k is not in the cyclic range (i, j].
      bool const stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      slots_[i] = std::move(s);
      i = j;
    }
    slots_[i] = Slot{};
    --size_;
    return true;
  }
  // Room for n handles without growing.
  void reserve(std::size_t n) {
    std::size_t cap = capacity() ? capacity() : minCapacity;
    while (n * 4 > cap * 3) cap *= 2;
    if (cap != capacity()) grow(cap);
  }
  // Drops every handle and the table's memory.
  void clear() noexcept {
    slots_.reset();
    bits_ = 0;
    size_ = 0;
  }
  // The same, handing each handle to f first, from the last slot to the first (the order an array
  // of owning handles is destroyed in).
  template <class F>
  void drain(F &&f) noexcept {
    std::size_t const cap = capacity();
    std::unique_ptr<Slot[]> const gone = std::exchange(slots_, nullptr);
    bits_ = 0;
    size_ = 0;
    for (std::size_t i = cap; i-- > 0;)
      if (gone[i].used) f(std::move(gone[i].ref));
  }

 private:
  struct Slot {
    Ref ref{};
    std::uint32_t hash = 0;
    bool used = false;
  };
  static constexpr std::size_t minCapacity = 8;

  std::size_t mask() const noexcept { return capacity() - 1; }
  std::size_t home(std::uint32_t h) const noexcept {
    return static_cast<std::uint32_t>(h * 0x9E3779B9u) >> (32 - bits_);
  }
  void place(std::uint32_t h, Ref r) {
    std::size_t const m = mask();
    std::size_t i = home(h);
    while (slots_[i].used) i = (i + 1) & m;
    slots_[i] = Slot{std::move(r), h, true};
  }
  void grow(std::size_t cap) {
    std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(cap));
    std::size_t const oldCap = capacity();
    bits_ = 0;
    while ((std::size_t{1} << bits_) < cap) ++bits_;
    for (std::size_t i = 0; i < oldCap; ++i)
      if (old[i].used) place(old[i].hash, std::move(old[i].ref));
  }

  std::unique_ptr<Slot[]> slots_;
  unsigned bits_ = 0;  // log2 of the capacity; 0 while there is no table
  std::size_t size_ = 0;
};

}  // namespace Zel::detail
