// Group requests of client agents become group routes of the default VRF: intake, construction
// and removal.

#include "GroupFixture.h"

namespace L2GroupTest {
namespace {

class GroupRouteTest : public GroupFixture {};

// The first argument is the group's kind and the second its index, so both keys share kind 1 and
// differ in index alone.
GroupKey const k1(1, 1);
GroupKey const k2(1, 2);

TEST_F(GroupRouteTest, RequestsPresentAtConstructionBecomeRoutesWithTheirPortsVersionAndFilter) {
  request("agentA", k1, 5, {PortVlan(eth(1), 10), PortVlan(eth(2), 10)});
  request("agentB", k2, 7, {PortVlan(eth(3), 20)});
  start();

  auto const r1 = route(k1);
  ASSERT_TRUE(r1);
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1), eth(2)}));
  EXPECT_EQ(r1->acceptingVlanId().value(), 10u);
  EXPECT_FALSE(r1->noRpf());
  // The version counts builds and does not copy the request id: the first build from request id 5
  // still gives version 1.
  EXPECT_EQ(r1->version(), 1u);
  EXPECT_EQ(r1->mcastGroupRequestId(), 5u);
  EXPECT_EQ(r1->oifSet()->pvSet().type(), static_cast<std::uint32_t>(Routing::Multicast::Fib::RouteKeyType::mcastGroup));
  EXPECT_EQ(r1->oifSet()->pvSet().featureFlag(), (1u << 16) | 1u);
  // Both members sit on VLAN 10, so the whole VLAN filter can be compared for equality. The two
  // port filters are only tested for one bit each, as the other member may set bits there too.
  EXPECT_EQ(r1->vlanFilter(), Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(10)));
  EXPECT_NE(r1->vlanPortFilter() & Fanorel::DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(10), eth(2)), 0u);
  EXPECT_NE(r1->portFilter() & Fanorel::DirtyInfo::lagBit(eth(1)), 0u);
  EXPECT_EQ(sm->grpKeyToClient(k2), "agentB");
  EXPECT_EQ(route(k2)->acceptingVlanId().value(), 20u);
}

TEST_F(GroupRouteTest, VersionFollowsTheRequestIdWithZeroStayingZeroAndTheTopWrappingToOne) {
  auto r = request("agentA", k1, 0, {PortVlan(eth(1), 10)});
  start();
  EXPECT_EQ(route(k1)->version(), 0u);
  // Going from id 0 to id 6 moves the version from 0 to 1, one step per rebuild whatever the
  // distance between the ids.
  r->requestIdIs(6);
  EXPECT_EQ(route(k1)->version(), 1u);
  // Puts the version at its 32-bit top so that the next rebuild overflows. A plain increment would
  // give 0, the value of a route built from request id 0, so the wrap has to land on 1.
  route(k1)->versionIs(0xFFFFFFFFu);
  r->requestIdIs(7);
  EXPECT_EQ(route(k1)->version(), 1u);
  EXPECT_EQ(route(k1)->mcastGroupRequestId(), 7u);
}

