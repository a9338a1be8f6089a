// The shared-state types a PV-set build writes: the PV set's sorted storage (merges of any size,
// discards, reuse), its NAT-VLAN and FRR marks, the tunnel hook answer, the build filter, the LAG
// expansion table and the multicast tunnel interfaces.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "PvSetFixture.h"
#include "state/dirty/MrouteFilter.h"
#include "state/local/LagExpansion.h"
#include "state/pvset/TunnelPortVlanSet.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "zel/Notifier.h"

namespace PvSetTest {
namespace {

using Fanorel::LagExpansion;
using Fanorel::MrouteFilter;

// Draws from 40 ports, 30 VLANs and 4 flag values, 4800 different members in all. n counts draws,
// not distinct members: a batch can repeat one, and batches can overlap, which the duplicate and
// discard paths below need.
std::vector<PortVlan> randomMembers(std::mt19937 &rng, unsigned n) {
  std::vector<PortVlan> v;
  std::uniform_int_distribution<unsigned> port(1, 40), vlan(1, 30), flags(0, 3);
  for (unsigned i = 0; i < n; ++i)
    v.push_back(PortVlan(Nivo::IntfId(fmt::format("Ethernet{}", port(rng))), vlan(rng), flags(rng)));
  return v;
}

// The sorted vector must behave as the ordered set it replaced, for small and bulk merges alike.
TEST(PortVlanSetStorageTest, MatchesAnOrderedSetUnderRandomInsertsMergesAndDiscards) {
  std::mt19937 rng(7);
  for (unsigned round = 0; round < 200; ++round) {
    PortVlanSet set;
    std::set<PortVlan> model;
    for (auto const &m : randomMembers(rng, rng() % 30)) {
      EXPECT_EQ(set.portVlanIs(m), model.insert(m).second);
    }
    PortVlanSet other;
    for (auto const &m : randomMembers(rng, rng() % 40)) {
      other.portVlanIs(m);
      model.insert(m);
    }
    set.merge(other);
    // With both end iterators given, std::equal also compares the lengths, so a missing or surplus
    // tail fails as well as a wrong order.
    ASSERT_TRUE(std::equal(set.begin(), set.end(), model.begin(), model.end())) << "round " << round;

    PortVlanSet gone;
    // Members absent from the set may be drawn here too; discarding them must change nothing, as
    // erase does in the model.
    for (auto const &m : randomMembers(rng, rng() % 40)) {
      gone.portVlanIs(m);
      model.erase(m);
    }
    set.discard(gone);
    ASSERT_TRUE(std::equal(set.begin(), set.end(), model.begin(), model.end())) << "round " << round;
    for (auto const &m : model) EXPECT_TRUE(set.portVlanHas(m));
  }
}

TEST(PortVlanSetStorageTest, MergeAndDiscardOfItselfAndResetKeepNothingButStorage) {
  PortVlanSet s = pvSet({pv("Ethernet1", 10), pv("Ethernet2", 10)});
  // The argument is the set being written, so the merge must not read members it has already moved
  // or add them twice.
  s.merge(s);
  EXPECT_EQ(s.size(), 2u);
  s.toCpuIs(true);
  s.natVlanIs(10, true);
  s.portVlanFrrIs(pv("Ethernet1", 10), true);
  s.saveHash();
  s.reset();
  EXPECT_EQ(s, PortVlanSet());
  EXPECT_FALSE(s.hashSaved());
  s = pvSet({pv("Ethernet1", 10)});
  s.discard(s);
  EXPECT_TRUE(s.empty());
}

TEST(PortVlanSetMarksTest, NatVlansAndFrrMarksAreFlagsOfTheSet) {
  PortVlanSet const plain = pvSet({pv("Ethernet1", 10), pv("Ethernet2", 20)});
  PortVlanSet s = plain;
  s.natVlanIs(20, true);
  EXPECT_TRUE(s.natVlan(20));
  EXPECT_FALSE(s.natVlan(10));
  EXPECT_NE(s, plain);
  // Stronger than inequality requires: the hash must take in the NAT mark, or sets differing only
  // in it would share a hash.
  EXPECT_NE(s.hash(), plain.hash());
  s.natVlanIs(20, false);
  EXPECT_EQ(s, plain);

  // The FRR mark adds the member when absent; clearing it keeps the member.
  s.portVlanFrrIs(pv("Ethernet3", 30), true);
  EXPECT_TRUE(s.portVlanHas(pv("Ethernet3", 30)));
  EXPECT_TRUE(s.portVlanFrr(pv("Ethernet3", 30)));
  s.portVlanFrrDel(pv("Ethernet3", 30));
  EXPECT_FALSE(s.portVlanFrr(pv("Ethernet3", 30)));
  EXPECT_TRUE(s.portVlanHas(pv("Ethernet3", 30)));
  // A removed member takes its mark with it.
  s.portVlanFrrIs(pv("Ethernet1", 10), true);
  // portVlanDel and discard are two ways to remove a member, so both are checked: a mark left
  // behind would name a member no longer in the set.
  s.portVlanDel(pv("Ethernet1", 10));
  EXPECT_TRUE(s.frrMembers().empty());
  s.portVlanFrrIs(pv("Ethernet2", 20), true);
  s.discard(pvSet({pv("Ethernet2", 20)}));
  EXPECT_TRUE(s.frrMembers().empty());
}

// Each field alone makes a set differ from a new one and from an equal set without it: blank()
// and the field-wise operator== must both see it.
TEST(PortVlanSetEqualityTest, EveryFieldTellsSetsApartAndFromBlank) {
  struct Case {
    char const *what;
    // A function rather than a ready set, since the same change is applied to a new set, to a
    // populated one and to one with a saved hash.
    std::function<void(PortVlanSet &)> mark;
  };
  // A row must change a field from its default, and a new field of the set needs a row here. The
  // FRR row marks Ethernet2 in VLAN 20, which base below already holds, so there the mark alone
  // makes the difference.
  std::vector<Case> const cases = {
      {"member", [](PortVlanSet &s) { s.portVlanIs(pv("Ethernet1", 10)); }},
      {"to CPU", [](PortVlanSet &s) { s.toCpuIs(true); }},
      {"accepting VLAN", [](PortVlanSet &s) { s.acceptingVlanIdIs(10); }},
      {"fastdrop", [](PortVlanSet &s) { s.fastdropIs(true); }},
      {"type", [](PortVlanSet &s) { s.typeIs(8); }},
      {"feature flag", [](PortVlanSet &s) { s.featureFlagIs(3); }},
      {"plain VLAN flood set", [](PortVlanSet &s) { s.plainVlanFloodsetIs(true); }},
      {"bidirectional", [](PortVlanSet &s) { s.bidirIs(true); }},
      {"flag byte", [](PortVlanSet &s) { s.flagsIs(PortVlanSet::floodsetSharingFlag); }},
      {"NAT VLAN", [](PortVlanSet &s) { s.natVlanIs(10, true); }},
      {"FRR mark", [](PortVlanSet &s) { s.portVlanFrrIs(pv("Ethernet2", 20), true); }},
  };
  EXPECT_TRUE(PortVlanSet().blank());
  for (Case const &c : cases) {
    SCOPED_TRACE(c.what);
    PortVlanSet s;
    c.mark(s);
    EXPECT_FALSE(s.blank());
    EXPECT_NE(s, PortVlanSet());
    // Against a set equal in every other field, with and without saved hashes.
    PortVlanSet base = pvSet({pv("Ethernet2", 20), pv("Ethernet3", 30)});
    PortVlanSet marked = base;
    c.mark(marked);
    EXPECT_NE(marked, base);
    base.saveHash();
    marked.saveHash();
    EXPECT_NE(marked, base);
    PortVlanSet again = base;
    // The copy may bring base's saved hash along. The change must not leave that hash in force, or
    // again could look different from marked, whose hash was saved after the change.
    c.mark(again);
    EXPECT_EQ(again, marked);
  }
}

// The one-search insert adds the member unless it or its twin (the member with more flag bits) is
// there, whatever members sit between the two, at the end or before it.
TEST(PortVlanSetStorageTest, InsertUnlessTwinMatchesTwoSearches) {
  std::mt19937 rng(11);
  constexpr std::uint32_t mlag = PortVlan::mlagPortFlag;
  for (unsigned round = 0; round < 300; ++round) {
    PortVlanSet set;
    for (auto const &m : randomMembers(rng, rng() % 20)) set.portVlanIs(m);
    PortVlanSet model = set;
    for (auto m : randomMembers(rng, 10)) {
      m.flags &= ~mlag;
      PortVlan twin = m;
      twin.flags |= mlag;
      // The second operand also updates the model: m is inserted only when the twin is absent, and
      // the result is false when m was already there.
      bool const expected = !model.portVlanHas(twin) && model.portVlanIs(m);
      ASSERT_EQ(set.portVlanIsUnless(m, twin), expected) << "round " << round << " " << m;
      ASSERT_EQ(set, model) << "round " << round;
    }
  }
  // A twin that is the member itself is one member.
  PortVlanSet s = pvSet({pv("Ethernet1", 10, 1)});
  EXPECT_FALSE(s.portVlanIsUnless(pv("Ethernet1", 10, 1), pv("Ethernet1", 10, 1)));
  // The set holds flags 1, which is neither the member's 4 nor the twin's 5, so the member goes
  // in. On the next line the twin with flags 1 is there, and the member with flags 0 is refused.
  EXPECT_TRUE(s.portVlanIsUnless(pv("Ethernet1", 10, 4), pv("Ethernet1", 10, 5)));
  EXPECT_FALSE(s.portVlanIsUnless(pv("Ethernet1", 10, 0), pv("Ethernet1", 10, 1)));
  EXPECT_EQ(s, pvSet({pv("Ethernet1", 10, 1), pv("Ethernet1", 10, 4)}));
}

// Taking the members over leaves the value a merge would, keeps the taker's flags and marks, and
// leaves the source without members or FRR marks but with its flags.
TEST(PortVlanSetStorageTest, TakeMembersEqualsMergeAndEmptiesTheSource) {
  std::mt19937 rng(5);
  for (unsigned round = 0; round < 100; ++round) {
    PortVlanSet into;
    for (auto const &m : randomMembers(rng, round % 3 == 0 ? 0 : rng() % 20)) into.portVlanIs(m);
    if (round % 2) into.toCpuIs(true);
    // The guard keeps begin() from being dereferenced on an empty set. Round 6 shows it: 6 % 5 is
    // 1, but 6 % 3 is 0, so the taker has no member to mark.
    if (round % 5 == 1 && !into.empty()) into.portVlanFrrIs(*into.begin(), true);
    into.saveHash();
    PortVlanSet from;
    for (auto const &m : randomMembers(rng, rng() % 30)) from.portVlanIs(m);
    from.acceptingVlanIdIs(7);
    if (round % 4 == 2 && !from.empty()) from.portVlanFrrIs(*from.begin(), true);
    from.saveHash();

    // Must be computed before takeMembers, which empties from.
    PortVlanSet expected = into;
    expected.merge(from);
    into.takeMembers(from);
    ASSERT_EQ(into, expected) << "round " << round;
    // A hash the taker kept is that of its new value.
    PortVlanSet rehashed = into;
    // Port 99 and VLAN 4000 lie outside the drawn ranges, so the member is surely new and removing
    // it restores the value. A hash that into kept must match the hash of this edited copy.
    rehashed.portVlanIs(pv("Ethernet99", 4000));
    rehashed.portVlanDel(pv("Ethernet99", 4000));
    EXPECT_EQ(into.hash(), rehashed.hash());
    EXPECT_TRUE(from.empty());
    EXPECT_TRUE(from.frrMembers().empty());
    EXPECT_EQ(from.acceptingVlanId(), 7);
  }
  PortVlanSet s = pvSet({pv("Ethernet1", 10)});
  s.takeMembers(s);
  EXPECT_EQ(s, pvSet({pv("Ethernet1", 10)}));
}

TEST(TunnelPortVlanSetTest, EmptyAnswerAndEqualityCoverAllThree) {
  Fanorel::TunnelPortVlanSet const empty;
  EXPECT_TRUE(empty.empty());
  // These three checks each differ from the empty answer in one argument: version 1, the flag, or
  // a member.
  EXPECT_FALSE(Fanorel::TunnelPortVlanSet(1, PortVlanSet()).empty());
  EXPECT_FALSE(Fanorel::TunnelPortVlanSet(0, PortVlanSet(), true).empty());
  EXPECT_FALSE(Fanorel::TunnelPortVlanSet(0, pvSet({pv("Ethernet1", 10)})).empty());
  EXPECT_TRUE(Fanorel::TunnelPortVlanSet(3, pvSet({pv("Ethernet1", 10)}))
                  .isEq(Fanorel::TunnelPortVlanSet(3, pvSet({pv("Ethernet1", 10)}))));
  EXPECT_FALSE(Fanorel::TunnelPortVlanSet(3, PortVlanSet(), true).isEq(Fanorel::TunnelPortVlanSet(3, PortVlanSet())));
}

TEST(MrouteFilterTest, EachRecordLandsInItsWordAndMergesOr) {
  using Fanorel::DirtyInfo;
  MrouteFilter f;
  EXPECT_FALSE(f);
  auto const gre = Multicast::Tunnel::TunnelId::fromGreIntf(intf("Tunnel1"));
  Nivo::IpGenAddr const underlay("239.9.9.9");
  f.filterVlan(Bridging::VlanIdOrNone(10));
  f.filterVlanPort(Bridging::VlanIdOrNone(10), intf("Ethernet1"));
  f.filterTunnel(gre);
  f.filterIpTunnel(underlay);
  f.filterLag(intf("Port-Channel1"));
  f.filterPort(intf("Ethernet2"));
  EXPECT_EQ(f.vlanFilter, DirtyInfo::vlanBit(Bridging::VlanIdOrNone(10)));
  EXPECT_EQ(f.vlanPortFilter, DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(10), intf("Ethernet1")));
  // Tunnel and underlay records share this word, so both bits are expected in it.
  EXPECT_EQ(f.ulTunnelFilter, DirtyInfo::mcastTunnelBit(gre) | DirtyInfo::ulTunnelBit(underlay));
  EXPECT_EQ(f.lagFilter, DirtyInfo::lagBit(intf("Port-Channel1")));
  EXPECT_EQ(f.portFilter, DirtyInfo::lagBit(intf("Ethernet2")));

