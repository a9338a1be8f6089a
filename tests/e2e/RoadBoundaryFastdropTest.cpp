// Boundary fastdrops end to end, in one process: a kernel upcall at a boundary of Vlan10 is
// recorded by the programming side, turned into a boundary route by the route side and programmed
// as a drop on each chip; the drop follows VLAN changes, goes with the boundary prefix, and ages
// out when the hardware's poll time is not refreshed.

#include <unistd.h>

#include <optional>

#include "RoadFixture.h"
#include "boundary/MrtUpcall.h"
#include "tumo/Sys.h"

namespace E2e {
namespace {

using Fanorel::BoundaryFastdrop::Status;

std::vector<std::uint8_t> upcall(std::uint16_t vif, char const *source, char const *group) {
  return Fanorel::BoundaryFastdrop::mrtUpcallMessage(vif, source, group);  // no cache entry
}

IpGenRouteKey boundaryKey(char const *s, char const *g) {
  return IpGenRouteKey(Nivo::IpGenPrefix(Nivo::IpGenAddr(s), 32), Nivo::IpGenPrefix(Nivo::IpGenAddr(g), 32));
}

class RoadBoundaryFastdropTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    Zel::Sys::packetSocketBackendIs([this](int end, int, int) { kernelEnds.push_back(end); });
  }
  void TearDown() override {
    RoadFixture::TearDown();
    Zel::Sys::packetSocketBackendIs({});
    for (int end : kernelEnds) ::close(end);
  }

  // VLAN 10 (three ports) and VLAN 20 routed in the default VRF; Vlan10 is kernel vif 1 and gets
  // the boundary 239.0.0.0/8.
  void startBoundary() {
    in->vrfIs("default");
    in->routedVlanIs("default", 10);
    in->routedVlanIs("default", 20);
    in->vlanIs(10, {"Ethernet1", "Ethernet2", "Ethernet3"});
    in->vlanIs(20, {"Ethernet5"});
    chips.push_back(host->chipIs("Chip0", 0, 4096, {"Ethernet1", "Ethernet2", "Ethernet3"}));
    chips.push_back(host->chipIs("Chip1", 1, 4096, {"Ethernet4", "Ethernet5"}));
    host->start();
    auto &b = host->boundaryIs();
    auto const vifs = b.kernel->statusIs(L3::VrfName("default"));
    vifs->vifIs(1, Nivo::IntfId("Vlan10"));
    vifs->vifIs(2, Nivo::IntfId("Vlan20"));
    b.mfibStatus->intfBoundaryStatusIs("Vlan10")->boundaryIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
    b.mfibStatus->intfBoundaryStatusIs("Vlan20")->boundaryIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
    settle();
  }
  Vorn::Ptr<Status> status() const {
    return host->localStatus()->afStatus(Nivo::AddressFamily::ipv4)->boundaryFastdropStatusCollIs()->vrfStatus(
        L3::VrfName("default"));
  }
  void inject(std::uint16_t vif, char const *s, char const *g) {
    auto const sm = host->boundary().selection->fastdropBoundarySm()->boundaryFastdropSm(L3::VrfName("default"));
    ASSERT_TRUE(sm);
    sm->mrtPam()->pam()->inject(upcall(vif, s, g));
    settle();
  }
  bool recorded(char const *intf, char const *s, char const *g) const {
    auto const fd = status() ? status()->fastdrop(Nivo::IntfId(intf)) : nullptr;
    auto const group = fd ? fd->group(Nivo::IpGenAddr(g)) : nullptr;
    return group && group->source(Nivo::IpGenAddr(s));
  }
  std::set<std::string> entry(IpGenRouteKey const &key, std::uint16_t vlan) const {
    auto const r = table()->boundaryMroute(key);
    auto const set = r ? r->fastdrop(Bridging::VlanId(vlan)) : nullptr;
    return set ? members(set->pvSet()) : std::set<std::string>{};
  }
  bool hasEntry(IpGenRouteKey const &key, std::uint16_t vlan) const {
    auto const r = table()->boundaryMroute(key);
    return r && r->fastdropHas(Bridging::VlanId(vlan));
  }
  // What each chip holds for the key on the VLAN (members), or nothing.
  std::vector<std::optional<std::set<std::string>>> onChips(IpGenRouteKey const &key, std::uint16_t vlan) const {
    std::vector<std::optional<std::set<std::string>>> out;
    for (auto const &chip : chips) {
      auto const h = held(*chip, key);
      auto const it = h.find({key.pretty(), vlan});
      out.push_back(it == h.end() ? std::nullopt : std::optional(it->second.members));
    }
    return out;
  }
  Fanorel::MiraBoundarySm &machine() const { return *host->miraRoot()->mira(L3::VrfName("default"))->miraBoundarySm(); }

  std::vector<int> kernelEnds;
};

