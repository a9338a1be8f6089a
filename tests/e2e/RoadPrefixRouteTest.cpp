// The connected subnets of a PIM interface on the chips: once an application registers a (*,G)
// route on Vlan10, the route computation files each subnet of the interface's addresses in the
// PIM interface status, and the host's prefix programmer puts one prefix route per subnet on
// every chip, on the interface's internal VLAN, and reports it in the prefix mroute status; the
// chips follow address changes, a move of the internal VLAN and the interface's release, and a
// chip out of room holds the route back until it has room again. With asynchronous programming
// the requester asks the platform for each subnet and follows its answers.

#include "RoadFixture.h"

namespace E2e {
namespace {

using Strings = std::set<std::string>;
using Routing::Multicast::Fib::PimIntf::PrefixMroute;

class RoadPrefixRouteTest : public RoadFixture {
 protected:
  void start() {
    startDefault();
    in->activeAddrIs("Vlan10", "10.1.1.5/24");
    in->secondaryAddrIs("Vlan10", "10.2.2.1/24", true);
    in->mfibRouteIs("default", MfibAppType::sparsemode, 1, starG, 10, {20});
    settle();
  }
  // The subnets every chip holds as prefix routes on `vlan` (all chips must agree).
  Strings onChips(std::uint16_t vlan) const {
    std::vector<Strings> views;
    for (auto const &chip : chips) {
      Strings s;
      for (auto const &[k, r] : held(*chip))
        if (k.second == vlan && k.first.find("224.0.0.0/4") != std::string::npos) s.insert(k.first);
      views.push_back(s);
    }
    for (auto const &v : views) EXPECT_EQ(v, views.front());
    return views.front();
  }
  static Strings keys(std::initializer_list<char const *> subnets) {
    Strings out;
    for (char const *p : subnets) out.insert(prefixKey(Nivo::IpGenPrefix(p)).pretty());
    return out;
  }
  Strings statusRoutes() const {
    Strings out;
    for (auto const &[r, on] : host->prefixStatus()->route())
      out.insert(fmt::format("{} {}", r.intfId.stringValue(), r.prefix));
    return out;
  }

  IpGenRouteKey const starG{Nivo::IpGenAddr(), Nivo::IpGenAddr("239.5.5.5")};
};

TEST_F(RoadPrefixRouteTest, TheInterfacesSubnetsFollowItsAddressesVlanAndReleaseOnEveryChip) {
  start();
  if (!computed(starG)) GTEST_SKIP() << noComputation;
  EXPECT_EQ(onChips(10), keys({"10.1.1.0/24", "10.2.2.0/24"}));
  EXPECT_EQ(statusRoutes(), (Strings{"Vlan10 10.1.1.0/24", "Vlan10 10.2.2.0/24"}));
  expectRoadAgrees();

  struct Step {
    char const *what;
    std::function<void()> apply;
    std::uint16_t vlan;
    Strings subnets;
  };
  Step const steps[] = {
      {"a secondary address of another subnet comes", [&] { in->secondaryAddrIs("Vlan10", "10.3.3.1/24", true); }, 10,
       keys({"10.1.1.0/24", "10.2.2.0/24", "10.3.3.0/24"})},
      {"a secondary address goes", [&] { in->secondaryAddrIs("Vlan10", "10.2.2.1/24", false); }, 10,
       keys({"10.1.1.0/24", "10.3.3.0/24"})},
      {"the active address moves to another subnet", [&] { in->activeAddrIs("Vlan10", "10.4.4.1/24"); }, 10,
       keys({"10.3.3.0/24", "10.4.4.0/24"})},
      {"the interface moves to internal VLAN 40", [&] { in->internalVlanIs("Vlan10", 40); }, 40,
       keys({"10.3.3.0/24", "10.4.4.0/24"})},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.what);
    s.apply();
    settle();
    EXPECT_EQ(onChips(s.vlan), s.subnets);
    expectRoadAgrees();
  }
  EXPECT_TRUE(onChips(10).empty()) << "a prefix route left on the old VLAN";

