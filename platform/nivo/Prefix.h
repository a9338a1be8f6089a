#pragma once
// Nivo::Prefix: an IPv4 prefix "a.b.c.d/len" (default 0.0.0.0/0). Ordered by address, then
// length. Converts to and from Nivo::IpGenPrefix.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "nivo/IpAddr.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class IpGenPrefix;

class Prefix {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;
  static constexpr unsigned maxLen = 32;

  constexpr Prefix() noexcept = default;
  // A length above 32 throws Zel::RangeException("Nivo::Prefix::len > 32 not allowed").
  Prefix(IpAddr addr, unsigned len);
  // An IPv4 prefix; the empty prefix gives 0.0.0.0/0. An IPv6 prefix fails the assertion.
  explicit Prefix(IpGenPrefix const &p);
  explicit Prefix(std::string_view text);
  explicit Prefix(Zel::CharRange &r);

  constexpr IpAddr const &addr() const noexcept { return addr_; }
  constexpr std::uint8_t len() const noexcept { return len_; }
  constexpr bool isHost() const noexcept { return len_ == maxLen; }
  constexpr explicit operator bool() const noexcept { return *this != Prefix(); }

  std::string stringValue() const;

  constexpr bool operator==(Prefix const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(Prefix const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept {
    addr_.zelHashMix(h);
    h.hashMix(len_);
  }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, Prefix const &p) { return os << p.stringValue(); }

 private:
  IpAddr addr_;
  std::uint8_t len_ = 0;
};

}  // namespace Nivo
