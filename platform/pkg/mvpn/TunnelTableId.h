#pragma once
// Tunnel::TunnelTable::TunnelId: the 64-bit id of an MPLS (MVPN) tunnel in the tunnel table. The value with every bit
// set (none()) means no tunnel in the multicast tunnel RIB.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Tunnel::TunnelTable {

class TunnelId {
 public:
  using ZelTextForm = void;

  constexpr TunnelId() noexcept = default;
  constexpr explicit TunnelId(std::uint64_t v) noexcept : value_(v) {}
  explicit TunnelId(Zel::CharRange &r) : value_(r.readInteger<std::uint64_t>()) {}

  static constexpr TunnelId none() noexcept { return TunnelId(~std::uint64_t{0}); }
  constexpr bool isNone() const noexcept { return value_ == ~std::uint64_t{0}; }
  constexpr std::uint64_t value() const noexcept { return value_; }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(TunnelId const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(TunnelId const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, TunnelId const &v) { return os << v.value_; }

 private:
  std::uint64_t value_ = 0;
};

}  // namespace Tunnel::TunnelTable
