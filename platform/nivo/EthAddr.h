#pragma once
// Nivo::EthAddr: a 48-bit Ethernet address. Text: lower-case hex pairs with colons
// ("01:00:5e:00:00:01"); parsing also takes upper case. All zeros is the none address.

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class EthAddr {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;
  using Bytes = std::array<std::uint8_t, 6>;

  constexpr EthAddr() noexcept = default;
  constexpr explicit EthAddr(Bytes const &b) noexcept : bytes_(b) {}
  // Six colon-separated hex pairs; anything else throws Zel::ParseException.
  explicit EthAddr(std::string_view text);
  explicit EthAddr(Zel::CharRange &r);

  constexpr Bytes const &bytes() const noexcept { return bytes_; }
  constexpr bool isNone() const noexcept { return bytes_ == Bytes{}; }
  constexpr explicit operator bool() const noexcept { return !isNone(); }
  // The group (multicast) bit: the lowest bit of the first byte.
  constexpr bool isGroup() const noexcept { return (bytes_[0] & 1) != 0; }
  // 01:00:5e:..., the Ethernet addresses of IPv4 multicast groups.
  constexpr bool isIpv4McastMac() const noexcept { return bytes_[0] == 0x01 && bytes_[1] == 0x00 && bytes_[2] == 0x5e; }
  // 33:33:..., the Ethernet addresses of IPv6 multicast groups.
  constexpr bool isIpv6McastMac() const noexcept { return bytes_[0] == 0x33 && bytes_[1] == 0x33; }

  std::string stringValue() const;

  constexpr bool operator==(EthAddr const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(EthAddr const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(bytes_.data(), bytes_.size()); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, EthAddr const &a) { return os << a.stringValue(); }

 private:
  Bytes bytes_{};
};

}  // namespace Nivo
