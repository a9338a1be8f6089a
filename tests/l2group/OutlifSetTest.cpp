// The out-LIF group-key sets: which kind-21 groups use each out-LIF, published in the shared-memory
// table from the asynchronous programmer's group statuses, and reconciled with the clients'
// requests when a machine starts on a table an earlier one left.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "l2group/McastOutlifSetSm.h"
#include "state/local/McastGroupConfig.h"
#include "state/route/MrouteTableColl.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "zel/Assert.h"

namespace L2GroupTest {
namespace {

using Fanorel::McastOutlifSetSm;
using Fanorel::PortVlan;
using Fanorel::ProgrammingStatus;
using GroupKey = Multicast::Group::GroupKey;
using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
using Table = std::map<std::uint32_t, std::set<std::uint16_t>>;

constexpr std::uint32_t A = 0x10001, B = 0x10002, C = 0x10003;
GroupKey const g1(21, 1), g2(21, 2), g3(21, 3);

class OutlifSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) { traces.push_back(r.text); });
    Vorn::Platform::traceLevelIs("McastOutlifSetSm", 9);
  }
  void TearDown() override {
    sm = nullptr;
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }

  McastOutlifSetSm &start() {
    sm = McastOutlifSetSm::McastOutlifSetSmIs(l2, clients, table);
    return *sm;
  }
  // A client's request for the key (what start-up reconciles against).
  void request(std::string const &client, GroupKey key) {
    auto dir = clients->entityPtr<Zel::Dir>(client);
    if (!dir) {
      dir = Vorn::make<Zel::Dir>(client);
      dir->entityIs(Vorn::make<Multicast::Group::Config>("ClientConfig"));
      clients->entityIs(dir);
    }
    dir->entityPtr<Multicast::Group::Config>("ClientConfig")->requestIs(key);
  }
  void withdrawRequest(std::string const &client, GroupKey key) {
    clients->entityPtr<Zel::Dir>(client)->entityPtr<Multicast::Group::Config>("ClientConfig")->requestDel(key);
  }
  Vorn::PtrConst<Fanorel::OifSet> oifSet(std::vector<PortVlan> const &members) {
    Fanorel::PortVlanSet s;
    for (auto const &m : members) s.portVlanIs(m);
    return coll->getOifSet(s);
  }
  Vorn::PtrConst<Fanorel::OifSet> outlifs(std::vector<std::uint32_t> const &os) {
    std::vector<PortVlan> members;
    for (auto o : os) members.emplace_back(Nivo::IntfId("Ethernet1"), o);
    return oifSet(members);
  }
  // The asynchronous programmer's answer: status and set, then the response counter.
  Vorn::Ptr<Fanorel::McastGroupStatus> answer(GroupKey key, ProgrammingStatus status,
                                              Vorn::PtrConst<Fanorel::OifSet> set) {
    auto gs = l2->mcastGroupStatusIs(RouteKey::makeRouteKeyMcastGroup(key));
    gs->statusIs(status);
    gs->oifSetIs(std::move(set));
    gs->responseIdInc(1);
    return gs;
  }
  Vorn::Ptr<Fanorel::McastGroupStatus> programmed(GroupKey key, std::vector<std::uint32_t> const &os) {
    return answer(key, ProgrammingStatus::programmed, outlifs(os));
  }
  Table contents() const {
    Table t;
    for (auto const &[o, set] : table->groupKeySetColl()) {
      auto &indexes = t[o];
      for (auto i : set->groupKeyColl()) indexes.insert(i);
    }
    return t;
  }
  std::vector<std::uint32_t> record(GroupKey key) const {
    auto const *r = sm->outlifSetByGroupKey(key);
    return r ? r->outlif() : std::vector<std::uint32_t>{};
  }
  std::size_t traced(std::string const &part) const {
    std::size_t n = 0;
    for (auto const &t : traces) n += t.find(part) != std::string::npos;
    return n;
  }

  Vorn::Ptr<Fanorel::MrouteTableColl> coll = Vorn::make<Fanorel::MrouteTableColl>(Nivo::AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::L2Status> l2 = Fanorel::L2Status::L2StatusIs("");
  Vorn::Ptr<Zel::Dir> clients = Vorn::make<Zel::Dir>("clients");
  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> table =
      Vorn::make<Pelgar::Multicast::McastOutlifSetStatus>("mcastOutlifSetStatus");
  Vorn::Ptr<McastOutlifSetSm> sm;
  std::vector<std::string> traces;
};

