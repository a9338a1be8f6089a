// The routing root's L2 routes and its L2 review object: the set of wanted flood-set keys and
// what each change of it does to the flood-set table "MiraL2" (created, revived, marked for
// deletion, dirty, review kicked), the rules of the one entry point producers add keys through,
// the unknown-multicast key form, the initial population, the creation of the table and the
// review object, the flood-set marks and the switches that re-mark, and L2 on single VLANs.

#include <initializer_list>

#include "MiraRootFixture.h"
#include "state/dirty/DirtyInfo.h"
#include "zel/Exception.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RouteKeyType;
namespace Fib = Routing::Multicast::Fib;

// These helpers turn a plain VLAN number into the key of one flood-set kind, so tests can name and
// compare keys by value.
Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
IpGenRouteKey floodKey(std::uint16_t v) { return Fib::makeRouteKeyVlanFloodset(vid(v)); }
IpGenRouteKey mcastKey(std::uint16_t v) { return Fib::makeRouteKeyMulticastFloodset(vid(v)); }
IpGenRouteKey coreKey(std::uint16_t v) { return Fib::makeRouteKeyVxlanCoreSideFloodset(vid(v)); }

// A platform hook that asks for VXLAN core-side flood sets.
class CoreSideHelper : public Fanorel::MiraHelper {
 public:
  bool useVxlanCoreSideFloodset() const override { return true; }
};

// The input directories are members of the fixture, so a test can fill them before buildL2() to
// exercise the initial population, or after it to exercise the root's reactions.
class MiraRootL2Test : public MiraRootFixture {
 protected:
  // Many tests count trace messages with traced(), so tracing is turned up before a root is built.
  void SetUp() override {
    MiraRootFixture::SetUp();
    Vorn::Platform::traceLevelIs("Mira*", 9);
  }

  // A root over the bridging inputs with the given supported kinds; initialised unless asked not to.
  void buildL2(bool l2Enabled, std::initializer_list<RouteKeyType> kinds, bool initialize = true) {
    auto in = inputs();
    in.vlanStatusDir = vlanStatusDir;
    in.brConfig = brConfig;
    in.pimEnabled = pimEnabled;
    in.l2Enabled = l2Enabled;
    // The kinds go into the collection before the root is initialised, because the initial
    // population already refuses keys whose kind is not supported.
    for (auto k : kinds) in.mrouteTableColl->supportedRouteKeyTypesIs(k);
    root = MiraRoot::MiraRootIs(in);
    // Setting the entity manager is what initialises the root. A test that passes false first
    // installs a hook, a VTI directory or a build mode and then makes this call itself.
    if (initialize) root->entityManagerIs(em);
  }
  void buildL2(bool l2Enabled = true) { buildL2(l2Enabled, {Fib::vlanFloodset_, Fib::multicastFloodset_}); }

  Vorn::Ptr<Fanorel::MrouteTable> table() const { return root->mrouteTableColl()->floodsetTable(); }
  // Null means either that there is no table or that the table lacks the route, so an absent route
  // proves something only where the table is known to exist.
  Vorn::Ptr<Fanorel::Mroute> route(IpGenRouteKey const &k) const { return table() ? table()->mroute(k) : nullptr; }
  // Counts how often the review was scheduled, not how often it ran. Tests compare against a count
  // taken beforehand, as start-up may have scheduled it already.
  std::uint64_t kicks() const { return root->miraL2() ? root->miraL2()->task()->scheduleCount() : 0; }
  Fanorel::MiraConfig &config() { return *localStatus->config(); }
  void vlanStatusIs(std::uint16_t v) { vlanStatusDir->vlanStatusIs(vid(v)); }
  // VLAN v becomes a VXLAN VLAN of "Vxlan1"; the directory is taken by the initialisation.
  void vxlanVlanIs(std::uint16_t v) {
    // Made on first use, so a test without VXLAN VLANs leaves vtiStatusDir null. Later calls add
    // further VLANs to the same interface.
    if (!vtiStatusDir) {
      vtiStatusDir = Vorn::make<Vxlan::VtiStatusDir>("vti");
      info->vtiStatusDirIs(vtiStatusDir);
    }
    auto vti = vtiStatusDir->vtiStatusIs(intf("Vxlan1"));
    vti->operStatusIs(Vxlan::VtiOperStatus::up);
    // The VNI is derived from the VLAN, so VLAN 15 maps to 10015 and no two VLANs share one.
    vti->vlanToVniMapIs(vid(v), Vxlan::VniSourcePair(10000 + v));
  }

  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<Bridging::Config> brConfig = Vorn::make<Bridging::Config>("bridging");
  Vorn::Ptr<Fanorel::PimEnabled> pimEnabled = Vorn::make<Fanorel::PimEnabled>();
  Vorn::Ptr<Vxlan::VtiStatusDir> vtiStatusDir;
};

