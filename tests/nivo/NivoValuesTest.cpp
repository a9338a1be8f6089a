/*
 * Checks small network value types on their own, then as fields of one composite key. The key gets
 * its text, parsing, comparison and hash from its field list, and the later tests send keys
 * through those paths and compare with literal text or a hash mixed by hand. Bad input is judged
 * by the exception type together with its message or the attribute it names.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "nivo/MplsLabel.h"
#include "nivo/NamespaceName.h"
#include "nivo/Prefix.h"
#include "zel/Optional.h"
#include "zel/ValueFields.h"

namespace Fanorel {
// A key of network values, built the way later value types are.
struct PrefixIntfKey {
  Nivo::Prefix prefix;
  Nivo::IntfId intfId;
  Nivo::AddressFamily af = Nivo::AddressFamily::ipv4;
  Zel::Optional<Nivo::IpGenAddr> rp;
  PrefixIntfKey() = default;
  // Sets neither af nor rp, so they keep their defaults of ipv4 and no value.
  PrefixIntfKey(Nivo::Prefix p, Nivo::IntfId i) : prefix(p), intfId(i) {}
  // The quoted name, not the C++ scope, heads the text. The listed order is the order of the text
  // and of the hash mix, so reordering the fields changes both.
  ZEL_VALUE_FIELDS(PrefixIntfKey, "Fanorel::PrefixMrouteSm::PrefixIntfKey", prefix, intfId, af, rp);
};
}  // namespace Fanorel

namespace {

using Fanorel::PrefixIntfKey;

TEST(NivoValuesTest, AddressFamilyNames) {
  EXPECT_EQ(stringValue(Nivo::AddressFamily::ipv4), "ipv4");
  EXPECT_EQ(stringValue(Nivo::AddressFamily::ipv6), "ipv6");
  EXPECT_EQ(stringValue(Nivo::AddressFamily()), "unknown");
  // Numbers are checked on conversion: 2 is accepted as ipv6, while 3 throws and the message
  // carries the number.
  EXPECT_EQ(Nivo::AddressFamilyInstance(2u), Nivo::AddressFamily::ipv6);
  EXPECT_EQ(Nivo::AddressFamilyInstance("ipv4"), Nivo::AddressFamily::ipv4);
  try {
    Nivo::AddressFamilyInstance(3u);
    FAIL();
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Nivo::AddressFamily: invalid value 3");
  }
}

TEST(NivoValuesTest, MplsLabelNoneAndText) {
  // None is 1048576, or 2^20, one past the largest 20-bit label 1048575. That leaves 0 free as a
  // real label, which is why MplsLabel(0) converts to true.
  EXPECT_EQ(Nivo::MplsLabel().value(), 1048576u);
  EXPECT_TRUE(Nivo::MplsLabel().isNone());
  EXPECT_FALSE(Nivo::MplsLabel());
  EXPECT_TRUE(Nivo::MplsLabel(0));
  EXPECT_EQ(Nivo::MplsLabel(16).stringValue(), "16");
  EXPECT_EQ(fmt::format("{}", Nivo::MplsLabel(1048575)), "1048575");
  EXPECT_EQ(Zel::fromString<Nivo::MplsLabel>("100"), Nivo::MplsLabel(100));
  EXPECT_THROW(Zel::fromString<Nivo::MplsLabel>("-1"), Zel::ParseException);
  EXPECT_LT(Nivo::MplsLabel(3), Nivo::MplsLabel(16));
}

TEST(NivoValuesTest, NamespaceNameBound) {
  EXPECT_EQ(Nivo::NamespaceName::defaultNamespace().value(), "default");
  EXPECT_EQ(Nivo::NamespaceName::maxLength(), 150u);
  EXPECT_NO_THROW(Nivo::NamespaceName(std::string(150, 'n')));
  Nivo::NamespaceName ns("ns1");
  try {
    // The limit is inclusive, so 150 bytes pass and 151 throw. The check has to come before the
    // change, since the old name must survive the failed assignment.
    ns = std::string(151, 'n');
    FAIL();
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Zel::String::bytes > maxLength() not allowed");
  }
  EXPECT_EQ(ns.value(), "ns1");
  EXPECT_EQ(fmt::format("{}", ns), "ns1");
}

TEST(NivoValuesTest, ValueOfNetworkFieldsRoundTrips) {
  PrefixIntfKey k(Nivo::Prefix("10.0.0.0/8"), Nivo::IntfId("Ethernet1/2"));
  k.rp = Nivo::IpGenAddr("2001:db8::1");
  // Prefix, interface and address texts are quoted, the enum stands bare, and a present optional
  // is wrapped in Optional( ). The reader depends on these forms, as the bad-field cases below
  // show.
  std::string const text =
      "Value('Fanorel::PrefixMrouteSm::PrefixIntfKey', ** {'prefix': '10.0.0.0/8', 'intfId': 'Ethernet1/2', "
      "'af': ipv4, 'rp': Optional( '2001:db8::1' )})";
  EXPECT_EQ(k.stringValue(), text);
  EXPECT_EQ(Zel::fromString<PrefixIntfKey>(text), k);
  EXPECT_EQ(Zel::fromString<PrefixIntfKey>(PrefixIntfKey().stringValue()), PrefixIntfKey());
  EXPECT_EQ(PrefixIntfKey().stringValue(),
            "Value('Fanorel::PrefixMrouteSm::PrefixIntfKey', ** {'prefix': '0.0.0.0/0', 'intfId': '', 'af': ipv4, "
            "'rp': None})");
}

TEST(NivoValuesTest, BadNetworkFieldNamesTheAttribute) {
  struct Case {
    char const *prefix, *intf, *af, *rp, *attr;
  };
  // A row spoils one field and leaves the rest valid, so the attribute named in the exception can
  // only come from that field. Two rows merely drop the quotes around otherwise good text.
  for (Case c : {Case{"'10.0.0.0/33'", "'Ethernet1'", "ipv4", "None", "prefix"},
                 Case{"'10.0.0/8'", "'Ethernet1'", "ipv4", "None", "prefix"},
                 Case{"10.0.0.0/8", "'Ethernet1'", "ipv4", "None", "prefix"},
                 Case{"'10.0.0.0/8'", "Ethernet1", "ipv4", "None", "intfId"},
                 Case{"'10.0.0.0/8'", "'Ethernet1'", "ipv5", "None", "af"},
                 Case{"'10.0.0.0/8'", "'Ethernet1'", "ipv4", "Optional( '1.2.3.4.5' )", "rp"}}) {
    // Doubled braces are fmt's escape for a literal brace; the single pairs take the four field
    // texts.
    std::string const text = fmt::format(
        "Value('Fanorel::PrefixMrouteSm::PrefixIntfKey', ** {{'prefix': {}, 'intfId': {}, 'af': {}, 'rp': {}}})",
        c.prefix, c.intf, c.af, c.rp);
    try {
      Zel::fromString<PrefixIntfKey>(text);
      // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the test.
      ADD_FAILURE() << text;
    } catch (Zel::DeserializationException const &e) {
      EXPECT_EQ(e.attribute(), c.attr) << text;
    }
  }
}

TEST(NivoValuesTest, HashOfAKeyMixesTheFieldsInOrder) {
  PrefixIntfKey const k(Nivo::Prefix("10.0.0.0/8"), Nivo::IntfId("Ethernet1"));
  Zel::Hash h(0);
  k.prefix.zelHashMix(h);
  // The interface id enters the hash as its four-byte value, not as its text; the local gives
  // hashMix an address to read from.
  std::uint32_t const raw = k.intfId.value();
  h.hashMix(&raw, 4);
  // One byte for af, which is still at its ipv4 default, and then one zero byte for the absent rp.
  // The widths matter: mixing either as a wider integer would feed different bytes.
  h.hashMix(static_cast<std::uint8_t>(1));
  h.hashMix(static_cast<std::uint8_t>(0));
  EXPECT_EQ(k.hash(0), h.result());
}

}  // namespace