TEST_F(GroupRouteTest, AcceptingVlanAndNoRpfFollowTheKindAndTheFirstMember) {
  struct Case {
    char const *name;
    std::uint16_t kind;
    std::vector<PortVlan> members;
    bool builder;
    // 0 stands for a route without an accepting VLAN.
    std::uint16_t vlan;
    bool noRpf;
    bool vlanless = false;  // the member names no VLAN
  };
  // The first member alone decides the VLAN: with an out-LIF of 0x10000 first, the second member's
  // VLAN 30 is not used and the route gets VLAN 0 with noRpf. Kind 19 ignores its member's VLAN 30
  // in both modes, but sets noRpf only in builder mode.
  Case const cases[] = {
      {"first member's VLAN", 1, {PortVlan(eth(1), 30), PortVlan(eth(2), 40)}, true, 30, false},
      {"kind 19", 19, {PortVlan(eth(1), 30)}, true, 0, true},
      {"kind 19 outside builder mode", 19, {PortVlan(eth(1), 30)}, false, 0, false},
      {"out-LIF first", 1, {PortVlan(eth(1), 0x10000), PortVlan(eth(2), 30)}, true, 0, true},
      {"VLAN 5000 member", 1, {PortVlan(eth(1), 5000)}, true, 0, true, true},
      {"VLAN 4095 member", 1, {PortVlan(eth(1), 4095)}, true, 0, true, true},
      {"no members", 1, {}, true, 0, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // The mode has to be set before start(), which builds the route. The old routes are cleared
    // first because several cases use the same key, and a leftover route could satisfy the checks
    // below.
    config->mcastGroupProgrammerBuilderIs(c.builder);
    table->mrouteDelAll();
    GroupKey const key(c.kind, 9);
    request("agentA", key, 1, c.members);
    start();
    auto const r = route(key);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->acceptingVlanId().value(), c.vlan);
    EXPECT_EQ(r->noRpf(), c.noRpf);
    // A member without a VLAN adds no VLAN bit to the filter.
    if (c.vlanless) {
      EXPECT_EQ(r->vlanFilter(), 0u);
    }
    // Removes the request and the machine before the next case. A start() with unchanged inputs
    // keeps the existing machine and would not build anything again.
    configDir->deleteEntity("agentA");
    programmer->mcastGroupProgrammerSmDel();
    sm = nullptr;
  }
}

TEST_F(GroupRouteTest, InvalidEthernetPortsAreLeftOutButKeptInTheFilter) {
  config->filterInvalidPortsFromPvSetIs(true);
  // 16 is bit four, the bit that lets logical port ids into the member flags.
  config->portPropertyMaskIs(Fanorel::PortPropertyMask(16));
  struct LogicalIds final : Fanorel::MiraHelper {
    std::uint16_t doGetLogicalPortInfo(Nivo::IntfId) const override { return 0x1234; }
  };
  helper = Vorn::make<LogicalIds>();
  // The ports cover three states: eth(1) is active, eth(2) has a status but is inactive, and
  // eth(3) has no status at all. lag(1) has no status either, yet it stays in the set because the
  // check does not apply to port channels.
  host->ethDir->intfStatusIs(eth(1))->activeIs(true);
  host->ethDir->intfStatusIs(eth(2))->activeIs(false);  // present, not active
  request("agentA", k1, 1,
          {PortVlan(eth(1), 10), PortVlan(eth(2), 11), PortVlan(eth(3), 12), PortVlan(lag(1), 13)});
  traceOn(1);
  start();

  auto const r = route(k1);
  ASSERT_TRUE(r);
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1), lag(1)}));
  for (auto const &m : r->oifSet()->pvSet()) {
    // The id is packed into the member's flags, so it is masked out first and then shifted down to
    // compare with the helper's 0x1234.
    std::uint32_t const id = (m.flags & PortVlan::logicalPortIdMask) >> PortVlan::logicalPortIdShift;
    EXPECT_EQ(id, m.port == lag(1) ? 0u : 0x1234u) << m.port;  // a port channel is no candidate
  }
  // The filter is built from the requested members, not from the reduced port set: VLANs 11 and 12
  // keep their bits although eth(2) and eth(3) were left out.
  for (int v : {10, 11, 12, 13}) EXPECT_NE(r->vlanFilter() & Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(v)), 0u);
  EXPECT_NE(r->portFilter() & Fanorel::DirtyInfo::lagBit(eth(3)), 0u);
  EXPECT_EQ(traced("Discarding port= Ethernet2"), 1u);
  EXPECT_EQ(traced("Discarding port= Ethernet3"), 1u);
}

TEST_F(GroupRouteTest, LogicalPortIdsNeedBitFourOfThePropertyMask) {
  struct LogicalIds final : Fanorel::MiraHelper {
    std::uint16_t doGetLogicalPortInfo(Nivo::IntfId) const override { return 0x77; }
  };
  helper = Vorn::make<LogicalIds>();
  // 0xEF is 1110 1111 in binary: the low eight bits are set except bit four. The helper would
  // answer 0x77, so a zero id in the flags shows that this one bit decides.
  config->portPropertyMaskIs(Fanorel::PortPropertyMask(0xEF));
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  start();
  EXPECT_EQ(route(k1)->oifSet()->pvSet().begin()->flags & PortVlan::logicalPortIdMask, 0u);
}

