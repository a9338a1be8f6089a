#pragma once
// L3::VrfName (a VRF name of at most 100 bytes; "default" is the default VRF) and L3::VrfId
// (the numeric id, 0xFFFFFF = none, the default).

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "zel/BoundedString.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace L3 {

using VrfName = Zel::BoundedString<100>;

class VrfId {
 public:
  using ZelTextForm = void;
  static constexpr std::uint32_t noneValue = 0xFFFFFF;

  constexpr VrfId() noexcept = default;
  constexpr explicit VrfId(std::uint32_t v) noexcept : value_(v) {}
  explicit VrfId(Zel::CharRange &r) : value_(r.readInteger<std::uint32_t>()) {}

  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr bool isNone() const noexcept { return value_ == noneValue; }
  constexpr explicit operator bool() const noexcept { return !isNone(); }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(VrfId const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(VrfId const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, VrfId const &v) { return os << v.value_; }

 private:
  std::uint32_t value_ = noneValue;
};

}  // namespace L3