  MrouteFilter g;
  g.mvpnTunnelFilter = 4;
  g.vplsPwFilter = 8;
  g.filterVlan(Bridging::VlanIdOrNone(11));
  MrouteFilter merged = f;
  merged.mergeFilter(g);
  // A 64-bit word cannot give each VLAN its own bit, so VLANs 10 and 11 might share one; comparing
  // with the OR holds in both cases.
  EXPECT_EQ(merged.vlanFilter, f.vlanFilter | g.vlanFilter);
  EXPECT_EQ(merged.mvpnTunnelFilter, 4u);
  EXPECT_EQ(merged.vplsPwFilter, 8u);
  EXPECT_TRUE(merged.isEq(merged));
  EXPECT_FALSE(merged.isEq(f));
}

// Counts the changes of one attribute and remembers their keys.
class ChangeLog : public Zel::NotifieeConst {
 public:
  ChangeLog(Zel::Notifier const *n, Zel::AttrId attr) : Zel::NotifieeConst(n), attr_(attr) {
    // Turned on at construction, so a log has to exist before the changes it is to count.
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &c) override {
    // Additions and removals both land here, so keys can hold the same interface twice. Reading
    // the key as IntfId fits the two attributes logged below, both keyed by interface.
    if (attr == attr_) keys.push_back(c.key<Nivo::IntfId>());
  }
  std::vector<Nivo::IntfId> keys;