TEST_F(OutlifSetTest, ASetGoingABThenNotProgrammedThenAWithdrawsExactlyWhatLeft) {
  start();
  programmed(g1, {A, B});
  EXPECT_EQ(contents(), (Table{{A, {1}}, {B, {1}}}));
  EXPECT_EQ(record(g1), (std::vector<std::uint32_t>{A, B}));

  // Not programmed: both withdrawn, the record kept for the next answer.
  answer(g1, ProgrammingStatus::notProgrammed, outlifs({A, B}));
  EXPECT_TRUE(contents().empty());
  EXPECT_EQ(record(g1), (std::vector<std::uint32_t>{A, B}));

  programmed(g1, {A});
  EXPECT_EQ(contents(), (Table{{A, {1}}}));
  EXPECT_EQ(record(g1), (std::vector<std::uint32_t>{A}));

  // In progress and not present publish what they carry, like programmed; no set withdraws.
  answer(g1, ProgrammingStatus::inProgress, outlifs({B, C}));
  EXPECT_EQ(contents(), (Table{{B, {1}}, {C, {1}}}));
  answer(g1, ProgrammingStatus::notPresent, nullptr);
  EXPECT_TRUE(contents().empty());
}

TEST_F(OutlifSetTest, NothingMovesUntilTheResponseCounterDoes) {
  // Present at start with counter 0, and a new one arriving with counter 0.
  auto early = l2->mcastGroupStatusIs(RouteKey::makeRouteKeyMcastGroup(g1));
  early->statusIs(ProgrammingStatus::programmed);
  early->oifSetIs(outlifs({A}));
  start();
  auto late = l2->mcastGroupStatusIs(RouteKey::makeRouteKeyMcastGroup(g2));
  late->statusIs(ProgrammingStatus::programmed);
  late->oifSetIs(outlifs({B}));
  EXPECT_TRUE(contents().empty());
  EXPECT_EQ(sm->outlifSetByGroupKeyCount(), 0u);

  early->responseIdInc(1);
  EXPECT_EQ(contents(), (Table{{A, {1}}}));
  // A new set alone waits for the counter.
  early->oifSetIs(outlifs({B}));
  EXPECT_EQ(contents(), (Table{{A, {1}}}));
  early->responseIdInc(1);
  late->responseIdInc(1);
  EXPECT_EQ(contents(), (Table{{B, {1, 2}}}));
}

TEST_F(OutlifSetTest, OnlyKind21GroupsWithSixteenBitIndexesAndOutlifMembersArePublished) {
  struct Case {
    char const *name;
    GroupKey key;
    std::vector<PortVlan> members;
    Table published;
    std::uint64_t dropped;
  };
  Nivo::IntfId const eth1("Ethernet1");
  Case const cases[] = {
      {"kind 21", GroupKey(21, 5), {PortVlan(eth1, A)}, {{A, {5}}}, 0},
      {"another kind", GroupKey(4, 5), {PortVlan(eth1, A)}, {}, 0},
      {"index above 16 bits", GroupKey(21, 0x10005), {PortVlan(eth1, A)}, {}, 1},
      {"index 0xFFFF", GroupKey(21, 0xFFFF), {PortVlan(eth1, A)}, {{A, {0xFFFF}}}, 0},
      {"a port on VLAN 10 names no out-LIF", GroupKey(21, 5), {PortVlan(eth1, 10), PortVlan(eth1, B)}, {{B, {5}}}, 0},
      {"VLAN 4095 is no out-LIF either", GroupKey(21, 5), {PortVlan(eth1, 4095)}, {}, 0},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    table->groupKeySetDelAll();
    l2->mcastGroupStatusDelAll();
    traces.clear();
    start();
    answer(c.key, ProgrammingStatus::programmed, oifSet(c.members));
    EXPECT_EQ(contents(), c.published);
    EXPECT_EQ(sm->droppedCount(), c.dropped);
    EXPECT_EQ(traced("index above 16 bits"), c.dropped);
    // A published key keeps a record, empty when its set names no out-LIF.
    EXPECT_EQ(sm->outlifSetByGroupKey(c.key) != nullptr, c.key.kind == 21 && c.dropped == 0);
    sm = nullptr;
  }
}

