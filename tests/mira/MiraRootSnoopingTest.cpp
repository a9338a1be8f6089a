// The routing root's snooping reactors: which snooped groups get an Ethernet-group L2 route (PIM,
// IGMP and SBD VLANs, flooding VLANs, VLANs without L2), how joins, leaves, member and router-port
// changes and the flooding switch reach the change set and the flood-set table, the zombie and
// removal handling of the reactor tree, and the key a snooped and a static group share.

#include <gtest/gtest.h>

#include "EthGroupRouteFixture.h"
#include "zel/Exception.h"

namespace MiraRootTest {
namespace {

// Several expectations spell these addresses out inside mark texts such as "G10 01:00:5e:01:02:03"
// (G, the VLAN, the group). Changing a constant here means changing those strings as well.
constexpr char const *g1 = "01:00:5e:01:02:03";
constexpr char const *g2 = "01:00:5e:01:02:04";
// An address both a snooped and a static group may have on the IPv4 root.
constexpr char const *shared = "01:80:c2:00:00:0e";

class MiraRootSnoopingTest : public EthGroupRouteFixture {};

TEST_F(MiraRootSnoopingTest, JoinCreatesTheRouteAndLeaveMarksItForDeletion) {
  snoopedVlan(10);
  buildL2();
  // takeMarks returns the marks gathered since its last call, so this one discards what building
  // the root left behind. The expectations below then see the marks of the join alone.
  takeMarks();
  review();

  snooped(10, g1);
  auto const key = groupKey(10, g1);
  EXPECT_TRUE(wanted(key));
  ASSERT_TRUE(route(key));
  EXPECT_TRUE(route(key)->dirty());
  EXPECT_FALSE(route(key)->markedForDeletion());
  EXPECT_TRUE(reviewKicked());
  // The new group reactor marks the group, then the VLAN reactor's group handler does.
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"G10 01:00:5e:01:02:03", "G10 01:00:5e:01:02:03"}));
  review();

  snoopedVlan(10)->ethGroupDel(mac(g1));
  // The root's key goes as soon as the group leaves, but the route entry stays, marked for
  // deletion, until the review below removes it. That is why the same key is looked up in two
  // places.
  EXPECT_FALSE(root->l2RouteHas(key));
  ASSERT_TRUE(route(key));
  EXPECT_TRUE(route(key)->markedForDeletion());
  EXPECT_TRUE(reviewKicked());
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"G10 01:00:5e:01:02:03"}));
  review();
  EXPECT_FALSE(route(key));
}

// One row of the join table. The two expected results are independent: in the pimEnabled row
// routeWanted is false and groupMarked is true, so the group gets no route yet is still marked
// twice.
struct JoinCase {
  char const *name;
  bool l2Enabled;        // of the root
  bool l2EnabledOnVlan;  // the per-VLAN switch
  bool pim;
  bool igmp;
  bool ignorePim;
  bool sbd;
  bool flooding;
  bool routeWanted;
  bool groupMarked;  // the member reactor's and the group handler's marks
};

class SnoopedJoin : public EthGroupRouteFixture, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(SnoopedJoin, GetsARouteOnlyWhereGroupRoutesAreAllowed) {
  auto const &c = GetParam();
  // Flooding, PIM and IGMP belong to the root's inputs and are set before the build, so the root
  // finds them already in place. The remaining switches are attributes of the root and can only
  // follow the build.
  snoopedVlan(10)->useVlanFloodsetIs(c.flooding);
  if (c.pim) pimEnabled->pimVlanEnabledIs(vlan(10), true);
  if (c.igmp) pimEnabled->igmpVlanEnabledIs(vlan(10), true);
  buildL2(AddressFamily::ipv4, c.l2Enabled);
  root->ignorePimConfigForL2RoutesIs(c.ignorePim);
  if (c.sbd) root->sbdVlanToVrfIs(vlan(10), vrf("red"));
  if (c.l2EnabledOnVlan) root->l2EnabledOnVlanIs(vlan(10), true);
  // The switches set above may leave marks of their own. They are dropped here, so that the
  // comparison at the end covers the join and nothing else.
  takeMarks();

