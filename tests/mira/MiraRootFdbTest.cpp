// The routing root's static FDB reactors: which static groups each family's root takes, how groups
// and whole FDB configurations that come and go create and remove their Ethernet-group L2 routes,
// member changes that mark an existing route dirty, L2 switched off on the FDB's VLAN, FDB ids
// that are no VLAN, the zombie handling, and the key a static and a snooped group share.

#include <gtest/gtest.h>

#include "EthGroupRouteFixture.h"
#include "trace/DebugHandle.h"
#include "zel/Exception.h"

namespace MiraRootTest {
namespace {

constexpr char const *ipv4Mcast = "01:00:5e:01:02:03";
constexpr char const *ipv6Mcast = "33:33:00:00:00:01";
constexpr char const *otherMcast = "01:80:c2:00:00:0e";
constexpr char const *unicast = "02:00:00:00:00:01";

class MiraRootFdbTest : public EthGroupRouteFixture {};

struct Ownership {
  char const *name;
  AddressFamily af;
  char const *addr;
  bool taken;
};

class StaticGroupOwnership : public EthGroupRouteFixture, public ::testing::WithParamInterface<Ownership> {};

TEST_P(StaticGroupOwnership, EachFamilyTakesItsShareOfTheStaticGroups) {
  auto const &c = GetParam();
  buildL2(c.af);
  auto const group = staticGroup(10, c.addr);
  auto const key = groupKey(10, c.addr);
  EXPECT_EQ(wanted(key), c.taken);
  EXPECT_EQ(static_cast<bool>(route(key)), c.taken);

  // Members never make a route of a group the family leaves alone.
  group->intfIs(intf("Ethernet1"));
  EXPECT_EQ(static_cast<bool>(route(key)), c.taken);
}

INSTANTIATE_TEST_SUITE_P(Families, StaticGroupOwnership,
                         ::testing::Values(Ownership{"ipv4_Ipv4Mcast", AddressFamily::ipv4, ipv4Mcast, false},
                                           Ownership{"ipv4_Ipv6Mcast", AddressFamily::ipv4, ipv6Mcast, true},
                                           Ownership{"ipv4_OtherMcast", AddressFamily::ipv4, otherMcast, true},
                                           Ownership{"ipv4_Unicast", AddressFamily::ipv4, unicast, true},
                                           Ownership{"ipv6_Ipv4Mcast", AddressFamily::ipv6, ipv4Mcast, true},
                                           Ownership{"ipv6_Ipv6Mcast", AddressFamily::ipv6, ipv6Mcast, false},
                                           Ownership{"ipv6_OtherMcast", AddressFamily::ipv6, otherMcast, false},
                                           Ownership{"ipv6_Unicast", AddressFamily::ipv6, unicast, true}),
                         [](auto const &info) { return std::string(info.param.name); });

TEST_F(MiraRootFdbTest, GroupsAndConfigurationsThatGoMarkTheirRoutesForDeletion) {
  buildL2();
  staticGroup(10, otherMcast);
  staticGroup(10, unicast);
  staticGroup(20, otherMcast);
  review();
  // Static groups mark nothing in the change set.
  EXPECT_TRUE(takeMarks().empty());

  brConfig->fdbConfig(Bridging::Fid(10))->ethGroupDel(mac(unicast));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, unicast)));
  EXPECT_TRUE(route(groupKey(10, unicast))->markedForDeletion());
  EXPECT_TRUE(wanted(groupKey(10, otherMcast)));
  EXPECT_TRUE(reviewKicked());
  review();

  staticGroup(10, unicast);
  brConfig->fdbConfigDel(Bridging::Fid(10));
  EXPECT_FALSE(root->brFdbConfig(Bridging::Fid(10)));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, otherMcast)));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, unicast)));
  EXPECT_TRUE(route(groupKey(10, otherMcast))->markedForDeletion());
  EXPECT_TRUE(wanted(groupKey(20, otherMcast)));
}