// --- The L2 route set and the flood-set table ---

TEST_F(MiraRootL2Test, AKeyStoredTwiceReactsOnce) {
  buildL2();
  auto const before = kicks();
  root->l2RouteIs(floodKey(10), true);
  auto const r = route(floodKey(10));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->dirty());
  EXPECT_FALSE(r->markedForDeletion());
  EXPECT_TRUE(table()->dirtyInfo()->walkAllMroutes()) << "the review must look for routes marked dirty";
  EXPECT_EQ(kicks(), before + 1);

  // Storing an equal value is no change, so there is neither another kick nor a second handler
  // trace.
  root->l2RouteIs(floodKey(10), true);
  EXPECT_EQ(kicks(), before + 1);
  EXPECT_EQ(traced("handleL2Route af: "), 1u);

  // Going from true to false is a change of value, not a removal: the key stays in the set, while
  // its route is marked and the review is kicked again.
  root->l2RouteIs(floodKey(10), false);
  EXPECT_TRUE(root->l2RouteHas(floodKey(10)));
  EXPECT_FALSE(root->l2Route(floodKey(10)));
  EXPECT_TRUE(r->markedForDeletion()) << "a key valued false stands for a route that must go";
  EXPECT_EQ(kicks(), before + 2);
}

// Marks are acted on only when the review runs, which here means inside runUntilIdle(). Up to that
// point a route marked for deletion is still in the table and can be taken back.
TEST_F(MiraRootL2Test, RemovingAndReaddingBeforeTheReviewRevivesTheSameRoute) {
  buildL2();
  root->l2RouteIs(floodKey(10), true);
  runUntilIdle();
  auto const r = route(floodKey(10));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->dirty()) << "the review took the route in";
  EXPECT_TRUE(table()->mroutesInitialized());

  root->l2RouteDel(floodKey(10));
  EXPECT_TRUE(r->markedForDeletion());
  EXPECT_TRUE(r->dirty());
  root->l2RouteIs(floodKey(10), true);
  // Compares pointers: the key must find the very object held in r, not a new route with the same
  // key.
  EXPECT_EQ(route(floodKey(10)), r);
  EXPECT_FALSE(r->markedForDeletion());
  EXPECT_TRUE(r->dirty());
  // The review now finds a route that is dirty but no longer marked for deletion, so it keeps it
  // and traces no deletion.
  runUntilIdle();
  EXPECT_EQ(route(floodKey(10)), r);
  EXPECT_EQ(traced("Delete floodset"), 0u);

  // The same removal as before, but this time nothing adds the key back before the review runs, so
  // the route really goes.
  root->l2RouteDel(floodKey(10));
  EXPECT_TRUE(route(floodKey(10))) << "a key that goes only marks its route";
  runUntilIdle();
  EXPECT_FALSE(route(floodKey(10)));
  EXPECT_EQ(traced("Delete floodset " + floodKey(10).pretty() + " Reason: Floodset marked for deletion"), 1u);
}

TEST_F(MiraRootL2Test, AKeyWhoseKindIsNotSupportedNeverReachesTheTable) {
  buildL2(true, {Fib::vlanFloodset_});
  auto const before = kicks();
  root->l2RouteIs(mcastKey(10), true);
  EXPECT_TRUE(root->l2RouteHas(mcastKey(10))) << "stored directly, the key stays in the set";
  EXPECT_FALSE(route(mcastKey(10)));
  EXPECT_EQ(traced("Ignoring L2 route since route key type 2 is not supported"), 1u);

  // This key is in the set, so removing it does run the handler, which again ignores it because of
  // its kind.
  root->l2RouteDel(mcastKey(10));
  root->l2RouteDel(mcastKey(20));  // absent: no reaction at all
  EXPECT_EQ(kicks(), before);
  EXPECT_FALSE(table()->dirtyInfoIs()->walkAllMroutes());
  // One run for storing VLAN 10's key and one for removing it; the absent key of VLAN 20 adds
  // none.
  EXPECT_EQ(traced("handleL2Route af: "), 2u);
}

