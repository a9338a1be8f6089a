/*
 * Turns address text into values and checks what comes back: canonical text, family, byte and
 * numeric order, hashes and multicast mappings, for the generic IP address and for the Ethernet
 * address. Larger tests loop over a local table and stream the input into the assertion, so a
 * failure names its row. Text enters through a constructor or Zel::fromString and leaves through
 * stringValue or fmt, while malformed text has to throw Zel::ParseException. The tests share no
 * state and may run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "nivo/EthAddr.h"
#include "nivo/IpGenAddr.h"
#include "zel/Assert.h"
#include "zel/Hash.h"

namespace {

using Nivo::AddressFamily;
using Nivo::IpGenAddr;

// The empty string and the unknown family stand for each other in both directions, so a default
// address has a text form that parses back. A zero address that has a family still prints as
// digits.
TEST(IpGenAddrTest, TextOfEachFamily) {
  EXPECT_EQ(IpGenAddr().stringValue(), "");
  EXPECT_EQ(IpGenAddr().af(), AddressFamily::unknown);
  EXPECT_EQ(IpGenAddr(Nivo::IpAddr()).stringValue(), "0.0.0.0");
  EXPECT_EQ(IpGenAddr(Nivo::Ip6Addr()).stringValue(), "::");
  EXPECT_EQ(IpGenAddr("10.1.2.3").stringValue(), "10.1.2.3");
  EXPECT_EQ(IpGenAddr("10.1.2.3").af(), AddressFamily::ipv4);
  EXPECT_EQ(IpGenAddr("255.255.255.255").v4Addr().value(), 0xffffffffu);
  EXPECT_EQ(IpGenAddr("ff02::1").af(), AddressFamily::ipv6);
  EXPECT_EQ(IpGenAddr(""), IpGenAddr());
}

TEST(IpGenAddrTest, Rfc5952Forms) {
  struct Case {
    char const *in;
    char const *out;
  };
  for (Case c : {
           Case{"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
           Case{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
           Case{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // equal runs: the first
           Case{"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longest run
           Case{"0:0:0:0:0:0:0:0", "::"},
           Case{"0:0:0:0:0:0:0:1", "::1"},
           Case{"1:0:0:0:0:0:0:0", "1::"},
           Case{"0:2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
           Case{"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
           Case{"FE80::00AB:0001", "fe80::ab:1"},
           Case{"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
           Case{"0:0:0:0:0:ffff:c000:0201", "::ffff:192.0.2.1"},
           Case{"::192.0.2.1", "::c000:201"},
       }) {
    IpGenAddr const a(c.in);
    EXPECT_EQ(a.stringValue(), c.out) << c.in;
    // Reading the shortened text back proves that no group was lost: in 2001:0:0:1::1 the :: must
    // expand to three zero groups to make eight.
    EXPECT_EQ(IpGenAddr(a.stringValue()), a) << c.out;
  }
}

// The rows cover a missing and an extra octet, an octet above 255, a leading zero, a sign, a
// non-hex digit, a misused or repeated ::, a ninth group and a leading space.
TEST(IpGenAddrTest, MalformedTextIsAParseError) {
  for (char const *text : {"1.2.3", "256.1.1.1", "1.2.3.4.5", "01.2.3.4", "1.2.3.-4", "gg::1", "1:::2",
                           "2001:db8::1::2", "1:2:3:4:5:6:7:8:9", "x", " 1.2.3.4"}) {
    EXPECT_THROW(IpGenAddr{text}, Zel::ParseException) << text;
  }
  EXPECT_THROW(Zel::fromString<IpGenAddr>("1.2.3.4 "), Zel::ParseException);
  // The single-family types refuse the other family's text, although IpGenAddr accepts both of
  // these strings.
  EXPECT_THROW(Nivo::IpAddr("::1"), Zel::ParseException);
  EXPECT_THROW(Nivo::Ip6Addr("1.2.3.4"), Zel::ParseException);
}

TEST(IpGenAddrTest, MulticastRanges) {
  struct Case {
    char const *addr;
    bool mcast;
  };
  for (Case c : {Case{"224.0.0.0", true}, Case{"239.255.255.255", true}, Case{"223.255.255.255", false},
                 Case{"240.0.0.0", false}, Case{"ff00::", true}, Case{"ff02::1", true}, Case{"fe80::1", false},
                 Case{"", false}}) {
    EXPECT_EQ(IpGenAddr(c.addr).isMulticast(), c.mcast) << c.addr;
  }
  EXPECT_TRUE(Nivo::IpAddr("239.1.1.1").isMulticast());
  EXPECT_TRUE(Nivo::Ip6Addr("ff05::1").isMulticast());
}

TEST(IpGenAddrTest, MulticastEtherAddress) {
  struct Case {
    char const *group;
    char const *mac;
  };
  // IPv4 groups keep their low 23 bits behind 01:00:5e, so the top bit of the second octet is
  // lost: 129 is 0x81 and becomes 01, 128 becomes 00. Different groups can therefore share a MAC.
  // IPv6 groups keep their last 32 bits behind 33:33, so ff05::1:3 ends in 00:01:00:03.
  for (Case c : {Case{"239.129.1.2", "01:00:5e:01:01:02"}, Case{"224.128.0.1", "01:00:5e:00:00:01"},
                 Case{"239.1.1.1", "01:00:5e:01:01:01"}, Case{"ff05::1:3", "33:33:00:01:00:03"},
                 Case{"ff02::1:ff12:3456", "33:33:ff:12:34:56"}, Case{"", "00:00:00:00:00:00"}}) {
    EXPECT_EQ(IpGenAddr(c.group).mcastEtherAddress().stringValue(), c.mac) << c.group;
  }
}

TEST(IpGenAddrTest, OrderedByFamilyThenBytes) {
  EXPECT_LT(IpGenAddr(), IpGenAddr("0.0.0.0"));
  EXPECT_LT(IpGenAddr("255.255.255.255"), IpGenAddr("::"));
  EXPECT_LT(IpGenAddr("9.0.0.0"), IpGenAddr("10.0.0.0"));
  EXPECT_LT(IpGenAddr("10.0.0.9"), IpGenAddr("10.0.0.10"));
  EXPECT_LT(IpGenAddr("::ffff"), IpGenAddr("1::"));
  // 0.0.0.0 and :: are addresses, unlike no address.
  EXPECT_NE(IpGenAddr("0.0.0.0"), IpGenAddr());
  EXPECT_TRUE(IpGenAddr("0.0.0.0"));
  EXPECT_FALSE(IpGenAddr());
}

TEST(IpGenAddrTest, FamilyAccessorsAssertOnTheOtherFamily) {
  EXPECT_EQ(IpGenAddr("10.0.0.1").v4Addr(), Nivo::IpAddr(0x0a000001));
  EXPECT_EQ(IpGenAddr("::1").v6Addr(), Nivo::Ip6Addr("::1"));
  EXPECT_EQ(IpGenAddr().v4Addr(), Nivo::IpAddr());
  EXPECT_THROW(IpGenAddr("::1").v4Addr(), Zel::AssertionFailure);
  EXPECT_THROW(IpGenAddr("10.0.0.1").v6Addr(), Zel::AssertionFailure);
}

TEST(IpGenAddrTest, Hashes) {
  Nivo::Ip6Addr const a("2001:db8::1");
  Zel::Hash h(0);
  // The IPv6 hash must equal one mix of the 16 address bytes into a hasher seeded with 0; mixing
  // in a length or family as well would break this.
  h.hashMix(a.bytes().data(), 16);
  EXPECT_EQ(a.hash(), h.result());
  EXPECT_EQ(IpGenAddr("10.0.0.1").hash(), IpGenAddr("10.0.0.1").hash());
  EXPECT_NE(IpGenAddr("10.0.0.1").hash(), IpGenAddr("10.0.0.2").hash());
  // The family takes part: 0.0.0.0 and :: share their bytes.
  EXPECT_NE(IpGenAddr("0.0.0.0").hash(), IpGenAddr("::").hash());
}

TEST(IpGenAddrTest, IpAddrHostAndNetworkOrder) {
  Nivo::IpAddr const a("10.1.2.3");
  // The first octet is the most significant: 10, 1, 2, 3 gives 0x0a010203 whatever the machine's
  // byte order, while bytes() holds the octets in written order.
  EXPECT_EQ(a.value(), 0x0a010203u);
  EXPECT_EQ(a.bytes(), (Nivo::IpAddr::Bytes{10, 1, 2, 3}));
  EXPECT_EQ(Nivo::IpAddr(0x0a010203u), a);
  EXPECT_LT(Nivo::IpAddr("9.255.255.255"), a);
}

TEST(IpGenAddrTest, TextFormsInsideValues) {
  std::string attr;
  Zel::writeAttrText(attr, IpGenAddr("ff02::1"));
  // Attribute text adds quotes that stringValue lacks, which lets an empty address be written as
  // '' inside a larger value.
  EXPECT_EQ(attr, "'ff02::1'");
  Zel::CharRange r(attr);
  EXPECT_EQ(Zel::readAttrText<IpGenAddr>(r), IpGenAddr("ff02::1"));
  Zel::CharRange empty("''");
  EXPECT_EQ(Zel::readAttrText<IpGenAddr>(empty), IpGenAddr());
  EXPECT_EQ(fmt::format("{}|{}", IpGenAddr("10.0.0.1"), IpGenAddr()), "10.0.0.1|");
}

TEST(EthAddrTest, TextIsLowerCaseWithColons) {
  Nivo::EthAddr const a("01:00:5E:0A:Bc:ff");
  EXPECT_EQ(a.stringValue(), "01:00:5e:0a:bc:ff");
  EXPECT_EQ(fmt::format("{}", a), "01:00:5e:0a:bc:ff");
  EXPECT_EQ(Nivo::EthAddr().stringValue(), "00:00:00:00:00:00");
  EXPECT_EQ(Zel::fromString<Nivo::EthAddr>("00:1c:73:00:00:01"), Nivo::EthAddr({0x00, 0x1c, 0x73, 0, 0, 1}));
  // Parsing wants exactly six colon-separated groups of two hex digits. Empty text is an error
  // here, unlike for IpGenAddr, because the none address is spelled out as zeros.
  for (char const *bad :
       {"01:00:5e:00:00", "01-00-5e-00-00-01", "01:00:5e:00:00:0g", "1:0:5e:0:0:1", "01:00:5e:00:00:01:02", ""}) {
    EXPECT_THROW(Nivo::EthAddr{bad}, Zel::ParseException) << bad;
  }
}

TEST(EthAddrTest, NoneGroupBitAndIpMulticastPrefixes) {
  struct Case {
    char const *mac;
    bool none, group, v4, v6;
  };
  // The group bit is the lowest bit of the first octet, so 01 and 33 have it and 00 does not. The
  // multicast prefixes are matched in full: 01:00:5f and 33:32 miss by one octet and count as
  // plain group addresses.
  for (Case c :
       {Case{"00:00:00:00:00:00", true, false, false, false}, Case{"01:00:5e:01:02:03", false, true, true, false},
        Case{"01:00:5f:01:02:03", false, true, false, false}, Case{"33:33:00:00:00:01", false, true, false, true},
        Case{"01:80:c2:00:00:0e", false, true, false, false}, Case{"00:1c:73:00:00:01", false, false, false, false},
        Case{"33:32:00:00:00:01", false, true, false, false}}) {
    Nivo::EthAddr const a(c.mac);
    EXPECT_EQ(a.isNone(), c.none) << c.mac;
    EXPECT_EQ(static_cast<bool>(a), !c.none) << c.mac;
    EXPECT_EQ(a.isGroup(), c.group) << c.mac;
    EXPECT_EQ(a.isIpv4McastMac(), c.v4) << c.mac;
    EXPECT_EQ(a.isIpv6McastMac(), c.v6) << c.mac;
  }
  EXPECT_LT(Nivo::EthAddr("00:ff:ff:ff:ff:ff"), Nivo::EthAddr("01:00:00:00:00:00"));
}

}  // namespace
