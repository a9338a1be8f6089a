// The road of the L2 flood sets: the bridged VLANs' flood sets and the snooped Ethernet groups'
// sets are computed by the L2 review into the flood-set table, published in the shared-memory L2
// route configuration and programmed on every simulated chip by the flood-set programmer; a
// snooped member joining and leaving a group changes that group's set on the chips, and no other.

#include <optional>

#include "RoadFixture.h"

namespace E2e {
namespace {

using Strings = std::set<std::string>;
using Routing::Multicast::Fib::makeRouteKeyEthGroup;
using Routing::Multicast::Fib::makeRouteKeyVlanFloodset;

IpGenRouteKey vlanFloodset(std::uint16_t vlan) { return makeRouteKeyVlanFloodset(Bridging::VlanId(vlan)); }
IpGenRouteKey ethGroup(std::uint16_t vlan, char const *group) {
  return makeRouteKeyEthGroup(Bridging::VlanId(vlan), AgentInputs::groupMac(group));
}

class RoadFloodsetTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    startDefault();
    settle();
  }

  // The flood-set route's members as the table holds them; none when it has no route.
  std::optional<Strings> inTable(IpGenRouteKey const &key) const {
    auto const t = host->mrouteTableColl()->l2FloodsetTable();
    auto const r = t ? t->mroute(key) : nullptr;
    if (!r || r->markedForDeletion() || !r->oifSet()) return std::nullopt;
    return members(r->oifSet()->pvSet());
  }
  // What the chips hold for the flood-set key on its VLAN; every chip must hold the same.
  std::optional<Strings> onChips(IpGenRouteKey const &key) const {
    std::optional<Strings> first;
    for (std::size_t i = 0; i < chips.size(); ++i) {
      std::optional<Strings> got;
      for (auto const &[k, r] : held(*chips[i], key)) {
        EXPECT_EQ(k.second, key.vlanId().value()) << chips[i]->name() << ": " << key.pretty();
        EXPECT_TRUE(r.activated) << chips[i]->name() << ": " << key.pretty();
        got = r.members;
      }
      if (i == 0) first = got;
      EXPECT_EQ(got, first) << chips[i]->name() << " differs from " << chips[0]->name() << " for " << key.pretty();
    }
    return first;
  }
  // Flood-set key text -> members, of every flood-set route on the first chip.
  std::map<std::string, Strings> floodsetsOnChips() const {
    std::map<std::string, Strings> out;
    for (auto const &[handle, r] : chips[0]->simRouteColl()) {
      if (r->key().sg.kind() == Routing::Multicast::Fib::RouteKeyType::mroute) continue;
      auto const &set = r->simMtableOifSet();
      out[r->key().sg.pretty()] = set ? members(set->oifSet()->pvSet()) : Strings{};
    }
    return out;
  }
  // Every flood-set route of the table against its shared-memory entry and the output set it names.
  std::vector<std::string> sharedMemoryL2Mismatches() const {
    std::vector<std::string> out;
    auto const &mount = *host->services()->mount();
    auto const l2 = mount.afMount(Nivo::AddressFamily::ipv4)->l2MrouteConfig();
    auto const t = host->mrouteTableColl()->l2FloodsetTable();
    std::size_t published = 0;
    for (auto const &[key, r] : t->mroute()) {
      if (r->version() == 0 || !r->oifSet() || r->markedForDeletion()) continue;
      ++published;
      if (!l2->mrouteHas(key)) {
        out.push_back(fmt::format("{} not in shared memory", key.pretty()));
        continue;
      }
      auto const entry = l2->mroute(key);
      auto const set = mount.oifSetConfig()->oifSet(entry.oifSetId);
      if (entry.version != r->version() || entry.acceptingVlanId != r->acceptingVlanIdValue() || !set ||
          members(set->members()) != members(r->oifSet()->pvSet()))
        out.push_back(fmt::format("{} in shared memory is version {} on VLAN {} with set #{}", key.pretty(),
                                  entry.version, entry.acceptingVlanId, entry.oifSetId));
    }
    if (l2->mrouteCount() != published)
      out.push_back(fmt::format("{} L2 entries in shared memory for {} flood-set routes", l2->mrouteCount(), published));
    return out;
  }
  void expectRoadAgrees() const {
    auto m = roadMismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
    m = sharedMemoryL2Mismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
  }

  Strings const vlan20{"Ethernet2.20", "Ethernet3.20", "Port-Channel1.20"};
  Strings const vlan30{"Ethernet4.30", "Ethernet7.30", "Ethernet8.30"};
};

