#pragma once
// Fanorel::SimRouteTable<V>: the container behind a simulated chip's simRoute collection (the Map of
// a Zel::MapAttr): values by route handle in one vector in ascending handle order, found by
// interpolating the handle between the ends (the chip hands handles out densely, so the first guess
// is nearly always right, and the newest routes, the ones just programmed, are at the hot end).
//
//   Zel::MapAttr<RouteHandle, Vorn::Ptr<Route>, SimRouteTable<Vorn::Ptr<Route>>> simRoute_{this, attr};
//
// A new handle above the others goes at the end; a removal leaves a hole that walks skip, and an
// insertion compacts the holes away once they outnumber the entries. So removing entries during a
// walk is safe; inserting during one is not. V is a pointer-like type and a stored value is never
// null (null marks a hole).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "chip/RouteHandle.h"
#include "zel/Assert.h"
#include "zel/Collections.h"

namespace Fanorel {

template <class V>
class SimRouteTable : public Zel::Versioned {
 public:
  using key_type = RouteHandle;
  using mapped_type = V;
  using value_type = std::pair<RouteHandle, V>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SimRouteTable::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type const *;
    using reference = value_type const &;

    const_iterator() = default;
    reference operator*() const { return *it_; }
    pointer operator->() const { return &*it_; }
    const_iterator &operator++() {
      ++it_;
      skipHoles();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const_iterator const &o) const { return it_ == o.it_; }

   private:
    friend class SimRouteTable;
    using Base = typename std::vector<value_type>::const_iterator;
    const_iterator(Base it, Base end) : it_(it), end_(end) { skipHoles(); }
    void skipHoles() {
      while (it_ != end_ && !it_->second) ++it_;
    }
    Base it_{};
    Base end_{};
  };

  std::size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }
  bool has(RouteHandle h) const { return find(h) != nullptr; }
  V const *find(RouteHandle h) const {
    // The newest route first: a route is set and activated right after it is allocated.
    if (!entries_.empty() && entries_.back().first == h)
      return entries_.back().second ? &entries_.back().second : nullptr;
    std::size_t const pos = locate(h);
    return pos != npos && entries_[pos].second ? &entries_[pos].second : nullptr;
  }
  V *findMutable(RouteHandle h) { return const_cast<V *>(std::as_const(*this).find(h)); }

  // Inserts or replaces, handing back the displaced value; *hadOld tells whether there was one.
  V exchange(RouteHandle h, V v, bool *hadOld) {
    ZEL_ASSERT(v);
    bump();
    std::size_t const pos = locate(h);
    *hadOld = pos != npos && entries_[pos].second;
    if (*hadOld) return std::exchange(entries_[pos].second, std::move(v));
    ++live_;
    if (pos != npos) {
      entries_[pos].second = std::move(v);  // the hole the handle left
    } else {
      insertNew(h, std::move(v));
    }
    return V{};
  }
  // Inserts h when absent, in one look-up; changes nothing (and keeps v) when h is present.
  bool putNew(RouteHandle h, V &&v) {
    ZEL_ASSERT(v);
    std::size_t const pos = locate(h);
    if (pos != npos && entries_[pos].second) return false;
    bump();
    ++live_;
    if (pos != npos)
      entries_[pos].second = std::move(v);  // the hole the handle left
    else
      insertNew(h, std::move(v));
    return true;
  }
  // The value of h, inserting the one make() returns when h is absent, in one look-up; make runs
  // only then, must not change the table and must not return null. The value (valid until the
  // next change) and whether it is new.
  template <class Make>
  std::pair<V *, bool> putNewWith(RouteHandle h, Make &&make) {
    std::size_t const pos = locate(h);
    if (pos != npos && entries_[pos].second) return {&entries_[pos].second, false};
    V v = std::forward<Make>(make)();
    ZEL_ASSERT(v);
    bump();
    ++live_;
    if (pos != npos) {
      entries_[pos].second = std::move(v);  // the hole the handle left
      return {&entries_[pos].second, true};
    }
    return {insertNew(h, std::move(v)), true};
  }
  bool erase(RouteHandle h) { return take(h, nullptr); }
  // Removes the entry, moving its value to *out when given. False when absent.
  bool take(RouteHandle h, V *out) {
    std::size_t const pos = locate(h);
    if (pos == npos || !entries_[pos].second) return false;
    bump();
    V old = std::exchange(entries_[pos].second, V{});
    --live_;
    if (out) *out = std::move(old);
    return true;
  }
  // Also gives the memory back.
  void clear() {
    if (entries_.empty()) return;
    bump();
    std::vector<value_type> gone;
    gone.swap(entries_);
    live_ = 0;
    // The values go last: their release may run code that reads this table.
  }

  const_iterator begin() const noexcept { return const_iterator(entries_.begin(), entries_.end()); }
  const_iterator end() const noexcept { return const_iterator(entries_.end(), entries_.end()); }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static constexpr std::size_t minHoles = 16;

  // The position of the entry (or hole) of h, npos when there is none. Interpolation steps, with a
  // bisection every third step so that no spread of handles costs more than a binary search.
  std::size_t locate(RouteHandle h) const noexcept {
    if (entries_.empty()) return npos;
    std::size_t lo = 0;
    std::size_t hi = entries_.size() - 1;
    std::uint32_t const want = h.value();
    for (unsigned step = 0;; ++step) {
      std::uint32_t const a = entries_[lo].first.value();
      std::uint32_t const b = entries_[hi].first.value();
      if (want < a || want > b) return npos;
      if (want == a) return lo;
      if (want == b) return hi;
      if (hi - lo < 2) return npos;
      std::size_t pos = step % 3 == 2 ? lo + (hi - lo) / 2
                                      : lo + static_cast<std::size_t>(std::uint64_t{want - a} * (hi - lo) / (b - a));
      pos = std::clamp(pos, lo + 1, hi - 1);
      std::uint32_t const c = entries_[pos].first.value();
      if (c == want) return pos;
      if (c < want)
        lo = pos;
      else
        hi = pos;
    }
  }
  // Places a handle that has neither entry nor hole; the placed value.
  V *insertNew(RouteHandle h, V v) {
    std::size_t const holes = entries_.size() - (live_ - 1);
    if (holes > std::max(live_, minHoles)) std::erase_if(entries_, [](value_type const &e) { return !e.second; });
    if (entries_.empty() || entries_.back().first < h) return &entries_.emplace_back(h, std::move(v)).second;
    // A handle below the last one (given by hand): keep the order.
    auto const at = std::lower_bound(entries_.begin(), entries_.end(), h,
                                     [](value_type const &e, RouteHandle k) { return e.first < k; });
    return &entries_.emplace(at, h, std::move(v))->second;
  }

  std::vector<value_type> entries_;  // ascending handles, holes included
  std::size_t live_ = 0;
};

}  // namespace Fanorel
