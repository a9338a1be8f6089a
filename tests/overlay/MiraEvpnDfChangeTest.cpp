// The designated-forwarder change tracker: what a walk marks per VLAN, how a walk that yields
// inside a VLAN's groups resumes, and which flood-filter changes reach the backlog.

#include <functional>

#include "OverlayFixture.h"
#include "overlay/MiraEvpnDfChangeSm.h"

namespace {

using namespace OverlayTest;
using Fanorel::MiraEvpnDfChangeSm;

// These four marks precede the group marks when a walk of VLAN 10 gets as far as its multicast
// groups. Expected lists are compared in sequence, so both their order and their place ahead of
// the "vlanGroup" lines are part of the expectation.
Lines const routeMarks{"route vlanFloodset(10)", "route vxlanCoreSideFloodset(10)", "route multicastFloodset(10)",
                       "route multicastV6Floodset(10)"};

// The first list is taken by value, so appending to it leaves the shared routeMarks constant
// untouched for the next case.
Lines plus(Lines a, Lines const &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class EvpnDfChange : public OverlayTest::OverlayTest {
 public:
  // Whatever flood filters exist when this runs go into the new machine's backlog at once, so a
  // test chooses between the creation path and the live path by calling it after or before it sets
  // them.
  Vorn::Ptr<MiraEvpnDfChangeSm> start(bool flag = false) {
    return MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(Nivo::AddressFamily::ipv4, evpn, snooping, changeSet, scheduler,
                                                    flag);
  }
  // The backlog of the machine's walk, as "vlan:intf,intf".
  static Lines backlog(MiraEvpnDfChangeSm const &sm) {
    Lines out;
    for (auto const &[v, r] : sm.walkSm()->backlog()) {
      std::string line = std::to_string(v.value()) + ":";
      // A trailing colon means no interface has been added yet, which decides the separator: "10:"
      // becomes "10:Ethernet1", then "10:Ethernet1,Ethernet2".
      for (auto const &i : r->intfId()) line += (line.back() == ':' ? "" : ",") + i.stringValue();
      out.push_back(line);
    }
    return out;
  }
  // Gives the VLAN groups numbered from 1, each with the same single member; 2 groups yield
  // 01:00:5e:00:00:01 and 01:00:5e:00:00:02. The status is returned so that a case can add router
  // interfaces or the flood flag to it.
  Vorn::Ptr<Bridging::IgmpSnooping::VlanStatus> snooped(unsigned vlan, unsigned groups, char const *member) {
    auto s = snooping->vlanStatusIs(vid(vlan));
    for (unsigned g = 1; g <= groups; ++g) s->ethGroupIs(groupAddr(g))->intfIs(intf(member));
    return s;
  }
  // The number fills the last address byte as two hex digits, so it has to stay at or below 255;
  // 256 would print as three digits.
  static Nivo::EthAddr groupAddr(unsigned g) { return eth(fmt::format("01:00:5e:00:00:{:02x}", g).c_str()); }

  Vorn::Ptr<Evpn::EvpnStatus> evpn = Vorn::make<Evpn::EvpnStatus>("evpn");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
};

TEST_F(EvpnDfChange, AWalkMarksEachChangedVlanFromItsSnoopingState) {
  struct Case {
    char const *name;
    bool flag;
    std::function<void(EvpnDfChange &)> snoop;
    std::vector<char const *> changed;
    Lines expected;
    // The trace line that must appear exactly once during the walk; null skips that check, as in
    // the cases that reach the groups.
    char const *trace;
  };
  std::vector<Case> const cases{
      {"no snooping status", false, [](EvpnDfChange &) {}, {"Ethernet1"}, {"vlanDf 10 -"},
       "Marking Vlan dirty - Flooding traffic"},
      {"no snooping status, flag set", true, [](EvpnDfChange &) {}, {"Ethernet1"}, {"vlanDf 10 -"},
       "Marking Vlan dirty - DF changed"},
      {"flooded VLAN", false,
       [](EvpnDfChange &t) { t.snooped(10, 2, "Ethernet1")->useVlanFloodsetIs(true); }, {"Ethernet1"},
       {"vlanDf 10 -"}, "Marking Vlan dirty - Flooding traffic"},
      {"flag set, snooped with a router interface", true,
       [](EvpnDfChange &t) { t.snooped(10, 2, "Ethernet1")->routerIntfIs(intf("Ethernet1")); }, {"Ethernet1"},
       {"vlanDf 10 -"}, "Marking Vlan dirty - DF changed"},
      {"two changed router interfaces: one mark", false,
       [](EvpnDfChange &t) {
         // Ethernet2 and Ethernet3 are both changed router interfaces, while Ethernet9 is changed
         // but not a router interface. The walk stops at its first match, Ethernet2, although
         // Ethernet3 was changed first, and so leaves a single mark.
         auto s = t.snooped(10, 2, "Ethernet1");
         s->routerIntfIs(intf("Ethernet2"));
         s->routerIntfIs(intf("Ethernet3"));
       },
       {"Ethernet3", "Ethernet2", "Ethernet9"}, {"vlanDf 10 Ethernet2"}, "Marking Vlan dirty - RouterIntf changed"},
      {"groups with and without a changed member", false,
       [](EvpnDfChange &t) {
         // Group 1 holds the changed Ethernet1 and gets a mark; group 2 holds only Ethernet7,
         // which did not change. Router interface Ethernet8 did not change either, so the walk
         // goes on to the groups instead of ending with a mark for the whole VLAN.
         auto s = t.snooped(10, 1, "Ethernet1");
         s->ethGroupIs(groupAddr(2))->intfIs(intf("Ethernet7"));
         s->routerIntfIs(intf("Ethernet8"));
       },
       {"Ethernet1", "Ethernet4"}, plus(routeMarks, {"vlanGroup 10 01:00:5e:00:00:01"}), nullptr},
      {"snooped without groups", false, [](EvpnDfChange &t) { t.snooping->vlanStatusIs(vid(10)); }, {"Ethernet1"},
       routeMarks, nullptr},
  };
  traceOn("MiraEvpnDfChangeSm", 9);
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the snooping state of the previous case, so that the cases without a snooping status
    // really start with none.
    snooping->vlanStatusDel(vid(10));
    c.snoop(*this);
    // The machine exists before the flood status does, so these changes arrive through its live
    // notifications and not through the pass at creation.
    auto sm = start(c.flag);
    auto flood = evpn->vlanFloodStatusIs(vid(10));
    for (char const *i : c.changed) flood->floodFilterIs(intf(i), true);
    // Cleared just before the run, so the count below covers the walk alone.
    traces.clear();
    runUntilIdle();
    EXPECT_EQ(marks->take(), c.expected);
    if (c.trace) {
      EXPECT_EQ(traced(c.trace), 1u);
    }
    EXPECT_TRUE(sm->walkSm()->backlog().empty());
    // The machine is silenced and released before the flood status is deleted, because a deletion
    // is itself a change that it would put in its backlog.
    sm->hasNotificationActiveIs(false);
    sm = nullptr;
    evpn->vlanFloodStatusDel(vid(10));
  }
}

TEST_F(EvpnDfChange, AYieldAfterTheFirstOfThreeGroupsResumesAtTheSecond) {
  snooped(10, 3, "Ethernet1");
  bool yielded = false;
  // The exchange hands back the old value, so the first query answers true and each later one
  // false: the walk yields exactly once.
  scheduler->yieldPolicyIs(Tumo::YieldPolicy([&](Tumo::Task &, std::uint32_t) { return !std::exchange(yielded, true); }));
  auto sm = start();
  evpn->vlanFloodStatusIs(vid(10))->floodFilterIs(intf("Ethernet1"), true);
  runOnce();
  EXPECT_EQ(marks->take(), plus(routeMarks, {"vlanGroup 10 01:00:5e:00:00:01"}));
  EXPECT_EQ(backlog(*sm), Lines{"10:Ethernet1"});  // the VLAN stays until its walk reaches the end
  EXPECT_EQ(sm->walkSm()->vlanBookmark(), Bridging::VlanIdOrNone(vid(10)));
  // The bookmark names the next group to visit, not the one just finished, so resuming neither
  // repeats group 1 nor skips group 2.
  EXPECT_EQ(sm->walkSm()->groupBookmark(), groupAddr(2));
  evpn->vlanFloodStatusIs(vid(20))->floodFilterIs(intf("Ethernet1"), true);  // another VLAN: the bookmark stays
  EXPECT_EQ(sm->walkSm()->vlanBookmark(), Bridging::VlanIdOrNone(vid(10)));
  runUntilIdle();
  // Neither the flood-route nor the unknown-multicast mark again.
  EXPECT_EQ(marks->take(), (Lines{"vlanGroup 10 01:00:5e:00:00:02", "vlanGroup 10 01:00:5e:00:00:03", "vlanDf 20 -"}));
  EXPECT_TRUE(backlog(*sm).empty());
}

TEST_F(EvpnDfChange, AChangeOfTheBookmarkedVlanWalksItAfreshFromTheFirstEntry) {
  snooped(10, 3, "Ethernet1");
  bool yielded = false;
  scheduler->yieldPolicyIs(Tumo::YieldPolicy([&](Tumo::Task &, std::uint32_t) { return !std::exchange(yielded, true); }));
  auto sm = start();
  evpn->vlanFloodStatusIs(vid(10))->floodFilterIs(intf("Ethernet1"), true);
  runOnce();
  // Throws away the marks of the first slice, so that the final comparison shows the fresh walk
  // alone.
  marks->take();
  evpn->vlanFloodStatusIs(vid(5))->floodFilterIs(intf("Ethernet1"), true);  // before the bookmark
  // Ethernet2 is in none of the groups. The three group marks expected below come from Ethernet1,
  // which is still in the backlog because the interrupted walk never finished the VLAN.
  evpn->vlanFloodStatus(vid(10))->floodFilterIs(intf("Ethernet2"), true);
  // With the set of changed interfaces grown, groups already passed might match now, so the saved
  // position is given up and not resumed.
  EXPECT_TRUE(sm->walkSm()->vlanBookmark().isNone());
  EXPECT_FALSE(sm->walkSm()->groupBookmark());
  runUntilIdle();
  // VLAN 5 has no snooping status and gets a mark for the whole VLAN. VLAN 10 follows with its
  // route marks and group 1 a second time, which shows the restart.
  EXPECT_EQ(marks->take(), plus(Lines{"vlanDf 5 -"}, plus(routeMarks, {"vlanGroup 10 01:00:5e:00:00:01",
                                                                       "vlanGroup 10 01:00:5e:00:00:02",
                                                                       "vlanGroup 10 01:00:5e:00:00:03"})));
}

TEST_F(EvpnDfChange, EveryFloodFilterChangeReachesTheBacklogOnce) {
  auto a = evpn->vlanFloodStatusIs(vid(10));
  a->floodFilterIs(intf("Ethernet1"), true);
  // A filter stored as false counts as well: at creation the interface is taken whatever its
  // value.
  a->floodFilterIs(intf("Ethernet2"), false);
  evpn->vlanFloodStatusIs(vid(20))->floodFilterIs(intf("Ethernet3"), true);
  auto sm = start();
  EXPECT_EQ(backlog(*sm), (Lines{"10:Ethernet1,Ethernet2", "20:Ethernet3"}));  // all pairs at creation
  runUntilIdle();
  a->floodFilterIs(intf("Ethernet2"), true);  // the value changes: its interface
  // The value is back where it was, yet the interface stays in the backlog, which records that
  // something changed and not the net result.
  a->floodFilterIs(intf("Ethernet2"), false);
  EXPECT_EQ(backlog(*sm), Lines{"10:Ethernet2"});
  runUntilIdle();
  evpn->vlanFloodStatusDel(vid(20));  // the last flood filter's interfaces
  EXPECT_EQ(backlog(*sm), Lines{"20:Ethernet3"});
  EXPECT_EQ(sm->vlanFloodStatus(vid(20)), nullptr);
}

TEST_F(EvpnDfChange, AReplacedFloodStatusReportsTheInterfacesOfBothObjects) {
  auto a = evpn->vlanFloodStatusIs(vid(10));
  a->floodFilterIs(intf("Ethernet1"), true);
  a->floodFilterIs(intf("Ethernet2"), true);
  auto sm = start();
  runUntilIdle();
  // A second object for the same VLAN, filled before it is stored, so its Ethernet3 can reach the
  // machine only through the replacement.
  auto b = Vorn::make<Evpn::EvpnVlanFloodStatus>("10", vid(10));
  b->floodFilterIs(intf("Ethernet3"), true);
  evpn->vlanFloodStatusIs(b);
  // Ethernet1 and Ethernet2 may have lost their filter and Ethernet3 gained one, so the backlog
  // needs the union of both objects.
  EXPECT_EQ(backlog(*sm), Lines{"10:Ethernet1,Ethernet2,Ethernet3"});
  runUntilIdle();
  a->floodFilterIs(intf("Ethernet1"), false);  // the old object is no longer followed
  b->floodFilterIs(intf("Ethernet4"), true);
  EXPECT_EQ(backlog(*sm), Lines{"10:Ethernet4"});
}

TEST_F(EvpnDfChange, TheWalkTaskIsNamedAfterTheFamilyAndWithoutEvpnStatusNothingIsFollowed) {
  auto sm = start();
  EXPECT_EQ(sm->taskName(), "MiraEvpnDfWalkSmV2::ipv4");
  EXPECT_EQ(scheduler->tasksNamed("MiraEvpnDfWalkSmV2::ipv4").size(), 1u);
  // The EVPN status may be null, which leaves this machine with nothing to follow, whereas a null
  // snooping status is refused below.
  auto none = MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(Nivo::AddressFamily::ipv6, nullptr, snooping, changeSet,
                                                       scheduler, false);
  evpn->vlanFloodStatusIs(vid(10))->floodFilterIs(intf("Ethernet1"), true);
  EXPECT_TRUE(backlog(*none).empty());
  EXPECT_THROW(MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(Nivo::AddressFamily::ipv4, evpn, nullptr, changeSet,
                                                        scheduler, false),
               Zel::NullArgumentException);
}

}  // namespace
