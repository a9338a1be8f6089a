/*
 * Checks three types that pair an address with a length: an IPv4 prefix, a prefix of either
 * family, and an address with a mask whose subnet is derived from it. Values are built from text
 * or from parts, then printed, compared, hashed and converted into one another. Two kinds of error
 * are kept apart: malformed text throws Zel::ParseException, while a readable length beyond the
 * family's limit throws Zel::RangeException with a fixed message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nivo/IpGenAddrWithMask.h"
#include "nivo/IpGenPrefix.h"
#include "nivo/Prefix.h"
#include "zel/Assert.h"

namespace {

using Nivo::AddressFamily;
using Nivo::IpGenAddr;
using Nivo::IpGenAddrWithMask;
using Nivo::IpGenPrefix;
using Nivo::Prefix;

// Takes a callable so that the throwing expression runs inside the try. An exception of another
// type is not caught here and fails the test through gtest.
void expectRange(std::function<void()> const &f, char const *text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST(PrefixTest, Ipv4PrefixTextAndRange) {
  EXPECT_EQ(Prefix().stringValue(), "0.0.0.0/0");
  EXPECT_EQ(Prefix("10.0.0.0/8").stringValue(), "10.0.0.0/8");
  EXPECT_EQ(Prefix("10.0.0.0/8"), Prefix(Nivo::IpAddr(0x0a000000), 8));
  EXPECT_TRUE(Prefix("10.1.1.1/32").isHost());
  expectRange([] { Prefix(Nivo::IpAddr(), 33); }, "Nivo::Prefix::len > 32 not allowed");
  expectRange([] { Prefix("1.0.0.0/33"); }, "Nivo::Prefix::len > 32 not allowed");
  for (char const *bad : {"10.0.0.0", "10.0.0.0/", "10.0.0.0/x", "/8", "::/0", ""})
    EXPECT_THROW(Prefix{bad}, Zel::ParseException) << bad;
  // Address first, then length.
  EXPECT_LT(Prefix("10.0.0.0/24"), Prefix("10.0.0.0/25"));
  EXPECT_LT(Prefix("10.0.0.0/25"), Prefix("10.0.0.1/8"));
}

TEST(PrefixTest, GenericPrefixTextAndRange) {
  EXPECT_EQ(IpGenPrefix().stringValue(), "");
  EXPECT_EQ(IpGenPrefix().af(), AddressFamily::unknown);
  EXPECT_EQ(IpGenPrefix("10.1.0.0/16").stringValue(), "10.1.0.0/16");
  EXPECT_EQ(IpGenPrefix("::/0").stringValue(), "::/0");
  EXPECT_EQ(IpGenPrefix("FF00::/8").stringValue(), "ff00::/8");
  EXPECT_EQ(IpGenPrefix(""), IpGenPrefix());
  EXPECT_NE(IpGenPrefix("0.0.0.0/0"), IpGenPrefix());
  EXPECT_EQ(IpGenPrefix::fromV4Prefix(Nivo::IpAddr(0x0a000000), 8), IpGenPrefix("10.0.0.0/8"));
  EXPECT_EQ(IpGenPrefix::fromV6Prefix(Nivo::Ip6Addr("2001:db8::"), 32), IpGenPrefix("2001:db8::/32"));
  expectRange([] { IpGenPrefix::fromV6Prefix(Nivo::Ip6Addr(), 129); }, "Nivo::IpGenPrefix::len > 128 not allowed");
  expectRange([] { IpGenPrefix("10.0.0.0/40"); }, "Nivo::IpGenPrefix::len > 32 not allowed");
  // The limit follows the family: 32, 128, or 0 when there is no address, so an empty prefix can
  // have no length but 0.
  expectRange([] { IpGenPrefix(IpGenAddr(), 1); }, "Nivo::IpGenPrefix::len > 0 not allowed");
  for (char const *bad : {"10.0.0.0", "/8", "10.0.0.0/-1", "::1/", "x/8"})
    EXPECT_THROW(IpGenPrefix{bad}, Zel::ParseException) << bad;
}

TEST(PrefixTest, IsHostPerFamily) {
  EXPECT_TRUE(IpGenPrefix("10.0.0.1/32").isHost());
  EXPECT_FALSE(IpGenPrefix("10.0.0.0/31").isHost());
  EXPECT_TRUE(IpGenPrefix("2001:db8::1/128").isHost());
  EXPECT_FALSE(IpGenPrefix("2001:db8::/32").isHost());
  // The empty prefix has length 0, which is also its family's limit, yet it is not a host;
  // comparing length with limit is not enough.
  EXPECT_FALSE(IpGenPrefix().isHost());
}

TEST(PrefixTest, Ipv4PrefixConvertsToAndFromTheGenericPrefix) {
  Prefix const p("192.168.0.0/16");
  IpGenPrefix const g = p;
  EXPECT_EQ(g, IpGenPrefix("192.168.0.0/16"));
  EXPECT_EQ(Prefix(g), p);
  EXPECT_EQ(Prefix(IpGenPrefix()), Prefix());
  EXPECT_THROW(Prefix(IpGenPrefix("::/0")), Zel::AssertionFailure);
}

TEST(PrefixTest, GenericPrefixOrderAndHash) {
  // The order is family, then address, then length, with the empty prefix ahead of both families.
  EXPECT_LT(IpGenPrefix(), IpGenPrefix("0.0.0.0/0"));
  EXPECT_LT(IpGenPrefix("10.0.0.0/8"), IpGenPrefix("::/0"));
  EXPECT_LT(IpGenPrefix("10.0.0.0/8"), IpGenPrefix("10.0.0.0/9"));
  EXPECT_EQ(IpGenPrefix("10.0.0.0/8").hash(), IpGenPrefix("10.0.0.0/8").hash());
  EXPECT_NE(IpGenPrefix("10.0.0.0/8").hash(), IpGenPrefix("10.0.0.0/9").hash());
}

TEST(PrefixTest, AddressWithMaskSubnet) {
  struct Case {
    char const *addr;
    char const *subnet;
  };
  // Bits past the length are cleared, also inside a byte. For /35, three bits of the third group
  // remain, so ffff becomes e000; for /20, the upper half of the third octet remains, so 2 becomes
  // 0.
  for (Case c :
       {Case{"10.1.2.3/16", "10.1.0.0/16"}, Case{"10.1.2.3/20", "10.1.0.0/20"}, Case{"10.1.2.3/0", "0.0.0.0/0"},
        Case{"10.1.2.3/32", "10.1.2.3/32"}, Case{"2001:db8:1:2::1/64", "2001:db8:1:2::/64"},
        Case{"2001:db8:ffff::1/35", "2001:db8:e000::/35"}, Case{"::/0", "::/0"}}) {
    IpGenAddrWithMask const a(c.addr);
    // The text keeps the host bits; only subnet() drops them.
    EXPECT_EQ(a.stringValue(), c.addr);
    EXPECT_EQ(a.subnet(), IpGenPrefix(c.subnet)) << c.addr;
  }
  EXPECT_EQ(IpGenAddrWithMask().subnet(), IpGenPrefix());
  EXPECT_EQ(IpGenAddrWithMask().stringValue(), "");
  // The family's zero address with length 0 is an address, not the empty one.
  EXPECT_NE(IpGenAddrWithMask("0.0.0.0/0"), IpGenAddrWithMask());
  expectRange([] { IpGenAddrWithMask("10.0.0.1/33"); }, "Nivo::IpGenAddrWithMask::len > 32 not allowed");
}

}  // namespace
