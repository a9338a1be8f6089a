#pragma once
// Routing::Multicast::Fib::IpGenRouteKey: the key of a multicast route, an (S,G) of either family
// or one of the L2 keys of the flood-set table; RouteKeyType, its kind; RpaIndex, the
// bidirectional-PIM RPA index of a route.
//
// Stored layout (36 bytes, shared with other processes through the counter key maps): two 18-byte
// prefixes, source then group, each a 16-byte address, a one-byte length and a one-byte address
// family (1 IPv4, 2 IPv6). (S,G) keys hold real prefixes; (*,G) has a source of length 0 in the
// group's family. L2 keys mark their kind in the source's family byte (0x80 | kind) and carry their
// identity in the address bytes (see keyLayout in the source); the all-zero key is the invalid
// (empty) key and sorts first.

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "nivo/EthAddr.h"
#include "nivo/IpGenAddr.h"
#include "nivo/IpGenPrefix.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/mcastgroup/GroupKey.h"
#include "zel/Enum.h"
#include "zel/Hash.h"
#include "zel/TextForm.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast::Fib {

enum class RouteKeyType : std::uint8_t {
  invalid = 0,
  vlanFloodset = 1,
  multicastFloodset = 2,  // unknown multicast, IPv4 form
  ethGroup = 3,
  mcastGroup = 4,
  vxlanCoreSideFloodset = 5,
  evpnMultihomeFloodset = 6,
  multicastV6Floodset = 7,  // unknown multicast, IPv6 form
  mroute = 8,
};
ZEL_ENUM(RouteKeyType, "Routing::Multicast::Fib::RouteKeyType", invalid, vlanFloodset, multicastFloodset, ethGroup,
         mcastGroup, vxlanCoreSideFloodset, evpnMultihomeFloodset, multicastV6Floodset, mroute);

inline constexpr RouteKeyType invalid_ = RouteKeyType::invalid;
inline constexpr RouteKeyType vlanFloodset_ = RouteKeyType::vlanFloodset;
inline constexpr RouteKeyType multicastFloodset_ = RouteKeyType::multicastFloodset;
inline constexpr RouteKeyType ethGroup_ = RouteKeyType::ethGroup;
inline constexpr RouteKeyType mcastGroup_ = RouteKeyType::mcastGroup;
inline constexpr RouteKeyType vxlanCoreSideFloodset_ = RouteKeyType::vxlanCoreSideFloodset;
inline constexpr RouteKeyType evpnMultihomeFloodset_ = RouteKeyType::evpnMultihomeFloodset;
inline constexpr RouteKeyType multicastV6Floodset_ = RouteKeyType::multicastV6Floodset;
inline constexpr RouteKeyType mroute_ = RouteKeyType::mroute;

// One 18-byte prefix of the stored layout. Text: "addr/len" for IPv4 and IPv6, otherwise
// "af<family>:<32 hex digits>/<len>" (the L2 encodings), quoted inside generic forms.
class RouteKeyPrefix {
 public:
  using ZelTextForm = void;
  static constexpr bool zelQuotedText = true;
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr RouteKeyPrefix() noexcept = default;
  constexpr RouteKeyPrefix(Bytes const &addr, std::uint8_t len, std::uint8_t af) noexcept
      : addr_(addr), len_(len), af_(af) {}
  explicit RouteKeyPrefix(Nivo::IpGenPrefix const &p) noexcept;
  explicit RouteKeyPrefix(Zel::CharRange &r);

  constexpr Bytes const &addr() const noexcept { return addr_; }
  constexpr std::uint8_t len() const noexcept { return len_; }
  constexpr std::uint8_t af() const noexcept { return af_; }
  constexpr bool isIp() const noexcept { return af_ == 1 || af_ == 2; }
  // The IP prefix; the empty prefix for the other families.
  Nivo::IpGenPrefix ipPrefix() const;
  // The prefix's part of the shared route-key hash: 0 outside IPv4 and IPv6, else Thomas Wang's
  // 32-bit mix of (address ^ length), the IPv4 address read in host order, IPv6 through
  // Nivo::Ip6Addr::hash.
  std::uint32_t sharedHash() const noexcept;

  std::string stringValue() const;

