// The make-before-break pairs of a chip state, the failure counters and the resource messages,
// and the failed-route review.

#include "AsyncHarness.h"

namespace AsyncTest {
namespace {

using Kind = Routing::Multicast::Fib::RouteKeyType;

// ---- precommit, commit, revert

class ChipPairs : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    chip = addChip("chip0", 0);
    table();
    start();
    // A chip state outside any pass, on a route that has none (version 0).
    table()->mrouteIs(key);
    // The pass would normally drive the precommit and commit calls. With none running, the pairs
    // of this state change only through the calls the tests make.
    ci = zm(key)->chipInfoIs(chip, Kind::mroute);
  }
  // The chip leaves its result in routeHandle(), where the next allocation overwrites it, so it is
  // copied out at once. Repeated calls for the same key give separate handles, which lets a test
  // hold several for one route.
  RouteHandle allocate() {
    chip->doAllocateRoute(key, Bridging::VlanIdOrNone(10), false, Routing::Multicast::Fib::RpaIndex(),
                          L3::VrfName("red"), false);
    return chip->routeHandle();
  }
  // The chip answers with a default SimRouteHandle for a handle it does not have in use.
  bool inUse(RouteHandle h) const { return chip->inUseRouteHandle(h) != SimRouteHandle(); }

  Key key = sg("10.0.0.9", "239.9.9.9");
  Vorn::Ptr<RecordingChip> chip;
  ZelMroute::ChipInfo *ci = nullptr;
};

TEST_F(ChipPairs, RouteHandlePrecommitTwiceDeletesTheIntermediateAndCommitTheOld) {
  RouteHandle const a = allocate(), b = allocate(), c = allocate();
  ci->rpfRouteHandlePrecommit(a);
  ci->rpfRouteHandleCommit();  // A in force, nothing held
  EXPECT_TRUE(chip->deleted.empty());
  ci->rpfRouteHandlePrecommit(b);
  // A is in force and B is only precommitted when C arrives. B is no longer needed and is deleted
  // at once, while A must stay until the commit because the hardware may still forward with it.
  // Keeping B as the old handle instead would lose track of A.
  ci->rpfRouteHandlePrecommit(c);
  EXPECT_EQ(chip->deleted, std::vector<RouteHandle>{b});
  EXPECT_EQ(ci->oldRpfRouteHandle(), a);
  EXPECT_EQ(ci->rpfRouteHandle(), c);
  // The commit is the point where the old handle is released: A leaves the chip, C stays, and the
  // old slot becomes null, which is what makes the following revert a no-op.
  ci->rpfRouteHandleCommit();
  EXPECT_FALSE(inUse(a));
  EXPECT_TRUE(inUse(c));
  EXPECT_TRUE(ci->oldRpfRouteHandle().isNull());
  ci->rpfRouteHandleRevert();  // committed: nothing changes
  EXPECT_EQ(ci->rpfRouteHandle(), c);

  RouteHandle const d = allocate();
  ci->rpfRouteHandlePrecommit(d);
  ci->rpfRouteHandleRevert();  // the newest goes, the old one is back
  EXPECT_FALSE(inUse(d));
  EXPECT_EQ(ci->rpfRouteHandle(), c);
  EXPECT_TRUE(ci->rpfRouteHandleCommitted());
}

// A second precommit keeps the set the hardware route still uses.
TEST_F(ChipPairs, SetPrecommitTwiceHoldsTheSetInForceUntilTheCommit) {
  // Allocates a set and takes it out of the chip's result slot. The slot holds a reference of its
  // own, which would keep the set in use and upset the counts below.
  auto set = [&](std::initializer_list<int> ports) {
    chip->doAllocateMtableOifSet(RouteKeyInfo(), oifSet(ports), nullptr, 0, false);
    auto s = chip->mtableOifSet();
    chip->mtableOifSetIs(nullptr);
    return s;
  };
  auto a = set({1});
  ci->mtableOifSetPrecommit(a);
  ci->mtableOifSetCommit();
  auto b = set({2});
  auto c = set({3});
  // The raw address is enough to recognise A later. The counts need every reference outside the
  // chip state gone, so the test must not hold another one.
  MtableOifSet *const aRaw = a.get();
  ci->mtableOifSetPrecommit(b);
  ci->mtableOifSetPrecommit(c);
  EXPECT_EQ(ci->oldMtableOifSet().get(), aRaw);
  EXPECT_EQ(ci->mtableOifSet(), c);
  std::size_t const before = chip->inUseOifSet().size();
  // With n sets in use, dropping the test's references to A and B leaves n - 1: B was released by
  // the second precommit, but A is still held as the old set. The commit releases A and leaves n -
  // 2.
  a.reset();
  b.reset();
  EXPECT_EQ(chip->inUseOifSet().size(), before - 1);  // B went; A is still held
  ci->mtableOifSetCommit();
  EXPECT_EQ(chip->inUseOifSet().size(), before - 2);
  EXPECT_FALSE(ci->oldMtableOifSet());
  // From here the chip state has the only reference to C, so a revert that wrongly touched the
  // committed set would show as an empty pointer.
  c.reset();
  ci->mtableOifSetRevert();  // committed: nothing changes
  EXPECT_TRUE(ci->mtableOifSet());
}

