// The group programmer under an asynchronous programmer: its default-VRF machine's group statuses
// become the clients' answers and the out-LIF group-key sets, and the programmer follows that
// machine appearing, going and being replaced.

#include <map>
#include <set>

#include "GroupFixture.h"
#include "chip/SimAsyncSwitchChip.h"
#include "programmer/async/AsyncMrouteProgrammer.h"
#include "state/route/MrouteReviewConfig.h"
#include "tumo/Clock.h"

namespace L2GroupTest {
namespace {

using Fanorel::ProgrammingStatus;
using Table = std::map<std::uint32_t, std::set<std::uint16_t>>;

constexpr std::uint32_t A = 0x10001, B = 0x10002;
GroupKey const g1(21, 1), g2(21, 2);
L3::VrfName const defaultVrf("default");

// An asynchronous programmer root over a route-table collection of its own: its default-VRF
// machine programs nothing, and the tests write its group statuses as it would.
struct AsyncSide {
  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::AsyncFabric> fabric = Fanorel::AsyncFabric::AsyncFabricIs("fabric");
  Vorn::Ptr<Fanorel::AsyncMrouteRootSm::HwStatus> mfib = Vorn::make<Fanorel::AsyncMrouteRootSm::HwStatus>("hw");
  Vorn::Ptr<IntfVlanId::Table> ivt = Vorn::make<IntfVlanId::Table>("intfVlanId");
  Vorn::Ptr<Fanorel::MrouteReviewConfig> review = Vorn::make<Fanorel::MrouteReviewConfig>();
  Vorn::Ptr<Fanorel::AsyncMrouteRootSm::PimIntfStatus> pim =
      Vorn::make<Fanorel::AsyncMrouteRootSm::PimIntfStatus>("pim");
  Vorn::Ptr<Fanorel::AsyncMrouteRootSm> root;

  explicit AsyncSide(Vorn::Ptr<Multicast::Group::Status> const &groups) {
    review->reviewFreqIs(Fanorel::MrouteReviewFreq::mrouteReviewEnabled);
    root = Fanorel::AsyncMrouteRootSm::AsyncMrouteRootSmIs(Zel::ActivityFacility::clock(), fabric, coll, mfib, ivt,
                                                            review, pim, groups);
  }
  void defaultMachineIs(bool present) {
    if (present)
      coll->vrfMrouteTableIs(defaultVrf);
    else
      coll->vrfMrouteTableDel(defaultVrf);
  }
  Fanorel::L2Status *l2() const {
    auto *m = root->asyncMrouteSm(defaultVrf);
    return m ? m->l2Status() : nullptr;
  }
};

class GroupAnswerTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    async = std::make_unique<AsyncSide>(status);
  }
  void TearDown() override {
    GroupFixture::TearDown();
    async.reset();
  }
  Fanorel::McastGroupProgrammerSm &startAsync() {
    sm = programmer->mcastGroupProgrammerSmIs(configDir, status, outlifs, coll, async->root, helper, config,
                                              changeSet);
    return *sm;
  }
  // The asynchronous programmer's answer for a group, values first and the counter last.
  Vorn::Ptr<Fanorel::McastGroupStatus> programmed(GroupKey key, std::vector<std::uint32_t> const &os,
                                                  std::uint32_t multicastId = 100) {
    auto gs = async->l2()->mcastGroupStatusIs(groupRoute(key));
    Fanorel::PortVlanSet set;
    for (auto o : os) set.portVlanIs(PortVlan(eth(1), o));
    gs->statusIs(ProgrammingStatus::programmed);
    gs->oifSetIs(coll->getOifSet(set));
    gs->successIs(true);
    gs->multicastIdIs(multicastId);
    gs->requestIdIs(route(key) ? route(key)->mcastGroupRequestId() : 0);
    gs->responseIdInc(1);
    return gs;
  }
  Table published() const {
    Table t;
    for (auto const &[o, set] : outlifs->groupKeySetColl())
      for (auto i : set->groupKeyColl()) t[o].insert(i);
    return t;
  }

  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> outlifs =
      Vorn::make<Pelgar::Multicast::McastOutlifSetStatus>("mcastOutlifSetStatus");
  std::unique_ptr<AsyncSide> async;
};

// Records the order in which an answer's attributes change.
class AnswerWrites final : public Zel::NotifieeConst {
 public:
  explicit AnswerWrites(Multicast::Group::Response const *r) : Zel::NotifieeConst(r) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override { order.push_back(attr->name); }
  std::vector<std::string> order;
};

