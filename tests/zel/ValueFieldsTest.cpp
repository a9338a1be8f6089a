/*
 * Exercises what ZEL_VALUE_FIELDS gives a struct: a text form, parsing, equality, ordering, a bool
 * test and a hash, all drawn from the listed fields. Sample combines a number, a string, an enum,
 * a nested value and an optional, while Holder refers to a counted Shared. Most tests start from
 * full() and its expected text fullText, so a change to one needs the same change to the other.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "zel/Enum.h"
#include "zel/FlagSet.h"
#include "zel/Hash.h"
#include "zel/Optional.h"
#include "zel/ValueFields.h"

namespace Demo {

enum class Mode : std::uint8_t { off = 0, on = 1 };
ZEL_ENUM(Mode, "Demo::Mode", off, on);

struct Inner {
  std::uint16_t vlan = 0;
  bool up = false;
  Inner() = default;
  Inner(std::uint16_t v, bool u) : vlan(v), up(u) {}
  ZEL_VALUE_FIELDS(Inner, "Demo::Inner", vlan, up);
};

// A small value type of every field kind; `cache` is derived and takes no part.
struct Sample {
  std::uint32_t count = 0;
  std::string name;
  Mode mode = Mode::off;
  Inner inner;
  Zel::Optional<std::int32_t> delta;
  int cache = 0;
  Sample() = default;
  Sample(std::uint32_t c, std::string n) : count(c), name(std::move(n)) {}
  // The order of the names sets the order in the text and in comparison, and parsing insists on it
  // too. Moving a name therefore changes how values sort and makes text written earlier
  // unreadable.
  ZEL_VALUE_FIELDS(Sample, "Demo::Sample", count, name, mode, inner, delta);
};

// A counted value and a value that embeds a shared reference to one.
struct Shared : Vorn::Node {
  int n = 0;
  Shared() = default;
  explicit Shared(int v) : n(v) {}
  ZEL_VALUE_FIELDS(Shared, "Demo::Shared", n);
};
struct Holder {
  Vorn::Ptr<Shared const> shared;
  Holder() = default;
  explicit Holder(Vorn::Ptr<Shared const> s) : shared(std::move(s)) {}
  ZEL_VALUE_FIELDS(Holder, "Demo::Holder", shared);
};

}  // namespace Demo

namespace {

using Demo::Inner;
using Demo::Sample;

// Moves every listed field off its default and puts a quote into the name, so that the text also
// shows escaping.
Sample full() {
  Sample s(7, "it's");
  s.mode = Demo::Mode::on;
  s.inner = Inner(10, true);
  s.delta = -3;
  return s;
}

constexpr char const *fullText =
    "Value('Demo::Sample', ** {'count': 7, 'name': 'it\\'s', 'mode': on, "
    "'inner': Value('Demo::Inner', ** {'vlan': 10, 'up': True}), 'delta': Optional( -3 )})";

TEST(ValueFieldsTest, GenericTextFormOfEveryFieldKind) {
  EXPECT_EQ(full().stringValue(), fullText);
  EXPECT_EQ(fmt::format("{}", full()), fullText);
  std::ostringstream os;
  os << full();
  EXPECT_EQ(os.str(), fullText);
  EXPECT_EQ(Sample().stringValue(),
            "Value('Demo::Sample', ** {'count': 0, 'name': '', 'mode': off, "
            "'inner': Value('Demo::Inner', ** {'vlan': 0, 'up': False}), 'delta': None})");
}

TEST(ValueFieldsTest, ParsesBackAndToleratesSpacing) {
  EXPECT_EQ(Zel::fromString<Sample>(fullText), full());
  EXPECT_EQ(Zel::fromString<Inner>("Value( 'Demo::Inner' , ** { 'vlan' : 4 , 'up' : True } )"), Inner(4, true));
  // The constructor from a range reads one value and stops behind it, so the tail remains;
  // fromString would refuse it.
  std::string const text = std::string(fullText) + " tail";
  Zel::CharRange r(text);
  Sample s(r);
  EXPECT_EQ(s, full());
  EXPECT_EQ(r.rest(), " tail");
}

TEST(ValueFieldsTest, WholeStringMustBeConsumed) {
  EXPECT_THROW(Zel::fromString<Inner>("Value('Demo::Inner', ** {'vlan': 4, 'up': True})x"), Zel::ParseException);
}

TEST(ValueFieldsTest, BadAttributeValueNamesTheOuterAttribute) {
  struct Case {
    char const *text;
    char const *attr;
  };
  // The failures cover a number above 65535, text that is no number, 1 in place of True, an
  // unknown enumerator, a bad nested value and an empty Optional.
  for (Case c : {
           Case{"Value('Demo::Inner', ** {'vlan': 70000, 'up': True})", "vlan"},
           Case{"Value('Demo::Inner', ** {'vlan': x, 'up': True})", "vlan"},
           Case{"Value('Demo::Inner', ** {'vlan': 1, 'up': 1})", "up"},
           Case{"Value('Demo::Sample', ** {'count': 1, 'name': 'a', 'mode': dim, 'inner': "
                "Value('Demo::Inner', ** {'vlan': 0, 'up': False}), 'delta': None})",
                "mode"},
           // The nested value's own failure is reported as the enclosing attribute.
           Case{"Value('Demo::Sample', ** {'count': 1, 'name': 'a', 'mode': on, 'inner': "
                "Value('Demo::Inner', ** {'vlan': -1, 'up': False}), 'delta': None})",
                "inner"},
           Case{"Value('Demo::Sample', ** {'count': 1, 'name': 'a', 'mode': on, 'inner': "
                "Value('Demo::Inner', ** {'vlan': 0, 'up': False}), 'delta': Optional( )})",
                "delta"},
       }) {
    try {
      // A Sample text contains "Demo::Inner" as well, so only the outer name tells the two types
      // apart.
      if (std::string(c.text).find("Demo::Sample") != std::string::npos)
        Zel::fromString<Sample>(c.text);
      else
        Zel::fromString<Inner>(c.text);
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << c.text;
    } catch (Zel::DeserializationException const &e) {
      EXPECT_EQ(e.attribute(), c.attr) << c.text;
      EXPECT_EQ(std::string(e.what()), std::string("cannot parse attribute ") + c.attr);
    }
  }
}

TEST(ValueFieldsTest, MalformedPunctuationOrNamesAreParseErrors) {
  // Here the frame is wrong rather than a value: another type name, swapped fields, a missing
  // field, missing asterisks and no text at all.
  for (char const *text : {
           "Value('Demo::Other', ** {'vlan': 1, 'up': True})",
           "Value('Demo::Inner', ** {'up': True, 'vlan': 1})",
           "Value('Demo::Inner', ** {'vlan': 1})",
           "Value('Demo::Inner', {'vlan': 1, 'up': True})",
           "",
       }) {
    EXPECT_THROW(Zel::fromString<Inner>(text), Zel::ParseException) << text;
  }
}

TEST(ValueFieldsTest, EqualityOrderingAndBoolUseTheListedFieldsOnly) {
  Sample a = full();
  Sample b = full();
  b.cache = 99;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // count is listed first, so 7 against 8 decides the order before any other field is looked at.
  b.count = 8;
  EXPECT_LT(a, b);
  EXPECT_NE(a.hash(), b.hash());
  Sample c = a;
  c.name = "a";  // the second field decides once the first is equal
  // "it's" sorts after "a", so a is the greater one although the counts are equal.
  EXPECT_GT(a, c);

  Sample d;
  // A value tests false as long as its listed fields equal their defaults.
  EXPECT_FALSE(d);
  d.cache = 1;
  EXPECT_FALSE(d);
  d.delta = 0;  // present differs from the default, even at zero
  EXPECT_TRUE(d);
}

TEST(ValueFieldsTest, HashMixesFieldsInOrderFromTheSeed) {
  Inner const v(0x0102, true);
  Zel::Hash h(5);
  // The variable must be as wide as the field, because the hash takes in its bytes: two for vlan,
  // then one for up. The two bytes of 0x0102 differ, so swapping them would show.
  std::uint16_t const vlan = 0x0102;
  h.hashMix(&vlan, sizeof vlan);
  h.hashMix(static_cast<unsigned char>(1));
  EXPECT_EQ(v.hash(5), h.result());
  EXPECT_NE(v.hash(5), v.hash());

  // The two full() values are equal and hash alike, so three insertions leave two elements.
  std::unordered_set<Sample, Zel::KeyHash<Sample>> set{full(), Sample(), full()};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace

namespace {

TEST(ValueFieldsTest, SharedReferencesCompareByIdentityAndPrintTheirValue) {
  auto const a = Vorn::make<Demo::Shared>(3);
  // Same content as a but another object, which is enough to make the two Holders unequal.
  auto const b = Vorn::make<Demo::Shared>(3);
  EXPECT_EQ(Demo::Holder(a), Demo::Holder(a));
  EXPECT_NE(Demo::Holder(a), Demo::Holder(b));
  EXPECT_EQ(Demo::Holder(a).hash(), Demo::Holder(a).hash());

  std::string const text = "Value('Demo::Holder', ** {'shared': Value('Demo::Shared', ** {'n': 3})})";
  EXPECT_EQ(Demo::Holder(a).stringValue(), text);
  EXPECT_EQ(Demo::Holder().stringValue(), "Value('Demo::Holder', ** {'shared': None})");
  Demo::Holder const parsed = Zel::fromString<Demo::Holder>(text);
  ASSERT_TRUE(parsed.shared);
  EXPECT_EQ(parsed.shared->n, 3);
  // The parser created a new node, and the parsed Holder is its sole owner.
  EXPECT_EQ(parsed.shared->refCount(), 1u);
  EXPECT_FALSE(Zel::fromString<Demo::Holder>(Demo::Holder().stringValue()).shared);
}

}  // namespace
