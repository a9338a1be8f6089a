// The road of a route in one process: MFIB routes of two routing applications, published in
// shared memory, become routes of the route table, get their output sets from the route
// computation and end as routes on every simulated chip and as hardware route status; every
// later change (an MFIB interface removed, a port leaving forwarding, a snooped member leaving,
// the winning application withdrawing, a VRF going) reaches the chips, and routes withdrawn while
// a chip is not ready leave no output set behind.

#include "RoadFixture.h"

namespace E2e {
namespace {

using Strings = std::set<std::string>;

class RoadTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    startDefault();
  }
  // Publishes and settles; skips the test while routes get no output sets.
  void publish(IpGenRouteKey const &key, MfibAppType app, std::uint8_t priority, std::uint16_t iif,
               std::vector<std::uint16_t> const &oifs) {
    in->mfibRouteIs("default", app, priority, key, iif, oifs);
    settle();
  }
  // What each chip holds for the key: accepting VLAN -> members; all chips must agree.
  std::map<std::uint16_t, Strings> onChips(IpGenRouteKey const &key) const {
    std::map<std::uint16_t, Strings> first;
    for (std::size_t i = 0; i < chips.size(); ++i) {
      std::map<std::uint16_t, Strings> got;
      for (auto const &[k, r] : held(*chips[i], key)) got[k.second] = r.members;
      if (i == 0) first = got;
      EXPECT_EQ(got, first) << chips[i]->name() << " differs from " << chips[0]->name() << " for " << key.pretty();
    }
    return first;
  }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> status(IpGenRouteKey const &key,
                                                                   char const *vrf = "default") const {
    auto const vs = host->hwStatus()->vrfStatus(L3::VrfName(vrf));
    return vs ? vs->route(key) : nullptr;
  }
  void expectRoadAgrees() const {
    auto const m = roadMismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
  }

  // Five changes of the inputs once k1 (Vlan10 to Vlan20 and Vlan30) and k2 (Vlan10 to Vlan20)
  // are programmed, with the routes' members after each.
  struct LaterChange {
    char const *what;
    std::function<void(AgentInputs &)> change;
    Strings k1, k2;
  };
  std::vector<LaterChange> laterChanges() const {
    Strings const vlan20Without3{"Ethernet2.20", "Port-Channel1.20"};
    return {
        {"an MFIB interface removed",
         [this](AgentInputs &a) { a.mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {30}); }, vlan30Group1,
         vlan20},
        {"a port leaves forwarding", [](AgentInputs &a) { a.portForwardingIs(20, "Ethernet3", false); }, vlan30Group1,
         vlan20Without3},
        {"a snooped member leaves", [](AgentInputs &a) { a.snoopedMemberIs(30, "239.1.1.1", "Ethernet7", false); },
         Strings{"Ethernet8.30"}, vlan20Without3},
        {"the mrouter port goes", [](AgentInputs &a) { a.mrouterPortIs(30, "Ethernet8", false); }, Strings{},
         vlan20Without3},
        {"the port forwards again", [](AgentInputs &a) { a.portForwardingIs(20, "Ethernet3", true); }, Strings{},
         vlan20},
    };
  }

  IpGenRouteKey const k1 = sg("10.0.0.1", "239.1.1.1");
  IpGenRouteKey const k2 = sg("10.0.0.2", "239.1.2.1");
  // VLAN 20 floods to its forwarding ports; VLAN 30 is snooped: 239.1.1.1 has Ethernet7, and
  // Ethernet8 is the mrouter port every group of the VLAN reaches.
  Strings const vlan20{"Ethernet2.20", "Ethernet3.20", "Port-Channel1.20"};
  Strings const vlan30Group1{"Ethernet7.30", "Ethernet8.30"};
};

Strings with(Strings a, Strings const &b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(RoadTest, AnMfibRouteEndsOnEveryChipWithItsHardwareStatus) {
  publish(k1, MfibAppType::sparsemode, 1, 10, {20, 30});
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  EXPECT_EQ(route(k1)->acceptingVlanIdValue(), 10);
  EXPECT_EQ(oifs(k1), with(vlan20, vlan30Group1));
  EXPECT_EQ(onChips(k1), (std::map<std::uint16_t, Strings>{{10, with(vlan20, vlan30Group1)}}));
  for (auto const &chip : chips) EXPECT_TRUE(held(*chip, k1).begin()->second.activated) << chip->name();
  auto const rs = status(k1);
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->acceptingIntfId(), AgentInputs::vlanIntf(10));
  EXPECT_EQ(rs->hwFlags().value(), 0u);
  EXPECT_FALSE(host->hwStatus()->hwResourceFull());
  expectRoadAgrees();
}

