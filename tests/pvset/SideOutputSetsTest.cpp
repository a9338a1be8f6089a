// The notify, static-fastdrop and FRR side sets of a route: which interface builds each one, the
// side builds on the secondary director (their context, their members, their filter), the pruning
// and fastdrop removal of the static-fastdrop set, the FRR set derived from the main set whatever
// the order of the FRR and accepting interfaces, and the clearing of side state not taken.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SideSetFixture.h"
#include "pkg/routing/MfibAppType.h"
#include "pvset/SideOutputSets.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

namespace Flag = Routing::Multicast::Fib::IntfFlag;
using Fanorel::DirtyInfo;
using Fanorel::SideMfibFields;
using Fanorel::SideOutputSets;

Nivo::EthAddr const groupMac("01:00:5e:01:01:01");

// A set whose members all carry the FRR mark.
PortVlanSet frrMarked(std::initializer_list<PortVlan> members) {
  PortVlanSet s;
  for (auto const &m : members) s.portVlanFrrIs(m, true);
  return s;
}

// VLANs 30 (notify) and 40 (static fastdrop) with two ports each, 45 with a single port, 50 (FRR)
// with two ports and 55 (FRR) with a single port. The route accepts on Vlan10.
class SideOutputSetsTest : public SideSetFixture {
 protected:
  void SetUp() override {
    SideSetFixture::SetUp();
    vlan(10, {"Ethernet1"});
    vlan(30, {"Ethernet4", "Ethernet5"});
    vlan(40, {"Ethernet6", "Ethernet9"});
    vlan(45, {"Ethernet10"});
    vlan(50, {"Ethernet7", "Ethernet8"});
    vlan(55, {"Ethernet12"});
    mfib.iif = vlanIntf(10);
    mfib.notifyProgrammable = true;
  }

  Fanorel::SideBuildScope scope() {
    return {root,       *route, *ctx, groupMac, false, vlanBits, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter,
            tunnelList, pwList};
  }
  void accept(std::uint16_t v) {
    ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(v));
    ctx->acceptingIntfIdIs(vlanIntf(v));
  }
  // Walks (VLAN, flags) pairs through fresh side sets.
  SideOutputSets &walk(std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> intfs) {
    sides.emplace(mfib);
    auto s = scope();
    for (auto [v, flags] : intfs) sides->interfaceIs(s, vlanIntf(v), Bridging::VlanIdOrNone(v), flags);
    return *sides;
  }
  PortVlanSet oif(Vorn::PtrConst<Fanorel::OifSet> const &set) const { return set ? set->pvSet() : PortVlanSet(); }

  SideMfibFields mfib;
  std::optional<SideOutputSets> sides;
  std::uint64_t vlanBits = 0;
  std::uint64_t vlanPortFilter = 0;
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mcastTunnelFilter = 0;
  Vorn::Ptr<Fanorel::TVList> tunnelList = Vorn::make<Fanorel::TVList>();
  Vorn::Ptr<Fanorel::TVList> pwList = Vorn::make<Fanorel::TVList>();
  // A main build: Ethernet1 in the accepting VLAN, two ports of VLAN 20, one of 55, an out-LIF.
  PortVlanSet const mainSet = pvSet(
      {pv("Ethernet1", 10), pv("Ethernet2", 20), pv("Ethernet3", 20), pv("Ethernet12", 55), pv("Tunnel1", 70000)});
};

TEST_F(SideOutputSetsTest, NotifySetIsBuiltOnTheSecondaryDirectorAsASideBuild) {
  accept(10);
  mainPv->addPort(intf("Ethernet99"), vid(10));  // the main build's collection so far
  auto &s = walk({{10, Flag::accept}, {30, Flag::notify}});
  ASSERT_TRUE(s.notifyTaken());
  EXPECT_EQ(route->notifyingVlanIdValue(), 30);
  EXPECT_EQ(oif(route->notifyOifSet()).members(), pvSet({pv("Ethernet4", 30), pv("Ethernet5", 30)}).members());
  // Notified traffic is also delivered to the CPU.
  EXPECT_TRUE(oif(route->notifyOifSet()).toCpu());

  ASSERT_EQ(builder->seen.size(), 1u);
  EXPECT_TRUE(builder->seen[0].fastdrop);
  EXPECT_EQ(builder->seen[0].acceptingVlan, 30);
  EXPECT_EQ(builder->seen[0].acceptingIntf, vlanIntf(30));
  // The main build is untouched: its context, its collected port; the route's context stays a
  // forwarding one.
  EXPECT_EQ(mainPv->routeCtx(), ctx);
  EXPECT_TRUE(mainPv->portHas(Fanorel::L2PortVlan(intf("Ethernet99"), vid(10))));
  EXPECT_FALSE(ctx->fastdrop());
  EXPECT_EQ(ctx->acceptingVlanId().value(), 10);
  // What the notify set depends on reaches the main computation: VLAN bit, member bits, and the
  // secondary build's filter in the main scratchpad.
  EXPECT_EQ(vlanBits, DirtyInfo::vlanBit(Bridging::VlanIdOrNone(30)));
  EXPECT_EQ(vlanPortFilter, DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(30), intf("Ethernet4")) |
                                DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(30), intf("Ethernet5")));
  EXPECT_NE(mainPv->scratchpad().filter().lagFilter & DirtyInfo::lagBit(vlanIntf(30)), 0u);
}