  // The last application lets Vlan10 go: every subnet leaves the chips and the status.
  in->mfibRouteDel("default", MfibAppType::sparsemode, starG);
  settle();
  EXPECT_TRUE(onChips(40).empty());
  EXPECT_TRUE(statusRoutes().empty());
  expectRoadAgrees();
}

TEST_F(RoadPrefixRouteTest, AChipOutOfRoomHoldsASubnetBackUntilItHasRoomAgain) {
  start();
  if (!computed(starG)) GTEST_SKIP() << noComputation;
  auto &chip = *chips[1];
  std::uint32_t const used = static_cast<std::uint32_t>(chip.simRouteCount());
  chip.routeTotalIs(used);
  in->secondaryAddrIs("Vlan10", "10.3.3.1/24", true);
  settle();
  // Taken back from Chip0, never asked of Chip2: no chip holds it, the status does not list it.
  EXPECT_EQ(onChips(10), keys({"10.1.1.0/24", "10.2.2.0/24"}));
  EXPECT_EQ(Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_FULL"), 1u);
  EXPECT_FALSE(
      host->prefixStatus()->routeHas(PrefixMroute(AgentInputs::vlanIntf(10), Nivo::IpGenPrefix("10.3.3.0/24"))));
  expectRoadAgrees();

  chip.routeTotalIs(used + 8);
  chip.boundaryTcamFreeIs(true);
  settle();
  EXPECT_EQ(onChips(10), keys({"10.1.1.0/24", "10.2.2.0/24", "10.3.3.0/24"}));
  EXPECT_EQ(Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_NORMAL"), 1u);
  expectRoadAgrees();
}

// The asynchronous requester asks the platform for each subnet under the interface's VLAN; a yes
// fills the prefix mroute status, a no withdraws the request and leaves the subnet waiting, to be
// asked again after its retry delay; a subnet that goes is no longer asked for.
TEST_F(RoadPrefixRouteTest, AsynchronouslyEachSubnetIsRequestedAndFollowsThePlatformsAnswer) {
  programming = Programming::asynchronous;
  start();
  if (!computed(starG)) GTEST_SKIP() << noComputation;
  auto const &config = host->prefixRouteConfig();
  auto const &answers = host->prefixRouteStatus();
  ASSERT_TRUE(host->prefixRequester());
  auto request = [](char const *subnet) {
    return Fanorel::PrefixRouteKey(Nivo::IpGenPrefix(subnet), AgentInputs::vlanIntf(10), Bridging::VlanIdOrNone(10));
  };
  EXPECT_TRUE(config->prefixRouteHas(request("10.1.1.0/24")));
  EXPECT_TRUE(config->prefixRouteHas(request("10.2.2.0/24")));
  EXPECT_TRUE(statusRoutes().empty()) << "programmed before the platform answered";

  answers->prefixRouteIs(request("10.1.1.0/24"), Fanorel::PrefixStatusEntry(true));
  answers->prefixRouteIs(request("10.2.2.0/24"), Fanorel::PrefixStatusEntry(false));
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(statusRoutes(), Strings{"Vlan10 10.1.1.0/24"});
  EXPECT_FALSE(config->prefixRouteHas(request("10.2.2.0/24"))) << "a refused request stays asked";
  EXPECT_EQ(Log::recorder().count("PREFIX_MROUTE_HW_RESOURCE_FULL"), 1u);

  // The platform takes back its no and is asked again; this time it says yes.
  answers->prefixRouteDel(request("10.2.2.0/24"));
  settle();
  ASSERT_TRUE(config->prefixRouteHas(request("10.2.2.0/24")));
  answers->prefixRouteIs(request("10.2.2.0/24"), Fanorel::PrefixStatusEntry(true));
  settle();
  EXPECT_EQ(statusRoutes(), (Strings{"Vlan10 10.1.1.0/24", "Vlan10 10.2.2.0/24"}));

  // The active address moves: its old subnet is no longer asked for, the new one is.
  in->activeAddrIs("Vlan10", "10.9.9.1/24");
  settle();
  EXPECT_FALSE(config->prefixRouteHas(request("10.1.1.0/24")));
  EXPECT_TRUE(config->prefixRouteHas(request("10.9.9.0/24")));
  EXPECT_TRUE(config->prefixRouteHas(request("10.2.2.0/24")));
}

}  // namespace
}  // namespace E2e