TEST_F(ChipPairs, DeleteOnAChipWithoutIngressOnlyDropsTheSet) {
  auto flood = Vorn::make<RecordingChip>("chip9", 9, false, &requests);
  // A flood-set state: the chip keeps the route only as its output set.
  table()->mrouteIs(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10)));
  auto *f = zm(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10)))->chipInfoIs(flood, Kind::vlanFloodset);
  flood->doAllocateMtableOifSet(RouteKeyInfo(), oifSet({4}), nullptr, 0, false);
  f->mtableOifSetIs(flood->mtableOifSet());
  // The chip's slot is cleared after the hand-over, so the chip state alone keeps the set.
  flood->mtableOifSetIs(nullptr);
  // Handle 7 was never allocated on this chip. The set is dropped, and the empty deleted list
  // shows that the handle is not passed on to the chip.
  f->doDelete(RouteHandle(7));
  EXPECT_FALSE(f->mtableOifSet());
  EXPECT_TRUE(flood->deleted.empty());
}

// ---- failure counters

TEST(AsyncFailureCounters, KindsAndStateBits) {
  Log::stderrIs(false);
  // The recorder and the log state are shared by the whole process, so counts left by earlier
  // tests would break the exact numbers expected below.
  Log::recorder().clear();
  AsyncMrouteLog::resetForTest();
  FailureCounters fc;
  auto const v6 = Key::makeRouteKeyMulticastV6Floodset(Bridging::VlanId(30));
  // A route is counted under one state only, even if several bits are set: blocked wins over timed
  // out here, and timed out wins over in progress in the next call. The IPv6 flood set raises both
  // unknown-multicast counters but adds just 1 to the total, so the two calls give 2.
  fc.updateCounters(v6, MrouteFailureReason(MrouteFailureReason::blocked | MrouteFailureReason::timedOut), true);
  EXPECT_EQ(fc.failedUnknownMulticast(), 1u);
  EXPECT_EQ(fc.failedUnknownMulticastV6(), 1u);
  EXPECT_EQ(fc.blockedRoutes(), 1u);
  EXPECT_EQ(fc.timeoutRoutes(), 0u);
  fc.updateCounters(sg("1.1.1.1", "239.0.0.1"),
                    MrouteFailureReason(MrouteFailureReason::timedOut | MrouteFailureReason::inProgress), true);
  EXPECT_EQ(fc.timeoutRoutes(), 1u);
  EXPECT_EQ(fc.inProgressRoutes(), 0u);
  EXPECT_EQ(fc.failedTotal(), 2u);

  MrouteFailureReason const full(MrouteFailureReason::routeTableFull);
  // The new reason comes first and the previous one second; the change between them moves the
  // counter and writes the message. Unlike the failure counters above, an overflow of the IPv6
  // flood set is counted under IPv6 alone. The later call with the two swapped undoes this one.
  fc.updateHwOverflowCounters(v6, full, MrouteFailureReason());
  EXPECT_EQ(fc.failedUnknownMulticastV6HwOverflow(), 1u);
  EXPECT_EQ(fc.failedUnknownMulticastHwOverflow(), 0u);
  EXPECT_EQ(fc.lastHwOverflowReason(), full);
  EXPECT_EQ(Log::recorder().count("ETH_UNKNOWN_MULTICAST_V6_FORWARDING_DISABLED"), 1u);
  ASSERT_FALSE(Log::recorder().entries().empty());
  EXPECT_NE(Log::recorder().entries().back().text.find("VLAN 30"), std::string::npos);
  fc.updateHwOverflowCounters(v6, MrouteFailureReason(), full);
  EXPECT_EQ(Log::recorder().count("ETH_UNKNOWN_MULTICAST_V6_FORWARDING_RESUMED"), 1u);
  EXPECT_EQ(fc.failedUnknownMulticastV6HwOverflow(), 0u);
}