TEST_F(MiraRootFdbTest, AMemberChangeMarksTheExistingRouteDirtyAndKicksTheReview) {
  auto const group = staticGroup(10, otherMcast);
  buildL2();
  auto const key = groupKey(10, otherMcast);
  review();
  ASSERT_TRUE(route(key));
  ASSERT_FALSE(route(key)->dirty());
  ASSERT_FALSE(reviewKicked());

  group->intfIs(intf("Ethernet1"));
  EXPECT_TRUE(route(key)->dirty());
  EXPECT_TRUE(table()->dirtyInfo()->walkAllMroutes());
  EXPECT_TRUE(reviewKicked());
  EXPECT_TRUE(takeMarks().empty());
  review();

  // A route the review has removed is not brought back by a member change.
  root->l2RouteDel(key);
  review();
  group->intfIs(intf("Ethernet2"));
  EXPECT_FALSE(route(key));
  EXPECT_FALSE(root->l2RouteHas(key));
}

TEST_F(MiraRootFdbTest, LeavingL2OnTheVlanRemovesItsStaticGroupKeys) {
  staticGroup(10, otherMcast);
  staticGroup(10, unicast);
  buildL2(AddressFamily::ipv4, false);
  EXPECT_EQ(root->l2Routes(), 0u);

  root->l2EnabledOnVlanIs(vlan(10), true);
  EXPECT_TRUE(wanted(groupKey(10, otherMcast)));
  EXPECT_TRUE(wanted(groupKey(10, unicast)));

  root->l2EnabledOnVlanIs(vlan(10), false);
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, otherMcast)));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, unicast)));
}

TEST_F(MiraRootFdbTest, AnFdbIdThatIsNoVlanIsDroppedAndCounted) {
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 1);
  staticGroup(4095, otherMcast);
  staticGroup(10, otherMcast);
  buildL2();
  EXPECT_FALSE(root->brFdbConfig(Bridging::Fid(4095)));
  EXPECT_TRUE(wanted(groupKey(10, otherMcast)));
  EXPECT_EQ(root->drops(), 1u);
  EXPECT_EQ(traced("dropped FDB id: Bridging::VlanId::value < 1 or > 4094 not allowed"), 1u);

  // Later entries of the bridging agent are checked the same way.
  staticGroup(0, unicast);
  staticGroup(4096, unicast);
  staticGroup(20, unicast);
  EXPECT_EQ(root->drops(), 3u);
  EXPECT_TRUE(wanted(groupKey(20, unicast)));
  brConfig->fdbConfigDel(Bridging::Fid(4095));
  EXPECT_EQ(root->brFdbConfig().size(), 2u);
}

TEST_F(MiraRootFdbTest, AnFdbReactorRevivedFromZombieAsksForItsKeysAgain) {
  staticGroup(10, otherMcast);
  buildL2();
  review();
  auto const key = groupKey(10, otherMcast);
  auto *fdb = root->brFdbConfig(Bridging::Fid(10));
  ASSERT_TRUE(fdb);

  fdb->zelDoZombieReactors(true);
  EXPECT_TRUE(fdb->ethGroup(mac(otherMcast))->isZombie());
  EXPECT_FALSE(root->l2RouteHas(key));
  EXPECT_TRUE(route(key)->markedForDeletion());

  fdb->zelDoZombieReactors(false);
  EXPECT_TRUE(wanted(key));
  EXPECT_FALSE(route(key)->markedForDeletion());
}

TEST_F(MiraRootFdbTest, RemovingTheFdbLeavesTheKeyOfASnoopedGroup) {
  // 01:00:5e:... is snooped on the IPv4 root but not taken statically: the FDB's handleDel still
  // walks it. 01:80:c2:... is both.
  snooping->vlanStatusIs(vlan(10))->ethGroupIs(mac(ipv4Mcast));
  snooping->vlanStatusIs(vlan(10))->ethGroupIs(mac(otherMcast));
  staticGroup(10, ipv4Mcast);
  staticGroup(10, otherMcast);
  staticGroup(10, unicast);
  buildL2();
  review();

  brConfig->fdbConfigDel(Bridging::Fid(10));
  EXPECT_TRUE(wanted(groupKey(10, ipv4Mcast)));
  EXPECT_TRUE(wanted(groupKey(10, otherMcast)));
  EXPECT_FALSE(route(groupKey(10, otherMcast))->markedForDeletion());
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, unicast)));
}

