#pragma once
// Nivo::Ip6Addr: an IPv6 address, 16 bytes in network order. Text: RFC 5952 (lower-case hex,
// no leading zeros, the longest run of two or more zero groups as "::", the first on a tie;
// IPv4-mapped addresses as "::ffff:a.b.c.d").

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class Ip6Addr {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr Ip6Addr() noexcept = default;
  constexpr explicit Ip6Addr(Bytes const &networkOrder) noexcept : bytes_(networkOrder) {}
  // Any standard IPv6 text; anything else throws Zel::ParseException.
  explicit Ip6Addr(std::string_view text);
  // Reads the address characters at the cursor.
  explicit Ip6Addr(Zel::CharRange &r);

  constexpr Bytes const &bytes() const noexcept { return bytes_; }
  // ff00::/8.
  constexpr bool isMulticast() const noexcept { return bytes_[0] == 0xff; }
  constexpr explicit operator bool() const noexcept { return bytes_ != Bytes{}; }

  std::string stringValue() const;

  constexpr bool operator==(Ip6Addr const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(Ip6Addr const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(bytes_.data(), bytes_.size()); }
  // The 16 bytes into a Zel::Hash started at the seed (0 by default).
  std::uint32_t hash(std::uint32_t seed = 0) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, Ip6Addr const &a) { return os << a.stringValue(); }

 private:
  Bytes bytes_{};
};

}  // namespace Nivo
