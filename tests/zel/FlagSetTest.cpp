/*
 * Checks sets of named one-bit flags held in a byte and generated by ZEL_FLAG_SET. Flags take bits
 * in the order they are listed, which fixes the raw values, the largest value allowed and the
 * order in the text form. The text is checked character by character and must parse back to the
 * same byte.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>

#include "zel/FlagSet.h"

namespace Fanorel {
struct EthGroup {
  // noMacTable is bit 0 with value 1 and noIntfs is bit 1 with value 2, so the largest value is 3.
  // Reordering the names would change raw values and text alike.
  ZEL_FLAG_SET(HwFlags, "Fanorel::EthGroup::HwFlags", noMacTable, noIntfs);
};
struct McastGroupStatus {
  ZEL_FLAG_SET(HwFlags, "Fanorel::McastGroupStatus::HwFlags", noOifSet);
};
struct VlanStatus {
  ZEL_FLAG_SET(VlanFloodsetHwFlags, "Fanorel::VlanStatus::VlanFloodsetHwFlags", unused, noOifSet);
};
}  // namespace Fanorel

namespace {

using EthFlags = Fanorel::EthGroup::HwFlags;
using GroupFlags = Fanorel::McastGroupStatus::HwFlags;
using VlanFlags = Fanorel::VlanStatus::VlanFloodsetHwFlags;

TEST(FlagSetTest, FlagIsBitAndSettersTouchOneBit) {
  EthFlags f;
  EXPECT_FALSE(f);
  EXPECT_EQ(f.value(), 0);
  f.noIntfsIs(true);
  EXPECT_EQ(f.value(), 2);
  EXPECT_TRUE(f.noIntfs());
  EXPECT_FALSE(f.noMacTable());
  f.noMacTableIs(true);
  // Clearing bit 1 from the value 3 must leave bit 0, so 1 remains.
  f.noIntfsIs(false);
  EXPECT_EQ(f.value(), 1);
  EXPECT_EQ(f, EthFlags::noMacTable_);
  EXPECT_EQ(EthFlags::noIntfs_.value(), 2);
  static_assert(EthFlags::noMacTable_.noMacTable() && !EthFlags::noMacTable_.noIntfs());
}

TEST(FlagSetTest, AnyBitIsTrueEvenUnused) {
  // The truth value looks at the whole byte and gives no special treatment to a flag by its name.
  EXPECT_TRUE(VlanFlags(VlanFlags::unused_));
  EXPECT_FALSE(VlanFlags());
}

TEST(FlagSetTest, RawByteUpToLargestValueElseExactRangeText) {
  EXPECT_EQ(EthFlags(3u).value(), 3);
  EXPECT_EQ(GroupFlags(1u).value(), 1);
  struct Case {
    unsigned raw;
    bool group;
    char const *text;
  };
  for (Case c : {Case{4, false, "Fanorel::EthGroup::HwFlags::value > 3 not allowed"},
                 Case{255, false, "Fanorel::EthGroup::HwFlags::value > 3 not allowed"},
                 Case{2, true, "Fanorel::McastGroupStatus::HwFlags::value > 1 not allowed"}}) {
    try {
      // The limit depends on the number of flags: two allow up to 3, one allows up to 1. A raw 2
      // is therefore valid for EthFlags but refused for GroupFlags.
      if (c.group)
        GroupFlags g(c.raw);
      else
        EthFlags e(c.raw);
      ADD_FAILURE() << c.raw;
    } catch (Zel::RangeException const &e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(FlagSetTest, GenericTextIsExactAndParsesBack) {
  EthFlags f(EthFlags::noMacTable_);
  std::string const text = "Value('Fanorel::EthGroup::HwFlags', ** {'noMacTable': True, 'noIntfs': False})";
  EXPECT_EQ(f.stringValue(), text);
  EXPECT_EQ(fmt::format("{}", f), text);
  std::ostringstream os;
  os << f;
  EXPECT_EQ(os.str(), text);
  // Covers all four combinations, 0 to 3.
  for (unsigned raw = 0; raw <= EthFlags::maxValue; ++raw)
    EXPECT_EQ(Zel::fromString<EthFlags>(EthFlags(raw).stringValue()), EthFlags(raw));
}

TEST(FlagSetTest, SingleFlagSetPrintsTheBareBoolean) {
  // With a single flag the type name and the braces are dropped, and parsing accepts the same
  // short form.
  EXPECT_EQ(GroupFlags().stringValue(), "False");
  EXPECT_EQ(GroupFlags(GroupFlags::noOifSet_).stringValue(), "True");
  EXPECT_EQ(Zel::fromString<GroupFlags>("True"), GroupFlags::noOifSet_);
}

TEST(FlagSetTest, BadFlagValueNamesTheFlag) {
  try {
    Zel::fromString<EthFlags>("Value('Fanorel::EthGroup::HwFlags', ** {'noMacTable': yes, 'noIntfs': False})");
    FAIL();
  } catch (Zel::DeserializationException const &e) {
    // The exception carries the flag's name, so the caller learns which of the values was
    // unreadable.
    EXPECT_EQ(e.attribute(), "noMacTable");
  }
  // A wrong flag name or type name is a malformed text, not a bad value.
  EXPECT_THROW(
      Zel::fromString<EthFlags>("Value('Fanorel::EthGroup::HwFlags', ** {'noIntfs': True, 'noMacTable': False})"),
      Zel::ParseException);
  EXPECT_THROW(Zel::fromString<EthFlags>("Value('Fanorel::Other', ** {'noMacTable': True, 'noIntfs': False})"),
               Zel::ParseException);
}

TEST(FlagSetTest, HashFollowsTheByte) {
  // Built from the number and from the named constant, the same byte must hash alike.
  EXPECT_EQ(EthFlags(2u).hash(), EthFlags(EthFlags::noIntfs_).hash());
  EXPECT_NE(EthFlags(1u).hash(), EthFlags(2u).hash());
  EXPECT_LT(EthFlags(1u), EthFlags(2u));
}

}  // namespace