  snooped(10, g1);
  EXPECT_EQ(wanted(groupKey(10, g1)), c.routeWanted);
  std::vector<std::string> const groupMarks{"G10 01:00:5e:01:02:03", "G10 01:00:5e:01:02:03"};
  // On a flooding VLAN only the group handler marks: the member reactor leaves it alone.
  EXPECT_EQ(takeMarks(), c.groupMarked ? groupMarks : std::vector<std::string>{"G10 01:00:5e:01:02:03"});
}

// Most rows turn on one condition against "plain". The pimIgnored row sets PIM and IGMP together
// and still expects a route, because ignorePim overrides both. The last two rows form a pair: with
// L2 off on the root no route is wanted, and the per-VLAN switch alone brings it back.
INSTANTIATE_TEST_SUITE_P(
    Vlans, SnoopedJoin,
    ::testing::Values(JoinCase{"plain", true, false, false, false, false, false, false, true, true},
                      JoinCase{"pimEnabled", true, false, true, false, false, false, false, false, true},
                      JoinCase{"igmpEnabled", true, false, false, true, false, false, false, false, true},
                      JoinCase{"pimIgnored", true, false, true, true, true, false, false, true, true},
                      JoinCase{"sbd", true, false, false, false, false, true, false, false, true},
                      JoinCase{"flooding", true, false, false, false, false, false, true, false, false},
                      JoinCase{"l2Off", false, false, false, false, false, false, false, false, true},
                      JoinCase{"l2OnThisVlan", false, true, false, false, false, false, false, true, true}),
    [](auto const &info) { return std::string(info.param.name); });

TEST_F(MiraRootSnoopingTest, SwitchingPimOnTheVlanRedecidesItsGroupRoutes) {
  // PIM is on before the group joins and before the root is built, so the test starts from a group
  // that was refused its route. Each later switch then has to change a decision already taken.
  pimEnabled->pimVlanEnabledIs(vlan(10), true);
  snooped(10, g1);
  buildL2();
  ASSERT_FALSE(root->l2RouteHas(groupKey(10, g1)));

  pimEnabled->pimVlanEnabledIs(vlan(10), false);
  EXPECT_TRUE(wanted(groupKey(10, g1)));
  pimEnabled->pimVlanEnabledIs(vlan(10), true);
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g1)));
  // The route was created while PIM was off. No review is requested after that, so the entry is
  // still there to be inspected, now marked.
  EXPECT_TRUE(route(groupKey(10, g1))->markedForDeletion());
}

TEST_F(MiraRootSnoopingTest, FloodingRemovesTheVlansGroupRoutesAndSnoopingRestoresThem) {
  snooped(10, g1);
  snooped(10, g2);
  buildL2();
  ASSERT_TRUE(wanted(groupKey(10, g1)) && wanted(groupKey(10, g2)));
  takeMarks();

  snoopedVlan(10)->useVlanFloodsetIs(true);
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g1)));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g2)));
  // Two groups lose their keys, yet the change set gets a single mark for the VLAN and none per
  // group. Switching back below behaves the same way.
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"V10"}));

  snoopedVlan(10)->useVlanFloodsetIs(false);
  EXPECT_TRUE(wanted(groupKey(10, g1)));
  EXPECT_TRUE(wanted(groupKey(10, g2)));
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"V10"}));
}

TEST_F(MiraRootSnoopingTest, RouterPortsMarkTheVlanOnlyWhileItSnoops) {
  snooped(10, g1);
  buildL2();
  takeMarks();

  snoopedVlan(10)->routerIntfIs(intf("Ethernet1"));
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"V10"}));
  EXPECT_TRUE(wanted(groupKey(10, g1)));

  // Switching to flooding marks the VLAN itself, so that mark is taken away first. The empty
  // result below then covers both a router port added and one removed.
  snoopedVlan(10)->useVlanFloodsetIs(true);
  takeMarks();
  snoopedVlan(10)->routerIntfIs(intf("Ethernet2"));
  snoopedVlan(10)->routerIntfDel(intf("Ethernet1"));
  EXPECT_TRUE(takeMarks().empty());
}