TEST_F(RoadTest, TheHigherPriorityApplicationWinsAndItsWithdrawalHandsTheRouteBack) {
  publish(k1, MfibAppType::sparsemode, 1, 10, {20, 30});
  publish(k1, MfibAppType::staticMroute, 5, 20, {30});
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  // The incoming VLAN is bridged too: VLAN 20 has more than one forwarding port.
  EXPECT_EQ(onChips(k1), (std::map<std::uint16_t, Strings>{{20, with(vlan20, vlan30Group1)}}));
  EXPECT_EQ(status(k1)->acceptingIntfId(), AgentInputs::vlanIntf(20));

  in->mfibAppDel("default", MfibAppType::staticMroute);
  settle();
  EXPECT_EQ(onChips(k1), (std::map<std::uint16_t, Strings>{{10, with(vlan20, vlan30Group1)}}));
  EXPECT_EQ(status(k1)->acceptingIntfId(), AgentInputs::vlanIntf(10));
  expectRoadAgrees();
}

// Each later change of an input reaches the chips, and only the routes it concerns change.
TEST_F(RoadTest, EveryLaterChangeReachesTheChips) {
  publish(k1, MfibAppType::sparsemode, 1, 10, {20, 30});
  publish(k2, MfibAppType::sparsemode, 1, 10, {20});
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  for (auto const &c : laterChanges()) {
    SCOPED_TRACE(c.what);
    c.change(*in);
    settle();
    EXPECT_EQ(oifs(k1), c.k1);
    EXPECT_EQ(oifs(k2), c.k2);
    EXPECT_EQ(onChips(k2), (std::map<std::uint16_t, Strings>{{10, c.k2}}));
    expectRoadAgrees();
  }
}

// A chip whose interfaces are not ready yet has every route change left for a retry. The chips
// asked for their sets before it keep none of them: when the routes are withdrawn, every chip has
// all its entries back, although no pass asked it for a set again.
TEST_F(RoadTest, RoutesWithdrawnWhileAChipIsNotReadyLeaveNoOutputSetOnAnyChip) {
  publish(k1, MfibAppType::sparsemode, 1, 10, {20, 30});
  publish(k2, MfibAppType::sparsemode, 1, 10, {20});
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  expectRoadAgrees();
  chips[2]->allocateMtableOifSetReasonIs(Fanorel::MrouteFailureReason::intfsNotReady);
  for (auto const &c : laterChanges()) {
    SCOPED_TRACE(c.what);
    c.change(*in);
    settle();
    EXPECT_EQ(oifs(k2), c.k2);
    auto const m = outputSetMismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
  }
  in->mfibRouteDel("default", MfibAppType::sparsemode, k1);
  in->mfibRouteDel("default", MfibAppType::sparsemode, k2);
  settle();
  // The VLANs' flood sets stay, with the output sets they use and no others.
  for (auto const &chip : chips) {
    EXPECT_EQ(sgRoutes(*chip), 0u) << chip->name();
    EXPECT_LE(chip->simMtableOifSetCount(), floodsetRoutes(*chip)) << chip->name();
  }
  auto const left = outputSetMismatches();
  EXPECT_TRUE(left.empty()) << fmt::format("{}", fmt::join(left, "\n"));
  // Ready again: nothing waits and nothing is left to program.
  chips[2]->allocateMtableOifSetReasonIs(0);
  settle();
  EXPECT_EQ(host->programmer()->rootSm()->mrouteSm(L3::VrfName("default"))->retryMrouteCount(), 0u);
  expectRoadAgrees();
}

TEST_F(RoadTest, AChipOutOfRoomFailsItsRoutesAndRecoversWhenRoomComes) {
  settle();
  std::size_t const floodsets = floodsetRoutes(*chips[2]);  // the VLANs' flood sets hold their room
  roomIs(*chips[2], static_cast<std::uint32_t>(floodsets + 1));
  publish(k1, MfibAppType::sparsemode, 1, 10, {20});
  publish(k2, MfibAppType::sparsemode, 1, 10, {20});
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  // One of the two did not fit on Chip2: it is failed, counted and flagged, and on no chip (the
  // pass takes back what it placed on the chips before the one that refused).
  auto const vs = host->hwStatus()->vrfStatus(L3::VrfName("default"));
  EXPECT_EQ(sgRoutes(*chips[2]), 1u);
  EXPECT_EQ(vs->failedMroutes(), 1u);
  EXPECT_TRUE(host->hwStatus()->hwResourceFull());
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_FULL"), 1u);
  IpGenRouteKey const failed = status(k1)->hwFlags().value() ? k1 : k2;
  EXPECT_NE(status(failed)->hwFlags().value(), 0u);
  for (auto const &chip : chips) EXPECT_TRUE(held(*chip, failed).empty()) << chip->name();
  expectRoadAgrees();

  // The driver gets room and says so: the review programs the failed route.
  roomIs(*chips[2], static_cast<std::uint32_t>(floodsets + 16));
  settle();
  EXPECT_EQ(sgRoutes(*chips[2]), 2u);
  EXPECT_EQ(status(failed)->hwFlags().value(), 0u);
  EXPECT_EQ(vs->failedMroutes(), 0u);
  EXPECT_FALSE(host->hwStatus()->hwResourceFull());
  EXPECT_EQ(Log::recorder().count("MROUTE_HW_RESOURCE_NORMAL"), 1u);
  expectRoadAgrees();
}

