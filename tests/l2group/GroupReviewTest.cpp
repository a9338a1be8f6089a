// The group programmer's own review: the mark machine on the change set and the sliced circle
// over the default table that rebuilds the group routes a change meets and deletes the withdrawn.

#include "GroupFixture.h"

namespace L2GroupTest {
namespace {

// The tests measure rebuilds by route version: the first build gives 1 and each rebuild adds one.
class GroupReviewTest : public GroupFixture {
 protected:
  // n requests on VLAN 10; every stride-th one also on VLAN 77. Keys (1, i), ids 1.
  std::vector<GroupKey> requests(unsigned n, unsigned stride) {
    // With n = 10000 and stride = 100, i = 0, 100, ..., 9900 also join VLAN 77, which makes 100
    // routes. A stride of at least n leaves only the first key on it. Ethernet1 to Ethernet8 carry
    // VLAN 10, and Ethernet9 is kept for the extra VLAN. keys[i] has index i + 1.
    std::vector<GroupKey> keys;
    auto c = clientConfig("agentA");
    for (unsigned i = 0; i < n; ++i) {
      GroupKey const k(1, i + 1);
      auto r = Vorn::make<Multicast::Group::Request>(k);
      r->memberIs(PortVlan(eth(1 + i % 8), 10));
      if (i % stride == 0) r->memberIs(PortVlan(eth(9), 77));
      r->requestIdIs(1);
      c->requestIs(r);
      keys.push_back(k);
    }
    return keys;
  }
  std::map<GroupKey, std::uint32_t> versions(std::vector<GroupKey> const &keys) const {
    std::map<GroupKey, std::uint32_t> v;
    for (auto const &k : keys) v[k] = route(k)->version();
    return v;
  }
  // Keys whose version moved by exactly one; any other move fails.
  std::vector<GroupKey> rebuiltOnce(std::map<GroupKey, std::uint32_t> const &before) const {
    std::vector<GroupKey> out;
    for (auto const &[k, v] : before) {
      // Dereferences the route, so a key whose route was deleted must be taken out of the map
      // before the call.
      std::uint32_t const now = route(k)->version();
      // The subtraction is unsigned: a version that went backwards wraps to a huge number and
      // fails here too.
      EXPECT_LE(now - v, 1u) << k.index;
      if (now == v + 1) out.push_back(k);
    }
    return out;
  }
  std::vector<GroupKey> onVlan77(std::vector<GroupKey> const &keys, unsigned stride) const {
    std::vector<GroupKey> out;
    // Needs the stride given to requests(). The keys come out in rising order, as rebuiltOnce()
    // yields them from its map, so the two vectors compare directly.
    for (unsigned i = 0; i < keys.size(); i += stride) out.push_back(keys[i]);
    return out;
  }
};

TEST_F(GroupReviewTest, AVlanThatAHundredOfTenThousandFiltersHoldRebuildsExactlyThoseOnceEachMidCircle) {
  auto const keys = requests(10000, 100);
  start();
  runUntilIdle();
  ASSERT_EQ(table->mrouteCount(), 10000u);
  auto const before = versions(keys);

  // Suspend an idle circle in the middle of the table, then mark: the new circle starts there
  // and wraps.
  scheduler()->yieldPolicyIs(Tumo::YieldPolicy::afterCalls(1500));
  // Nothing is dirty yet, so this circle rebuilds no route; it only moves the bookmark into the
  // table.
  sm->doKickReview();
  runOnce();
  runOnce();
  runOnce();
  ASSERT_TRUE(sm->reviewInProgress());
  RouteKey const mid = sm->currentBookMark();
  EXPECT_GT(mid.mcastGroup().index, 2000u);
  // Routes on VLAN 77 lie on both sides of the bookmark. Those before it are reached only if the
  // circle wraps, and those after it would be rebuilt twice if it ran on past its starting point.
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(77));
  runUntilIdle();