TEST_F(GroupAnswerTest, AnAnswerCopiesTheStatusValuesWithTheResponseIdLast) {
  async->defaultMachineIs(true);
  request("agentA", g1, 3, {PortVlan(eth(1), A)});
  startAsync();
  auto const watched = status->responseIs(g1);
  auto const writes = Vorn::make<AnswerWrites>(watched.get());

  // A status whose four values are zero: the entry exists, nothing is written into it.
  auto gs = async->l2()->mcastGroupStatusIs(groupRoute(g1));
  ASSERT_TRUE(sm->mcastGroupStatusHas(groupRoute(g1)));
  EXPECT_TRUE(writes->order.empty());
  // Values alone wait for the counter.
  gs->successIs(true);
  gs->multicastIdIs(100);
  gs->requestIdIs(3);
  EXPECT_TRUE(writes->order.empty());
  gs->responseIdIs(7);
  auto const r = status->response(g1);
  ASSERT_EQ(r, watched);
  EXPECT_TRUE(r->success());
  EXPECT_EQ(r->multicastId(), 100u);
  EXPECT_EQ(r->requestId(), 3u);
  EXPECT_EQ(r->responseId(), 7u);
  EXPECT_EQ(writes->order, (std::vector<std::string>{"success", "multicastId", "requestId", "responseId"}));
  writes->notificationActiveIs(false);

  // An all-zero status of a key without an answer creates the entry, empty.
  async->l2()->mcastGroupStatusIs(groupRoute(g2));
  ASSERT_TRUE(status->response(g2));
  EXPECT_EQ(status->response(g2)->responseId(), 0u);
  EXPECT_FALSE(status->response(g2)->success());

  // An answer already there (an earlier life's) keeps its values under an all-zero status.
  GroupKey const g3(21, 3);
  auto const left = status->responseIs(g3);
  left->successIs(true);
  left->multicastIdIs(55);
  left->requestIdIs(4);
  left->responseIdIs(9);
  async->l2()->mcastGroupStatusIs(groupRoute(g3));
  ASSERT_TRUE(sm->mcastGroupStatusHas(groupRoute(g3)));
  ASSERT_EQ(status->response(g3), left);
  EXPECT_TRUE(left->success());
  EXPECT_EQ(left->multicastId(), 55u);
  EXPECT_EQ(left->requestId(), 4u);
  EXPECT_EQ(left->responseId(), 9u);
}

TEST_F(GroupAnswerTest, AStatusThatLeavesRemovesItsAnswerAndOutlifsUnlessTestKill) {
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill);
    status->responseDelAll();
    async->defaultMachineIs(true);
    request("agentA", g1, 1, {PortVlan(eth(1), A)});
    startAsync().testKillIs(kill);
    programmed(g1, {A});
    ASSERT_TRUE(status->response(g1));
    EXPECT_EQ(published(), (Table{{A, {1}}}));
    async->l2()->mcastGroupStatusDel(groupRoute(g1));
    EXPECT_EQ(bool(status->response(g1)), kill);
    EXPECT_EQ(published(), kill ? (Table{{A, {1}}}) : Table{});
    EXPECT_FALSE(sm->mcastGroupStatusHas(groupRoute(g1)));
    programmer->mcastGroupProgrammerSmDel();
    sm = nullptr;
    async->defaultMachineIs(false);
    outlifs->groupKeySetDelAll();
  }
}

TEST_F(GroupAnswerTest, TheDefaultMachineAppearingAndGoingAttachesAndDetachesTheAnswers) {
  request("agentA", g1, 1, {PortVlan(eth(1), A)});
  traceOn(1);
  startAsync();
  // No default-VRF machine: no L2 status, no out-LIF machine, no director copy; the route is made.
  EXPECT_EQ(traced("AsyncMrouteSm doesn't exist for  ( default )"), 1u);
  EXPECT_FALSE(sm->l2Status());
  EXPECT_FALSE(sm->mcastOutlifSetSm());
  EXPECT_FALSE(sm->routeDirector());
  EXPECT_FALSE(sm->reviewSetUp());
  ASSERT_TRUE(route(g1));

  // The machine comes with a status already answered; the next default-table notice attaches.
  async->defaultMachineIs(true);
  programmed(g1, {A}, 55);
  unsigned const clones = host->clones;
  std::uint32_t const version = route(g1)->version();
  sm->handleAsyncMrouteSm(defaultVrf);
  EXPECT_EQ(sm->l2Status().get(), async->l2());
  ASSERT_TRUE(sm->mcastOutlifSetSm());
  EXPECT_EQ(traced("Initialized L2 Status"), 1u);
  EXPECT_EQ(status->response(g1)->multicastId(), 55u);
  EXPECT_EQ(published(), (Table{{A, {1}}}));
  EXPECT_EQ(host->clones, clones + 1);
  EXPECT_EQ(route(g1)->version(), version + 1);  // set up again with the fresh copy
  EXPECT_EQ(ports(g1), (std::vector<Nivo::IntfId>{eth(1)}));

  // The machine goes: the out-LIF machine with it (its out-LIFs withdrawn); routes and answers stay.
  async->defaultMachineIs(false);
  sm->handleAsyncMrouteSm(defaultVrf);
  EXPECT_FALSE(sm->l2Status());
  EXPECT_FALSE(sm->mcastOutlifSetSm());
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(status->response(g1));
  EXPECT_TRUE(route(g1));
  EXPECT_TRUE(sm->mcastGroupStatusHas(groupRoute(g1)));  // the reactor keeps following its status
}

