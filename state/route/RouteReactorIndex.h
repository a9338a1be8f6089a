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
//   for (ZelRoute *r = index.first(); r; r = r->links.next) ...

#include <cstddef>
#include <cstdint>

#include "pkg/routing/IpGenRouteKey.h"
#include "state/route/RouteKeyHash.h"
#include "vorn/Ptr.h"
#include "zel/HashSlots.h"

namespace Fanorel {

template <class R>
struct RouteReactorLinks {
  R *prev = nullptr;
  R *next = nullptr;
};

template <class R>
class RouteReactorIndex {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;

  std::size_t size() const noexcept { return slots_.size(); }
  void reserve(std::size_t n) { slots_.reserve(n); }
  R *first() const noexcept { return first_; }

  R *find(Key const &k) const { return find(k, routeKeyWordHash(k)); }
  // With the key's word hash in hand (routeKeyWordHash), for a find followed by an insert.
  R *find(Key const &k, std::uint32_t h) const {
    auto const *r = slots_.find(h, [&](Vorn::Ptr<R> const &p) { return p->key() == k; });
    return r ? r->get() : nullptr;
  }
  // Files a reactor whose key has none yet, first in the list.
  R *insert(Vorn::Ptr<R> made, std::uint32_t h) {
    R *const r = made.get();
    slots_.insert(h, std::move(made));
    r->links.next = first_;
    if (first_) first_->links.prev = r;
    first_ = r;
    return r;
  }
  // Releases every reactor the index holds.
  void clear() noexcept {
    first_ = nullptr;
    slots_.clear();
  }
  // The key's reactor, out of the index and the list; null when there is none.
  Vorn::Ptr<R> take(Key const &k) {
    Vorn::Ptr<R> r;
    if (!slots_.take(
            routeKeyWordHash(k), [&](Vorn::Ptr<R> const &p) { return p->key() == k; }, &r))
      return r;
    (r->links.prev ? r->links.prev->links.next : first_) = r->links.next;
    if (r->links.next) r->links.next->links.prev = r->links.prev;
    r->links = {};
    return r;
  }

 private:
  Zel::detail::HashSlots<Vorn::Ptr<R>> slots_;
  R *first_ = nullptr;
};

}  // namespace Fanorel
