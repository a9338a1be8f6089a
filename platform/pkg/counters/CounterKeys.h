/*
 * Two separate wrappers around a 64-bit number, with explicit constructors so that a route's
 * counter index cannot be passed where a tunnel's counter key is expected. Both compare, hash and
 * print by the number alone. They differ in the meaning of 0: an ordinary index in the first, no
 * tunnel in the second.
 */
#pragma once
// FlexCounters::CounterIndex: the 64-bit hardware counter index of a route. Routing::Hardware::
// PlatformIndependentCounterKey: the 64-bit counter key of a tunnel; 0 stands for no tunnel.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "pkg/mvpn/TunnelTableId.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace FlexCounters {

class CounterIndex {
 public:
  using ZelTextForm = void;

  // A default index is 0, which this class does not set apart from an index that was really
  // assigned 0.
  constexpr CounterIndex() noexcept = default;
  constexpr explicit CounterIndex(std::uint64_t v) noexcept : value_(v) {}
  explicit CounterIndex(Zel::CharRange &r) : value_(r.readInteger<std::uint64_t>()) {}

  constexpr std::uint64_t value() const noexcept { return value_; }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(CounterIndex const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(CounterIndex const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  friend std::ostream &operator<<(std::ostream &os, CounterIndex const &v) { return os << v.value_; }

 private:
  // The only data member, which keeps the object at 8 bytes; the shared-memory table entries
  // assert their sizes and offsets on that basis.
  std::uint64_t value_ = 0;
};

}  // namespace FlexCounters

namespace Routing::Hardware {

class PlatformIndependentCounterKey {
 public:
  using ZelTextForm = void;

  constexpr PlatformIndependentCounterKey() noexcept = default;
  constexpr explicit PlatformIndependentCounterKey(std::uint64_t v) noexcept : value_(v) {}
  explicit PlatformIndependentCounterKey(Zel::CharRange &r) : value_(r.readInteger<std::uint64_t>()) {}

  // The counter key of an MPLS tunnel: a fixed one-to-one mapping of the tunnel-table ids, under which the no-tunnel
  // id (every bit set) gives 0.
  static constexpr PlatformIndependentCounterKey tunnelIdToPick(::Tunnel::TunnelTable::TunnelId id) noexcept {
    // Adding one moves every id up and lets the no-tunnel id wrap round: id 0 gives key 1, id 41
    // gives key 42, and the id with every bit set gives 0. Unsigned overflow is well defined, and
    // no other id reaches 0, so isNone() is true only for the no-tunnel id.
    return PlatformIndependentCounterKey(id.value() + 1);
  }

  constexpr std::uint64_t value() const noexcept { return value_; }
  constexpr bool isNone() const noexcept { return value_ == 0; }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(PlatformIndependentCounterKey const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(PlatformIndependentCounterKey const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  friend std::ostream &operator<<(std::ostream &os, PlatformIndependentCounterKey const &v) { return os << v.value_; }

 private:
  // Starts as no tunnel, so a default key answers true to isNone().
  std::uint64_t value_ = 0;
};

}  // namespace Routing::Hardware