TEST_F(MiraRootSnoopingTest, MemberChangesMarkTheGroupAndNeverTouchTheRoute) {
  auto const group = snooped(10, g1);
  auto const pimGroup = snooped(20, g1);
  pimEnabled->pimVlanEnabledIs(vlan(20), true);
  buildL2();
  // A join leaves its route dirty until a review has run. Without this review the dirty check
  // below would fail for a reason unrelated to the member change.
  review();
  takeMarks();

  group->intfIs(intf("Ethernet1"));
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"G10 01:00:5e:01:02:03"}));
  EXPECT_FALSE(route(groupKey(10, g1))->dirty());
  // PIM on VLAN 20 keeps this group without a route, but its member change is marked all the same.
  // Marking a group does not depend on its having a route.
  pimGroup->intfIs(intf("Ethernet1"));
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"G20 01:00:5e:01:02:03"}));
  EXPECT_FALSE(root->l2RouteHas(groupKey(20, g1)));

  snoopedVlan(10)->useVlanFloodsetIs(true);
  takeMarks();
  group->intfIs(intf("Ethernet2"));
  EXPECT_TRUE(takeMarks().empty());
}

TEST_F(MiraRootSnoopingTest, AVlanStatusThatGoesTakesItsGroupRoutesWithIt) {
  snooped(10, g1);
  snooped(10, g2);
  buildL2();
  takeMarks();

  // The whole status goes, without a separate leave for either group. Both keys must still
  // disappear, and the change set again shows one mark for the VLAN.
  snooping->vlanStatusDel(vlan(10));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g1)));
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g2)));
  EXPECT_TRUE(route(groupKey(10, g1))->markedForDeletion());
  EXPECT_FALSE(root->zelSnoopingStatus()->vlanStatus(vlan(10)));
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"V10"}));

  // A new status: the VLAN reactor's flooding handler and the status handler each mark it.
  snoopedVlan(30);
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"V30", "V30"}));
}

TEST_F(MiraRootSnoopingTest, BeforeInitializationNothingIsMarkedOrAdded) {
  // The last argument holds back the entity manager, which is handed over further down. Until then
  // the root exists with its inputs but is not initialised, so the changes below must leave
  // neither marks nor routes.
  buildL2(AddressFamily::ipv4, true, false);
  snooped(10, g1)->intfIs(intf("Ethernet1"));
  snoopedVlan(10)->routerIntfIs(intf("Ethernet2"));
  EXPECT_TRUE(takeMarks().empty());
  EXPECT_EQ(root->l2Routes(), 0u);

  // The initial population brings the groups present in.
  root->entityManagerIs(em);
  EXPECT_TRUE(wanted(groupKey(10, g1)));
}

TEST_F(MiraRootSnoopingTest, AnotherStatusObjectOfTheVlanIsFollowedGroupByGroup) {
  snooped(10, g1);
  buildL2();
  // This object also stands for VLAN 10 but is given to the root's reactor alone, not to the
  // snooping input. From then on the reactor knows g2 while the input still lists g1.
  auto other = Vorn::make<Bridging::IgmpSnooping::VlanStatus>("10", vlan(10));
  other->ethGroupIs(mac(g2));
  takeMarks();

  root->zelSnoopingStatus()->vlanStatusIs(other);
  auto *r = root->zelSnoopingStatus()->vlanStatus(vlan(10));
  EXPECT_EQ(r->status(), other.get());
  EXPECT_FALSE(r->ethGroup(mac(g1)));
  ASSERT_TRUE(r->ethGroup(mac(g2)));
  // The new group is marked, then the VLAN is re-decided from the root's input, which still
  // holds g1 only.
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"G10 01:00:5e:01:02:04", "V10"}));
  EXPECT_TRUE(wanted(groupKey(10, g1)));
  // g2 has a reactor and was marked, yet it gets no key, because the routes are decided from the
  // input and g2 is not in it.
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g2)));
}

TEST_F(MiraRootSnoopingTest, AGroupReactorRevivedFromZombieAsksForItsKeyAgain) {
  snooped(10, g1);
  buildL2();
  review();
  auto const key = groupKey(10, g1);
  auto *group = root->zelSnoopingStatus()->vlanStatus(vlan(10))->ethGroup(mac(g1));
  ASSERT_TRUE(group);

  // Becoming a zombie has the same effect on the route as a leave, although the group is still
  // present in the snooping status.
  group->zelDoZombieReactors(true);
  EXPECT_FALSE(root->l2RouteHas(key));
  EXPECT_TRUE(route(key)->markedForDeletion());

  group->zelDoZombieReactors(false);
  EXPECT_TRUE(wanted(key));
  // The revival comes before any review, so the existing entry only loses its mark. The review
  // that follows must then leave it in place.
  EXPECT_FALSE(route(key)->markedForDeletion());
  review();
  EXPECT_TRUE(route(key));
}