class AsyncFailures : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    chip = addChip("chip0", 0);
  }
  static std::uint64_t logCount(char const *name) { return Log::recorder().count(name); }
  Vorn::Ptr<RecordingChip> chip;
};

TEST_F(AsyncFailures, ResourceFlagAndMessagesFollowTheWholeFamily) {
  table("red");
  table("blue");
  start();
  // No route handle can be had, so both routes overflow. The second one adds to blue's counter but
  // writes no new message, because the flag is already up for the address family.
  chip->maxRouteHandlesIs(0);
  auto const a = sg("10.0.0.1", "239.1.1.1"), b = sg("10.0.0.2", "239.1.1.2");
  route(a, 10, {1}, "red");
  route(b, 10, {2}, "blue");
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
  EXPECT_TRUE(mfib->hwResourceFull());
  EXPECT_EQ(counters("red")->failedMroutesHwOverflow(), 1u);
  EXPECT_EQ(counters("blue")->failedMroutesHwOverflow(), 1u);

  chip->maxRouteHandlesIs(100);
  route(a, 10, {1, 3}, "red");  // red recovers while blue still overflows
  completeAll();
  EXPECT_EQ(counters("red")->failedMroutesHwOverflow(), 0u);
  // Red is back to 0 but blue still counts 1. Announcing normal resources now would be wrong for
  // the family, so the flag stays up until blue's route is programmed as well.
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 0u);
  EXPECT_TRUE(mfib->hwResourceFull());
  route(b, 10, {2, 3}, "blue");
  completeAll();
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  EXPECT_FALSE(mfib->hwResourceFull());
}

TEST_F(AsyncFailures, ReasonsKeepTheFailedRoutesAndCountersInStep) {
  table();
  start();
  auto const a = sg("10.0.0.1", "239.1.1.1");
  route(a, 10, {1});
  auto *r = zm(a);
  MrouteFailureReason const oifFull(MrouteFailureReason::oifSetTableFull);
  r->reasonIs(oifFull);
  EXPECT_EQ(counters()->failedMroutes(), 1u);
  EXPECT_EQ(vrfSm()->failedMrouteColl().size(), 1u);
  r->reasonIs(oifFull);  // the same value again: counts unchanged, review asked again
  EXPECT_EQ(counters()->failedMroutes(), 1u);
  EXPECT_EQ(counters()->failedMroutesHwOverflow(), 1u);
  // Going from one hardware failure to another is not a new overflow: the count stays 1, no second
  // message is written, and the recorded reason remains the one that began the overflow.
  r->reasonIs(MrouteFailureReason(MrouteFailureReason::routeTableFull));  // another hardware failure
  EXPECT_EQ(counters()->failedMroutesHwOverflow(), 1u);
  EXPECT_EQ(counters()->lastHwOverflowReason(), oifFull);
  EXPECT_EQ(logCount("MROUTE_HW_RESOURCE_FULL"), 1u);
  r->reasonIs(MrouteFailureReason());
  EXPECT_EQ(counters()->failedMroutes(), 0u);
  EXPECT_TRUE(vrfSm()->failedMrouteColl().empty());
}

TEST_F(AsyncFailures, EthernetGroupOverflowInIpv6RaisesTheMldMessageOnly) {
  // Replaces the collection made by the harness. It has to happen before start(), which wires the
  // root to whichever collection is held then.
  coll = Vorn::make<MrouteTableColl>(Nivo::AddressFamily::ipv6);
  start();
  auto const eth = Key::makeRouteKeyEthGroup(Bridging::VlanId(10), Nivo::EthAddr("01:00:5e:00:00:01"));
  chip->failOifSetImmediateIs(true);
  l2Route(eth, 10, {1});
  EXPECT_EQ(logCount("MLDSNOOPING_HW_RESOURCE_FULL"), 1u);
  EXPECT_EQ(logCount("IGMPSNOOPING_HW_RESOURCE_FULL"), 0u);
  // An Ethernet-group overflow is kept as a flag on the flood-set programmer. The flag in the
  // multicast status is left for routes of the VRF tables.
  EXPECT_FALSE(mfib->hwResourceFull());
  EXPECT_TRUE(vrfSm("")->ethGroupsFull());
}