  constexpr bool operator==(RouteKeyPrefix const &) const noexcept = default;
  // Field order (address bytes, length, family), comparing the address as two big-endian words:
  // keys are compared at every level of the route maps, and a byte-wise memcmp call dominated.
  constexpr std::strong_ordering operator<=>(RouteKeyPrefix const &o) const noexcept {
    auto const a = std::bit_cast<std::array<std::uint64_t, 2>>(addr_);
    auto const b = std::bit_cast<std::array<std::uint64_t, 2>>(o.addr_);
    for (int i = 0; i < 2; ++i)
      if (a[i] != b[i]) return bigEndian(a[i]) <=> bigEndian(b[i]);
    if (auto c = len_ <=> o.len_; c != 0) return c;
    return af_ <=> o.af_;
  }
  void zelHashMix(Zel::Hash &h) const noexcept {
    h.hashMix(addr_.data(), addr_.size());
    h.hashMix(len_);
    h.hashMix(af_);
  }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  friend std::ostream &operator<<(std::ostream &os, RouteKeyPrefix const &p) { return os << p.stringValue(); }

 private:
  static constexpr std::uint64_t bigEndian(std::uint64_t w) noexcept {
    if constexpr (std::endian::native == std::endian::little)
      return __builtin_bswap64(w);
    else
      return w;
  }

  Bytes addr_{};
  std::uint8_t len_ = 0;
  std::uint8_t af_ = 0;
};

class IpGenRouteKey {
 public:
  // The family byte of the source prefix that marks an L2 kind.
  static constexpr std::uint8_t l2FamilyMark = 0x80;

  IpGenRouteKey() = default;
  // An (S,G) route. An empty source (no family) gives (*,G): length 0 in the group's family.
  // Families that differ, or a group without a family, throw
  // Zel::RangeException("Routing::Multicast::Fib::IpGenRouteKey: source and group families differ").
  IpGenRouteKey(Nivo::IpGenPrefix const &source, Nivo::IpGenPrefix const &group);
  // (S/32, G/32) or (S/128, G/128); an empty source gives (*,G/32) or (*,G/128).
  IpGenRouteKey(Nivo::IpGenAddr const &source, Nivo::IpGenAddr const &group);
  // From the stored layout, as another process wrote it.
  IpGenRouteKey(RouteKeyPrefix const &source, RouteKeyPrefix const &group) : src(source), grp(group) {}

  static IpGenRouteKey makeRouteKeyVlanFloodset(Bridging::VlanId vlan);
  static IpGenRouteKey makeRouteKeyMulticastFloodset(Bridging::VlanId vlan);
  static IpGenRouteKey makeRouteKeyEthGroup(Bridging::VlanId vlan, Nivo::EthAddr const &eth);
  static IpGenRouteKey makeRouteKeyVxlanCoreSideFloodset(Bridging::VlanId vlan);
  static IpGenRouteKey makeRouteKeyEvpnMultihomeFloodset(Bridging::VlanId vlan, Nivo::IpGenAddr const &tepIp);
  static IpGenRouteKey makeRouteKeyMulticastV6Floodset(Bridging::VlanId vlan);
  static IpGenRouteKey makeRouteKeyMcastGroup(::Multicast::Group::GroupKey const &groupKey);

  // invalid for the all-zero key and for any layout that is neither an (S,G) nor a known L2 form.
  // Inline: every route review and programming pass asks it per route.
  RouteKeyType kind() const noexcept {
    if ((src.af() & l2FamilyMark) != 0) {
      unsigned const k = src.af() & ~l2FamilyMark & 0xFFu;
      return k >= 1 && k <= 7 ? static_cast<RouteKeyType>(k) : RouteKeyType::invalid;
    }
    auto const maxLen = [](std::uint8_t af) -> unsigned { return af == 1 ? 32 : af == 2 ? 128 : 0; };
    if (src.isIp() && src.af() == grp.af() && src.len() <= maxLen(src.af()) && grp.len() <= maxLen(grp.af()))
      return RouteKeyType::mroute;
    return RouteKeyType::invalid;
  }
  bool isL2Route() const noexcept;
  bool isEmpty() const noexcept { return *this == IpGenRouteKey(); }
  bool isStarG() const noexcept { return kind() == RouteKeyType::mroute && src.len() == 0; }

  // (S,G) parts; the empty prefix / address for the other kinds.
  Nivo::IpGenPrefix source() const;
  Nivo::IpGenPrefix group() const;
  Nivo::IpGenAddr sourceAddr() const { return source().addr(); }
  Nivo::IpGenAddr groupAddr() const { return group().addr(); }
  // The family of an (S,G); unknown for the other kinds.
  Nivo::AddressFamily af() const noexcept;

  // L2 parts. The VLAN of the L2 kinds other than 4 (0 otherwise; a stored VLAN above 4094 reads
  // as 0 here: use vlanIdValue() to see it), the Ethernet address of kind 3, the remote VTEP of
  // kind 6, the group key of kind 4; defaults for the other kinds.
  Bridging::VlanIdOrNone vlanId() const noexcept;
  std::uint16_t vlanIdValue() const noexcept;
  Nivo::EthAddr ethAddr() const noexcept;
  Nivo::IpGenAddr evpnTepIp() const;
  ::Multicast::Group::GroupKey mcastGroup() const noexcept;

