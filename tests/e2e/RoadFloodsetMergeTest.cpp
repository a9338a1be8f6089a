// The unknown-multicast flood sets of both families in the host of both families: every VLAN's
// IPv4 and IPv6 sets are merged into one route of the merged table, which is the VLAN's one
// unknown-multicast entry on every chip, and neither family's programmer programs its own; a
// change of either family's set reaches the chips through the merge.

#include "RoadFixture.h"

namespace E2e {
namespace {

using Strings = std::set<std::string>;
using Routing::Multicast::Fib::makeRouteKeyMulticastFloodset;

class RoadFloodsetMergeTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    ipv6 = true;
    startDefault();
    settle();
  }
  static IpGenRouteKey unknown(std::uint16_t vlan) { return makeRouteKeyMulticastFloodset(Bridging::VlanId(vlan)); }
  // The members of the VLAN's unknown-multicast route in the family's flood-set table, or in the
  // merged table (no family).
  Strings familySet(std::uint16_t vlan, std::optional<Af> af) const {
    auto const coll = af ? host->mrouteTableColl(*af) : host->mergedColl();
    auto const r = coll->floodsetTable()->mroute(unknown(vlan));
    return r && r->oifSet() ? members(r->oifSet()->pvSet()) : Strings{};
  }
  bool mergedHas(std::uint16_t vlan) const { return bool(host->mergedColl()->floodsetTable()->mroute(unknown(vlan))); }
  // Every chip's entries of the VLAN's unknown-multicast key: one, with these members.
  void expectOnChips(std::uint16_t vlan, Strings const &want) const {
    for (auto const &chip : chips) {
      auto const h = held(*chip, unknown(vlan));
      ASSERT_EQ(h.size(), 1u) << chip->name() << " VLAN " << vlan;
      EXPECT_EQ(h.begin()->first.second, vlan) << chip->name();
      EXPECT_EQ(h.begin()->second.members, want) << chip->name() << " VLAN " << vlan;
    }
  }
};

Strings with(Strings a, Strings const &b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(RoadFloodsetMergeTest, EachVlanHasOneUnknownMulticastEntryWithBothFamiliesSets) {
  ASSERT_TRUE(host->floodsetMerge());
  for (std::uint16_t vlan : {10, 20, 30}) {
    SCOPED_TRACE(vlan);
    ASSERT_TRUE(mergedHas(vlan));
    Strings const merged = with(familySet(vlan, Af::ipv4), familySet(vlan, Af::ipv6));
    EXPECT_FALSE(merged.empty());
    EXPECT_EQ(familySet(vlan, std::nullopt), merged);
    expectOnChips(vlan, merged);
  }
  // Snooping on VLAN 30 narrows the IPv4 set to the mrouter port; nothing snoops IPv6 there, so
  // the merged entry still floods the VLAN.
  EXPECT_EQ(familySet(30, Af::ipv4), Strings{"Ethernet8.30"});
  EXPECT_EQ(familySet(30, std::nullopt), (Strings{"Ethernet4.30", "Ethernet7.30", "Ethernet8.30"}));
  // Neither family's programmer put its own unknown-multicast routes on a chip or in its status.
  for (Af af : {Af::ipv4, Af::ipv6}) {
    auto const vs = host->hwStatus(af)->vrfStatus(L3::VrfName(""));
    for (std::uint16_t vlan : {10, 20, 30}) EXPECT_FALSE(vs && vs->route(unknown(vlan))) << Zel::enumText(af);
  }
  auto const vs = host->mergedHwStatus()->vrfStatus(L3::VrfName(""));
  ASSERT_TRUE(vs);
  EXPECT_TRUE(vs->route(unknown(30)));
  expectRoadAgrees();
}

// A change of one family's set, of the other's, and of both, reaches the merged entry on the chips.
TEST_F(RoadFloodsetMergeTest, EitherFamilysChangeReachesTheMergedEntryOnTheChips) {
  struct Change {
    char const *what;
    std::function<void(AgentInputs &)> apply;
    Strings vlan30;
  };
  Change const changes[] = {
      // IPv6 floods VLAN 30 whatever the mrouter ports: the merged entry keeps Ethernet8.
      {"the IPv4 mrouter port goes",
       [](AgentInputs &a) { a.mrouterPortIs(30, "Ethernet8", false); },
       {"Ethernet4.30", "Ethernet7.30", "Ethernet8.30"}},
      {"a port leaves forwarding in both families",
       [](AgentInputs &a) { a.portForwardingIs(30, "Ethernet4", false); },
       {"Ethernet7.30", "Ethernet8.30"}},
      {"a port joins the VLAN",
       [](AgentInputs &a) { a.vlanPortIs(30, "Ethernet1", AgentInputs::PortState::forwarding); },
       {"Ethernet1.30", "Ethernet7.30", "Ethernet8.30"}},
  };
  for (auto const &c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(*in);
    settle();
    EXPECT_EQ(familySet(30, std::nullopt), with(familySet(30, Af::ipv4), familySet(30, Af::ipv6)));
    EXPECT_EQ(familySet(30, std::nullopt), c.vlan30);
    expectOnChips(30, c.vlan30);
    expectRoadAgrees();
  }
  expectRecomputationAgrees();
}

}  // namespace
}  // namespace E2e