TEST_F(SideOutputSetsTest, OnlyTheFirstInterfaceOfAKindBuildsItsSet) {
  auto &s = walk({{30, Flag::notify},
                  {50, Flag::notify},
                  {40, Flag::persistentFastdrop},
                  {45, Flag::persistentFastdrop},
                  {20, Flag::notify | Flag::forward}});
  EXPECT_TRUE(s.notifyTaken());
  EXPECT_TRUE(s.staticFastdropTaken());
  EXPECT_EQ(route->notifyingVlanIdValue(), 30);
  EXPECT_EQ(route->staticFastdropVlanIdValue(), 40);
  EXPECT_EQ(builder->seen.size(), 2u);
}

TEST_F(SideOutputSetsTest, NotifyOfANonProgrammableEntryBuildsNothingAndSideStateNotTakenIsCleared) {
  mfib.notifyProgrammable = false;
  route->notifyingVlanIdIs(Bridging::VlanIdOrNone(33));
  route->notifyOifSetIs(root.getOifSet(pvSet({pv("Ethernet4", 33)})));
  route->staticFastdropVlanIdIs(Bridging::VlanIdOrNone(44));
  route->staticFastdropOifSetIs(root.getOifSet(pvSet({pv("Ethernet4", 44)})));
  auto &s = walk({{30, Flag::notify}, {31, Flag::notify}});
  EXPECT_FALSE(s.notifyTaken());
  EXPECT_TRUE(builder->seen.empty());
  EXPECT_EQ(route->notifyingVlanIdValue(), 33);
  s.clearUntaken(*route);
  EXPECT_EQ(route->notifyingVlanIdValue(), 0);
  EXPECT_EQ(route->notifyOifSet(), nullptr);
  EXPECT_EQ(route->staticFastdropVlanIdValue(), 0);
  EXPECT_EQ(route->staticFastdropOifSet(), nullptr);
}

TEST_F(SideOutputSetsTest, StaticFastdropSetReplacesTheFastdropAndKeepsItsFilterToItself) {
  route->fastdropIs(vid(40), root.getOifSet(PortVlanSet()));
  route->fastdropIs(vid(20), root.getOifSet(PortVlanSet()));
  walk({{40, Flag::persistentFastdrop}});
  EXPECT_EQ(route->staticFastdropVlanIdValue(), 40);
  EXPECT_EQ(oif(route->staticFastdropOifSet()), pvSet({pv("Ethernet6", 40), pv("Ethernet9", 40)}));
  EXPECT_FALSE(route->fastdropHas(vid(40)));
  EXPECT_TRUE(route->fastdropHas(vid(20)));
  Fanorel::MrouteFilter const &f = mainPv->scratchpad().filter();
  EXPECT_EQ(f.vlanFilter, DirtyInfo::vlanBit(Bridging::VlanIdOrNone(40)));
  EXPECT_EQ(f.lagFilter, 0u);  // the secondary build's filter is not merged
  EXPECT_EQ(vlanBits, 0u);

  // The variant that merges it.
  mfib.mergeStaticFastdropFilter = true;
  walk({{40, Flag::persistentFastdrop}});
  EXPECT_NE(mainPv->scratchpad().filter().lagFilter & DirtyInfo::lagBit(vlanIntf(40)), 0u);
}

TEST_F(SideOutputSetsTest, StaticFastdropVlanWithOneForwardingPortIsPruned) {
  walk({{45, Flag::persistentFastdrop}});
  EXPECT_EQ(route->staticFastdropVlanIdValue(), 45);
  ASSERT_NE(route->staticFastdropOifSet(), nullptr);
  EXPECT_TRUE(oif(route->staticFastdropOifSet()).empty());
}

