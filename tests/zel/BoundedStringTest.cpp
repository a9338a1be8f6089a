/*
 * Exercises a string type whose length limit is fixed at compile time, here five: construction,
 * assignment and parsing refuse longer text with a RangeException, while the printed, quoted,
 * ordered and hashed forms work on the accepted text.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "zel/BoundedString.h"

namespace {

using Name = Zel::BoundedString<5>;

TEST(BoundedStringTest, AcceptsUpToMaxLengthAndTheEmptyString) {
  EXPECT_EQ(Name().value(), "");
  EXPECT_EQ(Name("abcde").value(), "abcde");
  EXPECT_EQ(Name::maxLength(), 5u);
}

TEST(BoundedStringTest, TooLongThrowsTheExactText) {
  try {
    Name n("abcdef");
    FAIL();
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Zel::String::bytes > maxLength() not allowed");
  }
}

TEST(BoundedStringTest, FailedAssignmentKeepsTheOldValue) {
  Name n("abc");
  // Seven characters exceed the limit of five; the throw must leave the earlier text readable.
  EXPECT_THROW(n = std::string("toolong"), Zel::RangeException);
  EXPECT_EQ(n.value(), "abc");
  n = std::string("xyz");
  EXPECT_EQ(n.value(), "xyz");
}

TEST(BoundedStringTest, TextFormsAndOrdering) {
  Name const n("it's");
  EXPECT_EQ(n.stringValue(), "it's");
  EXPECT_EQ(fmt::format("[{}]", n), "[it's]");
  std::string attr;
  Zel::writeAttrText(attr, n);
  // The attribute form adds quotes and escapes the inner apostrophe, without which reading back
  // would end after "it".
  EXPECT_EQ(attr, "'it\\'s'");
  Zel::CharRange r(attr);
  EXPECT_EQ(Zel::readAttrText<Name>(r), n);
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(Zel::fromString<Name>("abc"), Name("abc"));
  EXPECT_THROW(Zel::fromString<Name>("abcdefg"), Zel::RangeException);

  EXPECT_LT(Name("ab"), Name("b"));
  EXPECT_EQ(Name("ab").hash(), Name("ab").hash());
  EXPECT_NE(Name("ab").hash(), Name("ba").hash());
}

}  // namespace
