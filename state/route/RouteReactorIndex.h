#pragma once
// Fanorel::RouteReactorIndex<R>: the route reactors of a machine that follows a route table
// itself, one per key. A new route costs one probe under the key's word hash, where an ordered map
// would descend to a cold leaf; a list of the reactors serves the walks that need no order (those
// that need the key order take it from the table).
//
//   class ZelRoute : public Zel::NotifieeConst {
//    public:
//     Key const &key() const noexcept;
//     Fanorel::RouteReactorLinks<ZelRoute> links;  // the index's own
//   };
//   auto const at = index.lookUp(key, h);   // h: routeKeyWordHash(key)
//   if (!at.found) index.insert(at, Vorn::make<ZelRoute>(...), h);
//   for (ZelRoute *r = index.first(); r; r = r->links.next) ...
//
// Fanorel::OwnedHashSlots<T>, under it (and under the decap machine's group maps): the table of
// Zel::detail::HashSlots (linear probing from the slot that Fibonacci hashing of the hash picks,
// at most three quarters full, a removal shifting the run back), holding plain pointers that own a
// reference each. Growing moves a pointer and a hash per entry, and the look-up of an absent key
// leaves the slot its insert takes. Every entry sits where HashSlots would put it, so the entries
// are released in the same order when the table goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "pkg/routing/IpGenRouteKey.h"
#include "state/route/RouteKeyHash.h"
#include "vorn/Ptr.h"

namespace Fanorel {

template <class T>
class OwnedHashSlots {
 public:
  static constexpr std::size_t noSlot = ~std::size_t{0};
  // Where a key stands: its entry, or (found null) the slot an insert of it takes while the table
  // has not changed since.
  struct Place {
    T *found = nullptr;
    std::size_t slot = noSlot;
    std::uint64_t changes = 0;
  };

  OwnedHashSlots() = default;
  OwnedHashSlots(OwnedHashSlots const &) = delete;
  OwnedHashSlots &operator=(OwnedHashSlots const &) = delete;
  ~OwnedHashSlots() { clear(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return bits_ ? std::size_t{1} << bits_ : 0; }

  // The entry of hash h for which same(entry) holds, or where it would go.
  template <class Same>
  Place lookUp(std::uint32_t h, Same &&same) const {
    Place at{nullptr, noSlot, changes_};
    if (!capacity()) return at;
    std::size_t const m = mask();
    for (std::size_t i = home(h);; i = (i + 1) & m) {
      Slot const &s = slots_[i];
      if (!s.p) {
        at.slot = i;
        return at;
      }
      if (s.hash == h && same(*s.p)) {
        at.found = s.p;
        return at;
      }
    }
  }
  template <class Same>
  T *find(std::uint32_t h, Same &&same) const {
    return lookUp(h, same).found;
  }
  // Files an entry whose key is absent; `at`, its look-up, is used while the table has not moved
  // since (else the entry is placed as without it).
  T *insert(Place const &at, Vorn::Ptr<T> made, std::uint32_t h) {
    bool const grows = (size_ + 1) * 4 > capacity() * 3;
    if (grows) grow(capacity() ? 2 * capacity() : minCapacity);
    T *const p = made.release();
    if (!grows && at.slot != noSlot && at.changes == changes_)
      slots_[at.slot] = Slot{p, h};
    else
      place(h, p);
    ++size_;
    ++changes_;
    return p;
  }
  T *insert(Vorn::Ptr<T> made, std::uint32_t h) { return insert(Place{}, std::move(made), h); }
  // The entry of hash h for which same(entry) holds, out of the table; null when absent.
  template <class Same>
  Vorn::Ptr<T> take(std::uint32_t h, Same &&same) {
    if (!size_) return nullptr;
    std::size_t const m = mask();
    std::size_t i = home(h);
    for (;; i = (i + 1) & m) {
      Slot const &s = slots_[i];
      if (!s.p) return nullptr;
      if (s.hash == h && same(*s.p)) break;
    }
    T *const raw = slots_[i].p;
    // Backward shift: each later slot of the run moves into the hole unless the hole lies before
    // its home (it would then be unreachable from there).
    for (std::size_t j = (i + 1) & m;; j = (j + 1) & m) {
      Slot const &s = slots_[j];
      if (!s.p) break;
      std::size_t const k = home(s.hash);
      bool const stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      slots_[i] = s;
      i = j;
    }
    slots_[i] = Slot{};
    --size_;
    ++changes_;
    Vorn::Ptr<T> out(raw);  // takes over the table's reference
    unref(raw);
    return out;
  }
  // Room for n entries without growing.
  void reserve(std::size_t n) {
    std::size_t cap = capacity() ? capacity() : minCapacity;
    while (n * 4 > cap * 3) cap *= 2;
    if (cap != capacity()) grow(cap);
  }
  // Releases every entry, the last slot first (as an array of owning pointers goes), and the
  // table's memory.
  void clear() noexcept {
    std::size_t const cap = capacity();
    std::unique_ptr<Slot[]> const gone = std::exchange(slots_, nullptr);
    bits_ = 0;
    size_ = 0;
    ++changes_;
    for (std::size_t i = cap; i-- > 0;)
      if (gone[i].p) unref(gone[i].p);
  }

 private:
  struct Slot {
    T *p = nullptr;  // owns a reference; null: free
    std::uint32_t hash = 0;
  };
  static constexpr std::size_t minCapacity = 8;

  static void unref(T *p) { static_cast<Vorn::Node const *>(p)->unref(); }
  std::size_t mask() const noexcept { return capacity() - 1; }
  std::size_t home(std::uint32_t h) const noexcept {
    return static_cast<std::uint32_t>(h * 0x9E3779B9u) >> (32 - bits_);
  }
  void place(std::uint32_t h, T *p) noexcept {
    std::size_t const m = mask();
    std::size_t i = home(h);
    while (slots_[i].p) i = (i + 1) & m;
    slots_[i] = Slot{p, h};
  }
  void grow(std::size_t cap) {
    std::unique_ptr<Slot[]> const old = std::exchange(slots_, std::make_unique<Slot[]>(cap));
    std::size_t const oldCap = capacity();
    bits_ = 0;
    while ((std::size_t{1} << bits_) < cap) ++bits_;
    for (std::size_t i = 0; i < oldCap; ++i)
      if (old[i].p) place(old[i].hash, old[i].p);
  }

  std::unique_ptr<Slot[]> slots_;
  unsigned bits_ = 0;  // log2 of the capacity; 0 while there is no table
  std::size_t size_ = 0;
  std::uint64_t changes_ = 0;  // moves on with every insert and take
};

template <class R>
struct RouteReactorLinks {
  R *prev = nullptr;
  R *next = nullptr;
};

template <class R>
class RouteReactorIndex {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using Place = typename OwnedHashSlots<R>::Place;