TEST_F(MiraRootSnoopingTest, TheRootsZombieStateReachesTheGroupsAndBack) {
  snooped(10, g1);
  buildL2();
  root->zelDoZombieReactors(true);
  EXPECT_TRUE(root->zelSnoopingStatus()->vlanStatus(vlan(10))->ethGroup(mac(g1))->isZombie());
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g1)));
  // A group that joins while the root is a zombie gets no reactor at all, unlike g1, whose reactor
  // is kept in the zombie state.
  snooped(10, g2);
  EXPECT_FALSE(root->zelSnoopingStatus()->vlanStatus(vlan(10))->ethGroup(mac(g2)));

  root->zelDoZombieReactors(false);
  EXPECT_TRUE(wanted(groupKey(10, g1)));
}

TEST_F(MiraRootSnoopingTest, ALeavingSnoopedGroupLeavesTheKeyOfAStaticGroup) {
  snooped(10, shared);
  staticGroup(10, shared);
  buildL2();
  review();
  auto const key = groupKey(10, shared);
  ASSERT_TRUE(wanted(key));

  // Both groups ask for the same key. When the snooped one leaves, the static one still needs it,
  // so neither the key nor the route may be touched.
  snoopedVlan(10)->ethGroupDel(mac(shared));
  EXPECT_TRUE(wanted(key));
  EXPECT_FALSE(route(key)->markedForDeletion());
  // Flooding re-decides the snooped groups only; the static one keeps its key too.
  snooped(10, shared);
  snoopedVlan(10)->useVlanFloodsetIs(true);
  EXPECT_TRUE(wanted(key));
}

TEST_F(MiraRootSnoopingTest, EnablingL2OnAVlanMarksItWhenItHasSnoopingStatus) {
  snooped(10, g1);
  // With L2 off for the whole root, the group present at the build gets no key. The per-VLAN
  // switch below has to add it afterwards.
  buildL2(AddressFamily::ipv4, false);
  takeMarks();
  root->l2EnabledOnVlanIs(vlan(10), true);
  // VLAN 11 has no snooping status, so enabling L2 there leaves no mark and V10 stays the only
  // one.
  root->l2EnabledOnVlanIs(vlan(11), true);
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"V10"}));
  EXPECT_TRUE(wanted(groupKey(10, g1)));
}

TEST_F(MiraRootSnoopingTest, ASwitchedOffRootSeesNoSnoopingChange) {
  snoopedVlan(10);
  buildL2();
  takeMarks();
  root->hasNotificationActiveIs(false);
  snooped(10, g1)->intfIs(intf("Ethernet1"));
  EXPECT_TRUE(takeMarks().empty());
  EXPECT_FALSE(root->l2RouteHas(groupKey(10, g1)));
  // What happened while off is lost; the next change is seen.
  root->hasNotificationActiveIs(true);
  snooped(10, g2);
  EXPECT_EQ(takeMarks(), (std::vector<std::string>{"G10 01:00:5e:01:02:04", "G10 01:00:5e:01:02:04"}));
}

TEST_F(MiraRootSnoopingTest, NullEntriesAreRefusedWithTheReactorsName) {
  snoopedVlan(10);
  buildL2();
  try {
    // The call is expected to throw. The ADD_FAILURE after it is reached only if it returns
    // normally, which would otherwise let the test pass unnoticed.
    root->zelSnoopingStatus()->vlanStatusIs(nullptr);
    ADD_FAILURE() << "no error";
  } catch (Zel::NullArgumentException const &e) {
    EXPECT_EQ(e.className(), "Fanorel::MiraRoot::ZelSnoopingStatus");
    EXPECT_EQ(e.attribute(), "vlanStatus");
  }
  try {
    root->zelSnoopingStatus()->vlanStatus(vlan(10))->ethGroupIs(nullptr);
    ADD_FAILURE() << "no error";
  } catch (Zel::NullArgumentException const &e) {
    // The nested reactor reports its own full name, not that of the reactor holding it, so the two
    // refusals can be told apart.
    EXPECT_EQ(e.className(), "Fanorel::MiraRoot::ZelSnoopingStatus::NestedSm_VlanStatus");
    EXPECT_EQ(e.attribute(), "ethGroup");
  }
}

}  // namespace
}  // namespace MiraRootTest
