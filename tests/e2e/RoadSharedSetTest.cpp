// Two routes with the same entry share one output set per chip. When one of them moves to another
// set and both are then withdrawn, every set must leave the chips with them: a set no route uses
// is lost to the chip's multicast table.
//
// Two chips with 100 port/VLAN entries each; L2 off; LAGs expanded into their members.
//   VLAN 10  Ethernet1                                    (the sources' VLAN)
//   VLAN 20  Ethernet2, Ethernet3, Port-Channel1 (members Ethernet5, Ethernet6); snooped
//   VLAN 30  Ethernet4, Ethernet7, Ethernet8
//   VLAN 40  Ethernet9, Ethernet10, Ethernet11
// Chip0 holds Ethernet1, 2, 7, 11, 12; Chip1 Ethernet3, 4, 5, 6, 8, 9, 10.

#include "RoadFixture.h"

namespace E2e {
namespace {

class RoadSharedSetTest : public RoadFixture {
 protected:
  static constexpr std::uint32_t entries = 100;

  void SetUp() override {
    RoadFixture::SetUp();
    in->vrfIs("default");
    for (std::uint16_t v : {10, 20, 30, 40}) in->routedVlanIs("default", v);
    in->vlanIs(10, {"Ethernet1"});
    in->vlanIs(20, {"Ethernet2", "Ethernet3", "Port-Channel1"});
    in->lagIs("Port-Channel1", {"Ethernet5", "Ethernet6"});
    in->vlanIs(30, {"Ethernet4", "Ethernet7", "Ethernet8"});
    in->vlanIs(40, {"Ethernet9", "Ethernet10", "Ethernet11"});
    // Both groups reach every port of VLAN 20, so the two routes still share their set.
    for (char const *group : {"239.1.1.1", "239.1.1.2"})
      for (char const *port : {"Ethernet2", "Ethernet3", "Port-Channel1"}) in->snoopedMemberIs(20, group, port, true);
    chips.push_back(
        host->chipIs("Chip0", 0, 4096, {"Ethernet1", "Ethernet2", "Ethernet7", "Ethernet11", "Ethernet12"}, entries));
    chips.push_back(host->chipIs(
        "Chip1", 1, 4096, {"Ethernet3", "Ethernet4", "Ethernet5", "Ethernet6", "Ethernet8", "Ethernet9", "Ethernet10"},
        entries));
    host->start([](Fanorel::MiraConfig &c) {
      c.l2EnabledIs(false);
      c.lagOperationIs(Fanorel::LagOperation::expandLag);
    });
    settle();
  }

  void publish(IpGenRouteKey const &key, std::vector<std::uint16_t> const &oifs) {
    in->mfibRouteIs("default", MfibAppType::sparsemode, 1, key, 10, oifs);
  }
  std::string books() const {
    std::vector<std::string> parts;
    for (auto const &c : chips)
      parts.push_back(fmt::format("{}: {} routes, {} sets, {} entries free", c->name(), c->simRouteCount(),
                                  c->simMtableOifSetCount(), c->pvNumFree()));
    return fmt::format("{}", fmt::join(parts, "; "));
  }
  void expectRoadAgrees(char const *when) const {
    auto const m = roadMismatches();
    EXPECT_TRUE(m.empty()) << when << ":\n" << fmt::format("{}", fmt::join(m, "\n"));
  }

  IpGenRouteKey const k1 = sg("10.0.0.1", "239.1.1.1");
  IpGenRouteKey const k2 = sg("10.0.0.2", "239.1.1.2");
};

// Each way of moving k1 to another set, and none.
TEST_F(RoadSharedSetTest, SetsSharedByTwoRoutesLeaveWithThemAfterOneOfThemMoved) {
  struct Case {
    char const *what;
    std::function<void()> change;
    bool moves;
  };
  // The last two move k2 too, in its own review.
  Case const cases[] = {
      {"nothing", [] {}, false},
      {"k1 forwards to Vlan40 too",
       [this] {
         publish(k1, {20, 30, 40});
       },
       true},
      {"a snooped member of k1's group leaves Vlan20",
       [this] { in->snoopedMemberIs(20, "239.1.1.1", "Ethernet3", false); }, true},
      {"a LAG member leaves", [this] { in->lagMemberIs("Port-Channel1", "Ethernet6", false); }, true},
      {"a port of Vlan30 goes to learning",
       [this] { in->vlanPortIs(30, "Ethernet7", AgentInputs::PortState::learning); }, true},
  };
  bool first = true;
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      chips.clear();
      SetUp();
    }
    first = false;
    publish(k1, {20, 30});
    settle();
    publish(k2, {20, 30});
    settle();
    if (!computed(k1) || !computed(k2)) GTEST_SKIP() << noComputation;
    ASSERT_EQ(route(k1)->oifSet(), route(k2)->oifSet()) << "the two routes do not share their set";
    expectRoadAgrees("both published");
    auto const before = oifs(k1);
    c.change();
    settle();
    EXPECT_EQ(oifs(k1) != before, c.moves) << "k1 moves to another set";
    expectRoadAgrees("after the change");
    in->mfibRouteDel("default", MfibAppType::sparsemode, k1);
    in->mfibRouteDel("default", MfibAppType::sparsemode, k2);
    settle();
    expectRoadAgrees("both withdrawn");
    EXPECT_EQ(books(), "Chip0: 0 routes, 0 sets, 100 entries free; Chip1: 0 routes, 0 sets, 100 entries free");
  }
}

}  // namespace
}  // namespace E2e
