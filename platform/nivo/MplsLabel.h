#pragma once
// Nivo::MplsLabel: an MPLS label, unsigned 32-bit, decimal text. Labels are below 2^20;
// 1048576 (2^20) is the none value and the default.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class MplsLabel {
 public:
  using ZelTextForm = void;
  static constexpr std::uint32_t noneValue = 1048576;

  constexpr MplsLabel() noexcept = default;
  constexpr explicit MplsLabel(std::uint32_t v) noexcept : value_(v) {}
  explicit MplsLabel(Zel::CharRange &r) : value_(r.readInteger<std::uint32_t>()) {}

  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr bool isNone() const noexcept { return value_ == noneValue; }
  constexpr explicit operator bool() const noexcept { return !isNone(); }

  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(MplsLabel const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(MplsLabel const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, MplsLabel const &l) { return os << l.value_; }

 private:
  std::uint32_t value_ = noneValue;
};

}  // namespace Nivo
