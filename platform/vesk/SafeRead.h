#pragma once
// Reading shared-memory collections without letting a damaged table escape.
//
// A corruption met by a read is handed to the collection's own handler (which counts and
// traces it); a lookup then reads as absent (V{} / false / the fallback) and a walk ends there.
// Only the collection's reads are guarded: exceptions thrown by a walk's visitor pass through.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "vesk/CollectionBase.h"

namespace ZelSharedMem {

// read(), or `fallback` when it reports a corruption of `coll`.
template <class R, class F>
R readOr(CollectionBase const &coll, R fallback, F &&read) {
  try {
    return std::forward<F>(read)();
  } catch (Vorn::CorruptionDetectedException const &e) {
    coll.reportCorruption(e.what());
    return fallback;
  }
}

// The value at k, or V{} when absent or unreadable.
template <class Coll>
auto lookup(Coll const &c, typename Coll::key_type const &k) {
  using V = decltype(c.get(k));
  return readOr<V>(c, V{}, [&] { return c.get(k); });
}

// The value at k in place (valid until the collection changes), or null when absent or
// unreadable: a read without a copy.
template <class Coll>
auto lookupInPlace(Coll const &c, typename Coll::key_type const &k) {
  using P = decltype(c.find(k));
  return readOr<P>(c, nullptr, [&] { return c.find(k); });
}

// Whether k is present; false when unreadable.
template <class Coll>
bool contains(Coll const &c, typename Coll::key_type const &k) {
  return readOr<bool>(c, false, [&] { return c.has(k); });
}

enum class WalkEnd : std::uint8_t { exhausted, stopped, corrupted };

namespace detail {
template <class Coll, class Start, class Visit>
WalkEnd walkWith(Coll const &c, Start &&start, Visit &&visit) {
  typename Coll::iterator it;
  try {
    it = start();
  } catch (Vorn::CorruptionDetectedException const &e) {
    c.reportCorruption(e.what());
    return WalkEnd::corrupted;
  }
  while (!it.atEnd()) {
    if constexpr (std::is_same_v<decltype(visit(*it)), bool>) {
      if (!visit(*it)) return WalkEnd::stopped;
    } else {
      visit(*it);
    }
    try {
      ++it;
    } catch (Vorn::CorruptionDetectedException const &e) {
      c.reportCorruption(e.what());
      return WalkEnd::corrupted;
    }
  }
  return WalkEnd::exhausted;
}
}  // namespace detail

// Visits every entry in table order; a visitor returning false stops the walk.
template <class Coll, class Visit>
WalkEnd walk(Coll const &c, Visit &&visit) {
  return detail::walkWith(
      c, [&] { return c.begin(); }, std::forward<Visit>(visit));
}

// Visits from k when present, otherwise from the entry after it.
template <class Coll, class Visit>
WalkEnd walkFrom(Coll const &c, typename Coll::key_type const &k, Visit &&visit) {
  return detail::walkWith(
      c, [&] { return c.iterFrom(k); }, std::forward<Visit>(visit));
}

}  // namespace ZelSharedMem