TEST_F(MiraRootL2Test, ClearingTheSetHandlesEveryKey) {
  buildL2();
  root->l2RouteIs(floodKey(10), true);
  root->l2RouteIs(floodKey(20), true);
  // Called without a key, the handler insists on an empty set. It throws while two keys are stored
  // and passes at the end, after l2RouteDelAll().
  EXPECT_THROW(root->handleL2Route(), Zel::AssertionFailure);
  root->l2RouteDelAll();
  EXPECT_EQ(root->l2Routes(), 0u);
  // No review has run since the set was cleared, so both routes are still in the table and can be
  // dereferenced.
  EXPECT_TRUE(route(floodKey(10))->markedForDeletion());
  EXPECT_TRUE(route(floodKey(20))->markedForDeletion());
  EXPECT_NO_THROW(root->handleL2Route());
}

// --- The entry point of the producers ---

TEST_F(MiraRootL2Test, ProducersAddOnlyForL2EnabledVlansAndSupportedKinds) {
  // L2 is off for the root as a whole, which leaves the decision to the per-VLAN switch.
  // Initialisation waits until VLAN 15's VNI mapping is in place.
  buildL2(false, {Fib::vlanFloodset_, Fib::multicastFloodset_}, false);
  vxlanVlanIs(15);
  root->entityManagerIs(em);
  // Each case has a VLAN of its own, because enabled VLANs and added keys stay in the root from
  // one case to the next.
  struct Case {
    char const *what;
    std::uint16_t vlan;
    bool enabled;
    IpGenRouteKey key;
    Fanorel::VlanFloodsetBuildMode mode;
    bool added;
    bool ignoredTrace;
  } const cases[] = {
      {"not L2-enabled: silently nothing", 10, false, floodKey(10), Fanorel::VlanFloodsetBuildMode::allVlans, false,
       false},
      {"enabled on the VLAN", 11, true, floodKey(11), Fanorel::VlanFloodsetBuildMode::allVlans, true, false},
      {"kind not supported", 12, true, coreKey(12), Fanorel::VlanFloodsetBuildMode::allVlans, false, true},
      {"VXLAN VLANs only, not a VXLAN VLAN", 13, true, floodKey(13), Fanorel::VlanFloodsetBuildMode::vxlanVlansOnly,
       false, true},
      {"VXLAN VLANs only, unknown multicast", 14, true, mcastKey(14), Fanorel::VlanFloodsetBuildMode::vxlanVlansOnly,
       false, true},
      {"VXLAN VLANs only, a VXLAN VLAN", 15, true, floodKey(15), Fanorel::VlanFloodsetBuildMode::vxlanVlansOnly, true,
       false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.what);
    config().vlanFloodsetBuildModeIs(c.mode);
    if (c.enabled) root->l2EnabledOnVlanIs(vid(c.vlan), true);
    // Enabling a VLAN writes traces too, so they are cleared after it and the counts below cover
    // doMaybeAddL2Route() alone.
    traces.clear();
    root->doMaybeAddL2Route(vid(c.vlan), c.key);
    EXPECT_EQ(root->l2RouteHas(c.key), c.added);
    EXPECT_EQ(traced("Ignoring L2 route since route key type "), c.ignoredTrace ? 1u : 0u);
    EXPECT_EQ(traced("Adding l2 route "), c.added ? 1u : 0u);
  }
}

