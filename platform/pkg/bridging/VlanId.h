/*
 * Three value types wrap a 16-bit number and differ in the numbers they admit. A VlanId converts
 * implicitly to either of the wider types, since its range lies inside theirs. Going back is
 * explicit: ExtendedVlanId::vlanId() asserts the range, and a VlanIdOrNone has to pass its value()
 * through VlanId's checked constructor. Equality, order, hash and text all depend on the number
 * alone.
 */
#pragma once
// Bridging VLAN ids: Bridging::VlanId (1 to 4094), Bridging::VlanIdOrNone (0 to 4094, 0 = none)
// and Bridging::ExtendedVlanId (any 16-bit id; vlanId() for those that are VLANs). Decimal text.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Bridging {

class VlanId {
 public:
  using ZelTextForm = void;

  static constexpr std::uint16_t min() noexcept { return 1; }
  static constexpr std::uint16_t max() noexcept { return 4094; }

  // A default id is VLAN 1, which cannot be told from an id set to 1; use VlanIdOrNone where "not
  // set" must be visible.
  constexpr VlanId() noexcept = default;
  // Outside 1 to 4094: Zel::RangeException("Bridging::VlanId::value < 1 or > 4094 not allowed").
  explicit VlanId(std::uint32_t v);
  explicit VlanId(Zel::CharRange &r);

  constexpr std::uint16_t value() const noexcept { return value_; }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(VlanId const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(VlanId const &) const noexcept = default;
  // Adds the id to a hash in progress, so that it can form part of a larger key; hash() runs the
  // same step on a fresh hash. It must mix exactly what equality compares, or equal ids could hash
  // differently.
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, VlanId const &v) { return os << v.value_; }

 private:
  std::uint16_t value_ = min();
};

class VlanIdOrNone {
 public:
  using ZelTextForm = void;

  static constexpr std::uint16_t none() noexcept { return 0; }
  static constexpr std::uint16_t max() noexcept { return VlanId::max(); }

  constexpr VlanIdOrNone() noexcept = default;
  // Needs no range check and never yields none, because a VlanId is at least 1.
  constexpr VlanIdOrNone(VlanId v) noexcept : value_(v.value()) {}
  // Above 4094: Zel::RangeException("Bridging::VlanIdOrNone::value > 4094 not allowed").
  explicit VlanIdOrNone(std::uint32_t v);
  explicit VlanIdOrNone(Zel::CharRange &r);

  constexpr std::uint16_t value() const noexcept { return value_; }
  constexpr bool isNone() const noexcept { return value_ == none(); }
  // Explicit, so an id works in a condition but does not silently turn into 0 or 1 in arithmetic
  // or in a comparison with a number.
  constexpr explicit operator bool() const noexcept { return !isNone(); }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(VlanIdOrNone const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(VlanIdOrNone const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, VlanIdOrNone const &v) { return os << v.value_; }

 private:
  std::uint16_t value_ = none();
};

class ExtendedVlanId {
 public:
  using ZelTextForm = void;

  constexpr ExtendedVlanId() noexcept = default;
  // Every 16-bit number is accepted, including 0 and 4095, so there is nothing to check until
  // vlanId() is called.
  constexpr explicit ExtendedVlanId(std::uint16_t v) noexcept : value_(v) {}
  constexpr ExtendedVlanId(VlanId v) noexcept : value_(v.value()) {}
  explicit ExtendedVlanId(Zel::CharRange &r) : value_(r.readInteger<std::uint16_t>()) {}

  constexpr std::uint16_t value() const noexcept { return value_; }
  // The bridging VLAN of an id from 1 to 4094; any other id fails the assertion.
  VlanId vlanId() const;
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(ExtendedVlanId const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(ExtendedVlanId const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, ExtendedVlanId const &v) { return os << v.value_; }

 private:
  // The default of 0 is not a bridging VLAN, so vlanId() on a default object fails its assertion.
  std::uint16_t value_ = 0;
};

}  // namespace Bridging
