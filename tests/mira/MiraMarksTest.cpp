// Marks by change kind: each reaches exactly the routes whose filters name the key, kicks the
// review only when its record changed, and feeds the change set.

#include "MiraFixture.h"

namespace MiraTest {
namespace {

using Fanorel::DirtyInfo;
using Multicast::Tunnel::TunnelId;

Bridging::VlanIdOrNone vlan(std::uint16_t v) { return Bridging::VlanIdOrNone(v); }
Nivo::IntfId intf(char const *name) { return Nivo::IntfId(name); }
Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(std::string_view(a)); }

// One route per kind of input, each naming only its own key (and a group of its own).
class MiraMarksTest : public MiraFixture {
 protected:
  void SetUp() override {
    MiraFixture::SetUp();
    byVlan = route(1, [](Mroute &r) { r.vlanFilterIs(DirtyInfo::vlanBit(vlan(10))); });
    // The VLAN must also be in the VRF's own filter, which the guarded marks go by: VLAN 10 then
    // counts as used, while VLAN 13 does not.
    table->doUpdateVrfVlanFilter(DirtyInfo::vlanBit(vlan(10)), DirtyInfo::vlanBit(vlan(10)));
    byLag = route(2, [](Mroute &r) { r.lagFilterIs(DirtyInfo::lagBit(intf("Port-Channel5"))); });
    byVlanPort = route(3, [](Mroute &r) { r.vlanPortFilterIs(DirtyInfo::vlanPortBit(vlan(11), intf("Ethernet1"))); });
    // This route and byGroup set no filter, because they are found through the group address in
    // their own key.
    byEthGroup = route(4, [](Mroute &) {});
    byUlTunnel = route(5, [](Mroute &r) { r.ulTunnelFilterIs(DirtyInfo::ulTunnelBit(addr("1.1.1.1"))); });
    byMvpn = route(6, [](Mroute &r) { r.mvpnTunnelFilterIs(DirtyInfo::mcastTunnelBit(mplsTunnel())); });
    byVpls = route(7, [](Mroute &r) { r.vplsTunnelFilterIs(DirtyInfo::mcastTunnelBit(vplsTunnel())); });
    byGre = route(8, [](Mroute &r) { r.greTunnelFilterIs(DirtyInfo::mcastTunnelBit(greTunnel())); });
    byGroup = route(9, [](Mroute &) {});
    makeMira();
    runUntilIdle();
    // The first review recomputes routes as well; clearing here leaves only what a test's own
    // marks cause.
    recomputed.clear();
  }
  Vorn::Ptr<Mroute> route(unsigned i, std::function<void(Mroute &)> const &filter) {
    auto r = table->mrouteIs(sgKey(i));
    filter(*r);
    return r;
  }
  // The tunnel helpers are static so that lambdas without a capture can call them.
  static TunnelId mplsTunnel() { return TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(42)); }
  static TunnelId vplsTunnel() { return TunnelId::fromVpls(Nivo::IntfId("Ethernet7")); }
  static TunnelId greTunnel() { return TunnelId::fromGreIntf(Nivo::IntfId("Tunnel3")); }
  // Runs the pending review first, then lists keys in the order of recomputation. Duplicates are
  // kept, so a route recomputed twice fails the comparison.
  std::vector<RouteKey> reviewedKeys() {
    runUntilIdle();
    std::vector<RouteKey> keys;
    for (auto const &r : recomputed) keys.push_back(r.key);
    return keys;
  }

 public:
  // Public because the case table forms pointers such as &MiraMarksTest::byVlan inside a derived
  // test class, which C++ does not allow for protected members.
  Vorn::Ptr<Mroute> byVlan, byLag, byVlanPort, byEthGroup, byUlTunnel, byMvpn, byVpls, byGre, byGroup;
};

TEST_F(MiraMarksTest, EachMarkKindReachesExactlyTheRoutesItNames) {
  struct Case {
    char const *name;
    std::function<void(Mira &)> mark;
    Vorn::Ptr<Mroute> MiraMarksTest::*expected;  // null member: no route
  };
  // The keys are chosen not to overlap: the allVlans case must leave byVlanPort alone although
  // that route names VLAN 11 in its port filter, and the vlanGroup case uses VLAN 12, which no
  // route filters on, so only the group can match.
  Case const cases[] = {
      {"vlan", [](Mira &m) { m.doMarkVlanDirty(vlan(10)); }, &MiraMarksTest::byVlan},
      {"mayBeVlan", [](Mira &m) { m.doMayBeMarkVlanDirty(vlan(10)); }, &MiraMarksTest::byVlan},
      {"dfVlan", [](Mira &m) { m.doMarkDfVlanDirty(vlan(10)); }, &MiraMarksTest::byVlan},
      {"allVlans", [](Mira &m) { m.doMarkAllVlansDirty(); }, &MiraMarksTest::byVlan},
      {"lag", [](Mira &m) { m.doMarkLagDirty(intf("Port-Channel5")); }, &MiraMarksTest::byLag},
      {"vlanPort", [](Mira &m) { m.doMarkVlanPortDirty(vlan(11), intf("Ethernet1")); }, &MiraMarksTest::byVlanPort},
      {"vlanGroup", [](Mira &m) { m.doMarkVlanGroupDirty(vlan(12), DirtyInfo::groupEthAddr(sgKey(4).groupAddr())); },
       &MiraMarksTest::byEthGroup},
      {"ulTunnel", [](Mira &m) { m.doMarkUlTunnelDirty(addr("1.1.1.1")); }, &MiraMarksTest::byUlTunnel},
      {"mplsTunnel", [](Mira &m) { m.doMarkTunnelDirty(mplsTunnel()); }, &MiraMarksTest::byMvpn},
      {"allMvpnTunnels", [](Mira &m) { m.doMarkAllMvpnTunnelDirty(); }, &MiraMarksTest::byMvpn},
      {"vplsTunnel", [](Mira &m) { m.doMarkTunnelDirty(vplsTunnel()); }, &MiraMarksTest::byVpls},
      {"greTunnel", [](Mira &m) { m.doMarkTunnelDirty(greTunnel()); }, &MiraMarksTest::byGre},
      {"groupSet", [](Mira &m) { m.doMarkGroupSetDirty(sgKey(9).groupAddr()); }, &MiraMarksTest::byGroup},
      {"vxlanTunnel", [](Mira &m) { m.doMarkTunnelDirty(TunnelId::fromVxlanMcast(addr("2.2.2.2"))); }, nullptr},
      {"mayBeUnusedVlan", [](Mira &m) { m.doMayBeMarkVlanDirty(vlan(13)); }, nullptr},
      {"dfVlanNone", [](Mira &m) { m.doMarkDfVlanDirty(vlan(0)); }, nullptr},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one Mira, so each starts with an empty list; the review run by the previous
    // case has already consumed its marks.
    recomputed.clear();
    c.mark(*mira);
    std::vector<RouteKey> expected;
    // With a null member the expected list stays empty, so the case proves that no route at all
    // was recomputed.
    if (c.expected) expected.push_back((this->*c.expected)->key());
    EXPECT_EQ(reviewedKeys(), expected);
  }
}

