// The road of an IPv6 route in the host of both families, on synchronous and on asynchronous
// chips: an MFIB route of the IPv6 table becomes a route of the IPv6 route table, gets its output
// set and ends on every chip with its hardware status in the IPv6 status, beside an IPv4 route of
// the same VLANs; later changes reach both, and the IPv6 route leaves the chips when it is
// withdrawn while the IPv4 route stays.

#include "RoadFixture.h"

namespace E2e {
namespace {

using Strings = std::set<std::string>;

class RoadIpv6Test : public RoadFixture, public ::testing::WithParamInterface<Programming> {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    ipv6 = true;
    programming = GetParam();
    startDefault();
  }
  // What each chip holds for the key: accepting VLAN -> members; all chips must agree.
  std::map<std::uint16_t, Strings> onChips(IpGenRouteKey const &key) const {
    std::vector<ChipRoutes> views;
    for (auto const &c : chips) views.push_back(held(*c));
    for (auto const &c : asyncChips) views.push_back(held(*c));
    std::map<std::uint16_t, Strings> first;
    for (std::size_t i = 0; i < views.size(); ++i) {
      std::map<std::uint16_t, Strings> got;
      for (auto const &[k, r] : views[i])
        if (k.first == key.pretty()) got[k.second] = r.members;
      if (i == 0) first = got;
      EXPECT_EQ(got, first) << "chip " << i << " differs from chip 0 for " << key.pretty();
    }
    return first;
  }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> status(IpGenRouteKey const &key, Af af) const {
    auto const vs = host->hwStatus(af)->vrfStatus(L3::VrfName("default"));
    return vs ? vs->route(key) : nullptr;
  }

  IpGenRouteKey const k4 = sg("10.0.0.1", "239.1.1.1");
  IpGenRouteKey const k6 = sg("2001:db8::1", "ff0e::1:1");
  Strings const vlan20{"Ethernet2.20", "Ethernet3.20", "Port-Channel1.20"};
  // IPv4 snooping knows 239.1.1.1 on Ethernet7 and the mrouter port Ethernet8 in VLAN 30; nothing
  // snoops IPv6 there, so the IPv6 route floods the whole VLAN.
  Strings const vlan30Snooped{"Ethernet7.30", "Ethernet8.30"};
  Strings const vlan30{"Ethernet4.30", "Ethernet7.30", "Ethernet8.30"};
};

Strings with(Strings a, Strings const &b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_P(RoadIpv6Test, AnIpv6RouteTravelsToEveryChipAsAnIpv4RouteDoes) {
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k4, 10, {20, 30});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k6, 10, {20, 30});
  settle();
  if (!computed(k6)) GTEST_SKIP() << noComputation;
  EXPECT_FALSE(table("default")->mroute(k6)) << "an IPv6 route in the IPv4 table";
  EXPECT_EQ(route(k6)->acceptingVlanIdValue(), 10);
  EXPECT_EQ(onChips(k4), (std::map<std::uint16_t, Strings>{{10, with(vlan20, vlan30Snooped)}}));
  EXPECT_EQ(onChips(k6), (std::map<std::uint16_t, Strings>{{10, with(vlan20, vlan30)}}));
  for (auto [key, af] : {std::pair{k4, Af::ipv4}, std::pair{k6, Af::ipv6}}) {
    SCOPED_TRACE(key.pretty());
    auto const rs = status(key, af);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->acceptingIntfId(), AgentInputs::vlanIntf(10));
    EXPECT_EQ(rs->hwFlags().value(), 0u);
  }
  EXPECT_FALSE(status(k6, Af::ipv4)) << "the IPv6 route's status in the IPv4 status";
  expectRoadAgrees();
  auto const shm = sharedMemoryMismatches();
  EXPECT_TRUE(shm.empty()) << fmt::format("{}", fmt::join(shm, "\n"));
}

TEST_P(RoadIpv6Test, LaterChangesReachBothFamiliesAndAWithdrawnIpv6RouteLeavesEveryChip) {
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k4, 10, {20, 30});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k6, 10, {20, 30});
  settle();
  if (!computed(k6)) GTEST_SKIP() << noComputation;

  in->portForwardingIs(20, "Ethernet3", false);
  settle();
  Strings const vlan20Without3{"Ethernet2.20", "Port-Channel1.20"};
  EXPECT_EQ(onChips(k4), (std::map<std::uint16_t, Strings>{{10, with(vlan20Without3, vlan30Snooped)}}));
  EXPECT_EQ(onChips(k6), (std::map<std::uint16_t, Strings>{{10, with(vlan20Without3, vlan30)}}));
  expectRoadAgrees();

  // The IPv6 application removes Vlan30 from its route: only the IPv6 route changes.
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k6, 10, {20});
  settle();
  EXPECT_EQ(onChips(k4), (std::map<std::uint16_t, Strings>{{10, with(vlan20Without3, vlan30Snooped)}}));
  EXPECT_EQ(onChips(k6), (std::map<std::uint16_t, Strings>{{10, vlan20Without3}}));
  expectRoadAgrees();

  in->mfibRouteDel("default", MfibAppType::sparsemode, k6);
  settle();
  EXPECT_FALSE(route(k6));
  EXPECT_TRUE(onChips(k6).empty());
  EXPECT_FALSE(status(k6, Af::ipv6));
  EXPECT_EQ(onChips(k4).size(), 1u);
  expectRoadAgrees();

  expectRecomputationAgrees();
}

INSTANTIATE_TEST_SUITE_P(Programmers, RoadIpv6Test,
                         ::testing::Values(Programming::synchronous, Programming::asynchronous), [](auto const &info) {
                           return info.param == Programming::synchronous ? "Synchronous" : "Asynchronous";
                         });

}  // namespace
}  // namespace E2e
