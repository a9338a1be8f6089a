// VRF inputs: a static-NAT address added or removed gets the routes it concerns recomputed; the
// MBR VLAN set follows the MBR interfaces, and only a gained MBR interface reviews every route.

#include "MiraFixture.h"

namespace MiraTest {
namespace {

Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }
Bridging::VlanIdOrNone vlan(std::uint16_t v) { return Bridging::VlanIdOrNone(v); }

class MiraInputsTest : public MiraFixture {
 protected:
  // Everything set here exists before makeMira(), which each test calls for itself, so a test can
  // add routes or MBR interfaces first and see what the Mira picks up at its start. Ethernet1 to
  // Ethernet3 map to VLANs 101 to 103, the numbers the MBR test expects.
  void SetUp() override {
    MiraFixture::SetUp();
    intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanId");
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet1"), vlan(101));
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet2"), vlan(102));
    intfVlanIdTable->internalVlanIdIs(intf("Ethernet3"), vlan(103));
    staticNatInfo = Vorn::make<Fanorel::StaticNatInfo>();
    mbrIntf = Vorn::make<Routing::Multicast::Fib::MbrIntf>("mbr");
  }
  // Collects the keys of the Mira's map in the map's own order and ignores the mapped value, so
  // the expected lists compare order as well as content.
  std::vector<std::uint16_t> mbrVlans() const {
    std::vector<std::uint16_t> v;
    for (auto const &[vid, on] : mira->mbrVlan()) v.push_back(vid.value());
    return v;
  }
  // Has to be read before runUntilIdle(), which lets the task run and so uses the request up.
  bool reviewRequested() const { return mira->task()->taskScheduled(); }
};

TEST_F(MiraInputsTest, AddingOrRemovingANatAddressRecomputesTheRoutesItConcerns) {
  auto bySource = addRoute(RouteKey(Nivo::IpGenAddr("10.9.9.9"), Nivo::IpGenAddr("239.1.1.1")));
  auto byGroup = addRoute(RouteKey(Nivo::IpGenAddr("10.0.0.2"), Nivo::IpGenAddr("239.9.9.9")));
  auto other = addRoute(RouteKey(Nivo::IpGenAddr("10.0.0.3"), Nivo::IpGenAddr("239.1.1.3")));
  makeMira();
  runUntilIdle();
  // Tracing starts once the start-up review is over, so the counts below cover the steps' own
  // lines.
  traceOn("Mira", 7);
  struct Step {
    char const *name;
    char const *addr;
    bool add;
    Vorn::Ptr<Mroute> expected;
    char const *trace;
  };
  // The steps share one Mira and one NAT table: the removal needs the entry that the step before
  // it added.
  Step const steps[] = {
      {"source added", "10.9.9.9", true, bySource, "new static nat ip 10.9.9.9"},
      {"source removed", "10.9.9.9", false, bySource, "delete static nat ip 10.9.9.9"},
      {"group added", "239.9.9.9", true, byGroup, "new static nat ip 239.9.9.9"},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.name);
    recomputed.clear();
    traces.clear();
    Nivo::IpGenAddr const a(s.addr);
    if (s.add)
      staticNatInfo->ipInfoIs(a, Fanorel::StaticNatIpInfo(vlan(7)));
    else
      staticNatInfo->ipInfoDel(a);
    // The mark is tested ahead of the run that consumes it. The group step goes through the same
    // dirtyNatSrc query, with 239.9.9.9.
    EXPECT_TRUE(table->dirtyInfoIs()->dirtyNatSrc(a));
    EXPECT_TRUE(reviewRequested());
    runUntilIdle();
    EXPECT_EQ(recomputedCount(s.expected->key()), 1u);
    EXPECT_EQ(recomputedCount(other->key()), 0u);
    EXPECT_EQ(traced(s.trace), 1u);
  }
}

TEST_F(MiraInputsTest, MbrVlansAreRebuiltAtInitialisationAndFollowEachInterface) {
  mbrIntf->intfIs(intf("Ethernet1"), true);
  mbrIntf->intfIs(intf("Ethernet2"), false);  // the rebuild takes every interface, whatever its flag
  makeMira();
  EXPECT_EQ(mbrVlans(), (std::vector<std::uint16_t>{101, 102}));
  // Drains the start-up review, so that the full walk and the request checked next come from
  // Ethernet3.
  runUntilIdle();

  mbrIntf->intfIs(intf("Ethernet3"), true);
  EXPECT_EQ(mbrVlans(), (std::vector<std::uint16_t>{101, 102, 103}));
  EXPECT_TRUE(table->dirtyInfoIs()->walkAllMroutes());
  EXPECT_TRUE(reviewRequested());
  runUntilIdle();

  // Clearing the flag drops VLAN 101 and deleting the entry drops 103; 102 stays, because nothing
  // has touched Ethernet2 since the rebuild.
  mbrIntf->intfIs(intf("Ethernet1"), false);
  mbrIntf->intfDel(intf("Ethernet3"));
  EXPECT_EQ(mbrVlans(), (std::vector<std::uint16_t>{102}));
  EXPECT_FALSE(table->dirtyInfoIs()->walkAllMroutes());
  EXPECT_FALSE(reviewRequested());

  // Without an internal VLAN the interface stands for VLAN none.
  mbrIntf->intfIs(intf("Ethernet9"), true);
  EXPECT_TRUE(mira->mbrVlanHas(vlan(0)));
}

TEST_F(MiraInputsTest, ASwitchedOffMiraIgnoresNatAndMbrChanges) {
  makeMira();
  runUntilIdle();
  mira->hasNotificationActiveIs(false);
  staticNatInfo->ipInfoIs(Nivo::IpGenAddr("10.9.9.9"), Fanorel::StaticNatIpInfo(vlan(7)));
  mbrIntf->intfIs(intf("Ethernet1"), true);
  // With notifications on, the NAT address would have left a mark and Ethernet1 would have put
  // VLAN 101 into the set, which started empty.
  EXPECT_FALSE(table->dirtyInfoIs()->isDirty());
  EXPECT_TRUE(mira->mbrVlan().empty());
}

TEST(MiraIpAddr, OctetsInNetworkOrder) { EXPECT_EQ(Fanorel::ipAddr(10, 1, 2, 3), Nivo::IpAddr("10.1.2.3")); }

}  // namespace
}  // namespace MiraTest
