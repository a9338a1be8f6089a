#pragma once
// Nivo::IpGenAddr: an IPv4 or IPv6 address, or no address (no family, the default). Ordered by
// family, then bytes. Text: "" for no address, dotted decimal, or RFC 5952.

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "nivo/AddressFamily.h"
#include "nivo/EthAddr.h"
#include "nivo/Ip6Addr.h"
#include "nivo/IpAddr.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class IpGenAddr {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr IpGenAddr() noexcept = default;
  IpGenAddr(IpAddr a) noexcept;
  IpGenAddr(Ip6Addr const &a) noexcept : af_(AddressFamily::ipv6), bytes_(a.bytes()) {}
  // "" (no address), an IPv4 or an IPv6 text; anything else throws Zel::ParseException.
  explicit IpGenAddr(std::string_view text);
  // Reads the address characters at the cursor (none: no address).
  explicit IpGenAddr(Zel::CharRange &r);

  constexpr AddressFamily af() const noexcept { return af_; }
  // IPv4 addresses use the first four bytes; the rest is zero.
  constexpr Bytes const &bytes() const noexcept { return bytes_; }
  // The address of the family; the zero address when there is none.
  IpAddr v4Addr() const;
  Ip6Addr v6Addr() const;

  bool isMulticast() const noexcept;
  // IPv4: 01:00:5e and the low 23 bits; IPv6: 33:33 and the low 32 bits; no address: none.
  EthAddr mcastEtherAddress() const noexcept;

  constexpr explicit operator bool() const noexcept { return af_ != AddressFamily::unknown; }
  std::string stringValue() const;

  constexpr bool operator==(IpGenAddr const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(IpGenAddr const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept {
    h.hashMix(af_);
    h.hashMix(bytes_.data(), bytes_.size());
  }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, IpGenAddr const &a) { return os << a.stringValue(); }

 private:
  AddressFamily af_ = AddressFamily::unknown;
  Bytes bytes_{};
};

}  // namespace Nivo