TEST_F(MiraRootL2Test, VxlanVlansOnlyModeGivesNonVxlanVlansNoL2Route) {
  // The mode has to be set before initialisation, since VLAN 10 already has a status and would
  // otherwise get its keys from the initial population.
  config().vlanFloodsetBuildModeIs(Fanorel::VlanFloodsetBuildMode::vxlanVlansOnly);
  vlanStatusIs(10);
  buildL2(true, {Fib::vlanFloodset_, Fib::multicastFloodset_}, false);
  vxlanVlanIs(20);
  root->entityManagerIs(em);
  // Drops what the initialisation traced about VLAN 10, so that the count of two below belongs to
  // VLAN 30: one attempt for the flood set, one for unknown multicast.
  traces.clear();
  vlanStatusIs(30);
  EXPECT_FALSE(root->l2RouteHas(floodKey(30)));
  EXPECT_FALSE(root->l2RouteHas(mcastKey(30)));
  EXPECT_EQ(traced("Ignoring L2 route since route key type "), 2u) << "one refusal per attempt";
  EXPECT_FALSE(root->l2RouteHas(floodKey(10))) << "nor at the initial population";
  EXPECT_FALSE(root->l2RouteHas(mcastKey(10)));

  // Takes the same path as VLAN 30, but VLAN 20 is mapped to a VNI, so both keys are accepted.
  vlanStatusIs(20);
  EXPECT_TRUE(root->l2RouteHas(floodKey(20)));
  EXPECT_TRUE(root->l2RouteHas(mcastKey(20)));
}

TEST_F(MiraRootL2Test, TheUnknownMulticastKeyFollowsTheSupportedForm) {
  buildL2(true, {Fib::vlanFloodset_});
  auto &coll = *root->mrouteTableColl();
  // With neither unknown-multicast form supported, the IPv4 form is the fallback.
  EXPECT_EQ(root->getRouteKeyMulticastFloodset(vid(10)), mcastKey(10));
  coll.supportedRouteKeyTypesIs(Fib::multicastV6Floodset_);
  EXPECT_EQ(root->getRouteKeyMulticastFloodset(vid(10)), Fib::makeRouteKeyMulticastV6Floodset(vid(10)))
      << "the IPv6 form on an IPv4 root too";
  // The IPv6 form is still supported from the step above, so now both are, which the root refuses
  // instead of picking one.
  coll.supportedRouteKeyTypesIs(Fib::multicastFloodset_);
  try {
    root->getRouteKeyMulticastFloodset(vid(10));
    ADD_FAILURE() << "both forms supported";
  } catch (Zel::AssertionFailure const &e) {
    // The compared text is the asserted condition itself, so rewording that condition in the root
    // also means changing this string.
    EXPECT_STREQ(e.what(),
                 "!mrouteTableColl()->supportedRouteKeyTypesHas( Routing::Multicast::Fib::multicastFloodset_ )");
  }
}

// --- Initial population ---

TEST_F(MiraRootL2Test, TheReviewObjectStartsWithTheFloodSetsOfEveryVlanStatus) {
  // Both statuses exist before the root does, so their keys can only come from the initial
  // population and not from a reaction to a new VLAN.
  vlanStatusIs(10);
  vlanStatusIs(20);
  // The core-side kind is supported on purpose: its missing keys below are then due to the missing
  // hook and interface, not to an unsupported kind.
  buildL2(true, {Fib::vlanFloodset_, Fib::multicastV6Floodset_, Fib::vxlanCoreSideFloodset_});
  for (std::uint16_t v : {10, 20}) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(route(floodKey(v)));
    EXPECT_TRUE(route(Fib::makeRouteKeyMulticastV6Floodset(vid(v))));
    EXPECT_FALSE(root->l2RouteHas(coreKey(v))) << "no hook, no PIM-VXLAN interface";
  }
  // Two VLANs with two keys each, the flood set and the IPv6 unknown-multicast form.
  EXPECT_EQ(root->l2Routes(), 4u);
  EXPECT_EQ(traced("Adding l2 floodsets for vlan10"), 1u);
}

TEST_F(MiraRootL2Test, TheCoreSideFloodSetFollowsTheHookOrAnyPimVxlanInterface) {
  vlanStatusIs(10);
  vlanStatusIs(20);
  buildL2(true, {Fib::vlanFloodset_, Fib::multicastFloodset_, Fib::vxlanCoreSideFloodset_}, false);
  // The hook must be in place before initialisation, as the population asks it while it walks the
  // VLANs.
  root->miraHelperIs(Vorn::make<CoreSideHelper>());
  vxlanVlanIs(20);
  root->entityManagerIs(em);
  EXPECT_FALSE(root->l2RouteHas(coreKey(10))) << "the hook asks for VXLAN VLANs only";
  EXPECT_TRUE(root->l2RouteHas(coreKey(20)));

  // Without the hook, a core-side key can now come only from the PIM-VXLAN status. Its interface,
  // Vlan99, belongs to neither VLAN in the test, which shows that one such interface is enough for
  // every VLAN.
  root->miraHelperIs(nullptr);
  auto pimVxlan = Vorn::make<Routing::Multicast::Vxlan::Status>("pimVxlan");
  pimVxlan->vxlanIntfIs(intf("Vlan99"), true);
  root->pimVxlanStatusIs(pimVxlan);
  // The population is run again by hand. VLAN 10 is no VXLAN VLAN and still gets its core-side key
  // this time.
  root->doMaybeInitializeL2Routes();
  EXPECT_TRUE(root->l2RouteHas(coreKey(10))) << "whatever the hook answers";
}

