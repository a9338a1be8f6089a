/*
 * Checks the value types PortVlan and PortVlanSet first, then the shared OifSet objects that an
 * MrouteTableColl hands out for them. Two small helpers build the values, so each test states its
 * members inline. The OifSet tests pass a PortVlanSet to getOifSet and watch oifSetCount rise and
 * fall as handles are taken and reset. Handle lifetime is therefore part of what is tested: moving
 * or dropping a reset changes the expected counts.
 */
#include <gtest/gtest.h>

#include "state/pvset/OifSet.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/MrouteTableColl.h"

namespace {

using Fanorel::OifSet;
using Fanorel::PortVlan;
using Fanorel::PortVlanSet;

PortVlan pv(char const *port, std::uint32_t vlan, std::uint32_t flags = 0) {
  return PortVlan(Nivo::IntfId(port), vlan, flags);
}

// Adds the members one by one in the order given, so tests can pass the same members in different
// orders to show that order doesn't matter.
PortVlanSet set(std::initializer_list<PortVlan> members, bool toCpu = false) {
  PortVlanSet s;
  for (auto const &m : members) s.portVlanIs(m);
  s.toCpuIs(toCpu);
  return s;
}

TEST(PortVlanTest, OutLifEncapIdAndVlan) {
  // 4095 and 4096 pin the border: 4095 is not yet an outLif, but it yields no VLAN id either, as
  // the last vlanId check shows.
  EXPECT_FALSE(pv("Ethernet1", 4095).isOutLif());
  EXPECT_TRUE(pv("Ethernet1", 4096).isOutLif());
  EXPECT_TRUE(pv("Ethernet1", 0x80000010u).isEncapId());
  EXPECT_FALSE(pv("Ethernet1", 70000).isEncapId());
  EXPECT_EQ(pv("Ethernet1", 10).vlanId(), Bridging::VlanIdOrNone(10));
  EXPECT_TRUE(pv("Ethernet1", 70000).vlanId().isNone());
  EXPECT_TRUE(pv("Ethernet1", 4095).vlanId().isNone());
  // The property word takes part in equality and hash.
  EXPECT_NE(pv("Ethernet1", 10), pv("Ethernet1", 10, PortVlan::nonDfFlag));
  // Unequal values may legally share a hash, so this check depends on the hash really mixing in
  // the flags for these inputs.
  EXPECT_NE(pv("Ethernet1", 10).hash(), pv("Ethernet1", 10, PortVlan::nonDfFlag).hash());
  EXPECT_TRUE(pv("Ethernet1", 10).isEq(pv("Ethernet1", 10)));
  PortVlan const v(Nivo::IntfId("Ethernet1"), 10, PortVlan::mlagPortFlag, 20);
  EXPECT_EQ(Zel::fromString<PortVlan>(v.stringValue()), v);
}

TEST(PortVlanSetTest, EqualityCoversMembersAndFlags) {
  PortVlanSet const a = set({pv("Ethernet1", 10), pv("Ethernet2", 10)});
  EXPECT_EQ(a, set({pv("Ethernet2", 10), pv("Ethernet1", 10)}));
  EXPECT_NE(a, set({pv("Ethernet1", 10)}));
  EXPECT_NE(a, set({pv("Ethernet1", 10), pv("Ethernet2", 10)}, true));
  // Each call changes a fresh copy of a, so every comparison below differs from a in exactly one
  // property.
  auto withFlag = [&](auto &&change) {
    PortVlanSet b = a;
    change(b);
    return b;
  };
  EXPECT_NE(a, withFlag([](PortVlanSet &s) { s.acceptingVlanIdIs(10); }));
  EXPECT_NE(a, withFlag([](PortVlanSet &s) { s.fastdropIs(true); }));
  EXPECT_NE(a, withFlag([](PortVlanSet &s) { s.typeIs(8); }));
  EXPECT_NE(a, withFlag([](PortVlanSet &s) { s.featureFlagIs(4); }));
  EXPECT_NE(a, withFlag([](PortVlanSet &s) { s.plainVlanFloodsetIs(true); }));
}

TEST(PortVlanSetTest, SavedHashIsDroppedByAChange) {
  PortVlanSet s = set({pv("Ethernet1", 10)});
  s.saveHash();
  std::uint32_t const before = s.hash();
  EXPECT_TRUE(s.hashSaved());
  s.portVlanIs(pv("Ethernet2", 10));
  EXPECT_FALSE(s.hashSaved());
  EXPECT_NE(s.hash(), before);
  PortVlanSet t = set({pv("Ethernet1", 10), pv("Ethernet2", 10)});
  t.saveHash();
  // Here t carries a saved hash and s does not; equality and hash value must not depend on that.
  EXPECT_EQ(s, t);
  EXPECT_EQ(s.hash(), t.hash());
  t.toCpuIs(true);
  EXPECT_NE(s, t);
}

TEST(PortVlanSetTest, MergeDiscardAndDeletionDuringAWalk) {
  PortVlanSet s = set({pv("Ethernet1", 10), pv("Ethernet2", 10)});
  // Ethernet2:10 is in both sets and counts once: 2 + 2 - 1 = 3.
  s.merge(set({pv("Ethernet2", 10), pv("Ethernet3", 20)}, true));
  EXPECT_EQ(s.size(), 3u);
  EXPECT_FALSE(s.toCpu());  // merge takes members only
  // Ethernet9:1 is not a member, and discarding it has no effect.
  s.discard(set({pv("Ethernet1", 10), pv("Ethernet9", 1)}));
  EXPECT_EQ(s, set({pv("Ethernet2", 10), pv("Ethernet3", 20)}));
  // portVlanDel on an iterator returns the one to continue from, so the loop advances by itself
  // only when it keeps the member. Ethernet2:10 goes, Ethernet3:20 stays.
  for (auto it = s.begin(); it != s.end();) it = it->outLif == 10 ? s.portVlanDel(it) : std::next(it);
  EXPECT_EQ(s, set({pv("Ethernet3", 20)}));
  EXPECT_FALSE(s.portVlanDel(pv("Ethernet3", 21)));
  EXPECT_TRUE(s.portVlanDel(pv("Ethernet3", 20)));
  EXPECT_TRUE(s.empty());
}

TEST(PortVlanSetTest, Pretty) {
  PortVlanSet s = set({pv("Ethernet2", 70000), pv("Ethernet1", 10, PortVlan::nonDfFlag)}, true);
  s.typeIs(8);
  // Ethernet1 prints first though it was added second. Nonzero flags follow as hex, and 70000
  // prints as a lif because it is above the VLAN range.
  EXPECT_EQ(s.pretty(), "{ Ethernet1:10#0x4 Ethernet2:lif 70000 } toCpu type 8");
  EXPECT_EQ(PortVlanSet().pretty(), "{ }");
}

TEST(OifSetTest, EqualSetsShareOneOifSetUntilTheLastUserGoes) {
  Fanorel::MrouteTableColl coll(Nivo::AddressFamily::ipv4);
  auto a = coll.getOifSet(set({pv("Ethernet1", 10), pv("Ethernet2", 10)}));
  auto b = coll.getOifSet(set({pv("Ethernet2", 10), pv("Ethernet1", 10)}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->memberCount(), 2u);
  EXPECT_EQ(coll.oifSetCount(), 1u);
  // A flag is part of the set: a different shared set.
  auto c = coll.getOifSet(set({pv("Ethernet1", 10), pv("Ethernet2", 10)}, true));
  EXPECT_NE(a, c);
  EXPECT_TRUE(c->toCpu());
  EXPECT_EQ(coll.oifSetCount(), 2u);
  EXPECT_TRUE(a->doCmpPortVlanSet(set({pv("Ethernet1", 10), pv("Ethernet2", 10)})));
  EXPECT_FALSE(a->doCmpPortVlanSet(c->pvSet()));

  // a still holds the set b shared, so the count stays at 2 until a is reset too.
  b.reset();
  EXPECT_EQ(coll.oifSetCount(), 2u);
  a.reset();
  EXPECT_EQ(coll.oifSetCount(), 1u);
  // oifSet only looks up: the count reaching 0 below shows that this miss added no entry.
  EXPECT_FALSE(coll.oifSet(set({pv("Ethernet1", 10), pv("Ethernet2", 10)})));
  c.reset();
  EXPECT_EQ(coll.oifSetCount(), 0u);
}

TEST(OifSetTest, SetsOutliveTheirCollection) {
  // Declared outside the block so that the handle outlives coll.
  Vorn::PtrConst<OifSet> keep;
  {
    Fanorel::MrouteTableColl coll(Nivo::AddressFamily::ipv4);
    // With filtering on and a non-DF member, a live collection would give a filtered set, so the
    // null below comes from the collection being gone.
    coll.computeFilteredEdgeOifSetIs(true);
    keep = coll.getOifSet(set({pv("Ethernet1", 10, PortVlan::nonDfFlag)}));
  }
  EXPECT_FALSE(keep->inTable());
  EXPECT_FALSE(keep->getFilteredEdgeOifSet());
  keep.reset();  // ASan: no use of the gone table
}

TEST(OifSetTest, FilteredEdgeSetLeavesOutNonDfMembers) {
  Fanorel::MrouteTableColl coll(Nivo::AddressFamily::ipv4);
  auto mixed = coll.getOifSet(set({pv("Ethernet1", 10), pv("Ethernet2", 10, PortVlan::nonDfFlag)}, true));
  auto plain = coll.getOifSet(set({pv("Ethernet1", 10)}, true));
  EXPECT_FALSE(mixed->getFilteredEdgeOifSet()) << "the collection does not compute filtered sets";

  // Switched on after both sets were created, so existing sets must follow the setting as well.
  coll.computeFilteredEdgeOifSetIs(true);
  EXPECT_FALSE(plain->getFilteredEdgeOifSet()) << "no member to filter";
  auto filtered = mixed->getFilteredEdgeOifSet();
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered, plain);  // the shared set of the remaining members and flags
  EXPECT_EQ(mixed->getFilteredEdgeOifSet(), filtered);

  // A set whose members are all non-DF filters to the empty set.
  auto allNonDf = coll.getOifSet(set({pv("Ethernet2", 10, PortVlan::nonDfFlag)}));
  // An empty filtered set differs from null: null means there is no filtered set to use, empty
  // means that filtering removed every member.
  ASSERT_TRUE(allNonDf->getFilteredEdgeOifSet());
  EXPECT_EQ(allNonDf->getFilteredEdgeOifSet()->memberCount(), 0u);

  // mixed has already returned a filtered set, yet must give null once the setting is off.
  coll.computeFilteredEdgeOifSetIs(false);
  EXPECT_FALSE(mixed->getFilteredEdgeOifSet());
}

}  // namespace
