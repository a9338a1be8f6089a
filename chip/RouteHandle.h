#pragma once
// Fanorel::RouteHandle: a chip's handle of one route entry (bidirectional group entries use the
// same type). A default handle is all ones. Two values are null: 0xFFFFFFFF and 0xFFFFFFFB
// (bit 2 is ignored by the test); every other value, 0 included, names an entry.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Fanorel {

class RouteHandle {
 public:
  using ZelTextForm = void;
  static constexpr std::uint32_t nullValue = 0xFFFFFFFFu;

  constexpr RouteHandle() noexcept = default;
  constexpr explicit RouteHandle(std::uint32_t value) noexcept : value_(value) {}
  // Reads the generic form "Value('Fanorel::RouteHandle', ** {'value': <n>})".
  explicit RouteHandle(Zel::CharRange &r);

  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr bool isNull() const noexcept { return (value_ & ~std::uint32_t{4}) == 0xFFFFFFFBu; }

  constexpr bool operator==(RouteHandle const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(RouteHandle const &) const noexcept = default;
  // The programmers key maps by handle: the hash is the value itself.
  constexpr std::uint32_t hash() const noexcept { return value_; }
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }

  std::string stringValue() const;
  friend std::ostream &operator<<(std::ostream &os, RouteHandle const &h) { return os << h.stringValue(); }

 private:
  std::uint32_t value_ = nullValue;
};

}  // namespace Fanorel