  EXPECT_EQ(rebuiltOnce(before), onVlan77(keys, 100));
  EXPECT_FALSE(sm->reviewInProgress());
  // Two empty bookmarks mean no circle is under way; a leftover one would give the next circle a
  // false start or end.
  EXPECT_TRUE(sm->currentBookMark().isEmpty());
  EXPECT_TRUE(sm->startingBookMark().isEmpty());
}

TEST_F(GroupReviewTest, AChangeDuringASuspendedCircleIsTestedOnceAroundFromWhereItArrived) {
  auto const keys = requests(40, 4);
  // Routes 2, 6, ... also on VLAN 88.
  auto c = clientConfig("agentA");
  // Done before start(), so the first build already takes in both VLANs and the versions recorded
  // below include no rebuild. VLAN 77 holds routes 0, 4, ..., 36 and VLAN 88 holds 2, 6, ..., 38.
  for (unsigned i = 2; i < keys.size(); i += 4) {
    c->request(keys[i])->memberIs(PortVlan(eth(9), 88));
    c->request(keys[i])->requestIdIs(2);
  }
  start();
  runUntilIdle();
  auto const before = versions(keys);

  // Yielding at every chance makes a turn cover about one route, which lets the loop below stop
  // the circle at a known place.
  scheduler()->yieldPolicyIs(Tumo::YieldPolicy::always());
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(77));
  for (int i = 0; i < 25; ++i) runOnce();  // the VLAN 77 circle is past route 24
  ASSERT_TRUE(sm->reviewInProgress());
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(88));
  runUntilIdle();

  // Every route on either VLAN is rebuilt, the VLAN 88 routes behind the bookmark too (after the
  // wrap); the VLAN 77 routes the first lap had passed are tested again with the restarted circle.
  for (unsigned i = 0; i < keys.size(); ++i) {
    std::uint32_t const moved = route(keys[i])->version() - before.at(keys[i]);
    if (i % 4 == 2) {
      EXPECT_EQ(moved, 1u) << i;
    } else if (i % 4 == 0) {
      // Routes 0, 4, ..., 24 were rebuilt before the second mark and again after the wrap, hence
      // 2. Routes 28, 32 and 36 were still ahead of the bookmark and are rebuilt once.
      EXPECT_EQ(moved, i < 25 ? 2u : 1u) << i;
    } else {
      EXPECT_EQ(moved, 0u) << i;
    }
  }
  EXPECT_FALSE(sm->reviewInProgress());
}

// Where a circle begins and where a suspended one resumes are kept in the ring buffer too.
TEST_F(GroupReviewTest, WhereACircleBeginsAndWhereItResumesReachTheRingBuffer) {
  requests(3, 1);
  start();
  runUntilIdle();
  // Turned on after the first run has gone idle, so only the kicked circle is counted.
  traceOn(4);
  scheduler()->yieldPolicyIs(Tumo::YieldPolicy::always());
  sm->doKickReview();
  runUntilIdle();
  EXPECT_FALSE(sm->reviewInProgress());
  // Three routes at one per turn: the first turn begins the circle and the other two resume it.
  EXPECT_EQ(traced("Resuming review at "), 2u);
  EXPECT_EQ(ringTraced("Beginning review at "), 1u);
  EXPECT_EQ(ringTraced("Resuming review at "), 2u);
}

