/*
 * Packs multicast route keys into the two-prefix stored layout and unpacks them again. The
 * constructors and make functions write the bytes; the accessors test the kind first and give an
 * empty or zero default for a key of another kind, so a caller may ask a key for a part it lacks.
 * pretty() renders through those accessors. Each maker and its accessor agree on byte positions
 * that other processes also read, so neither can change alone.
 */
#include "pkg/routing/IpGenRouteKey.h"

#include <fmt/format.h>

#include "nivo/Ip6Addr.h"
#include "nivo/IpAddr.h"
#include "zel/Exception.h"

namespace Routing::Multicast::Fib {

// keyLayout of the L2 kinds: the source prefix has family 0x80 | kind and length 0; its address
// holds the VLAN in bytes 0-1 (network order), for kind 3 the Ethernet address in bytes 2-7, for
// kind 4 the group key's kind in bytes 0-1 and its index in bytes 2-5 (no VLAN). Kind 6 keeps the
// remote VTEP as a host prefix in the group prefix; the other L2 kinds leave it all zero.

namespace {

// Stored family numbers: kind() and isIp() in the header test the same 1 and 2 as literals, so the
// values must stay equal.
constexpr std::uint8_t afIpv4 = 1;
constexpr std::uint8_t afIpv6 = 2;

// An unknown family gives 0, which a length of 0 would still pass, so callers also test isIp().
unsigned maxLenOf(std::uint8_t af) { return af == afIpv4 ? 32 : af == afIpv6 ? 128 : 0; }

// Any family but IPv6 yields the IPv4 zero address; the caller has already ruled out the unknown
// family.
Nivo::IpGenAddr zeroAddr(Nivo::AddressFamily af) {
  return af == Nivo::AddressFamily::ipv6 ? Nivo::IpGenAddr(Nivo::Ip6Addr()) : Nivo::IpGenAddr(Nivo::IpAddr());
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads into a wider type first so that too large a number throws instead of wrapping: 300 would
// otherwise become 44.
std::uint8_t readByteNumber(Zel::CharRange &r) {
  unsigned const v = r.readInteger<unsigned>();
  if (v > 255) throw Zel::RangeException(fmt::format("{} is out of range", v));
  return static_cast<std::uint8_t>(v);
}

}  // namespace

RouteKeyPrefix::RouteKeyPrefix(Nivo::IpGenPrefix const &p) noexcept
    : addr_(p.addr().bytes()), len_(p.len()), af_(static_cast<std::uint8_t>(p.af())) {}

RouteKeyPrefix::RouteKeyPrefix(Zel::CharRange &r) {
  if (!r.consume("af")) {
    *this = RouteKeyPrefix(Nivo::IpGenPrefix(r));
    return;
  }
  af_ = readByteNumber(r);
  r.expect(":");
  for (auto &b : addr_) {
    int const hi = hexDigit(r.peek());
    r.advance();
    int const lo = hexDigit(r.peek());
    r.advance();
    // The -1 of a bad digit must be caught before the shift below, or it would be merged into the
    // byte.
    if (hi < 0 || lo < 0) r.fail("32 hexadecimal digits");
    b = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  r.expect("/");
  len_ = readByteNumber(r);
}

// The length is passed on unchecked; callers in this class and in IpGenRouteKey compare it with
// the family's maximum first.
Nivo::IpGenPrefix RouteKeyPrefix::ipPrefix() const {
  if (af_ == afIpv4) {
    Nivo::IpAddr::Bytes b{addr_[0], addr_[1], addr_[2], addr_[3]};
    return Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::IpAddr(b)), len_);
  }
  if (af_ == afIpv6) return Nivo::IpGenPrefix(Nivo::IpGenAddr(Nivo::Ip6Addr(addr_)), len_);
  return Nivo::IpGenPrefix();
}

std::uint32_t RouteKeyPrefix::sharedHash() const noexcept {
  std::uint32_t a = 0;
  if (af_ == afIpv4)
    a = std::uint32_t{addr_[0]} << 24 | std::uint32_t{addr_[1]} << 16 | std::uint32_t{addr_[2]} << 8 | addr_[3];
  else if (af_ == afIpv6)
    a = Nivo::Ip6Addr(addr_).hash();
  else
    return 0;
  return Zel::wangHash32(a ^ len_);
}

std::string RouteKeyPrefix::stringValue() const {
  // A length too long for its family falls through to the raw form, so a malformed stored prefix
  // still prints: family 1 with length 40 starts "af1:" and ends "/40". The flood set of VLAN 100
  // has family 0x81 and prints as "af129:0064", 28 more zeros, then "/0".
  if (isIp() && len_ <= maxLenOf(af_)) return ipPrefix().stringValue();
  if (*this == RouteKeyPrefix()) return {};
  std::string out = fmt::format("af{}:", af_);
  for (auto b : addr_) out += fmt::format("{:02x}", b);
  out += fmt::format("/{}", len_);
  return out;
}

IpGenRouteKey::IpGenRouteKey(Nivo::IpGenPrefix const &source, Nivo::IpGenPrefix const &group) {
  Nivo::IpGenPrefix s = source;
  if (s.af() == Nivo::AddressFamily::unknown && s.len() == 0 && group.af() != Nivo::AddressFamily::unknown)
    s = Nivo::IpGenPrefix(zeroAddr(group.af()), 0);
  if (group.af() == Nivo::AddressFamily::unknown || s.af() != group.af())
    throw Zel::RangeException("Routing::Multicast::Fib::IpGenRouteKey: source and group families differ");
  src = RouteKeyPrefix(s);
  grp = RouteKeyPrefix(group);
}

// Addresses become host prefixes, and an empty one becomes the empty prefix, so the prefix
// constructor decides: an empty source means (*,G), an empty group throws.
IpGenRouteKey::IpGenRouteKey(Nivo::IpGenAddr const &source, Nivo::IpGenAddr const &group)
    : IpGenRouteKey(source ? Nivo::IpGenPrefix(source, Nivo::IpGenPrefix::maxLen(source.af())) : Nivo::IpGenPrefix(),
                    group ? Nivo::IpGenPrefix(group, Nivo::IpGenPrefix::maxLen(group.af())) : Nivo::IpGenPrefix()) {}

// The common form of the VLAN-based kinds. VLAN 300 (0x012C) puts 0x01 and 0x2C in the first two
// bytes, and kind 1 gives family byte 0x81.
IpGenRouteKey IpGenRouteKey::l2Key(RouteKeyType kind, Bridging::VlanId vlan) {
  RouteKeyPrefix::Bytes b{};
  b[0] = static_cast<std::uint8_t>(vlan.value() >> 8);
  b[1] = static_cast<std::uint8_t>(vlan.value());
  return IpGenRouteKey(RouteKeyPrefix(b, 0, static_cast<std::uint8_t>(l2FamilyMark | static_cast<std::uint8_t>(kind))),
                       RouteKeyPrefix());
}

IpGenRouteKey IpGenRouteKey::makeRouteKeyVlanFloodset(Bridging::VlanId vlan) {
  return l2Key(RouteKeyType::vlanFloodset, vlan);
}
IpGenRouteKey IpGenRouteKey::makeRouteKeyMulticastFloodset(Bridging::VlanId vlan) {
  return l2Key(RouteKeyType::multicastFloodset, vlan);
}
IpGenRouteKey IpGenRouteKey::makeRouteKeyVxlanCoreSideFloodset(Bridging::VlanId vlan) {
  return l2Key(RouteKeyType::vxlanCoreSideFloodset, vlan);
}
IpGenRouteKey IpGenRouteKey::makeRouteKeyMulticastV6Floodset(Bridging::VlanId vlan) {
  return l2Key(RouteKeyType::multicastV6Floodset, vlan);
}

IpGenRouteKey IpGenRouteKey::makeRouteKeyEthGroup(Bridging::VlanId vlan, Nivo::EthAddr const &eth) {
  IpGenRouteKey k = l2Key(RouteKeyType::ethGroup, vlan);
  // A prefix has no setters, so its bytes are copied, extended after the VLAN and built into a new
  // prefix with the same family byte.
  RouteKeyPrefix::Bytes b = k.src.addr();
  for (std::size_t i = 0; i < 6; ++i) b[2 + i] = eth.bytes()[i];
  k.src = RouteKeyPrefix(b, 0, k.src.af());
  return k;
}

IpGenRouteKey IpGenRouteKey::makeRouteKeyEvpnMultihomeFloodset(Bridging::VlanId vlan, Nivo::IpGenAddr const &tepIp) {
  IpGenRouteKey k = l2Key(RouteKeyType::evpnMultihomeFloodset, vlan);
  // Without a TEP the group stays all zero, which evpnTepIp() reads back as the empty address.
  if (tepIp) k.grp = RouteKeyPrefix(Nivo::IpGenPrefix(tepIp, Nivo::IpGenPrefix::maxLen(tepIp.af())));
  return k;
}

// Does not go through l2Key because bytes 0-1 hold the group's kind here. Kind 2 with index
// 0x01020304 is stored as 00 02 01 02 03 04.
IpGenRouteKey IpGenRouteKey::makeRouteKeyMcastGroup(::Multicast::Group::GroupKey const &g) {
  RouteKeyPrefix::Bytes b{};
  b[0] = static_cast<std::uint8_t>(g.kind >> 8);
  b[1] = static_cast<std::uint8_t>(g.kind);
  for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<std::uint8_t>(g.index >> (24 - 8 * i));
  return IpGenRouteKey(
      RouteKeyPrefix(b, 0,
                     static_cast<std::uint8_t>(l2FamilyMark | static_cast<std::uint8_t>(RouteKeyType::mcastGroup))),
      RouteKeyPrefix());
}

bool IpGenRouteKey::isL2Route() const noexcept {
  RouteKeyType const k = kind();
  return k != RouteKeyType::invalid && k != RouteKeyType::mroute;
}

Nivo::IpGenPrefix IpGenRouteKey::source() const {
  return kind() == RouteKeyType::mroute ? src.ipPrefix() : Nivo::IpGenPrefix();
}
Nivo::IpGenPrefix IpGenRouteKey::group() const {
  return kind() == RouteKeyType::mroute ? grp.ipPrefix() : Nivo::IpGenPrefix();
}

Nivo::AddressFamily IpGenRouteKey::af() const noexcept {
  if (kind() != RouteKeyType::mroute) return Nivo::AddressFamily::unknown;
  // The source's family is enough, since kind() reports mroute only when both prefixes have the
  // same one. The cast relies on the stored numbers being those of Nivo::AddressFamily.
  return static_cast<Nivo::AddressFamily>(src.af());
}

std::uint16_t IpGenRouteKey::vlanIdValue() const noexcept {
  RouteKeyType const k = kind();
  // In an mcastGroup key the first two bytes are the group's kind, which would otherwise be read
  // as a VLAN.
  if (!isL2Route() || k == RouteKeyType::mcastGroup) return 0;
  return static_cast<std::uint16_t>(src.addr()[0] << 8 | src.addr()[1]);
}

Bridging::VlanIdOrNone IpGenRouteKey::vlanId() const noexcept {
  std::uint16_t const v = vlanIdValue();
  if (v > Bridging::VlanIdOrNone::max()) return Bridging::VlanIdOrNone();
  return Bridging::VlanIdOrNone(static_cast<std::uint32_t>(v));
}

Nivo::EthAddr IpGenRouteKey::ethAddr() const noexcept {
  if (kind() != RouteKeyType::ethGroup) return Nivo::EthAddr();
  Nivo::EthAddr::Bytes b{};
  for (std::size_t i = 0; i < 6; ++i) b[i] = src.addr()[2 + i];
  return Nivo::EthAddr(b);
}

Nivo::IpGenAddr IpGenRouteKey::evpnTepIp() const {
  // For L2 keys kind() looks at the source's family byte alone, so a group prefix taken from the
  // stored layout has not been checked yet; its family and length are tested before ipPrefix()
  // uses them.
  if (kind() != RouteKeyType::evpnMultihomeFloodset || !grp.isIp() || grp.len() > maxLenOf(grp.af()))
    return Nivo::IpGenAddr();
  return grp.ipPrefix().addr();
}

::Multicast::Group::GroupKey IpGenRouteKey::mcastGroup() const noexcept {
  if (kind() != RouteKeyType::mcastGroup) return ::Multicast::Group::GroupKey();
  auto const &b = src.addr();
  std::uint32_t index = 0;
  // Rebuilds the index high byte first, mirroring the shifts in makeRouteKeyMcastGroup.
  for (int i = 0; i < 4; ++i) index = index << 8 | b[2 + i];
  return ::Multicast::Group::GroupKey(static_cast<std::uint16_t>(b[0] << 8 | b[1]), index);
}

std::string IpGenRouteKey::pretty() const {
  RouteKeyType const k = kind();
  switch (k) {
    case RouteKeyType::invalid: return "invalid";
    case RouteKeyType::mroute: {
      auto text = [](Nivo::IpGenPrefix const &p) { return p.isHost() ? p.addr().stringValue() : p.stringValue(); };
      Nivo::IpGenPrefix const s = source();
      return fmt::format("({}, {})", s.len() == 0 ? std::string("*") : text(s), text(group()));
    }
    // Prints the raw VLAN, here and below, so that an out-of-range stored value such as 4095 stays
    // visible in traces.
    case RouteKeyType::ethGroup: return fmt::format("ethGroup({}, {})", vlanIdValue(), ethAddr().stringValue());
    case RouteKeyType::evpnMultihomeFloodset:
      return fmt::format("evpnMultihomeFloodset({}, {})", vlanIdValue(), evpnTepIp().stringValue());
    case RouteKeyType::mcastGroup: {
      auto const g = mcastGroup();
      return fmt::format("mcastGroup({}, {})", g.kind, g.index);
    }
    // The four flood-set kinds identified by VLAN alone, as in "vlanFloodset(100)". A new kind
    // with more identity needs its own case, or distinct keys would print alike.
    default: return fmt::format("{}({})", Zel::enumText(k), vlanIdValue());
  }
}

}  // namespace Routing::Multicast::Fib