TEST_F(SideOutputSetsTest, FrrSetHoldsTheMainMembersOutsideTheAcceptingVlan) {
  accept(10);
  route->frrVlanIdIs(Bridging::VlanIdOrNone(51));
  route->fastdropIs(vid(50), root.getOifSet(PortVlanSet()));
  auto &s = walk({{10, Flag::accept}, {50, Flag::frr}});
  ASSERT_TRUE(s.frrTaken());
  EXPECT_EQ(route->frrVlanIdValue(), 50);
  EXPECT_EQ(route->prevFrrValue(), 51);
  EXPECT_FALSE(route->fastdropHas(vid(50)));
  EXPECT_EQ(vlanBits, DirtyInfo::vlanBit(Bridging::VlanIdOrNone(50)));
  EXPECT_TRUE(builder->seen.empty());  // with "MrouteFrr" on nothing is built during the walk

  auto sc = scope();
  EXPECT_TRUE(s.completeFrr(sc, mainSet));
  EXPECT_EQ(s.frrIif(), vlanIntf(10));
  EXPECT_EQ(oif(route->frrOifSet()), frrMarked({pv("Ethernet2", 20), pv("Ethernet3", 20), pv("Ethernet12", 55)}));

  // The same result again is no change.
  auto &again = walk({{10, Flag::accept}, {50, Flag::frr}});
  EXPECT_FALSE(again.completeFrr(sc, mainSet));
}

// The entry may list the FRR interface before the accepting one: the FRR set is completed with
// the accepting interface the walk ends with either way.
TEST_F(SideOutputSetsTest, FrrBeforeAcceptGivesTheSameFrrSetAsAcceptBeforeFrr) {
  accept(10);
  auto sc = scope();
  auto &acceptFirst = walk({{10, Flag::accept}, {50, Flag::frr}});
  ASSERT_TRUE(acceptFirst.completeFrr(sc, mainSet));
  auto const expected = route->frrOifSet();
  ASSERT_NE(expected, nullptr);

  route->frrOifSetIs(root.getOifSet(pvSet({pv("Ethernet7", 50)})));  // an old set under the VLAN
  ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone());
  ctx->acceptingIntfIdIs(Nivo::IntfId());
  auto &frrFirst = walk({{50, Flag::frr}});
  accept(10);  // the walk meets the accepting interface afterwards
  EXPECT_TRUE(frrFirst.completeFrr(sc, mainSet));
  EXPECT_EQ(route->frrOifSet(), expected);
  EXPECT_EQ(frrFirst.frrIif(), vlanIntf(10));
  EXPECT_EQ(route->frrVlanIdValue(), 50);
}

TEST_F(SideOutputSetsTest, FrrWithoutAnyAcceptingInterfaceClearsTheRoutesFrrState) {
  route->frrOifSetIs(root.getOifSet(pvSet({pv("Ethernet7", 50)})));
  auto &s = walk({{50, Flag::frr}});
  auto sc = scope();
  EXPECT_TRUE(s.completeFrr(sc, mainSet));
  EXPECT_EQ(route->frrVlanIdValue(), 0);
  EXPECT_EQ(route->frrOifSet(), nullptr);
  EXPECT_FALSE(s.completeFrr(sc, mainSet));  // nothing left to clear
}

TEST_F(SideOutputSetsTest, FrrInterfaceThatIsTheIifStaticFastdropOrProgrammableNotifyIsSkipped) {
  struct Case {
    char const *name;
    Nivo::IntfId SideMfibFields::*field;
    bool programmable;
    std::uint16_t expectedFrr;
  };
  Case const cases[] = {
      {"iif", &SideMfibFields::iif, true, 55},
      {"static fastdrop", &SideMfibFields::staticFastdropIntf, true, 55},
      {"programmable notify", &SideMfibFields::notifyIntf, true, 55},
      {"notify, not programmable", &SideMfibFields::notifyIntf, false, 50},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    mfib = SideMfibFields();
    mfib.notifyProgrammable = c.programmable;
    mfib.*c.field = vlanIntf(50);
    route->frrVlanIdIs(Bridging::VlanIdOrNone());
    auto &s = walk({{50, Flag::frr}, {55, Flag::frr}});
    EXPECT_TRUE(s.frrTaken());
    EXPECT_EQ(route->frrVlanIdValue(), c.expectedFrr);
  }
}

