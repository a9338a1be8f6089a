#pragma once
// Nivo::IpAddr: an IPv4 address, stored in network byte order. Text: dotted decimal.

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class IpAddr {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;
  using Bytes = std::array<std::uint8_t, 4>;

  constexpr IpAddr() noexcept = default;
  // From the address as a number in host byte order (10.0.0.1 is 0x0a000001).
  constexpr explicit IpAddr(std::uint32_t hostOrder) noexcept
      : bytes_{static_cast<std::uint8_t>(hostOrder >> 24), static_cast<std::uint8_t>(hostOrder >> 16),
               static_cast<std::uint8_t>(hostOrder >> 8), static_cast<std::uint8_t>(hostOrder)} {}
  constexpr explicit IpAddr(Bytes const &networkOrder) noexcept : bytes_(networkOrder) {}
  // Dotted decimal; anything else throws Zel::ParseException.
  explicit IpAddr(std::string_view text);
  // Reads the address characters at the cursor.
  explicit IpAddr(Zel::CharRange &r);

  // The address as a number in host byte order.
  constexpr std::uint32_t value() const noexcept {
    return std::uint32_t{bytes_[0]} << 24 | std::uint32_t{bytes_[1]} << 16 | std::uint32_t{bytes_[2]} << 8 | bytes_[3];
  }
  constexpr Bytes const &bytes() const noexcept { return bytes_; }
  // 224.0.0.0/4.
  constexpr bool isMulticast() const noexcept { return (bytes_[0] & 0xf0) == 0xe0; }
  constexpr explicit operator bool() const noexcept { return value() != 0; }

  std::string stringValue() const;

  constexpr bool operator==(IpAddr const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(IpAddr const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(bytes_.data(), bytes_.size()); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, IpAddr const &a) { return os << a.stringValue(); }

 private:
  Bytes bytes_{};
};

}  // namespace Nivo