TEST_F(MiraRootFdbTest, BeforeInitializationTheReactorsOnlyWatch) {
  staticGroup(10, otherMcast);
  buildL2(AddressFamily::ipv4, true, false);
  ASSERT_TRUE(root->brFdbConfig(Bridging::Fid(10)));
  staticGroup(10, unicast)->intfIs(intf("Ethernet1"));
  EXPECT_EQ(root->l2Routes(), 0u);
  ASSERT_TRUE(root->brFdbConfig(Bridging::Fid(10))->ethGroup(mac(unicast)));

  // The initial population takes every static group present.
  root->entityManagerIs(em);
  EXPECT_TRUE(wanted(groupKey(10, otherMcast)));
  EXPECT_TRUE(wanted(groupKey(10, unicast)));
}

// The bridging agent publishes a new object for the FDB id: the reactor re-points and decides
// every static group again, as a reactor created for the new object would.
TEST_F(MiraRootFdbTest, AnotherConfigurationObjectIsDecidedAsANewOneWouldBe) {
  auto const gone = staticGroup(10, otherMcast);
  staticGroup(10, unicast);
  buildL2();
  review();
  auto *fdb = root->brFdbConfig(Bridging::Fid(10));
  ASSERT_TRUE(fdb);

  auto const other = Vorn::make<Bridging::FdbConfig>("10", Bridging::Fid(10));
  other->ethGroupIs(mac(unicast))->intfIs(intf("Ethernet1"));  // the same address, another group object
  other->ethGroupIs(mac(ipv6Mcast));                           // a new group this family takes
  other->ethGroupIs(mac(ipv4Mcast));                           // a new group it leaves alone
  brConfig->fdbConfigIs(Bridging::Fid(10), other);

  ASSERT_EQ(root->brFdbConfig(Bridging::Fid(10)), fdb) << "re-pointed, not replaced";
  EXPECT_EQ(fdb->config(), other.get());
  EXPECT_FALSE(fdb->ethGroup(mac(otherMcast)));
  ASSERT_TRUE(fdb->ethGroup(mac(unicast)));
  EXPECT_EQ(fdb->ethGroup(mac(unicast))->group(), other->ethGroup(mac(unicast)).get());

  EXPECT_FALSE(root->l2RouteHas(groupKey(10, otherMcast))) << "a group the new object lacks goes";
  EXPECT_TRUE(route(groupKey(10, otherMcast))->markedForDeletion());
  EXPECT_TRUE(wanted(groupKey(10, unicast)));
  EXPECT_TRUE(route(groupKey(10, unicast))->dirty()) << "its members come from another object";
  EXPECT_TRUE(wanted(groupKey(10, ipv6Mcast)));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, ipv4Mcast)));
  EXPECT_TRUE(reviewKicked());
  review();

  // From now on the new object's groups are followed, the old one's no longer.
  other->ethGroupDel(mac(ipv6Mcast));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, ipv6Mcast)));
  other->ethGroup(mac(unicast))->intfIs(intf("Ethernet2"));
  EXPECT_TRUE(route(groupKey(10, unicast))->dirty());
  review();
  gone->intfIs(intf("Ethernet3"));
  EXPECT_FALSE(route(groupKey(10, otherMcast)));
  EXPECT_FALSE(reviewKicked());
}

TEST_F(MiraRootFdbTest, NullEntriesAreRefusedWithTheReactorsName) {
  staticGroup(10, otherMcast);
  buildL2();
  EXPECT_THROW(root->brFdbConfigIs(nullptr), Zel::NullArgumentException);
  try {
    root->brFdbConfig(Bridging::Fid(10))->ethGroupIs(nullptr);
    ADD_FAILURE() << "no error";
  } catch (Zel::NullArgumentException const &e) {
    EXPECT_EQ(e.className(), "Fanorel::MiraRoot::NestedSm_BrFdbConfig");
    EXPECT_EQ(e.attribute(), "ethGroup");
  }
}

}  // namespace
}  // namespace MiraRootTest