// With no MFIB route at all, the bridged VLANs' flood sets and the snooped group's set are on
// every chip: a VLAN floods to its forwarding ports, the group reaches its members and the
// VLAN's mrouter port.
TEST_F(RoadFloodsetTest, TheBridgedVlansAndTheSnoopedGroupAreOnEveryChip) {
  struct Case {
    IpGenRouteKey key;
    Strings members;
  } const cases[] = {
      {vlanFloodset(10), {"Ethernet1.10"}},
      {vlanFloodset(20), vlan20},
      {vlanFloodset(30), vlan30},
      {ethGroup(30, "239.1.1.1"), {"Ethernet7.30", "Ethernet8.30"}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.key.pretty());
    EXPECT_EQ(inTable(c.key), c.members);
    EXPECT_EQ(onChips(c.key), c.members);
  }
  // No group route where snooping knows no group.
  EXPECT_FALSE(inTable(ethGroup(30, "239.1.2.1")));
  EXPECT_FALSE(onChips(ethGroup(30, "239.1.2.1")));
  for (auto const &chip : chips) EXPECT_EQ(sgRoutes(*chip), 0u) << chip->name();
  expectRoadAgrees();
}

// Snooped members join and leave groups of VLAN 30: each step changes the set of the group it
// concerns on every chip, a first member brings the group's route, and nothing else changes.
TEST_F(RoadFloodsetTest, SnoopedMembersJoiningAndLeavingChangeTheirGroupsSetOnTheChips) {
  auto const g1 = ethGroup(30, "239.1.1.1");
  auto const g2 = ethGroup(30, "239.1.2.1");
  struct Step {
    char const *what;
    std::function<void(AgentInputs &)> change;
    IpGenRouteKey changed;
    Strings members;
  };
  std::vector<Step> const steps = {
      {"Ethernet4 joins 239.1.1.1", [](AgentInputs &a) { a.snoopedMemberIs(30, "239.1.1.1", "Ethernet4", true); }, g1,
       {"Ethernet4.30", "Ethernet7.30", "Ethernet8.30"}},
      {"Ethernet7 leaves 239.1.1.1", [](AgentInputs &a) { a.snoopedMemberIs(30, "239.1.1.1", "Ethernet7", false); },
       g1, {"Ethernet4.30", "Ethernet8.30"}},
      {"Ethernet7 joins 239.1.2.1, a new group",
       [](AgentInputs &a) { a.snoopedMemberIs(30, "239.1.2.1", "Ethernet7", true); }, g2,
       {"Ethernet7.30", "Ethernet8.30"}},
      {"Ethernet4 leaves 239.1.1.1, its last member",
       [](AgentInputs &a) { a.snoopedMemberIs(30, "239.1.1.1", "Ethernet4", false); }, g1, {"Ethernet8.30"}},
      {"Ethernet7 rejoins 239.1.1.1", [](AgentInputs &a) { a.snoopedMemberIs(30, "239.1.1.1", "Ethernet7", true); },
       g1, {"Ethernet7.30", "Ethernet8.30"}},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.what);
    auto expected = floodsetsOnChips();
    expected[s.changed.pretty()] = s.members;
    s.change(*in);
    settle();
    EXPECT_EQ(inTable(s.changed), s.members);
    EXPECT_EQ(onChips(s.changed), s.members);
    EXPECT_EQ(floodsetsOnChips(), expected);
    expectRoadAgrees();
  }
  EXPECT_EQ(onChips(vlanFloodset(30)), vlan30);
}

// A port leaving forwarding leaves the VLAN's flood set and every group set it was in, on every
// chip; forwarding again, it is back.
TEST_F(RoadFloodsetTest, APortLeavingForwardingLeavesItsVlansSetsOnTheChips) {
  auto const g1 = ethGroup(30, "239.1.1.1");
  in->portForwardingIs(30, "Ethernet7", false);
  settle();
  EXPECT_EQ(onChips(vlanFloodset(30)), (Strings{"Ethernet4.30", "Ethernet8.30"}));
  EXPECT_EQ(onChips(g1), (Strings{"Ethernet8.30"}));
  EXPECT_EQ(onChips(vlanFloodset(20)), vlan20);
  expectRoadAgrees();
  in->portForwardingIs(30, "Ethernet7", true);
  settle();
  EXPECT_EQ(onChips(vlanFloodset(30)), vlan30);
  EXPECT_EQ(onChips(g1), (Strings{"Ethernet7.30", "Ethernet8.30"}));
  expectRoadAgrees();
}

}  // namespace
}  // namespace E2e
