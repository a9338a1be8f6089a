// The services of a per-VRF programmer that program nothing: reconciling the MFIB hardware status
// with the route table, verifying a route's programming state (findings returned, never raised),
// the status check, and the route-handle collection.

#include "AsyncHarness.h"
#include "programmer/async/MrouteVerification.h"
#include "programmer/async/RouteHandleCollection.h"
#include "zel/Reflect.h"

namespace AsyncTest {
namespace {

using Kind = Routing::Multicast::Fib::RouteKeyType;

// Route shared by most tests below. A test that needs a second route takes another source and
// group, so that the two routes' states stay separate.
Key const k = sg("10.0.0.1", "239.1.1.1");

// A finding carries the text of the condition that failed, so a test looks for that condition as a
// substring of each finding. The result is false when there are no findings; an empty text would
// match the first finding.
bool hasFinding(MrouteVerification const &v, std::string const &text) {
  for (auto const &f : v.finding())
    if (f.find(text) != std::string::npos) return true;
  return false;
}

// Each test starts with review enabled and one chip added, but nothing started: the test makes its
// tables and any further chip first and then calls start(). The handle collection belongs to the
// fixture object, which gtest makes anew for each test, so no handle carries over between tests.
class AsyncVerify : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    c0 = addChip("chip0", 0);
  }
  // Each call passes the same collection, so handles gathered by an earlier verify of the same
  // test are still in it. Counts taken later cover all calls so far, with equal handles counted
  // once.
  Vorn::Ptr<MrouteVerification> verify(Key const &key, char const *vrf = "red") {
    return vrfSm(vrf)->doVerify(key, handles);
  }

  Vorn::Ptr<RecordingChip> c0;
  Vorn::Ptr<RouteHandleCollection> handles = routeHandleCollectionFactory();
};

TEST_F(AsyncVerify, ReconciliationDeletesOnlyTheStatusNoRouteBacks) {
  table("red");
  table("blue");
  start();
  route(k, 10, {1});
  completeAll();
  Key const gone = sg("10.0.0.2", "239.1.1.2");
  // This status has no route in table "red", unlike the one of k, so it is the entry that
  // reconciliation has to remove.
  mfib->vrfStatus(L3::VrfName("red"))->routeIs(gone);
  mfib->vrfStatusDel(L3::VrfName("blue"));  // a VRF without status has nothing to remove
  table("blue")->mroutesInitializedIs(true);
  EXPECT_TRUE(status(gone));  // not every table is initialised yet
  // The order matters: "blue" is initialised first and alone must not trigger the deletion. Only
  // when "red", the last table, follows may a status without a route be taken as stale.
  table("red")->mroutesInitializedIs(true);
  EXPECT_FALSE(status(gone));
  EXPECT_TRUE(status(k));
  // A lower bound, since only the fact that "blue" was reconciled counts here, even though its
  // status had been deleted.
  EXPECT_GE(vrfSm("blue")->mfibReconciles(), 1u);
}

TEST_F(AsyncVerify, ProgrammedFloodsetWithoutIngressIsConsistentAndGivesItsNullHandle) {
  start();
  Key const fs = Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10));
  l2Route(fs, 10, {1, 2});
  completeAll();
  auto v = verify(fs, "");
  EXPECT_TRUE(v->consistent()) << v->text();
  EXPECT_TRUE(v->chipStates());
  // A flood set has no ingress, so its RPF handle is null. The collection still counts it: one
  // entry, whose key is the null handle.
  ASSERT_EQ(handles->routeHandles(), 1u);
  EXPECT_TRUE(handles->routeHandle(RouteHandle()));  // kind 1 adds even a null RPF handle

  // A status that says otherwise is found, and the agent goes on.
  auto vs = vrfSm("")->l2Status()->vlanStatus(Bridging::VlanId(10));
  // Both fields are written straight into the status, past the programmer, so its own state still
  // says programmed with a set. Each field that disagrees gives its own finding.
  vs->vlanFloodsetStatus = ProgrammingStatus::notProgrammed;
  vs->vlanFloodsetOifSet = nullptr;
  v = verify(fs, "");
  EXPECT_FALSE(v->consistent());
  EXPECT_TRUE(hasFinding(*v, "vs->vlanFloodsetStatus() == status"));
  EXPECT_TRUE(hasFinding(*v, "vs->vlanFloodsetOifSet() == oifSet"));
}