TEST_F(GroupAnswerTest, AttachingAgainKeepsTheOutlifMachineAndTheReactors) {
  async->defaultMachineIs(true);
  request("agentA", g1, 1, {PortVlan(eth(1), A)});
  startAsync();
  programmed(g1, {A});
  auto const outlifSm = sm->mcastOutlifSetSm();
  auto const *reactor = sm->mcastGroupStatus(groupRoute(g1));
  auto const director = sm->routeDirector();
  std::uint32_t const version = route(g1)->version();
  sm->handleAsyncMrouteSm(defaultVrf);
  EXPECT_EQ(sm->mcastOutlifSetSm(), outlifSm);
  EXPECT_EQ(sm->mcastGroupStatus(groupRoute(g1)), reactor);
  EXPECT_NE(sm->routeDirector(), director);
  EXPECT_EQ(route(g1)->version(), version + 1);
  EXPECT_EQ(published(), (Table{{A, {1}}}));

  // A statusless L2 status keeps the reactors; another one drops those it lacks.
  sm->l2StatusIs(nullptr);
  EXPECT_TRUE(sm->mcastGroupStatusHas(groupRoute(g1)));
  auto const other = Fanorel::L2Status::L2StatusIs("");
  sm->l2StatusIs(other);
  EXPECT_FALSE(sm->mcastGroupStatusHas(groupRoute(g1)));
  EXPECT_FALSE(status->response(g1));
}

TEST_F(GroupAnswerTest, ANewDefaultMachineGetsANewOutlifMachineThatKeepsWhatThePreviousPublished) {
  async->defaultMachineIs(true);
  request("agentA", g1, 1, {PortVlan(eth(1), A)});
  startAsync();
  programmed(g1, {A});
  auto const *first = sm->mcastOutlifSetSm().get();
  async->defaultMachineIs(false);
  async->defaultMachineIs(true);  // another machine, with an L2 status of its own
  sm->handleAsyncMrouteSm(defaultVrf);
  ASSERT_TRUE(sm->mcastOutlifSetSm());
  EXPECT_NE(sm->mcastOutlifSetSm().get(), first);
  EXPECT_EQ(sm->l2Status().get(), async->l2());
  // The new machine took the table up from what the first one left; the first one's teardown left it.
  EXPECT_EQ(published(), (Table{{A, {1}}}));
  EXPECT_EQ(sm->mcastOutlifSetSm()->outlifSetByGroupKey(g1)->outlif(), (std::vector<std::uint32_t>{A}));
  programmed(g1, {A});
  EXPECT_EQ(published(), (Table{{A, {1}}}));
  EXPECT_EQ(status->response(g1)->responseId(), 1u);
}

TEST_F(GroupAnswerTest, AReplacedMachineKeepsTheRoutesAnswersAndOutlifsOfTheKeysItsSuccessorServes) {
  async->defaultMachineIs(true);
  request("agentA", g1, 1, {PortVlan(eth(1), A)});
  request("agentA", g2, 1, {PortVlan(eth(1), B)});
  startAsync();
  programmed(g1, {A});
  programmed(g2, {B});
  auto const before = route(g1);
  changeSet = Vorn::make<Fanorel::DirtyChangeSet>();  // other inputs: a new machine
  auto const *old = sm.get();
  startAsync();
  ASSERT_NE(sm.get(), old);
  runUntilIdle();
  EXPECT_EQ(route(g1), before);
  EXPECT_FALSE(before->markedForDeletion());
  EXPECT_TRUE(status->response(g1));
  EXPECT_TRUE(status->response(g2));
  EXPECT_EQ(published(), (Table{{A, {1}}, {B, {2}}}));

  // The successor serves them: a new answer moves the table as usual.
  programmed(g2, {A});
  EXPECT_EQ(published(), (Table{{A, {1, 2}}}));
}

