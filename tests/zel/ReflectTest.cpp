/*
 * Reaches an object's attributes and operations by name at run time and compares the outcome with
 * the typed accessors. Helper carries a bool, a 16-bit integer, an enum and a reference, plus
 * operations whose effect can be seen from outside, and the ZEL_REFLECT lines enter them under
 * their C++ names. The tests go in through Zel::attributeIs, Zel::attribute and Zel::call, so each
 * value passes through Zel::Value on its way to or from the object. SpecialHelper registers
 * nothing itself, which shows whether Helper's entries serve derived objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/Entity.h"
#include "zel/Enum.h"
#include "zel/Reflect.h"

namespace Demo {

enum class PrintFilter : std::uint8_t { all = 0, notProgrammed = 1, programmed = 2, summary = 3 };
ZEL_ENUM(PrintFilter, "Demo::PrintFilter", all, notProgrammed, programmed, summary);

class Helper : public Zel::Entity {
 public:
  using Zel::Entity::Entity;

  bool testKill() const { return testKill_; }
  void testKillIs(bool v) { testKill_ = v; }
  std::uint16_t vlanCount() const { return vlanCount_; }
  void vlanCountIs(std::uint16_t v) { vlanCount_ = v; }
  PrintFilter filter() const { return filter_; }
  void filterIs(PrintFilter f) { filter_ = f; }
  Vorn::Ptr<Zel::Entity const> peer() const { return peer_; }
  void peerIs(Vorn::Ptr<Zel::Entity const> const &p) { peer_ = p; }

  void doPrintVlans(int socket, std::uint16_t vlan, PrintFilter status) {
    // The status is written through stringValue, so a call made with the number 1 leaves the name:
    // socket -1, vlan 4, status 1 gives "-1/4/notProgrammed".
    calls.push_back(std::to_string(socket) + "/" + std::to_string(vlan) + "/" + stringValue(status));
  }
  bool ready() const { return ready_; }
  virtual std::string describeKind() const { return "helper"; }

  std::vector<std::string> calls;
  bool ready_ = true;

 private:
  bool testKill_ = false;
  std::uint16_t vlanCount_ = 0;
  PrintFilter filter_ = PrintFilter::all;
  Vorn::Ptr<Zel::Entity const> peer_;
};

class SpecialHelper : public Helper {
 public:
  using Helper::Helper;
  std::string describeKind() const override { return "special"; }
};

ZEL_REFLECT_ATTR(Helper, testKill);
ZEL_REFLECT_ATTR(Helper, vlanCount);
ZEL_REFLECT_ATTR(Helper, filter);
ZEL_REFLECT_ATTR(Helper, peer);
// The quoted names pair up by position with the parameters of doPrintVlans, so reordering the
// parameters means reordering the names as well.
ZEL_REFLECT_OP(Helper, doPrintVlans, "socket", "vlan", "status");
ZEL_REFLECT_OP(Helper, ready);
ZEL_REFLECT_OP(Helper, describeKind);

}  // namespace Demo

namespace {

using Demo::Helper;

// Not a Zel::Entity, so it can stand for a peer of the wrong type as well as for an object without
// registrations.
struct Plain : Vorn::Node {};

TEST(ReflectTest, AttributesBySetAndGetThroughTheAccessors) {
  auto h = Vorn::make<Helper>("h");
  Zel::attributeIs(*h, "testKill", true);
  EXPECT_TRUE(h->testKill());
  EXPECT_EQ(Zel::attribute(*h, "testKill"), Zel::Value(true));

  // The number goes in as an int and comes back as std::uint64_t, the form in which the 16-bit
  // attribute is read.
  Zel::attributeIs(*h, "vlanCount", 4094);
  EXPECT_EQ(h->vlanCount(), 4094);
  EXPECT_EQ(Zel::attribute(*h, "vlanCount"), Zel::Value(std::uint64_t{4094}));

  // Strings go through the type's text form.
  Zel::attributeIs(*h, "filter", "programmed");
  EXPECT_EQ(h->filter(), Demo::PrintFilter::programmed);
  EXPECT_EQ(Zel::attribute(*h, "filter"), Zel::Value("programmed"));

  auto peer = Vorn::make<Zel::Entity>("peer");
  Zel::attributeIs(*h, "peer", Vorn::Ptr<Vorn::Node>(peer));
  EXPECT_EQ(h->peer().get(), peer.get());
  EXPECT_EQ(std::get<Vorn::Ptr<Vorn::Node>>(Zel::attribute(*h, "peer")).get(), peer.get());
  // A null reference is an accepted value and clears the attribute.
  Zel::attributeIs(*h, "peer", Vorn::Ptr<Vorn::Node>());
  EXPECT_FALSE(h->peer());
}

TEST(ReflectTest, BadNamesAndValuesThrowArgumentException) {
  auto h = Vorn::make<Helper>("h");
  EXPECT_THROW(Zel::attributeIs(*h, "nosuch", true), Zel::ArgumentException);
  EXPECT_THROW(Zel::attribute(*h, "nosuch"), Zel::ArgumentException);
  // An integer is not converted to bool, not even 1.
  EXPECT_THROW(Zel::attributeIs(*h, "testKill", std::int64_t{1}), Zel::ArgumentException);
  // 70000 is above 65535, the top of std::uint16_t; a silent narrowing would store 70000 - 65536 =
  // 4464.
  EXPECT_THROW(Zel::attributeIs(*h, "vlanCount", 70000), Zel::ArgumentException);
  EXPECT_THROW(Zel::attributeIs(*h, "vlanCount", -1), Zel::ArgumentException);
  EXPECT_THROW(Zel::attributeIs(*h, "filter", "bogus"), Zel::ArgumentException);
  // A node of another type is refused.
  auto plain = Vorn::make<Plain>();
  EXPECT_THROW(Zel::attributeIs(*h, "peer", Vorn::Ptr<Vorn::Node>(plain)), Zel::ArgumentException);
  try {
    // 7 lies outside the enumerators 0 to 3, and the message has to tell which attribute refused
    // it.
    Zel::attributeIs(*h, "filter", 7);
    FAIL();
  } catch (Zel::ArgumentException const &e) {
    EXPECT_NE(std::string(e.what()).find("Helper::filter"), std::string::npos) << e.what();
  }
  // None of the refused writes may have reached a setter, so the attributes still hold their
  // initial values.
  EXPECT_FALSE(h->testKill());
  EXPECT_EQ(h->vlanCount(), 0);
  EXPECT_EQ(h->filter(), Demo::PrintFilter::all);
  EXPECT_FALSE(h->peer());

  // Registrations are per type: an unrelated object has none.
  EXPECT_THROW(Zel::attribute(*plain, "testKill"), Zel::ArgumentException);
}

TEST(ReflectTest, OperationsTakeNamedArgumentsInAnyOrder) {
  auto h = Vorn::make<Helper>("h");
  // An operation returning void gives std::nullopt instead of a Value. The enum argument is taken
  // as text here and as a number in the next call.
  EXPECT_EQ(Zel::call(*h, "doPrintVlans", {{"socket", 7}, {"vlan", 10}, {"status", "summary"}}), std::nullopt);
  EXPECT_EQ(Zel::call(*h, "doPrintVlans", {{"status", 1}, {"vlan", 4}, {"socket", -1}}), std::nullopt);
  EXPECT_EQ(h->calls, (std::vector<std::string>{"7/10/summary", "-1/4/notProgrammed"}));

  EXPECT_EQ(Zel::call(*h, "ready"), Zel::Value(true));
  h->ready_ = false;
  EXPECT_EQ(Zel::call(*h, "ready"), Zel::Value(false));
}

TEST(ReflectTest, OperationArgumentErrors) {
  auto h = Vorn::make<Helper>("h");
  // Each list breaks one rule: a missing argument, an unknown name, a name given twice, a string
  // where an int is due, and text that names no enumerator.
  for (Zel::NamedArgs const &args : {
           Zel::NamedArgs{{"socket", 7}, {"vlan", 10}},
           Zel::NamedArgs{{"socket", 7}, {"vlan", 10}, {"status", "all"}, {"extra", 1}},
           Zel::NamedArgs{{"socket", 7}, {"vlan", 10}, {"status", "all"}, {"vlan", 11}},
           Zel::NamedArgs{{"socket", "7"}, {"vlan", 10}, {"status", "all"}},
           Zel::NamedArgs{{"socket", 7}, {"vlan", 10}, {"status", "allOf"}},
       }) {
    EXPECT_THROW(Zel::call(*h, "doPrintVlans", args), Zel::ArgumentException);
  }
  // The arguments must be checked before the body runs, or a bad call would have left an entry
  // here.
  EXPECT_TRUE(h->calls.empty());
  EXPECT_THROW(Zel::call(*h, "doNothing"), Zel::ArgumentException);
}

TEST(ReflectTest, DerivedObjectsUseTheBaseRegistrationWithVirtualDispatch) {
  auto s = Vorn::make<Demo::SpecialHelper>("s");
  Zel::attributeIs(*s, "testKill", true);
  EXPECT_TRUE(s->testKill());
  EXPECT_EQ(Zel::call(*s, "describeKind"), Zel::Value("special"));
}

}  // namespace