TEST_F(AsyncVerify, RouteStatesAndTheirFindings) {
  // The second chip is added before start(), so the route gets a chip state on both, and the stale
  // handle further down can be placed on chip 1 while chip 0 stays consistent.
  addChip("chip1", 1);
  table();
  start();
  auto r = table()->mrouteIs(k);
  r->acceptingVlanIdValueIs(10);
  r->oifSetIs(oifSet({1}));
  r->frrVlanIdValueIs(20);
  r->frrOifSetIs(oifSet({5}, 20));
  r->fastdropValueIs(60, oifSet({6}, 60));
  // The version moves last, after ingress, output set, FRR and fastdrop are in place, so whatever
  // reacts to the new version reads the whole route.
  r->versionInc();
  // In progress: a pass's transactions are present.
  auto v = verify(k);
  EXPECT_TRUE(v->consistent()) << v->text();

  completeAll();
  v = verify(k);
  EXPECT_TRUE(v->consistent()) << v->text();
  EXPECT_TRUE(v->chipStates());
  auto const *ci = zm(k)->chipInfo(0);
  // The first chip state's RPF, fastdrop and FRR handles (each chip numbers its own).
  EXPECT_EQ(handles->routeHandles(), 3u);
  EXPECT_TRUE(handles->routeHandle(ci->rpfRouteHandle()));
  EXPECT_TRUE(handles->routeHandle(ci->fastdrop(60)->routeHandle()));
  EXPECT_TRUE(handles->routeHandle(ci->frr()->routeHandle()));

  // A chip state left holding an old handle is found.
  zm(k)->chipInfo(1)->oldRpfRouteHandleIs(RouteHandle(77));
  v = verify(k);
  EXPECT_TRUE(hasFinding(*v, "it->oldRpfRouteHandle().isNull()"));
  zm(k)->chipInfo(1)->oldRpfRouteHandleIs(RouteHandle());

  // A key without route state is a finding, not an abort.
  v = verify(sg("10.9.9.9", "239.9.9.9"));
  EXPECT_FALSE(v->consistent());
  EXPECT_FALSE(v->chipStates());
}

TEST_F(AsyncVerify, BlockedFailedAndDirtyRoutes) {
  table();
  start();
  route(k, 10, {1});
  completeAll();
  // Review is disabled only after the first version of the route is programmed. The second change
  // is then held back while the chip state and RPF handle of the first remain, which is why
  // chipStates() is still true below.
  review->reviewFreqIs(MrouteReviewFreq::mrouteReviewDisabled);
  route(k, 10, {2});  // blocked: only the handles are collected
  auto v = verify(k);
  EXPECT_TRUE(v->consistent()) << v->text();
  EXPECT_TRUE(v->chipStates());
  EXPECT_TRUE(handles->routeHandle(zm(k)->chipInfo(0)->rpfRouteHandle()));

  // Failed (neither blocked nor in progress): expected not programmed.
  Key const f = sg("10.0.0.3", "239.1.1.3");
  // Review has to be on again, or this route would count as blocked and not as failed. The
  // immediate failure also leaves no transaction waiting, so it is not in progress either.
  enableReview();
  c0->failOifSetImmediateIs(true);
  route(f, 10, {3});
  v = verify(f);
  // A failed route is consistent as long as its status admits the failure; consistent means that
  // state and status agree, not that the route is programmed.
  EXPECT_TRUE(v->consistent()) << v->text();
  EXPECT_FALSE(v->chipStates());

  // Dirty and not programmed: no status check, the route waits for the route computation.
  Key const d = sg("10.0.0.4", "239.1.1.4");
  // The immediate output-set failure is still switched on, so this route is not programmed either.
  route(d, 10, {4});
  auto di = table()->dirtyInfoIs();
  // The route's VLAN filter and the dirty VLAN word share bit 0 (1 & 1 is not zero), which makes
  // the route dirty.
  table()->mroute(d)->vlanFilterIs(1);
  di->dirtyVlanIs(1);
  v = verify(d);
  EXPECT_TRUE(v->consistent()) << v->text();
  EXPECT_FALSE(v->chipStates());
}

TEST_F(AsyncVerify, GroupStatusInProgressPassesForAnyExpectedStatus) {
  table();
  start();
  Key const g = Key::makeRouteKeyMcastGroup(Multicast::Group::GroupKey());
  auto *sm = vrfSm();
  auto entry = sm->l2Status()->mcastGroupStatusIs(g);
  entry->statusIs(ProgrammingStatus::inProgress);
  // checkStatus returns the conditions that failed, so an empty list is a match. Programmed is
  // expected and inProgress is stored, yet this passes, because a group still in progress may end
  // in either state.
  EXPECT_TRUE(checkStatus(*sm, g, ProgrammingStatus::programmed, MrouteFailureReason(), nullptr).empty());
  // An output-set failure must show in the group's flags.
  EXPECT_EQ(checkStatus(*sm, g, ProgrammingStatus::programmed, MrouteFailureReason(1), nullptr),
            std::vector<std::string>{"gs->hwFlags().noOifSet()"});
  // A default key has no usable kind. The result is a finding that the caller can report, and the
  // process goes on.
  EXPECT_EQ(checkStatus(*sm, Key(), ProgrammingStatus::programmed, MrouteFailureReason(), nullptr),
            std::vector<std::string>{"0 && \"Unknown RouteKey type\""});
}