TEST_F(GroupRouteTest, OutsideBuilderModeTheRouteCarriesNoFilterAndResolversRunOnlyWhenTheHookAsks) {
  config->mcastGroupProgrammerBuilderIs(false);
  struct NoLag final : Fanorel::MiraHelper {
    // The hook declines here, which is why the resolve count below has to stay at zero.
    bool resolveLagRequired(RequestPtr const &) override { return false; }
  };
  helper = Vorn::make<NoLag>();
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  start();
  EXPECT_EQ(route(k1)->vlanFilter(), 0u);
  EXPECT_EQ(route(k1)->vlanPortFilter(), 0u);
  EXPECT_EQ(host->last->resolves, 0u);
  EXPECT_FALSE(sm->reviewSetUp());
}

TEST_F(GroupRouteTest, RequestIdChangeRebuildsOnceAndAPortChangeAloneWaitsForIt) {
  auto r = request("agentA", k1, 5, {PortVlan(eth(1), 10)});
  start();
  // Construction has already built the route, so later counts are compared with this baseline and
  // not with zero.
  unsigned const builds = host->last->builds;
  // Changes the request's members but leaves its id alone. The route keeps eth(1) until the id
  // moves, which lets a client make several edits and have them taken in by one rebuild.
  r->memberIs(PortVlan(eth(2), 10));
  EXPECT_EQ(host->last->builds, builds);
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1)}));
  r->requestIdIs(6);
  EXPECT_EQ(host->last->builds, builds + 1);
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1), eth(2)}));
}

TEST_F(GroupRouteTest, AKeySharedByTwoClientsStaysWhileEitherRequestsIt) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  request("agentB", k1, 1, {PortVlan(eth(2), 10)});
  start();
  EXPECT_EQ(sm->grpKeyToClient(k1), "agentB");  // set up last
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(2)}));

  // The client the route is built from withdraws: rebuilt from the other.
  clientConfig("agentB")->requestDel(k1);
  // Lets pending work run before the checks, so that a deletion still waiting in the event loop
  // would show up here.
  runUntilIdle();
  ASSERT_TRUE(route(k1));
  EXPECT_FALSE(route(k1)->markedForDeletion());
  EXPECT_EQ(sm->grpKeyToClient(k1), "agentA");
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1)}));

  // Back again, then the other withdraws: the route stays, built from agentB.
  request("agentB", k1, 2, {PortVlan(eth(3), 10)});
  // The route is already built from agentB at this point, so withdrawing agentA's request must not
  // disturb its ports.
  clientConfig("agentA")->requestDel(k1);
  runUntilIdle();
  ASSERT_TRUE(route(k1));
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(3)}));

  // The last one withdraws: marked, and the review deletes it.
  clientConfig("agentB")->requestDel(k1);
  // Looked at before the event loop runs: the withdrawal marks the route at once, while the
  // deletion waits for the review.
  ASSERT_TRUE(route(k1));
  EXPECT_TRUE(route(k1)->markedForDeletion());
  runUntilIdle();
  EXPECT_FALSE(route(k1));
  EXPECT_TRUE(sm->grpKeyToClient().empty());
}