TEST_F(OutlifSetTest, AnOutlifSharedByTwoGroupsGoesWithTheLastOfThem) {
  start();
  auto s1 = programmed(g1, {A, B});
  auto s2 = programmed(g2, {A});
  EXPECT_EQ(contents(), (Table{{A, {1, 2}}, {B, {1}}}));
  traces.clear();
  l2->mcastGroupStatusDel(s1->key());
  EXPECT_EQ(contents(), (Table{{A, {2}}}));
  EXPECT_EQ(traced("Removed:" + std::to_string(A)), 0u);
  l2->mcastGroupStatusDel(s2->key());
  EXPECT_TRUE(contents().empty());
  EXPECT_EQ(traced("Removed:" + std::to_string(A)), 1u);
}

TEST_F(OutlifSetTest, AGroupStatusThatGoesOrAMachineThatGoesWithdrawsUnlessTestKill) {
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill);
    table->groupKeySetDelAll();
    l2->mcastGroupStatusDelAll();
    start().testKillIs(kill);
    auto s1 = programmed(g1, {A});
    programmed(g2, {B});
    l2->mcastGroupStatusDel(s1->key());
    EXPECT_EQ(contents(), kill ? (Table{{A, {1}}, {B, {2}}}) : (Table{{B, {2}}}));
    sm = nullptr;  // the table outlives the machine
    EXPECT_EQ(contents(), kill ? (Table{{A, {1}}, {B, {2}}}) : Table{});
  }
}

// A machine stopped as if the process had (testKill) leaves its table; the next one reconciles
// it with what the clients still request.
TEST_F(OutlifSetTest, StartReconcilesATableLeftByAStoppedMachine) {
  GroupKey const g4(21, 4);
  request("agentA", g1);
  request("agentA", g2);
  request("agentB", g3);
  request("agentB", g4);
  start().testKillIs(true);
  programmed(g1, {A, B});
  programmed(g2, {B, C});
  programmed(g3, {C});
  programmed(g4, {C});
  sm = nullptr;
  l2->mcastGroupStatusDelAll();
  EXPECT_EQ(contents(), (Table{{A, {1}}, {B, {1, 2}}, {C, {2, 3, 4}}}));

  withdrawRequest("agentA", g2);
  // A directory child that is no directory and a directory without "ClientConfig" hold no keys.
  clients->entityIs(Vorn::make<Multicast::Group::Config>("stray"));
  clients->entityIs(Vorn::make<Zel::Dir>("agentC"));
  traces.clear();
  start();
  EXPECT_EQ(contents(), (Table{{A, {1}}, {B, {1}}, {C, {3, 4}}}));
  EXPECT_EQ(record(g1), (std::vector<std::uint32_t>{A, B}));
  EXPECT_EQ(record(g3), (std::vector<std::uint32_t>{C}));
  EXPECT_FALSE(sm->outlifSetByGroupKey(g2));
  EXPECT_EQ(traced("handleInitialized"), 1u);

  // The first answer with an unchanged set writes nothing; a changed one withdraws from the record.
  auto const writes = [&] {
    std::uint64_t n = table->groupKeySetColl().notifyCount();
    for (auto const &[o, set] : table->groupKeySetColl()) n += set->groupKeyColl().notifyCount();
    return n;
  };
  std::uint64_t const before = writes();
  programmed(g1, {A, B});
  EXPECT_EQ(writes(), before);
  programmed(g3, {A});
  EXPECT_EQ(contents(), (Table{{A, {1, 3}}, {B, {1}}, {C, {4}}}));

  // The machine goes: also what start-up rebuilt for g4, whose answer never came, is withdrawn.
  sm = nullptr;
  EXPECT_TRUE(contents().empty());
}