TEST_F(SideOutputSetsTest, FrrVlanWithOneForwardingPortKeepsItsOwnPortsUnmarked) {
  accept(10);
  auto &s = walk({{10, Flag::accept}, {55, Flag::frr}});
  auto sc = scope();
  s.completeFrr(sc, mainSet);
  EXPECT_EQ(oif(route->frrOifSet()), frrMarked({pv("Ethernet2", 20), pv("Ethernet3", 20)}));
}

TEST_F(SideOutputSetsTest, WithMrouteFrrOffTheFrrVlanIsBuiltAndEveryMemberMarked) {
  Toggle::overrideIs("MrouteFrr", false);
  accept(10);
  auto &s = walk({{10, Flag::accept}, {50, Flag::frr}});
  ASSERT_EQ(builder->seen.size(), 1u);
  EXPECT_EQ(builder->seen[0].acceptingVlan, 50);
  EXPECT_TRUE(builder->seen[0].fastdrop);
  EXPECT_NE(mainPv->scratchpad().filter().lagFilter & DirtyInfo::lagBit(vlanIntf(50)), 0u);
  auto sc = scope();
  EXPECT_TRUE(s.completeFrr(sc, mainSet));
  EXPECT_EQ(oif(route->frrOifSet()), frrMarked({pv("Ethernet2", 20), pv("Ethernet3", 20), pv("Ethernet7", 50),
                                                pv("Ethernet8", 50), pv("Ethernet12", 55)}));
}

TEST_F(SideOutputSetsTest, FrrStateIsClearedWhenNotTakenOrOnAnotherSideVlan) {
  struct Case {
    char const *name;
    bool takeFrr;
    std::uint16_t accepting, staticFastdrop, notifying;
    bool cleared;
  };
  Case const cases[] = {
      {"not taken", false, 10, 0, 0, true},         {"distinct", true, 10, 40, 30, false},
      {"same as accepting", true, 50, 0, 0, true},  {"same as static fastdrop", true, 10, 50, 0, true},
      {"same as notifying", true, 10, 0, 50, true},
  };
  for (Case const &c : cases) {
    SCOPED_TRACE(c.name);
    route->frrVlanIdIs(Bridging::VlanIdOrNone(50));
    route->frrOifSetIs(root.getOifSet(pvSet({pv("Ethernet2", 20)})));
    // Notify and static fastdrop taken, so their VLANs stay for the FRR comparison.
    if (c.takeFrr)
      walk({{30, Flag::notify}, {40, Flag::persistentFastdrop}, {50, Flag::frr}});
    else
      walk({{30, Flag::notify}, {40, Flag::persistentFastdrop}});
    route->acceptingVlanIdIs(Bridging::VlanIdOrNone(c.accepting));
    route->staticFastdropVlanIdIs(Bridging::VlanIdOrNone(c.staticFastdrop));
    route->notifyingVlanIdIs(Bridging::VlanIdOrNone(c.notifying));
    sides->clearUntaken(*route);
    EXPECT_EQ(route->frrVlanIdValue(), c.cleared ? 0 : 50);
    EXPECT_EQ(route->frrOifSet() == nullptr, c.cleared);
  }
}

// A port builder's port among the notify VLAN's router ports goes to the secondary director of
// the notify build, so no tunnel member of it reaches the main set.
TEST_F(SideOutputSetsTest, PortBuilderPortOfTheNotifyVlanStaysOutOfTheMainSet) {
  using Multicast::Tunnel::McastTunnelIntfId;
  using Multicast::Tunnel::McastTunnelType;
  Nivo::IntfId const pimVxlan = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.9.9.9");
  auto const snoopedVlan = snooping->vlanStatusIs(vid(30));
  snoopedVlan->ethGroupIs(groupMac)->intfIs(intf("Ethernet4"));
  snoopedVlan->routerIntfIs(pimVxlan);
  accept(10);
  walk({{10, Flag::accept}, {30, Flag::notify}});
  EXPECT_TRUE(mainPv->port().empty());
  for (PortVlan const &m : mainPv->getPvSet()) EXPECT_NE(m.port, pimVxlan);
  EXPECT_FALSE(oif(route->notifyOifSet()).empty());
  for (PortVlan const &m : oif(route->notifyOifSet())) EXPECT_NE(m.outLif, TunnelPortBuilder::tunnelLif);
}

}  // namespace
}  // namespace PvSetTest
