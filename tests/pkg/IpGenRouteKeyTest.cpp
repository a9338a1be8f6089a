/*
 * Pins down the route key that names either a multicast route, by source and group prefix, or one
 * of several L2 floodset and group kinds. The first tests build keys through the factories and
 * constructors and read them back through the accessors. Later ones work on the stored layout
 * itself: raw prefixes of address bytes, length and family are used to check order, hashing,
 * tolerance of odd content and the exact text form. The last two cover the numbers of the key
 * kinds and the reserved values of RpaIndex.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "pkg/routing/IpGenRouteKey.h"
#include "zel/Collections.h"
#include "zel/Exception.h"

namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyPrefix;
using Routing::Multicast::Fib::RouteKeyType;
using Routing::Multicast::Fib::RpaIndex;
namespace Fib = Routing::Multicast::Fib;

Bridging::VlanId vlan(unsigned v) { return Bridging::VlanId(v); }
Nivo::IpGenAddr ip(char const *s) { return Nivo::IpGenAddr(std::string_view(s)); }
// Throws when the two addresses are of different families, which the mixed-family test relies on.
IpGenRouteKey sg(char const *s, char const *g) { return IpGenRouteKey(ip(s), ip(g)); }

struct FactoryCase {
  IpGenRouteKey key;
  RouteKeyType kind;
  // 0 for a kind that carries no VLAN, as in the mcastGroup row.
  std::uint16_t vlan;
  std::string pretty;
};

TEST(IpGenRouteKeyTest, FactoriesGiveTheirKindIdentityAndText) {
  Nivo::EthAddr const eth(std::string_view("01:00:5e:01:02:03"));
  std::vector<FactoryCase> const cases = {
      {Fib::makeRouteKeyVlanFloodset(vlan(10)), RouteKeyType::vlanFloodset, 10, "vlanFloodset(10)"},
      {Fib::makeRouteKeyMulticastFloodset(vlan(11)), RouteKeyType::multicastFloodset, 11, "multicastFloodset(11)"},
      {Fib::makeRouteKeyEthGroup(vlan(12), eth), RouteKeyType::ethGroup, 12, "ethGroup(12, 01:00:5e:01:02:03)"},
      {Fib::makeRouteKeyVxlanCoreSideFloodset(vlan(4094)), RouteKeyType::vxlanCoreSideFloodset, 4094,
       "vxlanCoreSideFloodset(4094)"},
      {Fib::makeRouteKeyEvpnMultihomeFloodset(vlan(14), ip("10.1.1.1")), RouteKeyType::evpnMultihomeFloodset, 14,
       "evpnMultihomeFloodset(14, 10.1.1.1)"},
      {Fib::makeRouteKeyEvpnMultihomeFloodset(vlan(14), ip("2001:db8::1")), RouteKeyType::evpnMultihomeFloodset, 14,
       "evpnMultihomeFloodset(14, 2001:db8::1)"},
      {Fib::makeRouteKeyMulticastV6Floodset(vlan(1)), RouteKeyType::multicastV6Floodset, 1, "multicastV6Floodset(1)"},
      {Fib::makeRouteKeyMcastGroup({3, 70000}), RouteKeyType::mcastGroup, 0, "mcastGroup(3, 70000)"},
  };
  // Ordered by the key's own compare, so two keys that wrongly compare equal leave the set short.
  // The two evpnMultihomeFloodset rows share VLAN 14 and are told apart by their address alone.
  std::set<IpGenRouteKey> distinct;
  for (auto const &c : cases) {
    SCOPED_TRACE(c.pretty);
    EXPECT_EQ(c.key.kind(), c.kind);
    EXPECT_TRUE(c.key.isL2Route());
    EXPECT_EQ(c.key.vlanId().value(), c.vlan);
    EXPECT_EQ(c.key.pretty(), c.pretty);
    // An L2 key has no (S,G) part.
    EXPECT_FALSE(c.key.source());
    EXPECT_FALSE(c.key.group());
    EXPECT_EQ(c.key.af(), Nivo::AddressFamily::unknown);
    distinct.insert(c.key);
  }
  EXPECT_EQ(distinct.size(), cases.size());
  EXPECT_EQ(cases[2].key.ethAddr(), eth);
  EXPECT_EQ(cases[4].key.evpnTepIp(), ip("10.1.1.1"));
  EXPECT_EQ(cases[5].key.evpnTepIp(), ip("2001:db8::1"));
  // 70000 is above 65535, so a second number cut to 16 bits would come back as 4464.
  EXPECT_EQ(cases[7].key.mcastGroup(), (Multicast::Group::GroupKey{3, 70000}));
  // Accessors of the other kinds give defaults.
  EXPECT_FALSE(cases[0].key.ethAddr());
  EXPECT_FALSE(cases[0].key.evpnTepIp());
  EXPECT_FALSE(cases[0].key.mcastGroup());
}

TEST(IpGenRouteKeyTest, SameKindDifferentIdentityDiffers) {
  EXPECT_NE(Fib::makeRouteKeyVlanFloodset(vlan(10)), Fib::makeRouteKeyVlanFloodset(vlan(11)));
  EXPECT_NE(Fib::makeRouteKeyVlanFloodset(vlan(10)), Fib::makeRouteKeyMulticastFloodset(vlan(10)));
  EXPECT_NE(Fib::makeRouteKeyMulticastFloodset(vlan(10)), Fib::makeRouteKeyMulticastV6Floodset(vlan(10)));
  EXPECT_NE(Fib::makeRouteKeyEvpnMultihomeFloodset(vlan(10), ip("1.1.1.1")),
            Fib::makeRouteKeyEvpnMultihomeFloodset(vlan(10), ip("1.1.1.2")));
  // The namespace function and the static member of the same name must build the same key.
  EXPECT_EQ(Fib::makeRouteKeyVlanFloodset(vlan(10)), IpGenRouteKey::makeRouteKeyVlanFloodset(vlan(10)));
  // Hash collections tell them apart too.
  Zel::HashSet<IpGenRouteKey> set;
  for (unsigned v = 1; v <= 50; ++v) {
    set.insert(Fib::makeRouteKeyVlanFloodset(vlan(v)));
    set.insert(Fib::makeRouteKeyMulticastFloodset(vlan(v)));
  }
  // 50 VLANs in two kinds each; a lower count would mean that keys of different kind or VLAN were
  // taken as equal.
  EXPECT_EQ(set.size(), 100u);
  EXPECT_TRUE(set.has(Fib::makeRouteKeyMulticastFloodset(vlan(7))));
}

TEST(IpGenRouteKeyTest, SourceGroupRoutes) {
  IpGenRouteKey const k = sg("10.0.0.1", "239.1.1.1");
  EXPECT_EQ(k.kind(), RouteKeyType::mroute);
  EXPECT_FALSE(k.isL2Route());
  EXPECT_FALSE(k.isStarG());
  EXPECT_EQ(k.af(), Nivo::AddressFamily::ipv4);
  EXPECT_EQ(k.source(), Nivo::IpGenPrefix(ip("10.0.0.1"), 32));
  EXPECT_EQ(k.groupAddr(), ip("239.1.1.1"));
  EXPECT_EQ(k.vlanId(), Bridging::VlanIdOrNone());
  EXPECT_EQ(k.pretty(), "(10.0.0.1, 239.1.1.1)");

  // (*,G): an empty source is length 0 in the group's family, however it is written.
  IpGenRouteKey const starG(Nivo::IpGenAddr(), ip("ff0e::1"));
  EXPECT_TRUE(starG.isStarG());
  EXPECT_EQ(starG.af(), Nivo::AddressFamily::ipv6);
  // The missing source equals ::/0 because the group is IPv6, and the bare group address equals
  // its /128 prefix.
  EXPECT_EQ(starG, IpGenRouteKey(Nivo::IpGenPrefix(ip("::"), 0), Nivo::IpGenPrefix(ip("ff0e::1"), 128)));
  EXPECT_EQ(starG.pretty(), "(*, ff0e::1)");
  // The group's length is printed only when it is shorter than a full address, so /8 shows here
  // while the /128 above does not.
  EXPECT_EQ(IpGenRouteKey(Nivo::IpGenPrefix(), Nivo::IpGenPrefix(ip("239.0.0.0"), 8)).pretty(), "(*, 239.0.0.0/8)");
}

TEST(IpGenRouteKeyTest, MixedFamiliesAreRefused) {
  // Caught by hand because the message is checked too. FAIL records a failure and returns from the
  // test; it throws nothing that the handler could mistake for the expected exception.
  try {
    sg("10.0.0.1", "ff0e::1");
    FAIL() << "no exception";
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Routing::Multicast::Fib::IpGenRouteKey: source and group families differ");
  }
  // With both prefixes empty there is no group to take a family from, so this constructor refuses
  // what the default constructor allows.
  EXPECT_THROW(IpGenRouteKey(Nivo::IpGenPrefix(), Nivo::IpGenPrefix()), Zel::RangeException);
}

TEST(IpGenRouteKeyTest, EmptyKeyIsInvalidAndSortsFirst) {
  IpGenRouteKey const empty;
  EXPECT_EQ(empty.kind(), RouteKeyType::invalid);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty);
  EXPECT_FALSE(empty.isL2Route());
  EXPECT_EQ(empty.pretty(), "invalid");
  // The keys are chosen near the low end. mcastGroup(0, 0) has zero for both its numbers and still
  // must sort after the empty key and test true, so a zero identity does not make a key empty.
  for (auto const &k : {sg("0.0.0.1", "224.0.0.1"), IpGenRouteKey(Nivo::IpGenAddr(), ip("224.0.0.0")),
                        Fib::makeRouteKeyVlanFloodset(vlan(1)), Fib::makeRouteKeyMcastGroup({0, 0})}) {
    EXPECT_LT(empty, k) << k.pretty();
    EXPECT_TRUE(k);
  }
}

// Keys compare as their fields do: source address bytes, length, family, then the group's. The
// cases differ from a base key in one byte of each field (bytes at the edges of the 8-byte words
// the compare reads, values across the sign bit), so a word read in the wrong byte order, a
// word boundary off by one or a signed byte compare shows as a wrong order.
TEST(IpGenRouteKeyTest, OrderAndEqualityFollowTheFieldsByteForByte) {
  // The reference order: std::tuple compares its elements from first to last and stops at the
  // first difference, so the key's own compare is held against a plain field-by-field one.
  auto const fieldOrder = [](IpGenRouteKey const &a, IpGenRouteKey const &b) {
    auto const fields = [](IpGenRouteKey const &k) {
      auto const &s = k.sourcePrefix();
      auto const &g = k.groupPrefix();
      return std::tuple(s.addr(), s.len(), s.af(), g.addr(), g.len(), g.af());
    };
    return fields(a) <=> fields(b);
  };
  RouteKeyPrefix::Bytes base{};
  // Bytes run upward from 0x41, so neighbours differ and a swapped pair is noticed. None of them
  // equals one of the four values written below, so each replacement really changes the key.
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::uint8_t>(0x41 + i);
  std::vector<IpGenRouteKey> keys = {IpGenRouteKey(), sg("10.0.0.1", "239.1.1.1"), sg("10.0.0.2", "239.1.1.1"),
                                     sg("2001:db8::1", "ff0e::1"),
                                     IpGenRouteKey(RouteKeyPrefix(base, 32, 1), RouteKeyPrefix(base, 32, 1))};
  // 0x00 lies below every base byte and the other three above. Read as a signed byte, 0x80 is -128
  // and would sort below 0x41, the opposite of the wanted order.
  for (std::uint8_t const v : {std::uint8_t{0x00}, std::uint8_t{0x7f}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
    for (std::size_t i = 0; i < base.size(); ++i) {
      auto b = base;
      b[i] = v;
      keys.emplace_back(RouteKeyPrefix(b, 32, 1), RouteKeyPrefix(base, 32, 1));
      keys.emplace_back(RouteKeyPrefix(base, 32, 1), RouteKeyPrefix(b, 32, 1));
    }
    // The same values serve as lengths and families, where many are not meaningful, such as length
    // 255 or family 128. The raw prefix keeps them as given, and the order must hold for them as
    // well.
    keys.emplace_back(RouteKeyPrefix(base, v, 1), RouteKeyPrefix(base, 32, 1));
    keys.emplace_back(RouteKeyPrefix(base, 32, v), RouteKeyPrefix(base, 32, 1));
    keys.emplace_back(RouteKeyPrefix(base, 32, 1), RouteKeyPrefix(base, v, 1));
    keys.emplace_back(RouteKeyPrefix(base, 32, 1), RouteKeyPrefix(base, 32, v));
  }
  // Each ordered pair is compared, a key with itself included, so both directions and equality are
  // covered. With 16 address bytes, a round adds 32 + 4 keys; four rounds and the 5 starting keys
  // make 149 keys and 22201 pairs.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = 0; j < keys.size(); ++j) {
      auto const &a = keys[i];
      auto const &b = keys[j];
      auto const want = fieldOrder(a, b);
      SCOPED_TRACE(fmt::format("keys {} and {}", i, j));
      // The operators are checked one by one because a type can define == apart from <=>, and the
      // two could then disagree.
      EXPECT_EQ(a <=> b, want);
      EXPECT_EQ(a < b, want < 0);
      EXPECT_EQ(a > b, want > 0);
      EXPECT_EQ(a <= b, want <= 0);
      EXPECT_EQ(a >= b, want >= 0);
      EXPECT_EQ(a == b, want == 0);
      EXPECT_EQ(a != b, want != 0);
    }
  }
  // The hash still reads every field.
  IpGenRouteKey const a(RouteKeyPrefix(base, 32, 1), RouteKeyPrefix(base, 32, 1));
  IpGenRouteKey const b(RouteKeyPrefix(base, 32, 1), RouteKeyPrefix(base, 32, 2));
  // These keys differ only in the group's family, the last field in the order, so a hash that
  // stopped short of it would give equal values.
  EXPECT_NE(a.hash(), b.hash());
}

// A key in the stored layout can come from another process: odd layouts read as invalid or as
// defaults, and never throw.
TEST(IpGenRouteKeyTest, MalformedLayoutsReadSafely) {
  RouteKeyPrefix::Bytes b{};
  // An unknown L2 mark.
  IpGenRouteKey const unknownKind(RouteKeyPrefix(b, 0, 0x8F), RouteKeyPrefix());
  // The mark 0x81 below reads as vlanFloodset; 0x8F has the same high bit but matches no kind.
  EXPECT_EQ(unknownKind.kind(), RouteKeyType::invalid);
  EXPECT_EQ(unknownKind.pretty(), "invalid");
  // An IPv4 prefix longer than 32.
  IpGenRouteKey const longPrefix(RouteKeyPrefix(b, 40, 1), RouteKeyPrefix(b, 32, 1));
  // The source alone is at fault, with length 40 in family 1, yet the whole key reads as invalid
  // although its group is a proper /32.
  EXPECT_EQ(longPrefix.kind(), RouteKeyType::invalid);
  EXPECT_FALSE(longPrefix.source());
  EXPECT_NO_THROW(longPrefix.stringValue());
  // A VLAN flood set of VLAN 5000.
  b[0] = 5000 >> 8;
  // 5000 is 0x1388, and the VLAN sits in the first two address bytes with the high byte first:
  // 0x13, then 0x88.
  b[1] = 5000 & 0xFF;
  IpGenRouteKey const badVlan(RouteKeyPrefix(b, 0, 0x81), RouteKeyPrefix());
  EXPECT_EQ(badVlan.kind(), RouteKeyType::vlanFloodset);
  // The raw accessor returns the stored number, while vlanId() gives none because 5000 is outside
  // the VLAN range. The kind stays readable, and the text shows the raw number.
  EXPECT_EQ(badVlan.vlanIdValue(), 5000);
  EXPECT_TRUE(badVlan.vlanId().isNone());
  EXPECT_EQ(badVlan.pretty(), "vlanFloodset(5000)");
}

TEST(IpGenRouteKeyTest, TextFormRoundTrips) {
  for (auto const &k : {IpGenRouteKey(), sg("10.0.0.1", "239.1.1.1"), IpGenRouteKey(Nivo::IpGenAddr(), ip("ff0e::1")),
                        Fib::makeRouteKeyEthGroup(vlan(12), Nivo::EthAddr(std::string_view("01:00:5e:01:02:03"))),
                        Fib::makeRouteKeyEvpnMultihomeFloodset(vlan(14), ip("2001:db8::1"))}) {
    std::string const text = k.stringValue();
    SCOPED_TRACE(text);
    // The empty key is among the cases, so the parser must accept a text with both prefixes empty.
    EXPECT_EQ(Zel::fromString<IpGenRouteKey>(text), k);
    EXPECT_EQ(fmt::format("{}", k), text);
  }
  EXPECT_EQ(sg("10.0.0.1", "239.1.1.1").stringValue(),
            "Value('Routing::Multicast::Fib::IpGenRouteKey', ** {'src': '10.0.0.1/32', 'grp': '239.1.1.1/32'})");
  // For an L2 key the source text spells out the raw layout: af129 is the family byte 0x81, the
  // leading 000a is VLAN 10, and /0 is the length. The unused group prefix is written as an empty
  // string.
  EXPECT_EQ(Fib::makeRouteKeyVlanFloodset(vlan(10)).stringValue(),
            "Value('Routing::Multicast::Fib::IpGenRouteKey', ** {'src': "
            "'af129:000a0000000000000000000000000000/0', 'grp': ''})");
  // zz are not hex digits, so the text is refused instead of giving a partly filled key.
  EXPECT_THROW(Zel::fromString<IpGenRouteKey>(
                   "Value('Routing::Multicast::Fib::IpGenRouteKey', ** {'src': 'af1:zz/0', 'grp': ''})"),
               Zel::DeserializationException);
}

// The hash shared with other processes: XOR of Thomas Wang's mix of (address ^ length) per prefix.
TEST(IpGenRouteKeyTest, SharedHashFollowsTheLayout) {
  IpGenRouteKey const k = sg("10.0.0.1", "239.1.1.1");
  std::uint32_t const s = Zel::wangHash32(0x0A000001u ^ 32u);
  std::uint32_t const g = Zel::wangHash32(0xEF010101u ^ 32u);
  // XOR does not depend on order, and two equal prefixes would cancel to 0, so unequal keys can
  // share this hash.
  EXPECT_EQ(k.sharedHash(), s ^ g);
  // Swapping the prefixes keeps it.
  EXPECT_EQ(IpGenRouteKey(k.groupPrefix(), k.sourcePrefix()).sharedHash(), k.sharedHash());
  // IPv6 uses the address's own hash.
  IpGenRouteKey const k6 = sg("2001:db8::1", "ff0e::1");
  EXPECT_EQ(k6.sharedHash(), Zel::wangHash32(ip("2001:db8::1").v6Addr().hash() ^ 128u) ^
                                 Zel::wangHash32(ip("ff0e::1").v6Addr().hash() ^ 128u));
  // Prefixes of other families contribute nothing.
  EXPECT_EQ(Fib::makeRouteKeyVlanFloodset(vlan(10)).sharedHash(), 0u);
  EXPECT_EQ(IpGenRouteKey().sharedHash(), 0u);
}

TEST(IpGenRouteKeyTest, RouteKeyTypeNamesAndConstants) {
  // The numbers are pinned one by one, so renumbering the enumeration fails here even where the
  // names still match.
  EXPECT_EQ(static_cast<unsigned>(Fib::mroute_), 8u);
  EXPECT_EQ(static_cast<unsigned>(Fib::multicastFloodset_), 2u);
  EXPECT_EQ(static_cast<unsigned>(Fib::multicastV6Floodset_), 7u);
  EXPECT_EQ(static_cast<unsigned>(Fib::evpnMultihomeFloodset_), 6u);
  EXPECT_EQ(static_cast<unsigned>(Fib::mcastGroup_), 4u);
  EXPECT_EQ(Fib::stringValue(RouteKeyType::vxlanCoreSideFloodset), "vxlanCoreSideFloodset");
  EXPECT_EQ(Fib::RouteKeyTypeInstance(5u), RouteKeyType::vxlanCoreSideFloodset);
  // 8 is the highest number in use, so 9 must be refused rather than cast to a kind without a
  // name.
  EXPECT_THROW(Fib::RouteKeyTypeInstance(9u), Zel::RangeException);
}

TEST(RpaIndexTest, SpecialValues) {
  struct Case {
    std::uint16_t v;
    bool none, noneAssignable, notSet, assigned;
  };
  // The rows sit at the edges of the ranges: 0 is none, 1 to 65533 are assigned, and the top two
  // values are reserved. Each row has exactly one flag true, so the four predicates must not
  // overlap.
  for (auto const &c :
       {Case{0, true, false, false, false}, Case{1, false, false, false, true}, Case{65533, false, false, false, true},
        Case{65534, false, true, false, false}, Case{65535, false, false, true, false}}) {
    RpaIndex const r(c.v);
    SCOPED_TRACE(c.v);
    EXPECT_EQ(r.isNone(), c.none);
    EXPECT_EQ(r.isNoneAssignable(), c.noneAssignable);
    EXPECT_EQ(r.isNotSet(), c.notSet);
    EXPECT_EQ(r.isAssigned(), c.assigned);
    EXPECT_EQ(Zel::fromString<RpaIndex>(r.stringValue()), r);
  }
  EXPECT_EQ(RpaIndex(), RpaIndex::none());
  EXPECT_EQ(RpaIndex::notSet().value(), 65535);
  EXPECT_EQ(RpaIndex::noneAssignable().value(), 65534);
  // One more than 16 bits can hold. Cut down it would become 0, which reads as none, so the parser
  // has to throw.
  EXPECT_THROW(Zel::fromString<RpaIndex>("65536"), Zel::RangeException);
}

}  // namespace