TEST_F(AsyncFailures, BlockedRoutesWhileReviewIsOffSetTheBacklogUntilTheReviewPrograms) {
  // Undoes the enableReview() of SetUp before any programmer exists, so that route a is met at
  // construction with review already off. Route b then takes the other path, arriving at a running
  // programmer.
  review->reviewFreqIs(MrouteReviewFreq::mrouteReviewDisabled);
  auto const a = sg("10.0.0.1", "239.1.1.1"), b = sg("10.0.0.2", "239.1.1.2");
  route(a, 10, {1});  // present before the programmer: blocked at construction, counted
  start();
  route(b, 10, {2});
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(counters()->blockedRoutes(), 2u);
  EXPECT_TRUE(review->routeBacklog());
  EXPECT_TRUE(zm(a)->reason().isBlocked());
  vrfSm()->doKickReview(false);
  EXPECT_EQ(vrfSm()->timeMin(), Zel::Clock::never);  // review off: nothing scheduled

  enableReview();
  EXPECT_NE(vrfSm()->timeMin(), Zel::Clock::never);
  // Turning review on only schedules it; the pass runs when the event loop's time moves. Two
  // routes with an output-set and an ingress request each make the 4 requests.
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_EQ(requests.size(), 4u);
  // The blocked count and the backlog clear as soon as the passes have started, before any request
  // is completed.
  EXPECT_EQ(counters()->blockedRoutes(), 0u);
  EXPECT_FALSE(review->routeBacklog());
  completeAll();
  EXPECT_TRUE(vrfSm()->failedMrouteColl().empty());
  review->reviewFreqIs(MrouteReviewFreq::mrouteReviewDisabled);
  EXPECT_EQ(vrfSm()->timeMin(), Zel::Clock::never);
}

// ---- the review pass

TEST_F(AsyncFailures, ReviewPassIsSlicedByItsTimeBudgetAndResumesAtTheBookmark) {
  review->reviewFreqIs(MrouteReviewFreq::mrouteReviewDisabled);
  table();
  start();
  for (int i = 1; i <= 40; ++i) route(sg(fmt::format("10.0.0.{}", i).c_str(), "239.1.1.1"), 10, {1});
  ASSERT_EQ(vrfSm()->failedMrouteColl().size(), 40u);
  review->reviewFreqIs(MrouteReviewFreq::mrouteReviewEnabled);
  // Each retried route takes the chip 0.0045 s of virtual time: the reading before the 21st entry
  // (0.09 s of work) is within the 0.1 s budget, the one before the 31st (0.135 s) is past it.
  // Only the work moves time; trace lines and other clock reads do not.
  chip->secondsPerRequest = 0.0045;
  // Called directly rather than through the event loop, which could run the follow-up pass too and
  // hide where the first one stopped.
  vrfSm()->handleClock();
  chip->secondsPerRequest = 0;
  // The clock is read once every 10 entries, so a pass can overrun its budget by up to one such
  // group: 30 entries at 0.0045 s take 0.135 s. The bookmark keeps the place, and 40 - 30 = 10
  // routes are left for the second pass.
  EXPECT_EQ(vrfSm()->lastReviewVisited(), 30u);
  EXPECT_FALSE(vrfSm()->bookmark().isEmpty());
  EXPECT_EQ(vrfSm()->timeMin(), clock->now());  // the next pass follows at once
  EXPECT_EQ(vrfSm()->failedMrouteColl().size(), 10u);
  vrfSm()->handleClock();
  EXPECT_EQ(vrfSm()->lastReviewVisited(), 10u);
  EXPECT_TRUE(vrfSm()->bookmark().isEmpty());
  EXPECT_TRUE(vrfSm()->failedMrouteColl().empty());
}

TEST_F(AsyncFailures, ReviewDropsDirtyRoutesAndSkipsRoutesInProgress) {
  table();
  start();
  // Creates the table's dirty information, which has to exist before dirtyInfo() is used further
  // down.
  coll->vrfMrouteTable(L3::VrfName("red"))->dirtyInfoIs();
  auto const a = sg("10.0.0.1", "239.1.1.1"), b = sg("10.0.0.2", "239.1.1.2");
  route(a, 10, {1});
  route(a, 10, {2});  // in progress: bit 27
  route(b, 10, {1});
  // Puts b into the failed collection by hand, so that its dirty mark is the only thing keeping
  // the review from retrying it.
  zm(b)->reasonIs(MrouteFailureReason(MrouteFailureReason::blocked));
  table()->dirtyInfo()->walkAllMroutesIs(true);
  table()->mroute(b)->dirtyIs(true);
  std::size_t const before = requests.size();
  vrfSm()->handleClock();
  EXPECT_EQ(requests.size(), before);  // a in progress, b dirty: neither retried
  // The two are passed over differently: a stays in the failed collection to be looked at by a
  // later review, while b is removed from it.
  EXPECT_TRUE(vrfSm()->failedMroute(a).mroute);
  EXPECT_FALSE(vrfSm()->failedMroute(b).mroute);
}

}  // namespace
}  // namespace AsyncTest