TEST_F(GroupRouteTest, AMissingClientConfigOrRequestIsSkippedAndCounted) {
  auto a = request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  request("agentB", k1, 1, {PortVlan(eth(2), 10)});
  // A request kept outside "ClientConfig" is taken in, but cannot be read back.
  auto const dirC = Vorn::make<Zel::Dir>("agentC");
  // The name matters: the configuration is read back under "ClientConfig", so this one is not
  // found and k2 ends up with a route that has no port set.
  auto const other = Vorn::make<Multicast::Group::Config>("OtherConfig");
  other->requestIs(k2)->memberIs(PortVlan(eth(3), 10));
  dirC->entityIs(other);
  configDir->entityIs(dirC);
  traceOn(1);
  start();
  EXPECT_EQ(sm->droppedCount(), 1u);
  EXPECT_EQ(traced("clientConfig is no longer available agentC"), 1u);
  ASSERT_TRUE(route(k2));
  EXPECT_FALSE(route(k2)->oifSet());

  // The shared key's recorded client loses its configuration; the other client's bump rebuilds.
  configDir->entityPtr<Zel::Dir>("agentB")->deleteEntity("ClientConfig");
  // agentB was set up last and is the recorded client, but its configuration is gone. The rebuild
  // therefore falls back to agentA's request, with eth(1) and id 2.
  a->requestIdIs(2);
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1)}));
  EXPECT_EQ(route(k1)->mcastGroupRequestId(), 2u);
  // A rebuild whose route went is skipped.
  table->mrouteDel(groupRoute(k1));
  a->requestIdIs(3);
  // The count goes from 1 to 2 for the missing route alone; the earlier fallback to agentA added
  // nothing.
  EXPECT_EQ(sm->droppedCount(), 2u);
}

TEST_F(GroupRouteTest, AReplacedRequestObjectRebuildsFromTheNewObject) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  start();
  request("agentA", k1, 2, {PortVlan(eth(4), 10)});
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(4)}));
  EXPECT_EQ(route(k1)->mcastGroupRequestId(), 2u);
}

TEST_F(GroupRouteTest, AReplacedConfigurationDropsTheKeysItLacksAndRebuildsTheOthers) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  request("agentA", k2, 1, {PortVlan(eth(2), 10)});
  start();
  // The new configuration is filled completely before it is put into the directory, so the machine
  // meets it in its final state. It carries the same name as the old one and so takes its place.
  auto fresh = Vorn::make<Multicast::Group::Config>("ClientConfig");
  auto r = fresh->requestIs(k2);
  r->memberIs(PortVlan(eth(5), 10));
  r->requestIdIs(3);
  configDir->entityPtr<Zel::Dir>("agentA")->entityIs(fresh);
  // Marking k1 and rebuilding k2 both happen during the replacement itself; only the deletion of
  // k1 needs the event loop.
  EXPECT_TRUE(route(k1)->markedForDeletion());
  EXPECT_EQ(ports(k2), (std::vector<Nivo::IntfId>{eth(5)}));
  runUntilIdle();
  EXPECT_FALSE(route(k1));
  EXPECT_TRUE(route(k2));
}

TEST_F(GroupRouteTest, ARemovedClientDirectoryTakesAllItsRoutes) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  request("agentA", k2, 1, {PortVlan(eth(2), 10)});
  request("agentB", GroupKey(2, 1), 1, {PortVlan(eth(3), 10)});
  start();
  configDir->deleteEntity("agentA");
  runUntilIdle();
  EXPECT_FALSE(route(k1));
  EXPECT_FALSE(route(k2));
  EXPECT_TRUE(route(GroupKey(2, 1)));
  // A directory replaced by a non-directory counts as removed too.
  configDir->entityIs(Vorn::make<Multicast::Group::Config>("agentB"));
  runUntilIdle();
  EXPECT_FALSE(route(GroupKey(2, 1)));
  // The object now stored as "agentB" is not a directory, so it does not count as a client
  // directory.
  EXPECT_EQ(sm->zelClientDirCount(), 0u);
}

TEST_F(GroupRouteTest, ARequestTakenBackBeforeTheReviewRevivesItsRoute) {
  auto r = request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  start();
  // Holds the route object itself, so the final comparison proves that the same object survived
  // and was not deleted and made anew.
  auto const before = route(k1);
  clientConfig("agentA")->requestDel(k1);
  EXPECT_TRUE(before->markedForDeletion());
  // Must come before the event loop runs, since the review would otherwise delete the marked
  // route. The same request object is put back, so there is nothing new to build.
  clientConfig("agentA")->requestIs(r);
  EXPECT_FALSE(before->markedForDeletion());
  EXPECT_FALSE(before->dirty());
  runUntilIdle();
  EXPECT_EQ(route(k1), before);
}

