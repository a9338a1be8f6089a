// Interface lists and the port-change enumeration.

#include <gtest/gtest.h>

#include "mira/IntfList.h"
#include "zel/Assert.h"
#include "zel/TextForm.h"

namespace {

using Fanorel::IntfList;
using Fanorel::PortChange;

Nivo::IntfId intf(char const *n) { return Nivo::IntfId(n); }

TEST(IntfListTest, EqualityNeedsTheSameLagAndTheSameMembersWithFlags) {
  IntfList a(intf("Port-Channel1"));
  a.intfIs(intf("Ethernet1"), true);
  a.intfIs(intf("Ethernet2"), false);
  // The copy is independent: the changes to b below leave a as it was, which lets a serve as the
  // reference throughout.
  IntfList b = a;
  EXPECT_TRUE(IntfList::isEq(a, b));
  b.intfIs(intf("Ethernet2"), true);  // an existing member's flag changes
  EXPECT_EQ(b.intfCount(), 2u);
  EXPECT_FALSE(IntfList::isEq(a, b));
  // The flag is put back first, so that the missing member is the only difference left.
  b.intfIs(intf("Ethernet2"), false);
  b.intfDel(intf("Ethernet1"));
  EXPECT_FALSE(IntfList::isEq(a, b));  // member count differs

  IntfList other(intf("Port-Channel2"));
  other.intfIs(intf("Ethernet1"), true);
  other.intfIs(intf("Ethernet2"), false);
  EXPECT_FALSE(IntfList::isEq(a, other));  // same members, another LAG
  EXPECT_TRUE(IntfList::isEq(a, a));
}

TEST(IntfListTest, TruthAndTheRefusedStringConstructor) {
  // A list is true when it has a LAG or at least one member. A member counts even with its flag
  // false, and deleting all members of a list without a LAG makes it false again.
  EXPECT_FALSE(static_cast<bool>(IntfList()));
  EXPECT_TRUE(static_cast<bool>(IntfList(intf("Port-Channel1"))));
  IntfList members;
  members.intfIs(intf("Ethernet1"), false);
  EXPECT_TRUE(static_cast<bool>(members));
  members.intfDelAll();
  EXPECT_FALSE(static_cast<bool>(members));
  // The refusal is an assertion, so the throwing handler must be installed first for it to arrive
  // as an exception.
  Zel::assertionHandlerIs(&Zel::throwOnAssert);
  EXPECT_ANY_THROW(IntfList(std::string_view("Port-Channel1")));
}

TEST(IntfListTest, PortChangeNamesAndValues) {
  EXPECT_EQ(stringValue(PortChange::portChangeDel), "portChangeDel");
  EXPECT_EQ(Fanorel::PortChangeInstance("portChangeAdd"), PortChange::portChangeAdd);
  EXPECT_EQ(static_cast<unsigned>(Fanorel::PortChangeInstance(1u)), 1u);
  Zel::CharRange r("portChangeNone");
  // Starts at a different value, so the comparison below proves that the parse wrote its result.
  PortChange v = PortChange::portChangeDel;
  EXPECT_TRUE(sequenceToValue(r, &v));
  EXPECT_EQ(v, PortChange::portChangeNone);
}

}  // namespace
