#pragma once
// Nivo::IpGenPrefix: an IPv4 or IPv6 prefix "addr/len", or the empty prefix (no family,
// length 0, text ""), the default. Ordered by address (family, bytes), then length.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "nivo/IpGenAddr.h"
#include "nivo/Prefix.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class IpGenPrefix {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;

  constexpr IpGenPrefix() noexcept = default;
  // A length beyond the family's (32, 128; 0 without a family) throws
  // Zel::RangeException("Nivo::IpGenPrefix::len > <max> not allowed").
  IpGenPrefix(IpGenAddr const &addr, unsigned len);
  IpGenPrefix(Prefix const &p);
  static IpGenPrefix fromV4Prefix(Prefix const &p) { return IpGenPrefix(p); }
  static IpGenPrefix fromV4Prefix(IpAddr addr, unsigned len) { return IpGenPrefix(IpGenAddr(addr), len); }
  static IpGenPrefix fromV6Prefix(Ip6Addr const &addr, unsigned len) { return IpGenPrefix(IpGenAddr(addr), len); }
  // "" or "addr/len".
  explicit IpGenPrefix(std::string_view text);
  explicit IpGenPrefix(Zel::CharRange &r);

  // The longest length of a family (0 for none).
  static unsigned maxLen(AddressFamily af) noexcept;

  constexpr IpGenAddr const &addr() const noexcept { return addr_; }
  constexpr std::uint8_t len() const noexcept { return len_; }
  constexpr AddressFamily af() const noexcept { return addr_.af(); }
  // A prefix of the family's full length.
  bool isHost() const noexcept { return af() != AddressFamily::unknown && len_ == maxLen(af()); }
  constexpr explicit operator bool() const noexcept { return *this != IpGenPrefix(); }

  std::string stringValue() const;

  constexpr bool operator==(IpGenPrefix const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(IpGenPrefix const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept {
    addr_.zelHashMix(h);
    h.hashMix(len_);
  }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, IpGenPrefix const &p) { return os << p.stringValue(); }

 private:
  IpGenAddr addr_;
  std::uint8_t len_ = 0;
};

}  // namespace Nivo