  std::size_t size() const noexcept { return slots_.size(); }
  void reserve(std::size_t n) { slots_.reserve(n); }
  R *first() const noexcept { return first_; }

  R *find(Key const &k) const { return find(k, routeKeyWordHash(k)); }
  // With the key's word hash in hand (routeKeyWordHash).
  R *find(Key const &k, std::uint32_t h) const { return lookUp(k, h).found; }
  // The key's reactor, or (found null) where an insert of the key goes.
  Place lookUp(Key const &k, std::uint32_t h) const {
    return slots_.lookUp(h, [&](R const &r) { return r.key() == k; });
  }
  // Files a reactor whose key has none yet, first in the list; `at` is the key's look-up.
  R *insert(Place const &at, Vorn::Ptr<R> made, std::uint32_t h) { return link(slots_.insert(at, std::move(made), h)); }
  R *insert(Vorn::Ptr<R> made, std::uint32_t h) { return link(slots_.insert(std::move(made), h)); }
  // Releases every reactor the index holds.
  void clear() noexcept {
    first_ = nullptr;
    slots_.clear();
  }
  // The key's reactor, out of the index and the list; null when there is none.
  Vorn::Ptr<R> take(Key const &k) {
    Vorn::Ptr<R> r = slots_.take(routeKeyWordHash(k), [&](R const &x) { return x.key() == k; });
    if (!r) return r;
    (r->links.prev ? r->links.prev->links.next : first_) = r->links.next;
    if (r->links.next) r->links.next->links.prev = r->links.prev;
    r->links = {};
    return r;
  }

 private:
  R *link(R *r) noexcept {
    r->links.next = first_;
    if (first_) first_->links.prev = r;
    first_ = r;
    return r;
  }

  OwnedHashSlots<R> slots_;
  R *first_ = nullptr;
};

}  // namespace Fanorel