TEST_F(OutlifSetTest, CorruptionWhileCountingAnEntryReadsAsEmpty) {
  start();
  programmed(g1, {A});
  programmed(g2, {A, B});
  auto const entry = table->groupKeySet(A);  // held: the table lets the entry go
  auto &set = entry->groupKeyColl();
  set.corruptionInjectIs({.onIterStart = true, .once = true});
  programmed(g1, {B});  // g1 leaves A; A's count cannot be read
  EXPECT_EQ(set.corruptionCount(), 1u);
  EXPECT_EQ(contents(), (Table{{B, {1, 2}}}));
}

TEST_F(OutlifSetTest, CorruptionDuringTheStartWalkEndsThatOutlifOnly) {
  // Stale indexes under two out-LIFs; no client requests any of them.
  table->groupKeySetIs(A);
  for (std::uint16_t i : {1, 2, 3}) table->groupKeySet(A)->groupKeyIs(i);
  table->groupKeySetIs(B)->groupKeyIs(4);
  auto const entry = table->groupKeySet(A);
  auto &set = entry->groupKeyColl();
  set.corruptionInjectIs({.onAdvanceAfter = 0, .once = true});  // the walk reads one index of A
  start();
  EXPECT_EQ(set.corruptionCount(), 1u);
  auto const t = contents();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.begin()->first, A);
  EXPECT_EQ(t.begin()->second.size(), 2u);
  EXPECT_EQ(sm->outlifSetByGroupKeyCount(), 0u);

  // An unreadable out-LIF table at start: reported, and nothing is reconciled.
  sm = nullptr;
  table->groupKeySetColl().corruptionInjectIs({.onIterStart = true, .once = true});
  start();
  EXPECT_EQ(table->groupKeySetColl().corruptionCount(), 1u);
  EXPECT_EQ(contents(), t);
}

TEST_F(OutlifSetTest, AnUnreadableEntryIsLeftAsItIsAndCounted) {
  start();
  programmed(g1, {A});
  table->groupKeySetColl().corruptionInjectIs({.onLookup = true, .once = true});
  programmed(g2, {A});
  EXPECT_EQ(sm->droppedCount(), 1u);
  EXPECT_EQ(table->groupKeySetColl().corruptionCount(), 1u);
  EXPECT_EQ(contents(), (Table{{A, {1}}}));
  // The next answer publishes it.
  programmed(g2, {A});
  EXPECT_EQ(contents(), (Table{{A, {1, 2}}}));
}

TEST_F(OutlifSetTest, AReplacedMachineLeavesWhatItsSuccessorOnTheSameTableHolds) {
  request("agentA", g1);
  request("agentA", g2);
  start();
  programmed(g1, {A});
  programmed(g2, {B});
  // The successor follows another L2 status in which only g1 is answered.
  auto const l2b = Fanorel::L2Status::L2StatusIs("");
  auto gs = l2b->mcastGroupStatusIs(RouteKey::makeRouteKeyMcastGroup(g1));
  gs->statusIs(ProgrammingStatus::programmed);
  gs->oifSetIs(outlifs({A}));
  gs->responseIdInc(1);
  auto const successor = McastOutlifSetSm::McastOutlifSetSmIs(l2b, clients, table);
  sm->successorIs(successor.get());
  sm = nullptr;
  EXPECT_EQ(contents(), (Table{{A, {1}}, {B, {2}}}));
  EXPECT_EQ(successor->outlifSetByGroupKey(g2)->outlif(), (std::vector<std::uint32_t>{B}));
}

}  // namespace
}  // namespace L2GroupTest
