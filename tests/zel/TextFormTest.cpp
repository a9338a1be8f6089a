/*
 * Fixes the text form of the built-in types in both directions, along with the reading cursor and
 * the compile-time name splitting. Values are written by appending to a string and read back
 * either from a Zel::CharRange, which advances past what it consumed, or from a whole string
 * through fromString. The failure tests separate text that is malformed from a number that is
 * merely too large.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zel/TextForm.h"

namespace {

template <class T>
std::string attrText(T const &v) {
  std::string out;
  Zel::writeAttrText(out, v);
  return out;
}

TEST(TextFormTest, AttributeTextsOfBuiltins) {
  EXPECT_EQ(attrText(true), "True");
  EXPECT_EQ(attrText(false), "False");
  EXPECT_EQ(attrText(std::uint8_t{200}), "200");
  EXPECT_EQ(attrText(std::int64_t{-12}), "-12");
  EXPECT_EQ(attrText(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  // Both the quote and the backslash gain a backslash, and the whole is put in quotes.
  EXPECT_EQ(attrText(std::string("a'b\\c")), "'a\\'b\\\\c'");
  EXPECT_EQ(attrText(1.5), "1.5");
}

TEST(TextFormTest, BuiltinsReadBack) {
  Zel::CharRange r("'a\\'b\\\\c'");
  EXPECT_EQ(Zel::readAttrText<std::string>(r), "a'b\\c");
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(Zel::fromString<std::int16_t>("-300"), -300);
  EXPECT_EQ(Zel::fromString<bool>("True"), true);
  EXPECT_EQ(Zel::fromString<double>("2.25"), 2.25);
  // fromString takes a string as it stands, quotes included, while readAttrText expects the quoted
  // and escaped form.
  EXPECT_EQ(Zel::fromString<std::string>("free text, 'as is'"), "free text, 'as is'");
}

TEST(TextFormTest, NumberErrors) {
  // 256 is well formed but one above the maximum of 255, hence a range error; the texts below fail
  // as syntax.
  EXPECT_THROW(Zel::fromString<std::uint8_t>("256"), Zel::RangeException);
  EXPECT_THROW(Zel::fromString<std::uint32_t>("-1"), Zel::ParseException);
  EXPECT_THROW(Zel::fromString<std::uint32_t>(""), Zel::ParseException);
  EXPECT_THROW(Zel::fromString<std::uint32_t>("12a"), Zel::ParseException);
  EXPECT_THROW(Zel::fromString<bool>("true"), Zel::ParseException);
}

TEST(TextFormTest, UnterminatedStringIsAParseError) {
  Zel::CharRange r("'abc");
  EXPECT_THROW(r.readQuoted(), Zel::ParseException);
  // A failed read leaves the cursor where it was.
  EXPECT_EQ(r.offset(), 0u);
}

TEST(TextFormTest, ExpectTreatsSpacesAsOptionalWhiteSpace) {
  Zel::CharRange r("Value(  'x'");
  // The space in the pattern matches two blanks here and none in the next case.
  r.expect("Value( '");
  EXPECT_EQ(r.rest(), "x'");
  Zel::CharRange tight("Value('x'");
  tight.expect("Value( '");
  EXPECT_EQ(tight.rest(), "x'");
  Zel::CharRange bad("Valu('x'");
  try {
    bad.expect("Value( '");
    FAIL();
  } catch (Zel::ParseException const &e) {
    EXPECT_STREQ(e.what(), "expected 'Value( '' at offset 0");
  }
  EXPECT_EQ(bad.offset(), 0u);
}

TEST(TextFormTest, NameListsOfTheDeclarationMacros) {
  static_assert(Zel::countNames("") == 0);
  static_assert(Zel::countNames("a") == 1);
  constexpr auto names = Zel::splitNames<3>("a, bb,c ");
  static_assert(names[0] == "a" && names[1] == "bb" && names[2] == "c");
}

}  // namespace