TEST_F(AsyncVerify, StatusCheckOfTheL2Kinds) {
  start();
  // This route brings up the state machine used below. It lives on VLAN 10, so the programmer does
  // not touch the statuses written by hand for VLAN 20.
  l2Route(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10)), 10, {1});  // the flood-set programmer
  auto *sm = root()->asyncMrouteSm(L3::VrfName(""));
  L2Status *l2 = sm->l2Status();
  Nivo::EthAddr const mac("01:00:5e:01:01:01");
  Nivo::IpGenAddr const tep("10.1.1.1");
  auto const set = oifSet({1}, 20);
  // VLAN 20 gets a group, a default route and a core-side flood set, but no multihoming flood set;
  // VLAN 30 gets no status at all. The cases below rely on these gaps.
  auto vs = l2->vlanStatusIs(Bridging::VlanId(20));
  vs->ethGroupIs(mac)->status = ProgrammingStatus::programmed;
  vs->ethGroup(mac)->oifSet = set;
  vs->defaultRouteStatus = ProgrammingStatus::programmed;
  vs->defaultRouteOifSet = set;
  vs->vxlanCoreSideFloodsetStatus = ProgrammingStatus::inProgress;
  using P = ProgrammingStatus;
  struct Case {
    char const *what;
    Key key;
    P status;
    std::uint32_t reason;
    std::vector<std::string> findings;
  };
  // Each case gives the key, the expected status, the failure reason and the exact findings. For
  // example, VLAN 30 has no status, so the check stops at "vs" and says nothing of the group; the
  // stored group checked against notPresent gives "!eg".
  for (auto const &c : std::vector<Case>{
           {"group present", Key::makeRouteKeyEthGroup(Bridging::VlanId(20), mac), P::programmed, 0, {}},
           {"group not expected", Key::makeRouteKeyEthGroup(Bridging::VlanId(20), mac), P::notPresent, 0, {"!eg"}},
           {"group of a VLAN without status",
            Key::makeRouteKeyEthGroup(Bridging::VlanId(30), mac),
            P::programmed,
            0,
            {"vs"}},
           {"output-set failure without its flag",
            Key::makeRouteKeyMulticastFloodset(Bridging::VlanId(20)),
            P::programmed,
            1,
            {"vs->defaultRouteHwFlags().noIntfs()"}},
           {"core-side flood set in progress, no set yet",
            Key::makeRouteKeyVxlanCoreSideFloodset(Bridging::VlanId(20)),
            P::inProgress,
            0,
            {}},
           {"no multihoming flood set",
            Key::makeRouteKeyEvpnMultihomeFloodset(Bridging::VlanId(20), tep),
            P::programmed,
            0,
            {"evpnFs"}},
       }) {
    SCOPED_TRACE(c.what);
    // The same set is passed for each case. The core-side case still has no finding although its
    // status holds no set, because it is in progress.
    EXPECT_EQ(checkStatus(*sm, c.key, c.status, MrouteFailureReason(c.reason), set.get()), c.findings);
  }
}

TEST(AsyncRouteHandleCollection, SetOfHandles) {
  auto c = routeHandleCollectionFactory();
  EXPECT_FALSE(c->routeHandleDel(RouteHandle(3)));
  c->routeHandleIs(RouteHandle(3), false);
  // The handle is the key and the flag its value, so a second write with another flag leaves one
  // entry.
  c->routeHandleIs(RouteHandle(3), true);  // overwrites
  EXPECT_EQ(c->routeHandles(), 1u);
  EXPECT_TRUE(c->routeHandleDel(RouteHandle(3)));
  EXPECT_EQ(c->routeHandles(), 0u);
}

TEST_F(AsyncVerify, ReachedThroughTheOperationDispatch) {
  table();
  start();
  route(k, 10, {1});
  completeAll();
  auto out = Zel::call(*vrfSm(), "doVerify",
                       {{"key", Zel::toValue(k)}, {"routeHandleCollection", Vorn::Ptr<Vorn::Node>(handles)}});
  ASSERT_TRUE(out);
  // The dispatch returns a generic node, so the cast also checks the type of the result. The raw
  // pointer is valid only while out holds the node.
  auto const *v = dynamic_cast<MrouteVerification const *>(std::get<Vorn::Ptr<Vorn::Node>>(*out).get());
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->consistent()) << v->text();
  // The route has neither fastdrop nor FRR, so its RPF handle is the only one collected.
  EXPECT_EQ(handles->routeHandles(), 1u);
  auto tv = Zel::call(*vrfSm(), "getInUseTunVersion", {{"key", Zel::toValue(k)}});
  ASSERT_TRUE(tv);
  // All transactions are complete, so no pass is left that could have a tunnel version in
  // progress.
  EXPECT_EQ(vrfSm()->getInProgressTunVersion(k), nullptr);
}

}  // namespace
}  // namespace AsyncTest