TEST_F(RoadBoundaryFastdropTest, AnUpcallAtABoundaryEndsAsADropOnEveryChipThatFollowsTheVlanAndTheBoundary) {
  startBoundary();
  IpGenRouteKey const key = boundaryKey("10.1.1.1", "239.1.2.3");
  inject(1, "10.1.1.1", "239.1.2.3");
  ASSERT_TRUE(recorded("Vlan10", "10.1.1.1", "239.1.2.3"));
  std::set<std::string> const three{"Ethernet1.10", "Ethernet2.10", "Ethernet3.10"};
  EXPECT_EQ(entry(key, 10), three);
  for (auto const &held : onChips(key, 10)) {
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(*held, three);
  }
  auto const rs = host->hwStatus()->vrfStatus(L3::VrfName("default"))->route(key);
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs->fastdropLastPollTimeHas("Vlan10"));

  // A port joins VLAN 10: the review refreshes the entry, the chips follow.
  in->vlanPortIs(10, "Ethernet4", AgentInputs::PortState::forwarding);
  settle();
  std::set<std::string> const four{"Ethernet1.10", "Ethernet2.10", "Ethernet3.10", "Ethernet4.10"};
  EXPECT_EQ(entry(key, 10), four);
  for (auto const &held : onChips(key, 10)) EXPECT_EQ(held, std::optional(four));

  // The prefix goes: the record, the boundary route and every chip's drop go.
  host->boundary().mfibStatus->intfBoundaryStatus("Vlan10")->boundaryDel(Nivo::IpGenPrefix("239.0.0.0/8"));
  settle();
  EXPECT_FALSE(recorded("Vlan10", "10.1.1.1", "239.1.2.3"));
  EXPECT_FALSE(table()->boundaryMroute(key));
  for (auto const &held : onChips(key, 10)) EXPECT_FALSE(held.has_value());
}

TEST_F(RoadBoundaryFastdropTest, ADropWhosePollTimeNeverMovesAgesOutAndReturnsWithTheNextUpcall) {
  startBoundary();
  IpGenRouteKey const key = boundaryKey("10.1.1.1", "239.1.2.3");
  inject(1, "10.1.1.1", "239.1.2.3");
  auto const rs = host->hwStatus()->vrfStatus(L3::VrfName("default"))->route(key);
  ASSERT_TRUE(rs);
  double const programmed = rs->fastdropLastPollTime("Vlan10");
  // The programmers keep the time of first programming: it is not refreshed while the drop lives.
  settle(359.0 - (Zel::System::currentTime() - programmed));
  EXPECT_DOUBLE_EQ(rs->fastdropLastPollTime("Vlan10"), programmed);
  EXPECT_TRUE(recorded("Vlan10", "10.1.1.1", "239.1.2.3"));
  EXPECT_TRUE(hasEntry(key, 10));
  for (auto const &held : onChips(key, 10)) EXPECT_TRUE(held.has_value());

  // The first ageing pass at 359.5 s or later (passes run every 180 s) removes it everywhere.
  settle(181.0);
  EXPECT_FALSE(recorded("Vlan10", "10.1.1.1", "239.1.2.3"));
  EXPECT_FALSE(table()->boundaryMroute(key));
  for (auto const &held : onChips(key, 10)) EXPECT_FALSE(held.has_value());

  inject(1, "10.1.1.1", "239.1.2.3");
  EXPECT_TRUE(recorded("Vlan10", "10.1.1.1", "239.1.2.3"));
  for (auto const &held : onChips(key, 10)) EXPECT_TRUE(held.has_value());
}

TEST_F(RoadBoundaryFastdropTest, OfTwoVlansTheFreshOneStaysWhenTheOtherAgesOut) {
  startBoundary();
  IpGenRouteKey const key = boundaryKey("10.1.1.1", "239.1.2.3");
  inject(1, "10.1.1.1", "239.1.2.3");
  inject(2, "10.1.1.1", "239.1.2.3");
  ASSERT_TRUE(hasEntry(key, 10));
  ASSERT_TRUE(hasEntry(key, 20));
  auto const rs = host->hwStatus()->vrfStatus(L3::VrfName("default"))->route(key);
  ASSERT_TRUE(rs);
  // The hardware keeps polling Vlan20's drop, not Vlan10's.
  for (int i = 0; i < 6; ++i) {
    settle(100.0);
    rs->fastdropLastPollTimeIs("Vlan20", Zel::System::currentTime());
  }
  EXPECT_FALSE(hasEntry(key, 10));
  EXPECT_TRUE(hasEntry(key, 20));
  EXPECT_FALSE(recorded("Vlan10", "10.1.1.1", "239.1.2.3"));
  EXPECT_TRUE(recorded("Vlan20", "10.1.1.1", "239.1.2.3"));
  for (auto const &held : onChips(key, 10)) EXPECT_FALSE(held.has_value());
  for (auto const &held : onChips(key, 20)) EXPECT_TRUE(held.has_value());
}

TEST_F(RoadBoundaryFastdropTest, AVlanChangeWithBothReviewsPendingReachesRoutesAndBoundaryRoutes) {
  startBoundary();
  IpGenRouteKey const key = boundaryKey("10.1.1.1", "239.1.2.3");
  inject(1, "10.1.1.1", "239.1.2.3");
  // A route the route review keeps, flooding VLAN 10 too.
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, sg("10.2.2.2", "225.1.1.1"), 20, {10});
  settle();
  ASSERT_TRUE(computed(sg("10.2.2.2", "225.1.1.1"))) << noComputation;
  for (bool boundaryFirst : {true, false}) {
    SCOPED_TRACE(boundaryFirst ? "boundary review first" : "route review first");
    std::string const port = boundaryFirst ? "Ethernet6" : "Ethernet7";
    in->vlanPortIs(10, port, AgentInputs::PortState::forwarding);
    Fanorel::MiraBoundarySm &sm = machine();
    if (boundaryFirst) sm.doReview();
    settle();
    EXPECT_TRUE(entry(key, 10).count(port + ".10"));
    EXPECT_TRUE(oifs(sg("10.2.2.2", "225.1.1.1")).count(port + ".10"));
  }
}

}  // namespace
}  // namespace E2e