 private:
  Zel::AttrId attr_;
};

TEST(LagExpansionTest, EntriesAndMembersPublishOnlyRealChanges) {
  auto table = Fanorel::lagExpansionFactory();
  auto lagLog = Vorn::make<ChangeLog>(table.get(), LagExpansion::attrLag_);
  auto const lag = intf("Port-Channel1");
  auto entry = table->lagIs(lag);
  EXPECT_EQ(table->lagIs(lag), entry);
  EXPECT_EQ(lagLog->keys, std::vector<Nivo::IntfId>{lag});
  EXPECT_EQ(entry->lagIntf(), lag);

  auto memberLog = Vorn::make<ChangeLog>(entry.get(), Fanorel::MemberState::attrMember_);
  entry->memberIs(intf("Ethernet1"));
  entry->memberIs(intf("Ethernet1"));
  entry->memberIs(intf("Ethernet2"));
  EXPECT_FALSE(entry->memberDel(intf("Ethernet9")));
  // Ethernet1 and Ethernet2 count once each: the repeated add and the removal of an absent member
  // publish nothing.
  EXPECT_EQ(memberLog->keys.size(), 2u);
  entry->memberDelAll();
  EXPECT_EQ(memberLog->keys.size(), 4u);  // one change per removed member
  EXPECT_TRUE(entry->member().empty());

  EXPECT_EQ(table->lagDel(intf("Port-Channel9")), nullptr);
  // Deleting an unknown LAG returns null and adds no change, so the one logged key is still the
  // creation.
  EXPECT_EQ(lagLog->keys.size(), 1u);
  EXPECT_EQ(table->lagDel(lag), entry);
  EXPECT_EQ(lagLog->keys.size(), 2u);
  EXPECT_EQ(table->lag(lag), nullptr);
}

TEST(McastTunnelIntfIdTest, TypeAndKeyRoundTrip) {
  using Multicast::Tunnel::McastTunnelIntfId;
  using Multicast::Tunnel::McastTunnelType;
  auto const her = McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.1.1.1");
  auto const pim = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.1.1.1");
  EXPECT_TRUE(McastTunnelIntfId::isMcastTunnelIntfId(her));
  EXPECT_EQ(her.typeId(), Nivo::IntfIdTypeId::mcastTunnel);
  EXPECT_EQ(McastTunnelIntfId::tunnelType(her), McastTunnelType::vxlanIR);
  EXPECT_EQ(McastTunnelIntfId::tunnelType(pim), McastTunnelType::pimVxlan);
  EXPECT_EQ(McastTunnelIntfId::key(pim), "239.1.1.1");
  // The id depends on type and key together: the same pair gives the same id, while the next line
  // changes the type alone and must get another.
  EXPECT_EQ(McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.1.1.1"), her);
  EXPECT_NE(McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "10.1.1.1"), her);
  EXPECT_EQ(McastTunnelIntfId::tunnelType(intf("Ethernet1")), McastTunnelType::none);
  // The string form must carry the type and key in full, so that an id rebuilt from it equals the
  // original.
  EXPECT_EQ(Nivo::IntfId(her.stringValue()), her);
}

}  // namespace
}  // namespace PvSetTest
