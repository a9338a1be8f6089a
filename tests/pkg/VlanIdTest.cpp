/*
 * Pins the accepted ranges, exact error texts, decimal text, order and hash of the VLAN id types,
 * and the length limit and none values of the VRF name and id. Out-of-range cases run through
 * expectRange, which compares the whole message, so a reworded message fails here even if the
 * range is still right. ExtendedVlanId differs: it takes values outside the bridging range, and
 * the conversion to VlanId is what fails, with an assertion instead of a range exception.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fmt/format.h>

#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "zel/Assert.h"

namespace {

using Bridging::ExtendedVlanId;
using Bridging::VlanId;
using Bridging::VlanIdOrNone;

// Another exception type is not caught here; it escapes to gtest and fails the test, so the type
// is checked along with the text.
void expectRange(std::function<void()> const &f, char const *text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST(VlanIdTest, RangeIsOneTo4094WithTheExactText) {
  EXPECT_EQ(VlanId(1).value(), 1);
  EXPECT_EQ(VlanId(4094).value(), 4094);
  for (std::uint32_t bad : {0u, 4095u, 65536u, 0xFFFFFFFFu})
    expectRange([bad] { VlanId v(bad); }, "Bridging::VlanId::value < 1 or > 4094 not allowed");
  expectRange([] { Zel::fromString<VlanId>("4095"); }, "Bridging::VlanId::value < 1 or > 4094 not allowed");
  // Eleven digits do not fit in 32 bits; the parser has to report that as the same range error.
  expectRange([] { Zel::fromString<VlanId>("99999999999"); }, "Bridging::VlanId::value < 1 or > 4094 not allowed");
  EXPECT_EQ(VlanId().value(), VlanId::min());
}

TEST(VlanIdTest, OrNoneIsZeroTo4094WithTheExactText) {
  EXPECT_TRUE(VlanIdOrNone().isNone());
  EXPECT_FALSE(VlanIdOrNone(0));
  EXPECT_EQ(VlanIdOrNone(4094).value(), 4094);
  EXPECT_EQ(VlanIdOrNone(VlanId(7)), VlanIdOrNone(7));
  for (std::uint32_t bad : {4095u, 65535u})
    expectRange([bad] { VlanIdOrNone v(bad); }, "Bridging::VlanIdOrNone::value > 4094 not allowed");
  expectRange([] { Zel::fromString<VlanIdOrNone>("5000"); }, "Bridging::VlanIdOrNone::value > 4094 not allowed");
}

TEST(VlanIdTest, ExtendedIdConvertsOnlyBridgingVlans) {
  EXPECT_EQ(ExtendedVlanId(10).vlanId(), VlanId(10));
  EXPECT_EQ(ExtendedVlanId(VlanId(4094)).vlanId(), VlanId(4094));
  struct Case {
    std::uint16_t id;
    char const *text;
  };
  // 0 breaks the lower bound, 4095 and 65535 the upper one, so the text shows which of two
  // separate checks fired.
  for (Case c : {Case{0, "value_ >= VlanId::min()"}, Case{4095, "value_ <= VlanId::max()"},
                 Case{65535, "value_ <= VlanId::max()"}}) {
    try {
      ExtendedVlanId(c.id).vlanId();
      ADD_FAILURE() << c.id;
    } catch (Zel::AssertionFailure const &e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(VlanIdTest, DecimalTextOrderAndHash) {
  EXPECT_EQ(VlanId(10).stringValue(), "10");
  EXPECT_EQ(fmt::format("{}/{}/{}", VlanId(10), VlanIdOrNone(), ExtendedVlanId(5000)), "10/0/5000");
  std::string attr;
  Zel::writeAttrText(attr, VlanId(42));
  EXPECT_EQ(attr, "42");
  EXPECT_EQ(Zel::fromString<ExtendedVlanId>("5000"), ExtendedVlanId(5000));
  EXPECT_LT(VlanId(9), VlanId(10));
  EXPECT_EQ(VlanId(9).hash(), VlanId(9).hash());
  EXPECT_NE(VlanId(9).hash(), VlanId(10).hash());
}

TEST(VrfTest, NameBoundKeepsTheOldNameAndIdNone) {
  L3::VrfName name("default");
  EXPECT_EQ(L3::VrfName::maxLength(), 100u);
  EXPECT_NO_THROW(L3::VrfName(std::string(100, 'v')));
  // The lambda assigns to the outer name, so the next check can show that a rejected value leaves
  // the old one in place.
  expectRange([&] { name = std::string(101, 'v'); }, "Zel::String::bytes > maxLength() not allowed");
  EXPECT_EQ(name.value(), "default");
  EXPECT_TRUE(L3::VrfName().empty());

  EXPECT_EQ(L3::VrfId().value(), 0xFFFFFFu);
  EXPECT_TRUE(L3::VrfId().isNone());
  // Unlike VlanIdOrNone, where 0 is none, 0 is a usable VRF id; none is the default 0xFFFFFF.
  EXPECT_FALSE(L3::VrfId(0).isNone());
  EXPECT_EQ(L3::VrfId(7).stringValue(), "7");
}

}  // namespace