// --- Without flood-set table: L2 enabled on single VLANs only ---

TEST_F(MiraRootL2Test, WithoutTheFloodSetTableKeysAreRecordedAndNothingElse) {
  buildL2(false);
  // The per-VLAN switch makes the producers record keys for VLAN 10 although the root has no
  // flood-set table to put routes in.
  root->l2EnabledOnVlanIs(vid(10), true);
  traces.clear();
  EXPECT_NO_THROW(vlanStatusIs(10));
  EXPECT_TRUE(root->l2RouteHas(floodKey(10)));
  EXPECT_TRUE(root->l2RouteHas(mcastKey(10)));
  EXPECT_FALSE(root->mrouteTableColl()->floodsetTable());
  EXPECT_FALSE(root->miraL2());
  // One message for each of the two keys stored for VLAN 10.
  EXPECT_EQ(traced("No L2 flood-set table or L2 review"), 2u);
  // The mark functions must cope with a missing table and review object, since VLAN events reach
  // the root in this configuration too.
  EXPECT_NO_THROW(root->doMarkMulticastFloodsetDirty(vid(10)));
  // Removing the VLAN's status takes its key out of the set again, also without a table.
  EXPECT_NO_THROW(vlanStatusDir->vlanStatusDel(vid(10)));
  EXPECT_FALSE(root->l2RouteHas(floodKey(10)));
}

// --- The L2 review object and its table ---

TEST_F(MiraRootL2Test, WithoutL2EnabledNoTableNoReviewObject) {
  vlanStatusIs(10);
  buildL2(false);
  // The creation step is entered once but leaves without making a table, a VRF status or a review
  // object.
  EXPECT_EQ(traced("doCreateMiraL2"), 1u);
  EXPECT_FALSE(root->mrouteTableColl()->floodsetTable());
  EXPECT_FALSE(status->vrfStatus(vrf("MiraL2")));
  EXPECT_FALSE(root->miraL2());
  EXPECT_EQ(root->l2Routes(), 0u);
}

TEST_F(MiraRootL2Test, InitialisationCreatesTheTableAndKeepsOneReviewObject) {
  buildL2(true, {Fib::vlanFloodset_}, false);
  EXPECT_FALSE(root->miraL2()) << "only the initialisation with an entity manager creates it";
  root->entityManagerIs(em);
  // Kept so that the first review object can still be examined after it has been replaced below.
  auto const l2 = root->miraL2();
  ASSERT_TRUE(l2);
  ASSERT_TRUE(table());
  EXPECT_EQ(table()->vrfName(), vrf("MiraL2"));
  EXPECT_TRUE(status->vrfStatus(vrf("MiraL2")));
  auto const l2ChangeSet = localStatus->afStatusIs(AddressFamily::ipv4)->dirtyChangeSetRoot()->l2ChangeSet();
  ASSERT_TRUE(l2ChangeSet) << "the L2 change set comes with the review object that reads it";
  EXPECT_EQ(l2->dirtyChangeSet(), l2ChangeSet);
  EXPECT_EQ(l2->miraRoot(), root.get());
  EXPECT_TRUE(l2->notificationActive());

  auto const t = table();
  // A second entity manager initialises the root again. Review object and table must both survive
  // this, or the routes held there would be lost.
  root->entityManagerIs(Vorn::make<Kordex::EntityManager>("rootTestEm2", rootPath + "/2"));
  EXPECT_EQ(root->miraL2(), l2) << "built again from the same five arguments";
  EXPECT_EQ(table(), t);

  // Only the change set is new; one differing argument is enough to build another review object.
  auto const other = root->miraL2Is(root->mrouteTableColl(), root.get(), root->reviewInfo(), root->intfVlanIdTable(),
                                    Vorn::make<Fanorel::DirtyChangeSet>());
  EXPECT_NE(other, l2) << "other arguments build a new one";
  EXPECT_EQ(root->miraL2(), other);
  EXPECT_FALSE(l2->notificationActive()) << "the replaced one is switched off";
  // The replaced object also loses its pointer to the root, so whoever still holds it cannot reach
  // the root through it.
  EXPECT_EQ(l2->miraRoot(), nullptr);

  root->doDeleteMiraL2();
  EXPECT_FALSE(root->miraL2());
  EXPECT_FALSE(other->notificationActive());
  EXPECT_EQ(table(), t) << "the table outlives the review object";
}