// The asynchronous programmer's setting in builder mode has no review of this machine: a withdrawn
// request's route leaves the table at once, also with a default-VRF machine.
TEST_F(GroupAnswerTest, AWithdrawnRequestsRouteLeavesTheTableAtOnce) {
  async->defaultMachineIs(true);
  request("agentA", g1, 1, {PortVlan(eth(1), A)});
  startAsync();
  EXPECT_FALSE(sm->reviewSetUp());
  clientConfig("agentA")->requestDel(g1);
  EXPECT_FALSE(route(g1));
  EXPECT_TRUE(sm->grpKeyToClient().empty());
}

// An agent restart: the programmer stops as if the process had (testKill), leaving routes, answers
// and the shared-memory table; the process's own state goes; a client withdraws meanwhile; the
// next programmer reconciles the table.
TEST_F(GroupAnswerTest, ARestartReconcilesTheTableLeftByATestKillStop) {
  async->defaultMachineIs(true);
  request("agentA", g1, 1, {PortVlan(eth(1), A)});
  request("agentB", g2, 1, {PortVlan(eth(1), A), PortVlan(eth(1), B)});
  startAsync();
  programmed(g1, {A});
  programmed(g2, {A, B});
  sm->testKillIs(true);
  sm = nullptr;
  programmer->mcastGroupProgrammerSmDel();
  EXPECT_TRUE(route(g1));
  EXPECT_TRUE(status->response(g2));
  EXPECT_EQ(published(), (Table{{A, {1, 2}}, {B, {2}}}));

  // What lived in the process goes with it; the shared-memory table and the clients stay.
  table->mrouteDelAll();
  async->l2()->mcastGroupStatusDelAll();
  clientConfig("agentB")->requestDel(g2);
  startAsync();
  EXPECT_EQ(published(), (Table{{A, {1}}}));
  EXPECT_EQ(sm->mcastOutlifSetSm()->outlifSetByGroupKey(g1)->outlif(), (std::vector<std::uint32_t>{A}));
  EXPECT_FALSE(sm->mcastOutlifSetSm()->outlifSetByGroupKey(g2));
  programmed(g1, {A});
  EXPECT_EQ(published(), (Table{{A, {1}}}));
}

// The whole road on the programming side: the asynchronous programmer programs the group routes on
// simulated chips and answers them; the programmer copies the answers and publishes the out-LIFs.
TEST_F(GroupAnswerTest, TheAsynchronousProgrammerAnswersTheGroupRoutesItPrograms) {
  auto const chip = Vorn::make<Fanorel::SimAsyncSwitchChip>("chip0", 0, false);
  async->fabric->chipIs(chip);
  auto const review = Vorn::make<Fanorel::MrouteReviewConfig>();
  review->reviewFreqIs(Fanorel::MrouteReviewFreq::mrouteReviewEnabled);
  auto const asyncProgrammer = Fanorel::asyncMrouteProgrammerFactory("asyncProgrammer");
  auto const root = asyncProgrammer->rootSmIs(Zel::ActivityFacility::clock(), async->fabric, coll, async->mfib,
                                              async->ivt, review, async->pim, status);
  request("agentA", g1, 4, {PortVlan(eth(1), A), PortVlan(eth(2), B)});
  request("agentB", g2, 9, {PortVlan(eth(1), 10)});
  sm = programmer->mcastGroupProgrammerSmIs(configDir, status, outlifs, coll, root, helper, config, changeSet);
  ASSERT_TRUE(sm->l2Status());
  ASSERT_TRUE(status->response(g1));  // in progress: the entry, still empty
  EXPECT_EQ(status->response(g1)->responseId(), 0u);
  chip->doSetAllOifSetXacts(Tumo::XactResult::success);

  ASSERT_TRUE(status->response(g1));
  EXPECT_TRUE(status->response(g1)->success());
  EXPECT_NE(status->response(g1)->multicastId(), 0u);
  EXPECT_EQ(status->response(g1)->requestId(), 4u);
  EXPECT_EQ(status->response(g1)->responseId(), 1u);
  EXPECT_EQ(status->response(g2)->requestId(), 9u);
  EXPECT_EQ(published(), (Table{{A, {1}}, {B, {1}}}));  // g2's port on VLAN 10 names no out-LIF

  // The withdrawn request's route goes at once; its status, answer and out-LIFs follow.
  clientConfig("agentA")->requestDel(g1);
  EXPECT_FALSE(route(g1));
  EXPECT_FALSE(status->response(g1));
  EXPECT_TRUE(published().empty());
  programmer->mcastGroupProgrammerSmDel();
  sm = nullptr;
  asyncProgrammer->rootSmDel();
}

}  // namespace
}  // namespace L2GroupTest
