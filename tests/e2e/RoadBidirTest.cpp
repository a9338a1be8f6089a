// Bidirectional PIM in the host of both families: the PIM agent enables it in a VRF and publishes
// the VRF's group ranges and designated-forwarder profiles; every group chip holds the ranges of
// both families, every DF chip of a family the profile of each interface of the family on its
// internal VLAN (a chip holds one profile per VLAN, so each family has its own), and all follow
// every later change, until bidirectional PIM stops in the VRF and its entries leave the chips.
// A group chip out of room holds a range back until another range frees room.

#include "RoadFixture.h"

namespace E2e {
namespace {

using Strings = std::set<std::string>;
using Profiles = std::map<std::uint16_t, std::string>;

class RoadBidirTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    ipv6 = true;
    for (std::uint32_t i = 0; i < 2; ++i) {
      groupChips.push_back(host->bidirGroupChipIs(fmt::format("GroupChip{}", i), i, i == 0 ? 8 : 3));
      dfChips.push_back(host->bidirDfChipIs(fmt::format("DfChip{}", i), i, 8));
      dfChips6.push_back(host->bidirDfChipIs(fmt::format("DfChip6-{}", i), 2 + i, 8, Af::ipv6));
    }
    startDefault();
    in->bidirVrfIs("default", true);
    in->bidirGroupIs("default", "239.100.0.0/16", true);
    in->dfProfileIs("default", "Vlan20", 0x3);
    in->bidirVrfIs("default", true, Af::ipv6);
    in->bidirGroupIs("default", "ff3e:100::/32", true);
    in->dfProfileIs("default", "Vlan30", 0x4, Af::ipv6);
    settle();
  }
  void expectChipsAgree() const {
    auto const m = bidirMismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
  }
  // The ranges every group chip holds, and the profiles of each family's DF chips.
  void expectOnChips(Strings const &ranges, Profiles const &profiles4, Profiles const &profiles6) const {
    for (auto const &c : groupChips) EXPECT_EQ(heldRanges(*c), ranges) << c->name();
    for (auto const &c : dfChips) EXPECT_EQ(heldProfiles(*c), profiles4) << c->name();
    for (auto const &c : dfChips6) EXPECT_EQ(heldProfiles(*c), profiles6) << c->name();
  }
};

TEST_F(RoadBidirTest, BothFamiliesRangesAndProfilesReachTheirChips) {
  ASSERT_TRUE(host->bidirRoot(Af::ipv4));
  ASSERT_TRUE(host->bidirRoot(Af::ipv6));
  expectOnChips({"default 239.100.0.0/16", "default ff3e:100::/32"}, {{20, "0x3"}}, {{30, "0x4"}});
  expectChipsAgree();
}

TEST_F(RoadBidirTest, EveryLaterChangeReachesTheChipsUntilBidirStops) {
  struct Step {
    char const *what;
    std::function<void(AgentInputs &)> apply;
    Strings ranges;
    Profiles profiles4, profiles6;
  };
  Step const steps[] = {
      {"a range comes",
       [](AgentInputs &a) { a.bidirGroupIs("default", "239.200.0.0/16", true); },
       {"default 239.100.0.0/16", "default 239.200.0.0/16", "default ff3e:100::/32"},
       {{20, "0x3"}},
       {{30, "0x4"}}},
      {"a profile's bitmap changes",
       [](AgentInputs &a) { a.dfProfileIs("default", "Vlan20", 0x5); },
       {"default 239.100.0.0/16", "default 239.200.0.0/16", "default ff3e:100::/32"},
       {{20, "0x5"}},
       {{30, "0x4"}}},
      {"the interface moves to internal VLAN 25",
       [](AgentInputs &a) { a.internalVlanIs("Vlan20", 25); },
       {"default 239.100.0.0/16", "default 239.200.0.0/16", "default ff3e:100::/32"},
       {{25, "0x5"}},
       {{30, "0x4"}}},
      {"a range goes",
       [](AgentInputs &a) { a.bidirGroupIs("default", "239.100.0.0/16", false); },
       {"default 239.200.0.0/16", "default ff3e:100::/32"},
       {{25, "0x5"}},
       {{30, "0x4"}}},
      {"the IPv6 profile goes",
       [](AgentInputs &a) { a.dfProfileIs("default", "Vlan30", 0, Af::ipv6); },
       {"default 239.200.0.0/16", "default ff3e:100::/32"},
       {{25, "0x5"}},
       {}},
      {"bidirectional PIM stops in the IPv4 VRF",
       [](AgentInputs &a) { a.bidirVrfIs("default", false); },
       {"default ff3e:100::/32"},
       {},
       {}},
      {"and in the IPv6 VRF", [](AgentInputs &a) { a.bidirVrfDel("default", Af::ipv6); }, {}, {}, {}},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.what);
    s.apply(*in);
    settle();
    expectOnChips(s.ranges, s.profiles4, s.profiles6);
    expectChipsAgree();
  }
  EXPECT_FALSE(host->bidirRoot(Af::ipv4)->mcastGroupBidirSm(L3::VrfName("default")));
}

TEST_F(RoadBidirTest, AGroupChipOutOfRoomHoldsARangeBackUntilRoomFrees) {
  in->bidirGroupIs("default", "239.200.0.0/16", true);
  in->bidirGroupIs("default", "239.201.0.0/16", true);  // GroupChip1 has room for three
  settle();
  auto const groups = host->bidirRoot(Af::ipv4)->mcastGroupBidirSm(L3::VrfName("default"));
  ASSERT_TRUE(groups);
  EXPECT_TRUE(groups->unprogrammedPrefix(Nivo::IpGenPrefix("239.201.0.0/16")));
  EXPECT_EQ(heldRanges(*groupChips[0]).count("default 239.201.0.0/16"), 0u) << "not taken back from GroupChip0";
  expectChipsAgree();

  in->bidirGroupIs("default", "239.100.0.0/16", false);
  settle();
  EXPECT_FALSE(groups->unprogrammedPrefix(Nivo::IpGenPrefix("239.201.0.0/16")));
  expectOnChips({"default 239.200.0.0/16", "default 239.201.0.0/16", "default ff3e:100::/32"}, {{20, "0x3"}},
                {{30, "0x4"}});
  expectChipsAgree();
}

}  // namespace
}  // namespace E2e