TEST_F(GroupReviewTest, TheMarkMachineFollowsVlanVlanPortLagPortAndAllVlanChangesOnly) {
  struct Case {
    char const *name;
    std::function<void(Fanorel::DirtyChangeSet &)> mark;
    bool rebuilds;
  };
  // The last three marks name VLAN 10, which the route does use. That they rebuild nothing
  // therefore shows that the kind of change is ignored, not that the filter failed to match.
  Case const cases[] = {
      {"VLAN", [](auto &cs) { cs.markVlanDirty(Bridging::VlanIdOrNone(10)); }, true},
      {"VLAN port", [](auto &cs) { cs.markVlanPortDirty(Bridging::VlanIdOrNone(10), eth(1)); }, true},
      {"LAG", [](auto &cs) { cs.markLagDirty(lag(1)); }, true},
      {"L1 port", [](auto &cs) { cs.dirtyL1PortIs(eth(5)); }, true},
      {"all VLANs", [](auto &cs) { cs.markAllVlansDirty(); }, true},
      {"PD VLAN", [](auto &cs) { cs.markPdVlanDirty(Bridging::VlanIdOrNone(10)); }, false},
      {"VLAN group", [](auto &cs) { cs.markVlanGroupDirty(Bridging::VlanIdOrNone(10), Nivo::EthAddr()); }, false},
      {"VLAN DF", [](auto &cs) { cs.markVlanDfDirty(Bridging::VlanIdOrNone(10), eth(1)); }, false},
  };
  // Ethernet5 appears in no request. The L1 port case can reach the route only through the member
  // ports the director put in the filter while expanding the LAG.
  host->lags->members[lag(1)] = {eth(5), eth(6)};
  GroupKey const k(1, 1);
  request("agentA", k, 1, {PortVlan(eth(1), 10), PortVlan(lag(1), 20)});
  start();
  runUntilIdle();
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Read afresh for each case because rebuilds add up: the five rebuilding cases take the
    // version from 1 to 6.
    std::uint32_t const v = route(k)->version();
    std::uint64_t const scheduled = sm->task()->scheduleCount();
    c.mark(*changeSet);
    // Separates a mark that is ignored from one that starts a circle and finds nothing; the
    // version alone would look the same.
    EXPECT_EQ(sm->task()->scheduleCount() > scheduled, c.rebuilds);
    runUntilIdle();
    EXPECT_EQ(route(k)->version(), c.rebuilds ? v + 1 : v);
  }
}

TEST_F(GroupReviewTest, ALagMemberThatLeavesRebuildsOnlyTheRoutesUsingTheLag) {
  host->lags->members[lag(1)] = {eth(5), eth(6)};
  request("agentA", GroupKey(1, 1), 1, {PortVlan(lag(1), 10)});
  request("agentA", GroupKey(1, 2), 1, {PortVlan(eth(1), 10), PortVlan(lag(1), 10)});
  // Shares VLAN 10 with the other two but not the LAG, so a rebuild that went by VLAN would show
  // up here.
  request("agentA", GroupKey(1, 3), 1, {PortVlan(eth(2), 10)});
  start();
  runUntilIdle();
  EXPECT_EQ(ports(GroupKey(1, 1)), (std::vector<Nivo::IntfId>{eth(5), eth(6)}));

  // The membership changes before the mark, so that the rebuild expands the LAG to the new list.
  // The mark itself carries only the LAG's name.
  host->lags->members[lag(1)] = {eth(5)};
  changeSet->markLagDirty(lag(1));
  runUntilIdle();
  EXPECT_EQ(ports(GroupKey(1, 1)), (std::vector<Nivo::IntfId>{eth(5)}));
  EXPECT_EQ(ports(GroupKey(1, 2)), (std::vector<Nivo::IntfId>{eth(1), eth(5)}));
  EXPECT_EQ(route(GroupKey(1, 1))->version(), 2u);
  EXPECT_EQ(route(GroupKey(1, 2))->version(), 2u);
  EXPECT_EQ(route(GroupKey(1, 3))->version(), 1u);
}

TEST_F(GroupReviewTest, AVlanNoFilterHoldsWalksOneCircleAndRebuildsNone) {
  auto const keys = requests(20, 100);
  start();
  runUntilIdle();
  auto const before = versions(keys);
  traceOn(4);
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(33));
  runUntilIdle();
  EXPECT_TRUE(rebuiltOnce(before).empty());
  EXPECT_EQ(traced("Review complete"), 1u);
  // One line for each of the 20 routes: the circle tested each route once and stopped where it
  // began.
  EXPECT_EQ(traced("No dirty vlanPortFilter in: "), 20u);
}