TEST_F(GroupRouteTest, TheSameInputsTwiceKeepTheMachineAndRunNoRequestAgain) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  auto &first = start();
  unsigned const builds = host->last->builds;
  unsigned const clones = host->clones;
  auto &second = start();
  // Addresses are compared because an equal but newly made machine would not meet the rule.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(host->last->builds, builds);
  EXPECT_EQ(host->clones, clones);
}

TEST_F(GroupRouteTest, AMachineReplacedByOneOfOtherInputsLeavesTheRoutesItStillServes) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  start();
  auto const before = route(k1);
  // The change set is one of the machine's inputs, so a new one makes the next start() create
  // another machine instead of returning the current one.
  changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  auto const &replaced = start();
  EXPECT_TRUE(replaced.reviewSetUp());
  // Gives the outgoing machine's cleanup and the new machine's review a chance to run; a wrongly
  // deleted route would be gone afterwards.
  runUntilIdle();
  EXPECT_EQ(route(k1), before);
  EXPECT_FALSE(before->markedForDeletion());
}

TEST_F(GroupRouteTest, TeardownDeletesTheRoutesUnlessTestKill) {
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill);
    table->mrouteDelAll();
    request("agentA", k1, 1, {PortVlan(eth(1), 10)});
    start().testKillIs(kill);
    // The fixture's pointer and the programmer's machine are both let go, so that the machine is
    // really torn down before the loop runs.
    sm = nullptr;
    programmer->mcastGroupProgrammerSmDel();
    runUntilIdle();
    EXPECT_EQ(bool(route(k1)), kill);
  }
}

TEST_F(GroupRouteTest, WithoutDefaultTableNothingIsMadeUntilTheTableComes) {
  // The table has to be gone before start(), so that the machine begins without a default VRF to
  // put routes in.
  coll->vrfMrouteTableDel(L3::VrfName("default"));
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  traceOn(1);
  start();
  EXPECT_TRUE(sm->grpKeyToClient().empty());
  EXPECT_FALSE(sm->reviewSetUp());
  sm->updateGroupReplicationMode();
  EXPECT_EQ(traced("updateGroupReplicationMode MrouteTable not present for vrf: default"), 1u);
  EXPECT_EQ(ringTraced("updateGroupReplicationMode MrouteTable not present for vrf: default"), 1u);
  coll->vrfMrouteTableIs(L3::VrfName("red"));
  EXPECT_EQ(traced("Non-default vrf not supported ( red )"), 1u);
  // The request made earlier becomes a route as soon as the table appears, without a run of the
  // event loop. The fixture's pointer is renewed as well, because the table it held was deleted.
  table = coll->vrfMrouteTableIs(L3::VrfName("default"));
  ASSERT_TRUE(route(k1));
  EXPECT_EQ(ports(k1), (std::vector<Nivo::IntfId>{eth(1)}));
  EXPECT_TRUE(sm->reviewSetUp());
}

TEST_F(GroupRouteTest, UpdateGroupReplicationModeRaisesOnlyChangedRoutes) {
  request("agentA", k1, 1, {PortVlan(eth(1), 10)});
  auto r2 = request("agentA", k2, 1, {PortVlan(eth(2), 10)});
  start();
  // The request id stays the same, so this change alone triggers no rebuild. The explicit update
  // below picks it up: k2 goes to version 2, while k1, whose ports did not change, stays at 1.
  r2->memberIs(PortVlan(eth(3), 10));
  sm->updateGroupReplicationMode();
  EXPECT_EQ(route(k1)->version(), 1u);
  EXPECT_EQ(route(k2)->version(), 2u);
  EXPECT_EQ(ports(k2), (std::vector<Nivo::IntfId>{eth(2), eth(3)}));
  // A route that went missing is skipped.
  table->mrouteDel(groupRoute(k1));
  // Taken after the route is removed and before the update, so the difference counts just the
  // skipped route.
  std::uint64_t const dropped = sm->droppedCount();
  sm->updateGroupReplicationMode();
  EXPECT_EQ(sm->droppedCount(), dropped + 1);
}

}  // namespace
}  // namespace L2GroupTest
