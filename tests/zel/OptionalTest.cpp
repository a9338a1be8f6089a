/*
 * Pins what callers of the optional, unit and tuple types can rely on: comparison, hashing and
 * text. Text comes in two forms, a trace form through fmt and streams, and an attribute form that
 * can be parsed back. Hash checks rebuild the expected value step by step from the same seed, so a
 * change in what is mixed, or in which order, fails here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <fmt/format.h>

#include "zel/Hash.h"
#include "zel/Optional.h"
#include "zel/Tuple.h"

namespace {

TEST(OptionalTest, ValueOfEmptyThrows) {
  Zel::Optional<int> o;
  EXPECT_FALSE(o.has_value());
  EXPECT_FALSE(o);
  try {
    (void)o.value();
    // Reached only if value() returned instead of throwing.
    FAIL();
  } catch (Zel::EmptyOptionalException const &e) {
    EXPECT_STREQ(e.what(), "empty optional");
  }
  o = 4;
  EXPECT_EQ(o.value(), 4);
  o.reset();
  EXPECT_THROW((void)o.value(), Zel::EmptyOptionalException);
}

TEST(OptionalTest, EmptySortsFirstAndDiffersFromEveryValue) {
  Zel::Optional<int> const none;
  Zel::Optional<int> const zero(0);
  Zel::Optional<int> const minus(-5);
  EXPECT_NE(none, zero);
  // A negative value shows that empty is not ordered as if it were 0: none < -5 < 0.
  EXPECT_LT(none, minus);
  EXPECT_LT(minus, zero);
  EXPECT_EQ(zero, Zel::Optional<int>(0));
}

TEST(OptionalTest, HashIsFlagThenValue) {
  Zel::Hash h(3);
  // The presence flag goes in first, as 1 here and 0 for empty, where nothing follows it. That is
  // what separates an empty optional from one holding 0.
  h.hashMix(static_cast<unsigned char>(1));
  int const v = 9;
  h.hashMix(&v, sizeof v);
  EXPECT_EQ(Zel::Optional<int>(9).hash(3), h.result());

  Zel::Hash e(3);
  e.hashMix(static_cast<unsigned char>(0));
  EXPECT_EQ(Zel::Optional<int>().hash(3), e.result());
  EXPECT_NE(Zel::Optional<int>().hash(), Zel::Optional<int>(0).hash());
}

TEST(OptionalTest, TraceForms) {
  EXPECT_EQ(fmt::format("{}", Zel::Optional<int>(7)), "Optional( 7 )");
  EXPECT_EQ(fmt::format("{}", Zel::Optional<int>()), "None");
  // The trace form leaves strings unquoted, unlike the attribute form tested below.
  EXPECT_EQ(fmt::format("{}", Zel::Optional<std::string>("a")), "Optional( a )");
  std::ostringstream os;
  os << Zel::Optional<bool>(true);
  EXPECT_EQ(os.str(), "Optional( true )");
  EXPECT_EQ(fmt::format("{}", Zel::Tuple<int, Zel::Optional<int>>(1, {})), "Tuple( 1, None )");
  EXPECT_EQ(fmt::format("{}", Zel::Tuple<std::string, int>("x", 2)), "Tuple( x, 2 )");
}

TEST(OptionalTest, AttributeTextRoundTrips) {
  // The space in "a b" checks that reading does not stop at the first word; atEnd then shows that
  // nothing was left over.
  for (Zel::Optional<std::string> const &o : {Zel::Optional<std::string>(), Zel::Optional<std::string>("a b")}) {
    std::string text;
    Zel::writeAttrText(text, o);
    Zel::CharRange r(text);
    EXPECT_EQ(Zel::readAttrText<Zel::Optional<std::string>>(r), o) << text;
    EXPECT_TRUE(r.atEnd());
  }
  EXPECT_EQ(Zel::toString(Zel::Optional<std::string>("a")), "Optional( 'a' )");
  // The missing closing parenthesis is an error, not a value of 1.
  EXPECT_THROW(Zel::fromString<Zel::Optional<int>>("Optional( 1"), Zel::ParseException);
}

TEST(OptionalTest, UnitValuesAreAllEqual) {
  QuorrCode::Unit const a, b;
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a < b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.stringValue(), "Value('QuorrCode::Unit', ** {})");
  EXPECT_EQ(Zel::fromString<QuorrCode::Unit>(a.stringValue()), a);
  // The empty and present forms of an optional unit are the insert / delete marks of a stream.
  EXPECT_NE(Zel::Optional<QuorrCode::Unit>(), Zel::Optional<QuorrCode::Unit>(a));
}

TEST(OptionalTest, TuplesCompareAndHashFieldByField) {
  using T = Zel::Tuple<int, std::string>;
  EXPECT_EQ(T(1, "a"), T(1, "a"));
  // The first field decides although "b" sorts after "a"; the second field counts only when the
  // first ones are equal.
  EXPECT_LT(T(1, "b"), T(2, "a"));
  EXPECT_LT(T(1, "a"), T(1, "b"));
  EXPECT_EQ(T(1, "a").hash(), T(1, "a").hash());
  EXPECT_NE(T(1, "a").hash(), T(1, "b").hash());
}

}  // namespace
