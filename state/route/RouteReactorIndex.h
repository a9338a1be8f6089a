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
// Fanorel::OwnedHashSlots<T>, under it (and under the decap machine's group maps): the slots of
// Zel::detail::HashSlots holding plain pointers that own a reference each. Growing moves a pointer
// and a hash per entry, and the look-up of an absent key leaves the slot its insert takes. The
// entries are released in the order HashSlots of counted pointers would release them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "pkg/routing/IpGenRouteKey.h"
#include "state/route/RouteKeyHash.h"
#include "vorn/Ptr.h"
#include "zel/HashSlots.h"

namespace Fanorel {

template <class T>
class OwnedHashSlots {
  using Slots = Zel::detail::HashSlots<T *>;

 public:
  static constexpr std::size_t noSlot = Slots::noSlot;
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

  std::size_t size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }
  std::size_t capacity() const noexcept { return slots_.capacity(); }

  // The entry of hash h for which same(entry) holds, or where it would go.
  template <class Same>
  Place lookUp(std::uint32_t h, Same &&same) const {
    auto const at = slots_.lookUp(h, [&](T *p) { return same(*p); });
    return Place{at.found ? *at.found : nullptr, at.free, changes_};
  }
  template <class Same>
  T *find(std::uint32_t h, Same &&same) const {
    return lookUp(h, same).found;
  }
  // Files an entry whose key is absent; `at`, its look-up, is used while the table has not moved
  // since (else the entry is placed as without it).
  T *insert(Place const &at, Vorn::Ptr<T> made, std::uint32_t h) {
    slots_.insertAt(at.changes == changes_ ? at.slot : noSlot, h, made.get());
    ++changes_;
    return made.release();  // the table's reference now
  }
  T *insert(Vorn::Ptr<T> made, std::uint32_t h) { return insert(Place{}, std::move(made), h); }
  // The entry of hash h for which same(entry) holds, out of the table; null when absent.
  template <class Same>
  Vorn::Ptr<T> take(std::uint32_t h, Same &&same) {
    T *raw = nullptr;
    if (!slots_.take(
            h, [&](T *p) { return same(*p); }, &raw))
      return nullptr;
    ++changes_;
    Vorn::Ptr<T> out(raw);  // takes over the table's reference
    unref(raw);
    return out;
  }
  // Room for n entries without growing.
  void reserve(std::size_t n) {
    slots_.reserve(n);
    ++changes_;
  }
  // Releases every entry, the last slot first (as an array of owning pointers goes), and the
  // table's memory.
  void clear() noexcept {
    ++changes_;
    slots_.drain([](T *p) { unref(p); });
  }

 private:
  static void unref(T *p) { static_cast<Vorn::Node const *>(p)->unref(); }

  Slots slots_;                // each pointer owns a reference
  std::uint64_t changes_ = 0;  // moves on with every insert, take and growth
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
