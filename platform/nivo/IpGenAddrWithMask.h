#pragma once
// Nivo::IpGenAddrWithMask: an interface address with its mask length, "addr/len" ("" without a
// family, the default). Its subnet is the address with the bits beyond the mask cleared.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "nivo/IpGenAddr.h"
#include "nivo/IpGenPrefix.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Nivo {

class IpGenAddrWithMask {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;

  constexpr IpGenAddrWithMask() noexcept = default;
  // A length beyond the family's throws
  // Zel::RangeException("Nivo::IpGenAddrWithMask::len > <max> not allowed").
  IpGenAddrWithMask(IpGenAddr const &addr, unsigned len);
  explicit IpGenAddrWithMask(std::string_view text);
  explicit IpGenAddrWithMask(Zel::CharRange &r);

  constexpr IpGenAddr const &addr() const noexcept { return addr_; }
  constexpr std::uint8_t len() const noexcept { return len_; }
  constexpr AddressFamily af() const noexcept { return addr_.af(); }
  // The subnet prefix; the empty prefix without a family.
  IpGenPrefix subnet() const;
  constexpr explicit operator bool() const noexcept { return *this != IpGenAddrWithMask(); }

  std::string stringValue() const;

  constexpr bool operator==(IpGenAddrWithMask const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(IpGenAddrWithMask const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept {
    addr_.zelHashMix(h);
    h.hashMix(len_);
  }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, IpGenAddrWithMask const &a) { return os << a.stringValue(); }

 private:
  IpGenAddr addr_;
  std::uint8_t len_ = 0;
};

}  // namespace Nivo