TEST_F(GroupReviewTest, ARouteMarkedForDeletionAtTheStartIsDeletedAndTheCircleStillEnds) {
  auto const keys = requests(10, 100);
  start();
  runUntilIdle();
  auto const before = versions(keys);
  // The circle starts at route 4 (a suspended idle circle), which is then withdrawn.
  scheduler()->yieldPolicyIs(Tumo::YieldPolicy::always());
  // A kick without dirty state starts a circle that only advances. Four turns pass routes 0 to 3
  // and leave the bookmark on route 4.
  sm->doKickReview();
  for (int i = 0; i < 4; ++i) runOnce();
  ASSERT_EQ(sm->currentBookMark(), groupRoute(keys[4]));
  // The route removed is the one the bookmark names, and the mark below starts its lap there. The
  // circle must still find its end once that key has left the table, or the run would never go
  // idle.
  clientConfig("agentA")->requestDel(keys[4]);
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(77));  // routes 0 only
  runUntilIdle();
  EXPECT_FALSE(route(keys[4]));
  EXPECT_FALSE(sm->reviewInProgress());
  auto after = before;
  // The deleted route has no version to read, so it leaves the map before rebuiltOnce() looks
  // routes up.
  after.erase(keys[4]);
  // With stride 100 and ten keys, only keys[0] is on VLAN 77. The deletion must not cause a
  // rebuild of its neighbours.
  EXPECT_EQ(rebuiltOnce(after), (std::vector<GroupKey>{keys[0]}));
  EXPECT_EQ(table->mrouteCount(), 9u);
}

TEST_F(GroupReviewTest, DeletingTheLastGroupRouteCompletesThePass) {
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  start();
  runUntilIdle();
  clientConfig("agentA")->requestDel(GroupKey(1, 1));
  runUntilIdle();
  EXPECT_EQ(table->mrouteCount(), 0u);
  // With the table empty there is no next route to move the bookmark to, so the pass has to end by
  // itself and leave no task scheduled.
  EXPECT_FALSE(sm->reviewInProgress());
  EXPECT_FALSE(sm->task()->taskScheduled());
}

TEST_F(GroupReviewTest, RoutesOfOtherKindsAreSkippedButCount) {
  auto const other = table->mrouteIs(RouteKey::makeRouteKeyVlanFloodset(Bridging::VlanId(10)));
  // All filter bits are set, so a VLAN test on this route would match. Its version staying 0 shows
  // that it is passed over for its key kind.
  other->vlanFilterIs(~std::uint64_t{0});
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  start();
  runUntilIdle();
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  runUntilIdle();
  EXPECT_EQ(route(GroupKey(1, 1))->version(), 2u);
  EXPECT_EQ(other->version(), 0u);
}

TEST_F(GroupReviewTest, WithTheToggleOffOrOutsideBuilderModeTheRouteComputationReviews) {
  struct Case {
    char const *name;
    bool toggle;
    bool builder;
  };
  for (Case const c : {Case{"toggle off", false, true}, Case{"builder off", true, false}}) {
    SCOPED_TRACE(c.name);
    // Drops the override made by SetUp or the previous case before this case sets its own.
    Toggle::reset();
    Toggle::overrideIs("McastGroupProgrammerReview", c.toggle);
    config->mcastGroupProgrammerBuilderIs(c.builder);
    // The previous case leaves its route in the table, marked for deletion, so it is cleared along
    // with the counters below.
    table->mrouteDelAll();
    host->kicks = host->marks = 0;
    request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
    start();
    EXPECT_FALSE(sm->reviewSetUp());
    EXPECT_FALSE(sm->markSm());
    clientConfig("agentA")->requestDel(GroupKey(1, 1));
    // Gives a review of the machine's own, if there were one, the chance to delete the route
    // before the checks.
    runUntilIdle();
    auto const r = route(GroupKey(1, 1));
    ASSERT_TRUE(r);  // left for the route computation's review
    EXPECT_TRUE(r->markedForDeletion());
    EXPECT_EQ(host->marks, 1u);
    EXPECT_EQ(host->kicks, 1u);
    // The programmer and the fixture both refer to the machine. Both let go, so the next case
    // starts one that reads the changed toggle and flag.
    programmer->mcastGroupProgrammerSmDel();
    sm = nullptr;
  }
}