// --- Flood-set marks and the switches that re-mark ---

TEST_F(MiraRootL2Test, FloodSetMarksTouchOnlyRoutesThatExist) {
  vlanStatusIs(10);
  buildL2();
  // Lets the review work off the routes made at start-up; otherwise they would still be dirty and
  // the checks below would prove nothing.
  runUntilIdle();
  auto const before = kicks();
  root->doMarkMulticastFloodsetDirty(vid(10));
  EXPECT_TRUE(route(mcastKey(10))->dirty());
  EXPECT_FALSE(route(floodKey(10))->dirty());
  root->doMarkVlanFloodsetDirty(vid(10));
  EXPECT_TRUE(route(floodKey(10))->dirty());
  EXPECT_TRUE(table()->dirtyInfo()->walkAllMroutes());
  EXPECT_EQ(kicks(), before + 2);

  // VLAN 20 has no status and hence no routes. Marking it neither creates one nor kicks the
  // review.
  root->doMarkMulticastFloodsetDirty(vid(20));
  root->doMarkVlanFloodsetDirty(vid(20));
  EXPECT_FALSE(route(mcastKey(20))) << "a missing route is not created";
  EXPECT_EQ(kicks(), before + 2);

  // Clears the marks set above before the review object goes, so a dirty route afterwards could
  // only come from the last call.
  runUntilIdle();
  root->doDeleteMiraL2();
  root->doMarkVlanFloodsetDirty(vid(10));
  EXPECT_FALSE(route(floodKey(10))->dirty()) << "no review object, no mark";
}

TEST_F(MiraRootL2Test, FloodingToVlansWithPimReMarksTheUnknownMulticastFloodSets) {
  vlanStatusIs(10);
  vlanStatusIs(20);
  buildL2();
  runUntilIdle();
  auto const before = kicks();
  root->floodToVlanWithPimIs(true);
  for (std::uint16_t v : {10, 20}) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(route(mcastKey(v))->dirty());
    EXPECT_FALSE(route(floodKey(v))->dirty());
  }
  // One kick for each VLAN's unknown-multicast route.
  EXPECT_EQ(kicks(), before + 2);
  // The review takes the marks away, so a dirty route after the repeated call would reveal a
  // second reaction.
  runUntilIdle();
  root->floodToVlanWithPimIs(true);
  EXPECT_FALSE(route(mcastKey(10))->dirty()) << "the same value again does nothing";
}

TEST_F(MiraRootL2Test, SwitchingL2FloodingMarksAllVlansInEveryVrfAndTheL2Review) {
  fullVrf("default");
  fullVrf("red");
  buildL2();
  ASSERT_EQ(root->miraCount(), 2u);
  runUntilIdle();
  // The switch starts as false, so true and then false are both real changes.
  for (bool const disable : {true, false}) {
    SCOPED_TRACE(disable);
    // Removes the VLAN bits left by the previous pass, so each pass has to set them anew.
    table()->dirtyInfoIs()->clear();
    std::vector<std::uint32_t> counts;
    for (auto const &[name, m] : root->miraColl()) counts.push_back(m->dirtyChangeSet()->allVlansDirtyCount());
    root->disableL2FloodingIs(disable);
    std::size_t i = 0;
    // Walks the collection in the same order as when the counts were taken, so counts[i] belongs
    // to the same VRF.
    for (auto const &[name, m] : root->miraColl())
      EXPECT_EQ(m->dirtyChangeSet()->allVlansDirtyCount(), counts[i++] + 1);
    // VLANs 1 and 4094 are the two ends of the usable VLAN range and stand in for all the VLANs
    // between them.
    EXPECT_TRUE(table()->dirtyInfo()->dirtyVlanBitSet().vlan(Bridging::VlanIdOrNone(4094)));
    EXPECT_TRUE(table()->dirtyInfo()->dirtyVlanBitSet().vlan(Bridging::VlanIdOrNone(1)));
  }
  auto const count = root->mira(vrf("red"))->dirtyChangeSet()->allVlansDirtyCount();
  // The loop ended with false, so this repeats the current value and no count may move.
  root->disableL2FloodingIs(false);
  EXPECT_EQ(root->mira(vrf("red"))->dirtyChangeSet()->allVlansDirtyCount(), count);
}