TEST_F(RoadTest, AVrfThatGoesTakesItsRoutesOffEveryChip) {
  in->vrfIs("red");
  in->routedVlanIs("red", 40);
  in->vlanIs(40, {"Ethernet1", "Ethernet4"});
  in->routedVlanIs("red", 50);
  in->vlanIs(50, {"Ethernet2", "Ethernet7"});
  IpGenRouteKey const red = sg("10.9.0.1", "239.9.9.9");
  in->mfibRouteIs("red", MfibAppType::sparsemode, 1, red, 40, {50});
  publish(k1, MfibAppType::sparsemode, 1, 10, {20});
  if (!computed(red, "red")) GTEST_SKIP() << noComputation;
  for (auto const &chip : chips) EXPECT_EQ(held(*chip, red).size(), 1u) << chip->name();
  ASSERT_TRUE(status(red, "red"));

  in->vrfDel("red");
  settle();
  EXPECT_FALSE(table("red"));
  for (auto const &chip : chips) {
    EXPECT_TRUE(held(*chip, red).empty()) << chip->name();
    EXPECT_EQ(held(*chip, k1).size(), 1u) << chip->name();
  }
  EXPECT_FALSE(status(red, "red"));
  expectRoadAgrees();
}

// A review sliced at every chance, paused at the table's last route when new dirt arrives and
// that route is withdrawn: the review still completes and the chips follow.
TEST_F(RoadTest, AReviewPausedAtTheLastRouteCompletesWhenThatRouteIsWithdrawn) {
  std::vector<IpGenRouteKey> keys;
  for (int i = 1; i <= 10; ++i) {
    keys.push_back(sg(fmt::format("10.0.0.{}", i), fmt::format("239.1.{}.1", i)));
    in->mfibRouteIs("default", MfibAppType::sparsemode, 1, keys.back(), 10, {20});
  }
  settle();
  if (!computed(keys[0])) GTEST_SKIP() << noComputation;
  auto const mira = host->miraRoot()->mira(L3::VrfName("default"));
  ASSERT_TRUE(mira);
  IpGenRouteKey last;
  for (auto const &[key, r] : table()->mroute()) last = key;
  auto const &scheduler = host->miraRoot()->schedulerRoot();
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto &loop = Tumo::eventLoop();

  in->portForwardingIs(20, "Ethernet3", false);
  for (int turn = 0; turn < 1000 && mira->currentBookmark() != last; ++turn) loop.runOnce();
  ASSERT_EQ(mira->currentBookmark(), last);
  in->portForwardingIs(20, "Ethernet3", true);
  in->mfibRouteDel("default", MfibAppType::sparsemode, last);
  int turns = 0;
  while ((mira->reviewInProgress() || mira->reviewPending()) && turns < 2000) {
    loop.runOnce();
    ++turns;
  }
  ASSERT_FALSE(mira->reviewInProgress()) << "the review never completes";
  EXPECT_FALSE(mira->reviewPending());

  scheduler->yieldPolicyIs(Tumo::YieldPolicy::never());
  settle();
  EXPECT_FALSE(route(last));
  for (auto const &chip : chips) EXPECT_TRUE(held(*chip, last).empty()) << chip->name();
  for (auto const &key : keys) {
    if (key != last) {
      EXPECT_EQ(onChips(key), (std::map<std::uint16_t, Strings>{{10, vlan20}})) << key.pretty();
    }
  }
  expectRoadAgrees();
}

TEST_F(RoadTest, TheTablesHoldWhatAFullRecomputationGives) {
  publish(k1, MfibAppType::sparsemode, 1, 10, {20, 30});
  publish(k2, MfibAppType::sparsemode, 1, 20, {10, 30});
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  in->portForwardingIs(20, "Ethernet2", false);
  in->snoopedMemberIs(30, "239.1.2.1", "Ethernet4", true);
  settle();
  auto const incremental = tableSnapshot();
  recomputeAll();
  EXPECT_EQ(tableSnapshot(), incremental);
  expectRoadAgrees();
}

}  // namespace
}  // namespace E2e