TEST_F(GroupReviewTest, WithoutARouteComputationForTheDefaultVrfARemovalIsCountedNotFatal) {
  Toggle::overrideIs("McastGroupProgrammerReview", false);
  host->withMira = false;
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  start();
  clientConfig("agentA")->requestDel(GroupKey(1, 1));
  auto const r = route(GroupKey(1, 1));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->markedForDeletion());
  // The fake host refuses the mark without touching the route, so the machine itself set this
  // flag. The refused mark is what the count below records.
  EXPECT_TRUE(r->dirty());
  EXPECT_EQ(sm->droppedCount(), 1u);
}

TEST_F(GroupReviewTest, ARemovedRequestWithoutRouteMakesTheRouteComputationWalkTheTable) {
  Toggle::overrideIs("McastGroupProgrammerReview", false);
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  start();
  // Takes the route away behind the machine's back, so the withdrawal that follows finds nothing
  // to mark.
  table->mrouteDel(groupRoute(GroupKey(1, 1)));
  clientConfig("agentA")->requestDel(GroupKey(1, 1));
  // With no single route to mark dirty, the machine asks for a walk of the whole table and kicks
  // the review once.
  EXPECT_TRUE(table->dirtyInfo()->walkAllMroutes());
  EXPECT_EQ(host->kicks, 1u);
}

TEST_F(GroupReviewTest, AttachingAgainTakesAFreshDirectorAndRebuildsEveryRequest) {
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  start();
  auto const first = sm->routeDirector();
  auto const task = sm->task();
  // Called directly, as a notice about the default VRF would do. The task is kept while the
  // director is replaced.
  sm->handleAsyncMrouteSm(L3::VrfName("default"));
  EXPECT_NE(sm->routeDirector(), first);
  EXPECT_EQ(sm->task(), task);
  // No event loop turn has run since the call: attaching sets the routes up again at once, not
  // through the review.
  EXPECT_EQ(route(GroupKey(1, 1))->version(), 2u);
}

TEST_F(GroupReviewTest, WithoutRouteDirectorRoutesGetEmptySetsAndNothingAborts) {
  host->withDirector = false;
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  start();
  ASSERT_TRUE(route(GroupKey(1, 1)));
  EXPECT_TRUE(ports(GroupKey(1, 1)).empty());
  // The accepting VLAN comes from the request's members, so it is set even though nothing expanded
  // them into ports.
  EXPECT_EQ(route(GroupKey(1, 1))->acceptingVlanId().value(), 10u);
}

}  // namespace
}  // namespace L2GroupTest

namespace L2GroupTest {
namespace {

class GroupAsyncRootTest : public GroupFixture {};

// The asynchronous programmer's setting has no review of this machine, and the route computation
// leaves group routes to it: a withdrawn request's route leaves the table at once.
TEST_F(GroupAsyncRootTest, WithAnAsynchronousRootInBuilderModeAWithdrawnRouteIsDeletedDirectly) {
  // A root serving no VRF: it has no default-VRF machine.
  auto const none = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  auto const mfib = Vorn::make<Routing::Multicast::Fib::Hardware::Status>("mfib");
  auto const root = Fanorel::AsyncMrouteRootSm::AsyncMrouteRootSmIs(nullptr, nullptr, none, mfib, nullptr, nullptr,
                                                                      nullptr, nullptr);
  request("agentA", GroupKey(1, 1), 1, {PortVlan(eth(1), 10)});
  traceOn(1);
  start(root);
  // SetUp left both the toggle and the builder flag on, so the asynchronous root alone is what
  // turns the machine's own review off.
  EXPECT_FALSE(sm->reviewSetUp());
  // No default-VRF machine in the programmer: no director copy, but the intake takes the request.
  EXPECT_EQ(traced("AsyncMrouteSm doesn't exist for  ( default )"), 1u);
  EXPECT_FALSE(sm->routeDirector());
  ASSERT_TRUE(route(GroupKey(1, 1)));
  clientConfig("agentA")->requestDel(GroupKey(1, 1));
  // No event loop turn lies between the withdrawal and this check, so the route is deleted within
  // the notification itself, not merely marked.
  EXPECT_FALSE(route(GroupKey(1, 1)));
}

}  // namespace
}  // namespace L2GroupTest