TEST_F(MiraRootL2Test, TheDfMarkReachesTheL2ReviewOnce) {
  buildL2();
  runUntilIdle();  // the review object's start marks every VLAN
  auto const before = kicks();
  root->doMarkDfVlanDirty(vid(10));
  root->doMarkDfVlanDirty(vid(10));
  EXPECT_TRUE(table()->dirtyInfo()->dirtyDfVlanBitSet().vlan(Bridging::VlanIdOrNone(10)));
  // DF marks have a bit set of their own and must not show up as ordinary VLAN marks.
  EXPECT_FALSE(table()->dirtyInfo()->dirtyVlanBitSet().vlan(Bridging::VlanIdOrNone(10)));
  // The second mark finds the bit already set and does not schedule the review again.
  EXPECT_EQ(kicks(), before + 1);
}

// --- L2 on single VLANs ---

TEST_F(MiraRootL2Test, EnablingL2OnAVlanAddsItsRoutesOncePerChange) {
  vlanStatusIs(10);
  buildL2(false, {Fib::vlanFloodset_, Fib::multicastFloodset_, Fib::ethGroup_});
  // The first octet, 0x01, has the group bit set, which makes this a multicast address.
  Nivo::EthAddr const mac({0x01, 0x80, 0xc2, 0x00, 0x00, 0x10});
  // Configured before the VLAN is enabled, so the enabling has to look up groups that already
  // exist.
  brConfig->fdbConfigIs(vid(10))->ethGroupIs(mac)->intfIs(intf("Ethernet1"));
  auto const group = Fib::makeRouteKeyEthGroup(vid(10), mac);
  EXPECT_FALSE(root->l2RouteHas(floodKey(10)));
  EXPECT_FALSE(root->l2RouteHas(group));

  root->l2EnabledOnVlanIs(vid(10), true);
  EXPECT_TRUE(root->l2RouteHas(floodKey(10)));
  EXPECT_TRUE(root->l2RouteHas(mcastKey(10)));
  EXPECT_TRUE(root->l2RouteHas(group)) << "the static group of the VLAN's FDB";
  root->l2EnabledOnVlanIs(vid(10), true);
  EXPECT_EQ(traced("handleL2EnabledOnVlan ( 10 ) l2EnabledOnVlan: True"), 1u);

  root->l2EnabledOnVlanIs(vid(10), false);
  EXPECT_FALSE(root->l2RouteHas(group)) << "disabling removes the static group's key";
  EXPECT_TRUE(root->l2RouteHas(floodKey(10))) << "the flood-set keys stay (no table without l2Enabled)";
  // Removing an entry runs the handler even though its value was already false; the second removal
  // finds no entry. With the change to false above, that makes two traces.
  root->l2EnabledOnVlanDel(vid(10));
  root->l2EnabledOnVlanDel(vid(10));
  EXPECT_EQ(traced("handleL2EnabledOnVlan ( 10 ) l2EnabledOnVlan: False"), 2u);
}

TEST_F(MiraRootL2Test, L2OnSingleVlansDoesNothingWhileL2IsEnabledEverywhere) {
  buildL2();
  vlanStatusIs(10);
  // Taken after VLAN 10 received its keys, so a later difference could only come from the per-VLAN
  // switch.
  auto const routes = root->l2Routes();
  root->l2EnabledOnVlanIs(vid(10), true);
  root->l2EnabledOnVlanIs(vid(20), true);
  root->l2EnabledOnVlanDelAll();
  // The entries are stored and cleared again, but no handler trace appears while L2 is on for the
  // whole root.
  EXPECT_EQ(traced("handleL2EnabledOnVlan"), 0u);
  EXPECT_EQ(root->l2Routes(), routes);
  EXPECT_TRUE(root->l2EnabledOnVlan().empty());
}

}  // namespace
}  // namespace MiraRootTest
