/*
 * Checks the text and number conversions that ZEL_ENUM generates for an enumeration. Numbers and
 * names are turned into values by the Instance function, which throws a RangeException for
 * whatever the macro did not list, while printing accepts any value and falls back to its number.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>

#include "zel/Enum.h"

namespace Demo {
// gap is declared but left out of the list below, which gives the tests a value that the type can
// hold but the conversions do not know.
enum class DecapState : std::uint8_t { invalid = 0, programmed = 1, notProgrammed = 2, gap = 9 };
ZEL_ENUM(DecapState, "Demo::DecapState", invalid, programmed, notProgrammed);
}  // namespace Demo

namespace {

using Demo::DecapState;

TEST(EnumTest, NamesAndNumbersRoundTrip) {
  struct Case {
    unsigned number;
    char const *name;
  };
  for (Case c : {Case{0, "invalid"}, Case{1, "programmed"}, Case{2, "notProgrammed"}}) {
    DecapState const v = Demo::DecapStateInstance(c.number);
    EXPECT_EQ(stringValue(v), c.name);
    EXPECT_EQ(Demo::DecapStateInstance(c.name), v);
    EXPECT_EQ(fmt::format("{}", v), c.name);
    std::ostringstream os;
    os << v;
    EXPECT_EQ(os.str(), c.name);
    EXPECT_EQ(Zel::fromString<DecapState>(c.name), v);
  }
}

TEST(EnumTest, UnknownNumberOrNameThrowsTheRangeText) {
  try {
    Demo::DecapStateInstance(3u);
    FAIL();
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Demo::DecapState: invalid value 3");
  }
  try {
    Demo::DecapStateInstance("bogus");
    FAIL();
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Demo::DecapState: invalid value bogus");
  }
  // Declared but not listed: not a valid instance either.
  EXPECT_THROW(Demo::DecapStateInstance(9u), Zel::RangeException);
  EXPECT_THROW(Zel::fromString<DecapState>("bogus"), Zel::RangeException);
}

TEST(EnumTest, UnlistedNumberPrintsAsNumber) {
  EXPECT_EQ(stringValue(DecapState::gap), "9");
  // The fallback text obeys width and alignment like a name does: "9" padded to four columns.
  EXPECT_EQ(fmt::format("{:>4}", DecapState::gap), "   9");
}

TEST(EnumTest, SequenceToValueReadsOneNameAndLeavesTheRest) {
  Zel::CharRange r("notProgrammed, programmed");
  DecapState v = DecapState::invalid;
  ASSERT_TRUE(sequenceToValue(r, &v));
  EXPECT_EQ(v, DecapState::notProgrammed);
  EXPECT_EQ(r.rest(), ", programmed");

  // A name is a whole identifier: a prefix of a longer word does not match.
  Zel::CharRange prefix("programmedX");
  EXPECT_FALSE(sequenceToValue(prefix, &v));
  // A failed read must consume nothing and leave v alone, so that a caller can try another reading
  // from the same place.
  EXPECT_EQ(prefix.offset(), 0u);
  EXPECT_EQ(v, DecapState::notProgrammed);
}

}  // namespace