TEST_F(MiraMarksTest, VlanMarkKicksOnlyOnChangeButAlwaysFeedsTheChangeSet) {
  traceOn();
  std::uint32_t const count = changeSet->dirtyVlanCount();
  mira->doMarkVlanDirty(vlan(10));
  mira->doMarkVlanDirty(vlan(10));
  EXPECT_EQ(traced(" Kicking review in VRF "), 1u);
  // The second mark finds its bit set and does not kick, yet it still counts in the change set:
  // two marks, one kick, count + 2.
  EXPECT_EQ(changeSet->dirtyVlanCount(), count + 2);
  EXPECT_EQ(changeSet->info().vlan, vlan(10));

  mira->doMarkAllVlansDirty();
  mira->doMarkAllVlansDirty();
  // The total covers the whole test: one kick for VLAN 10 and one for the first mark of all VLANs.
  EXPECT_EQ(traced(" Kicking review in VRF "), 2u);
  EXPECT_EQ(traced("Mira::doMarkAllVlansDirty() : no change"), 1u);
}

TEST_F(MiraMarksTest, GuardedMarksOfUnusedVlansChangeNothing) {
  traceOn();
  std::uint32_t const count = changeSet->dirtyVlanCount();
  mira->doMayBeMarkVlanDirty(vlan(13));
  mira->doMayBeMarkVlanDirty(vlan(0));
  // The DF mark is guarded in the same way, so an unused VLAN leaves no record, no change set
  // entry and no kick.
  mira->doMarkDfVlanDirty(vlan(13));
  EXPECT_FALSE(table->dirtyInfo()->isDirty());
  EXPECT_EQ(changeSet->dirtyVlanCount(), count);
  EXPECT_EQ(traced(" Kicking review in VRF "), 0u);
  EXPECT_EQ(traced("doMayBeMarkVlanDirty():  vid 13"), 1u);  // the entry line still traced
}

TEST_F(MiraMarksTest, GroupMarksKick) {
  traceOn();
  auto const mac = DirtyInfo::groupEthAddr(addr("239.1.1.1"));
  mira->doMarkVlanGroupDirty(vlan(12), mac);
  mira->doMarkVlanGroupDirty(vlan(12), mac);
  EXPECT_EQ(traced(" Kicking review in VRF "), 2u);  // Ethernet groups kick every time
  EXPECT_EQ(changeSet->dirtyVlanGroupCount(), 2u);

  traceOn("Mira", 9);
  mira->doMarkGroupSetDirty(addr("239.5.5.5"));
  mira->doMarkGroupSetDirty(addr("239.5.5.5"));
  // The two Ethernet group kicks from above are still in the count, so 2 + 1 = 3.
  EXPECT_EQ(traced(" Kicking review in VRF "), 3u);  // an already marked group starts none
}

TEST_F(MiraMarksTest, ChangeSetMarksReachTheMarkMachine) {
  // The change set is also written by other producers; the mark machine records and schedules.
  runUntilIdle();
  changeSet->markLagDirty(intf("Port-Channel5"));
  // Checked before the review runs, since reviewedKeys() drains the task; the task was idle
  // beforehand, so this mark is what scheduled it.
  EXPECT_TRUE(mira->task()->taskScheduled());
  EXPECT_EQ(reviewedKeys(), std::vector<RouteKey>{byLag->key()});
}

TEST_F(MiraMarksTest, ReviewBookkeepingFollowsTheFamily) {
  mira->doMaybeAddReviewInfo();
  EXPECT_TRUE(reviewInfo->reviewHas(L3::VrfName("red")));
  mira->doMaybeDeleteReviewInfo();
  EXPECT_FALSE(reviewInfo->reviewHas(L3::VrfName("red")));

  auto coll6 = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv6);
  // The family comes from the table's collection, so the same call on an IPv6 table files VRF blue
  // under the IPv6 reviews and leaves the IPv4 ones untouched.
  auto m6 = makeMira(coll6->vrfMrouteTableIs(L3::VrfName("blue")));
  m6->doMaybeAddReviewInfo();
  EXPECT_TRUE(reviewInfo->review6Has(L3::VrfName("blue")));
  EXPECT_FALSE(reviewInfo->reviewHas(L3::VrfName("blue")));
}

}  // namespace
}  // namespace MiraTest