  RouteKeyPrefix const &sourcePrefix() const noexcept { return src; }
  RouteKeyPrefix const &groupPrefix() const noexcept { return grp; }

  // The route key's hash shared with other processes (counter key maps): the XOR of the two
  // prefixes' shared hashes. Unseeded; L2 keys of this encoding give 0 (the kind 6 key gives the
  // TEP's part). hash(seed) below is the in-process hash of the 36 bytes.
  std::uint32_t sharedHash() const noexcept { return src.sharedHash() ^ grp.sharedHash(); }

  // Trace text: "(S, G)" for routes, "<kind>(<vlan>[, <eth or tep>])" or "mcastGroup(<kind>, <index>)"
  // for L2 keys, "invalid" for the empty key.
  std::string pretty() const;

  ZEL_VALUE_FIELDS(IpGenRouteKey, "Routing::Multicast::Fib::IpGenRouteKey", src, grp);

 private:
  static IpGenRouteKey l2Key(RouteKeyType kind, Bridging::VlanId vlan);
  RouteKeyPrefix src;
  RouteKeyPrefix grp;
};

inline IpGenRouteKey makeRouteKeyVlanFloodset(Bridging::VlanId v) { return IpGenRouteKey::makeRouteKeyVlanFloodset(v); }
inline IpGenRouteKey makeRouteKeyMulticastFloodset(Bridging::VlanId v) {
  return IpGenRouteKey::makeRouteKeyMulticastFloodset(v);
}
inline IpGenRouteKey makeRouteKeyEthGroup(Bridging::VlanId v, Nivo::EthAddr const &e) {
  return IpGenRouteKey::makeRouteKeyEthGroup(v, e);
}
inline IpGenRouteKey makeRouteKeyVxlanCoreSideFloodset(Bridging::VlanId v) {
  return IpGenRouteKey::makeRouteKeyVxlanCoreSideFloodset(v);
}
inline IpGenRouteKey makeRouteKeyEvpnMultihomeFloodset(Bridging::VlanId v, Nivo::IpGenAddr const &tep) {
  return IpGenRouteKey::makeRouteKeyEvpnMultihomeFloodset(v, tep);
}
inline IpGenRouteKey makeRouteKeyMulticastV6Floodset(Bridging::VlanId v) {
  return IpGenRouteKey::makeRouteKeyMulticastV6Floodset(v);
}
inline IpGenRouteKey makeRouteKeyMcastGroup(::Multicast::Group::GroupKey const &g) {
  return IpGenRouteKey::makeRouteKeyMcastGroup(g);
}

// The RPA index of a bidirectional route: 65535 not set yet, 65534 none could be assigned,
// 0 a route without RPA (the default). Decimal text.
class RpaIndex {
 public:
  using ZelTextForm = void;
  static constexpr std::uint16_t noneValue = 0;
  static constexpr std::uint16_t noneAssignableValue = 65534;
  static constexpr std::uint16_t notSetValue = 65535;

  constexpr RpaIndex() noexcept = default;
  constexpr explicit RpaIndex(std::uint16_t v) noexcept : value_(v) {}
  explicit RpaIndex(Zel::CharRange &r) : value_(r.readInteger<std::uint16_t>()) {}

  static constexpr RpaIndex none() noexcept { return RpaIndex(noneValue); }
  static constexpr RpaIndex noneAssignable() noexcept { return RpaIndex(noneAssignableValue); }
  static constexpr RpaIndex notSet() noexcept { return RpaIndex(notSetValue); }

  constexpr std::uint16_t value() const noexcept { return value_; }
  constexpr bool isNone() const noexcept { return value_ == noneValue; }
  constexpr bool isNoneAssignable() const noexcept { return value_ == noneAssignableValue; }
  constexpr bool isNotSet() const noexcept { return value_ == notSetValue; }
  // A real RPA (neither 0 nor one of the two markers).
  constexpr bool isAssigned() const noexcept { return !isNone() && !isNoneAssignable() && !isNotSet(); }
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(RpaIndex const &) const noexcept = default;
  constexpr std::strong_ordering operator<=>(RpaIndex const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  friend std::ostream &operator<<(std::ostream &os, RpaIndex const &v) { return os << v.value_; }

 private:
  std::uint16_t value_ = noneValue;
};

}  // namespace Routing::Multicast::Fib
