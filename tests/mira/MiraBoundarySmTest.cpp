// The route side of boundary fastdrops: recorded flows become boundary routes with a fastdrop
// entry per VLAN, the review refreshes the entries that marks concern, the ageing removes flows
// whose poll time is too old, and the trie query.

#include <map>
#include <set>

#include "MiraFixture.h"
#include "mira/MiraBoundarySm.h"
#include "state/local/BoundaryFastdropStatus.h"

namespace MiraTest {
namespace {

using Fanorel::BoundaryMroute;
using Fanorel::DirtyInfo;
using Fanorel::MiraBoundarySm;
namespace Bfd = Fanorel::BoundaryFastdrop;

Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }
Nivo::IntfId intf(char const *n) { return Nivo::IntfId(n); }
RouteKey bkey(char const *s, char const *g) {
  return RouteKey(Nivo::IpGenPrefix(addr(s), 32), Nivo::IpGenPrefix(addr(g), 32));
}

// Fixture for driving the boundary machine without the real port-set computation. A test edits
// `ports`, marks a VLAN, port or LAG through `changeSet`, runs the review, and reads the result
// from the route's entry. The counter `computed` tells how many entries were refreshed, so
// comparing it before and after a review shows which marks reached which entries.
class MiraBoundarySmTest : public MiraFixture {
 protected:
  void SetUp() override {
    MiraFixture::SetUp();
    intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanId");
    // Only Vlan10 and Vlan20 are mapped here, each to the VLAN of its own number. A flow needs
    // this mapping to find the VLAN of its fastdrop entry.
    intfVlanIdTable->internalVlanIdIs(intf("Vlan10"), Bridging::VlanIdOrNone(10));
    intfVlanIdTable->internalVlanIdIs(intf("Vlan20"), Bridging::VlanIdOrNone(20));
    bfs = Bfd::Status::StatusIs(L3::VrfName("red"));
    makeMira();
    // This has to follow makeMira(), because it reads and replaces the computations held by
    // `mira`.
    installPorts();
  }
  void TearDown() override {
    // The test's own reference to the machine goes first, before the base fixture takes down the
    // objects the machine was built on.
    sm = nullptr;
    MiraFixture::TearDown();
  }

  // The stand-in of the PV-set construction: each VLAN floods to the ports the test gives it.
  void installPorts() {
    // The whole set of computations is copied, one member is replaced, and the set is written
    // back, so the other computations stay as the fixture made them.
    auto c = mira->pvSetComputations();
    c.boundary = [this](Mira &, RouteKey const &, Bridging::VlanId vlan, Bridging::VlanIdOrNone) {
      ++computed;
      Mira::BoundaryPvSet r;
      // A VLAN without an entry in `ports` gets an empty list from the map's operator[], hence an
      // empty port set rather than an error.
      for (auto const &p : ports[vlan.value()]) {
        r.pvSet.portVlanIs(Fanorel::PortVlan(intf(p.c_str()), vlan));
        // The filter must gather one bit for each port of the set. A later VLAN-port mark finds
        // the route through these bits, so a port left out here would make its marks miss the
        // entry.
        r.vlanPortFilter |= DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(vlan), intf(p.c_str()));
      }
      return r;
    };
    mira->pvSetComputationsIs(c);
  }
  // Records the key of every refresh in `into` (while `*on`, when given), then computes as before.
  void recordRefreshes(std::multiset<RouteKey> &into, bool const *on = nullptr) {
    auto c = mira->pvSetComputations();
    // The computation installed before is kept in `inner` and called from the new one, so ports
    // and `computed` go on working and several recorders can be stacked. `into` and `on` are held
    // by reference and pointer and must outlive the computations that follow.
    c.boundary = [&into, on, inner = c.boundary](Mira &m, RouteKey const &k, Bridging::VlanId v,
                                                  Bridging::VlanIdOrNone a) {
      if (!on || *on) into.insert(k);
      return inner(m, k, v, a);
    };
    mira->pvSetComputationsIs(c);
  }
  void start() {
    // Flows already in `bfs` are taken up during this call, so a test may record flows before or
    // after it.
    sm = mira->miraBoundarySmIs(L3::VrfName("red"), table, mira.get(), status, intfVlanIdTable, bfs, changeSet);
  }
  // Runs the suspended lap to its end (at most 20 runs): one lap more than `laps`, no bookmarks.
  void finishLap(std::uint32_t laps) {
    // The bound turns a lap that cannot finish into a failed expectation instead of an endless
    // loop. Callers pass the lap count read before the lap began, and an interrupted lap still
    // counts once.
    unsigned runs = 0;
    while (sm->reviewInProgress() && runs++ < 20) sm->doReview();
    EXPECT_FALSE(sm->reviewInProgress());
    EXPECT_EQ(sm->review(), laps + 1);
    EXPECT_TRUE(sm->currentBookmark().isEmpty());
    EXPECT_TRUE(sm->startingBookmark().isEmpty());
  }
  // The flow of sgKey(n) on the interface.
  void recordFlow(char const *i, unsigned n) {
    auto const k = sgKey(n);
    bfs->fastdropIs(intf(i))->groupIs(k.groupAddr())->sourceIs(k.sourceAddr());
  }
  void record(char const *i, char const *s, char const *g) { bfs->fastdropIs(intf(i))->groupIs(addr(g))->sourceIs(addr(s)); }
  // Unlike record(), this only looks up the interface entry and the group and dereferences both,
  // so the flow must have been recorded and not yet removed.
  void forget(char const *i, char const *s, char const *g) { bfs->fastdrop(intf(i))->group(addr(g))->sourceDel(addr(s)); }
  Vorn::Ptr<BoundaryMroute> route(char const *s, char const *g) const { return table->boundaryMroute(bkey(s, g)); }
  // Zero stands for three cases: no route, no entry on the VLAN, or an entry with an empty set.
  // Tests that must tell them apart look at the route itself.
  std::size_t members(char const *s, char const *g, std::uint16_t vlan) const {
    auto const r = route(s, g);
    auto const set = r ? r->fastdrop(Bridging::VlanId(vlan)) : nullptr;
    return set ? set->value().size() : 0;
  }
  // Runs the loop until the review is idle, at most `turns` turns.
  void settle(unsigned turns = 1000) {
    // Both conditions are needed: a suspended lap is in progress, while a kicked one that has not
    // started is only pending on the timer. A turn moves the clock by 0.05 s, so the default bound
    // is 50 s of loop time.
    for (unsigned n = 0; n < turns && (sm->reviewInProgress() || sm->reviewTimer()->reviewPending()); ++n) {
      Tumo::eventLoop().advanceTime(0.05);
    }
  }

  Vorn::Ptr<Bfd::Status> bfs;
  Vorn::Ptr<MiraBoundarySm> sm;
  // These defaults explain the expected set sizes: an entry on VLAN 10 has 2 members and one on
  // VLAN 20 has 1, until a test adds or removes a port.
  std::map<std::uint16_t, std::vector<std::string>> ports{{10, {"Ethernet1", "Ethernet2"}}, {20, {"Ethernet3"}}};
  // Counts computations, not changes: a refresh that yields the same set adds one as well.
  unsigned computed = 0;
};

TEST_F(MiraBoundarySmTest, ARecordedFlowGetsItsBoundaryRouteOnEachVlanAndLosesItWithTheLastEntry) {
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  auto const r = route("10.1.1.1", "239.1.1.1");
  ASSERT_TRUE(r);
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 2u);
  EXPECT_EQ(r->vlanFilter(), DirtyInfo::vlanBit(Bridging::VlanIdOrNone(10)));

  record("Vlan20", "10.1.1.1", "239.1.1.1");
  // The same flow on a second interface adds an entry to the existing route, so `r` from above
  // still refers to it.
  EXPECT_EQ(r->fastdropCount(), 2u);
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 20), 1u);
  EXPECT_EQ(sm->fastdropCount(), 2u);

  forget("Vlan10", "10.1.1.1", "239.1.1.1");
  EXPECT_EQ(r->fastdropCount(), 1u);
  // Removing one VLAN's entry must also take its bit out of the route's filter; only the bit of
  // VLAN 20 is left.
  EXPECT_EQ(r->vlanFilter(), DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20)));
  forget("Vlan20", "10.1.1.1", "239.1.1.1");
  EXPECT_FALSE(route("10.1.1.1", "239.1.1.1"));
  EXPECT_EQ(sm->fastdropCount(), 0u);

  // Removals that find nothing change nothing.
  sm->doDelBoundaryFastdrop(addr("10.1.1.1"), addr("ff0e::1"), Bridging::VlanId(10));
  // The group is valid here but the flow was not recorded, so the key finds no route. The call
  // must not create one on its way to deleting it.
  sm->doDelBoundaryFastdrop(addr("10.9.9.9"), addr("239.1.1.1"), Bridging::VlanId(10));
  EXPECT_EQ(table->boundaryMrouteCount(), 0u);
}

TEST_F(MiraBoundarySmTest, TheFactoryBuildsTheMachineSwitchedOn) {
  // The factory is called directly instead of start(), so this checks that a machine it returns is
  // already listening, with no further call to switch it on.
  sm = Fanorel::miraBoundarySmFactory(L3::VrfName("red"), table, mira.get(), status, intfVlanIdTable, bfs, changeSet);
  ASSERT_TRUE(sm);
  EXPECT_TRUE(sm->initialized());
  EXPECT_TRUE(sm->notificationActive());
  EXPECT_EQ(sm->dirtyChangeSet(), changeSet);
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 2u) << "it follows the status";
}

// The review's record and timers: kept when present, a timer re-parameterised in place on its own
// reactor and replaced on another, and after a removal made again with the machine's parameters.
TEST_F(MiraBoundarySmTest, TheReviewsRecordAndTimersAreKeptReplacedAndMadeAgain) {
  start();
  settle();
  auto const kept = sm->dirtyInfo();
  ASSERT_TRUE(kept);
  EXPECT_EQ(sm->dirtyInfoIs(), kept);
  auto *const timer = sm->reviewTimer();
  auto *const clock = timer->reactor();
  // The reactor is the timer's own, so the same object comes back with new parameters, and
  // pointers to it stay valid.
  EXPECT_EQ(sm->reviewTimerIs(clock, 2.0, 8, 0.02, 0.1), timer);
  EXPECT_EQ(timer->fillInterval(), 2.0);
  EXPECT_EQ(timer->maxCredits(), 8u);
  EXPECT_EQ(timer->minDelay(), 0.02);
  EXPECT_EQ(timer->maxDelay(), 0.1);
  auto *const pollReactor = sm->fastdropPollReviewTimer()->reactor();
  // A timer cannot move between reactors, so a different one yields a new object. Use the returned
  // pointer from here on, not one obtained earlier.
  auto *const moved = sm->fastdropPollReviewTimerIs(clock, 1.0, 4, 0.1, 1.0);
  EXPECT_EQ(moved->reactor(), clock) << "another reactor: a new timer";
  EXPECT_EQ(sm->fastdropPollReviewTimerIs(pollReactor, 1.0, 4, 0.1, 1.0)->reactor(), pollReactor);

  EXPECT_EQ(sm->dirtyInfoDel(), kept);
  EXPECT_EQ(sm->reviewTimerDel().get(), timer);
  EXPECT_FALSE(sm->dirtyInfo());
  EXPECT_EQ(sm->reviewTimer(), nullptr);
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  // The port is added after the flow was recorded with 2 members and before the mark, so the third
  // member can only come from the review.
  ports[10].push_back("Ethernet4");
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  ASSERT_NE(sm->reviewTimer(), nullptr) << "the kick made it again";
  EXPECT_EQ(sm->reviewTimer()->reactor(), clock);
  // The timer made again takes the machine's constants, not the 8 credits and 0.1 s set on the
  // removed one above.
  EXPECT_EQ(sm->reviewTimer()->maxCredits(), MiraBoundarySm::maxCredits);
  EXPECT_EQ(sm->reviewTimer()->maxDelay(), MiraBoundarySm::maxDelay);
  settle();
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 3u) << "the review ran on a new record";
  EXPECT_TRUE(sm->dirtyInfo());
}

// A route's computation skips its deletions while they are idle: never while a route or a
// waiting flow could lose an entry, nor while the deletion's trace would show the call.
TEST_F(MiraBoundarySmTest, DeletionsAreIdleOnlyWithoutBoundaryRoutesWaitingFlowsAndTrace) {
  // With room for one entry, the first flow below takes it and the second is refused and waits,
  // which gives both states that keep deletions live.
  mfibConfig->fastdropLimitIs(1);
  start();
  settle();
  EXPECT_TRUE(sm->delBoundaryFastdropIdle());
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  EXPECT_FALSE(sm->delBoundaryFastdropIdle());
  record("Vlan10", "10.1.1.2", "239.1.1.1");
  ASSERT_EQ(sm->refusedFlowCount(), 1u);
  // The waiting flow alone keeps the deletions live once the route is gone.
  table->boundaryMrouteDel(bkey("10.1.1.1", "239.1.1.1"));
  ASSERT_EQ(table->boundaryMrouteCount(), 0u);
  EXPECT_FALSE(sm->delBoundaryFastdropIdle());
  // A deletion reaches flows that have no route too: it takes the waiting flow off the refused
  // ones. Were deletions skipped as idle at this point, the flow would keep waiting for an entry
  // it no longer wants.
  sm->doDelBoundaryFastdrop(addr("10.1.1.2"), addr("239.1.1.1"), Bridging::VlanId(10));
  ASSERT_EQ(sm->refusedFlowCount(), 0u);
  EXPECT_TRUE(sm->delBoundaryFastdropIdle());

  // Tracing alone makes the deletions count as live, though there is neither a route nor a waiting
  // flow at this point.
  traceOn("Mira::BoundarySm", 4);
  EXPECT_FALSE(sm->delBoundaryFastdropIdle());
  Vorn::Platform::traceReset();
  EXPECT_TRUE(sm->delBoundaryFastdropIdle());
}

TEST_F(MiraBoundarySmTest, FlowsRecordedBeforeTheMachineStartsAreEnforcedAtOnce) {
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan20", "10.1.1.2", "239.1.1.2");
  // No loop turn follows, so the entries checked below must be made inside the start itself and
  // not by a later review.
  start();
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 2u);
  EXPECT_EQ(members("10.1.1.2", "239.1.1.2", 20), 1u);
}

TEST_F(MiraBoundarySmTest, AnEntryRemovedWholeOrAGroupRemovedWithItsSourcesTakesTheirFastdrops) {
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan10", "10.1.1.2", "239.1.1.1");
  record("Vlan10", "10.1.1.3", "239.1.1.3");
  // The group goes with its sources in one step, without a removal for each source. The machine
  // has to drop both flows of the group and leave the one of 239.1.1.3.
  bfs->fastdrop(intf("Vlan10"))->groupDel(addr("239.1.1.1"));
  EXPECT_FALSE(route("10.1.1.1", "239.1.1.1"));
  EXPECT_FALSE(route("10.1.1.2", "239.1.1.1"));
  EXPECT_TRUE(route("10.1.1.3", "239.1.1.3"));
  bfs->fastdropDel(intf("Vlan10"));
  EXPECT_EQ(table->boundaryMrouteCount(), 0u);
  EXPECT_FALSE(sm->boundaryFastdropHas(intf("Vlan10")));
}

TEST_F(MiraBoundarySmTest, WithStarGSupportGroupsMakeTheStarGRouteAndSourcesAreIgnored) {
  // The flag is set before the start, so the machine sees it when it first decides whether groups
  // or sources make routes.
  bfs->hwMulticastStarGSupportedIs(true);
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  // Recording one source created the group as well, and the group alone makes this route. That is
  // why the removal below is of the group and not of the source.
  EXPECT_TRUE(route("0.0.0.0", "239.1.1.1"));
  EXPECT_FALSE(route("10.1.1.1", "239.1.1.1"));
  bfs->fastdrop(intf("Vlan10"))->groupDel(addr("239.1.1.1"));
  EXPECT_FALSE(route("0.0.0.0", "239.1.1.1"));
}

TEST_F(MiraBoundarySmTest, AnInterfaceThatLostItsVlanMappingStillRemovesItsFlows) {
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  intfVlanIdTable->internalVlanIdDel(intf("Vlan10"));
  // The machine answers from its own copy of the mapping, since the table no longer has one.
  // Without the copy it could not tell which VLAN's entry to remove.
  EXPECT_EQ(sm->localIntfVlanId(intf("Vlan10")), Bridging::VlanIdOrNone(10));
  forget("Vlan10", "10.1.1.1", "239.1.1.1");
  EXPECT_FALSE(route("10.1.1.1", "239.1.1.1"));
  bfs->fastdrop(intf("Vlan10"))->groupDel(addr("239.1.1.1"));
  bfs->fastdropDel(intf("Vlan10"));
  // The copy lives as long as the interface's entry in the status; once that entry is deleted the
  // interface has no VLAN here.
  EXPECT_TRUE(sm->localIntfVlanId(intf("Vlan10")).isNone());
}

TEST_F(MiraBoundarySmTest, AMarkKicksTheReviewOnlyWhenItAddsToTheBoundaryRecord) {
  start();
  settle();
  Nivo::EthAddr const mac = addr("239.1.1.1").mcastEtherAddress();
  struct Case {
    char const *name;
    std::function<void()> mark;
    // Tells whether a repeated mark kicks the review although the record already holds it. That is
    // so only for the VLAN group mark.
    bool kicksWhenRecorded;
  };
  std::vector<Case> const cases{
      {"vlan", [&] { changeSet->markVlanDirty(Bridging::VlanIdOrNone(10)); }, false},
      {"vlan port", [&] { changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet1")); }, false},
      {"lag", [&] { changeSet->markLagDirty(intf("Port-Channel1")); }, false},
      {"all vlans", [&] { changeSet->markAllVlansDirty(); }, false},
      {"vlan group", [&] { changeSet->markVlanGroupDirty(Bridging::VlanIdOrNone(10), mac); }, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const &marks = table->boundaryDirtyInfo();
    marks->clear();
    c.mark();
    EXPECT_TRUE(marks->isDirty());
    EXPECT_TRUE(sm->reviewTimer()->reviewPending());
    // The same mark again, with the review not pending and the record already holding it.
    Fanorel::DirtyInfo kept;
    // The review consumes the marks, so they are copied before it runs. Merging the copy back
    // fills the record without going through `changeSet`, which leaves the timer idle until the
    // mark is made again.
    kept.mergeWith(*marks);
    settle();
    marks->mergeWith(kept);
    c.mark();
    EXPECT_EQ(sm->reviewTimer()->reviewPending(), c.kicksWhenRecorded);
    // Drains the review so that the next case starts with nothing pending.
    settle();
  }
}

TEST_F(MiraBoundarySmTest, TheBoundaryReviewLeavesTheRouteReviewItsMarks) {
  start();
  settle();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  table->dirtyInfo()->clear();
  ports[10].push_back("Ethernet5");
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  ASSERT_TRUE(table->dirtyInfo()->isDirty());
  // The review is called directly and the loop does not turn, so nothing scheduled there can
  // consume the route review's marks before they are checked.
  sm->doReview();
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 3u);
  EXPECT_TRUE(table->dirtyInfo()->isDirty()) << "the route review's marks survive the boundary review";
  table->dirtyInfo()->clear();
  EXPECT_FALSE(table->boundaryDirtyInfo()->isDirty());
}

TEST_F(MiraBoundarySmTest, ARefreshWithAnUnchangedSetChangesNothing) {
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  auto const r = route("10.1.1.1", "239.1.1.1");
  auto const before = r->fastdrop(Bridging::VlanId(10));
  std::uint64_t const filters[] = {r->vlanFilter(), r->vlanPortFilter(), r->ulTunnelFilter()};
  sm->doRefreshBoundaryFastdrop(addr("10.1.1.1"), addr("239.1.1.1"), Bridging::VlanId(10));
  // Pointers are compared, not contents: an unchanged result must keep the very same set object,
  // so that followers of the entry see no change.
  EXPECT_EQ(r->fastdrop(Bridging::VlanId(10)), before);
  EXPECT_EQ(r->vlanFilter(), filters[0]);
  EXPECT_EQ(r->vlanPortFilter(), filters[1]);
  EXPECT_EQ(r->ulTunnelFilter(), filters[2]);
  // The one change counted is that of the recording; the refresh with an equal set adds none.
  EXPECT_EQ(sm->refreshChangeCount(), 1u);
}

TEST_F(MiraBoundarySmTest, APortChangeOnOneVlanRefreshesItsEntryAfterTheOtherVlanWasRefreshed) {
  start();
  settle();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan20", "10.1.1.1", "239.1.1.1");
  ports[20].push_back("Ethernet4");
  // The mark names Ethernet3, a member at the last computation, as the bit of the new Ethernet4 is
  // not in the route's filter yet.
  changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(20), intf("Ethernet3"));
  settle();
  ASSERT_EQ(members("10.1.1.1", "239.1.1.1", 20), 2u);
  // VLAN 10's port bits must still be in the route's filter.
  ports[10].pop_back();
  // The filter belongs to the route and covers both VLANs. Had the refresh of VLAN 20 replaced it
  // with that VLAN's bits alone, this mark would find no match and the entry would keep 2 members.
  changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet2"));
  settle();
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 1u);
}

TEST_F(MiraBoundarySmTest, AVlanPortChangeRefreshesOnlyEntriesOnItsVlanWhateverSharesItsBit) {
  start();
  settle();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan20", "10.1.1.1", "239.1.1.1");
  record("Vlan20", "10.1.1.2", "239.1.1.2");
  // With every bit set the route filter matches any port mark, so only the check of the VLAN
  // itself can spare the entries on VLAN 20.
  for (auto const &[k, r] : table->boundaryMroute()) r->vlanPortFilterIs(DirtyInfo::allBits);  // every bit shared
  unsigned const before = computed;
  changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet1"));
  settle();
  EXPECT_EQ(computed - before, 1u);
  // A whole VLAN's mark still reaches every entry on it.
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(20));
  settle();
  // One refresh came from the port mark, and two more from the two entries on VLAN 20.
  EXPECT_EQ(computed - before, 3u);
}

TEST_F(MiraBoundarySmTest, TheReviewLapResumesAtItsBookmarkSkipsDeletedRoutesAndVisitsEachRouteOnce) {
  start();
  settle();
  for (unsigned i = 0; i < 6; ++i) recordFlow("Vlan10", i);
  // Every time read is 0.03 s later: a run stops after the second route.
  sm->reviewQuantumIs(0.05);
  Tumo::eventLoop().readAdvanceIs(0.03);
  std::multiset<RouteKey> refreshed;
  // Installed only after the flows were recorded, so the computations that made the entries are
  // not in the set.
  recordRefreshes(refreshed);
  std::uint32_t const laps = sm->review();
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  sm->doReview();
  ASSERT_TRUE(sm->reviewInProgress());
  RouteKey const at = sm->currentBookmark();
  // The bookmark names the next route to visit, not the last one done. With steps of 0.03 s
  // against a quantum of 0.05 s, two routes are done at 0.06 s and the bookmark is the third.
  ASSERT_FALSE(at.isEmpty());
  // The route at the bookmark goes while the review is suspended.
  bfs->fastdrop(intf("Vlan10"))->group(at.groupAddr())->sourceDel(at.sourceAddr());
  Tumo::eventLoop().readAdvanceIs(0.0);
  finishLap(laps);
  // Two routes were refreshed before the suspension and three after it, which leaves out only the
  // deleted one.
  EXPECT_EQ(refreshed.size(), 5u);
  EXPECT_EQ(refreshed.count(at), 0u);
  for (auto const &[k, r] : table->boundaryMroute()) EXPECT_EQ(refreshed.count(k), 1u) << k.pretty();
}

TEST_F(MiraBoundarySmTest, AMarkDuringASuspendedLapRestartsTheLapWhereTheReviewStands) {
  start();
  settle();
  for (unsigned i = 0; i < 4; ++i) recordFlow("Vlan10", i);
  Tumo::eventLoop().readAdvanceIs(0.03);
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  sm->doReview();
  ASSERT_TRUE(sm->reviewInProgress());
  RouteKey const at = sm->currentBookmark();
  // VLAN 20 has no entries, yet its mark is new to the record, and that is enough to restart the
  // lap. The VLAN 10 mark must be carried over into it.
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(20));
  Tumo::eventLoop().readAdvanceIs(0.0);
  unsigned before = computed;
  sm->doReview();
  EXPECT_EQ(sm->startingBookmark(), RouteKey());
  EXPECT_FALSE(sm->reviewInProgress());
  // All four routes are refreshed in this run: the two from the bookmark on, then, wrapping round,
  // the two already done before the suspension.
  EXPECT_EQ(computed - before, 4u) << "a whole lap from " << at.pretty();
}

// The review walks the per-VLAN index for VLAN and VLAN-port marks and the table for the others.
TEST_F(MiraBoundarySmTest, VlanAndPortMarksVisitOnlyTheEntriesOnTheirVlansOtherMarksWalkTheTable) {
  start();
  settle();
  // Eight routes; VLAN 10 holds the entries of routes 0 and 1, VLAN 20 those of 0 and 2 to 7.
  for (unsigned i = 0; i < 8; ++i) {
    if (i < 2) recordFlow("Vlan10", i);
    // Route 0 is on both VLANs, so there are 8 routes but 9 entries. The difference lets the cases
    // below tell a walk over the table from one over the index.
    if (i != 1) recordFlow("Vlan20", i);
  }
  ASSERT_EQ(sm->indexedRouteCount(10), 2u);
  ASSERT_EQ(sm->indexedRouteCount(20), 7u);
  Nivo::EthAddr const mac0 = sgKey(0).groupAddr().mcastEtherAddress();
  struct Case {
    char const *name;
    std::function<void()> mark;
    // Counts entries when the index is walked and routes when the table is. VLAN 10 and a port of
    // VLAN 20 give 2 + 7 = 9 visits, meeting route 0 twice; a LAG gives 8 visits for its 9
    // refreshes.
    std::uint64_t visits;
    unsigned refreshes;
  };
  std::vector<Case> const cases{
      {"vlan", [&] { changeSet->markVlanDirty(Bridging::VlanIdOrNone(10)); }, 2, 2},
      {"vlan port", [&] { changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet1")); }, 2, 2},
      {"vlan and a port of another vlan",
       [&] {
         changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
         changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(20), intf("Ethernet3"));
       },
       9, 9},
      {"lag", [&] { changeSet->markLagDirty(intf("Port-Channel1")); }, 8, 9},
      {"vlan group", [&] { changeSet->markVlanGroupDirty(Bridging::VlanIdOrNone(10), mac0); }, 8, 2},
      {"all vlans", [&] { changeSet->markAllVlansDirty(); }, 8, 9},
      {"underlay tunnel",
       [&] {
         // This mark goes straight into the record instead of through `changeSet`, so the review
         // must be kicked by hand. No entry has a tunnel in its filter, hence 8 visits and no
         // refresh.
         table->boundaryDirtyInfo()->markUlTunnelDirty(addr("192.0.2.1"));
         sm->doKickReview();
       },
       8, 0},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t const visits = sm->reviewVisits();
    unsigned const refreshes = computed;
    c.mark();
    settle();
    EXPECT_EQ(sm->reviewVisits() - visits, c.visits);
    EXPECT_EQ(computed - refreshes, c.refreshes);
    EXPECT_FALSE(sm->lapOverIndex());
  }
}

TEST_F(MiraBoundarySmTest, AnEntryAddedOrRemovedWhileALapOverTheIndexIsSuspendedIsMetOrSkipped) {
  start();
  settle();
  for (unsigned i = 0; i < 6; ++i) recordFlow("Vlan10", i);
  std::multiset<RouteKey> refreshed;
  // Recording a flow computes its set too. The flag is turned off around those calls so that only
  // refreshes by the lap are collected.
  bool counting = true;
  recordRefreshes(refreshed, &counting);
  std::uint32_t const laps = sm->review();
  Tumo::eventLoop().readAdvanceIs(0.03);  // a run stops after the second entry
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  sm->doReview();
  ASSERT_TRUE(sm->reviewInProgress());
  ASSERT_TRUE(sm->lapOverIndex());
  RouteKey const at = sm->currentBookmark();
  EXPECT_EQ(at, bkey("10.0.0.2", "239.1.0.2"));
  EXPECT_EQ(sm->vlanIdBookmark(), 10u);
  Tumo::eventLoop().readAdvanceIs(0.0);
  // While it is suspended: the entry at the bookmark and one ahead go, one comes ahead and one
  // behind, and one comes on a VLAN the lap does not concern.
  counting = false;
  forget("Vlan10", "10.0.0.2", "239.1.0.2");
  forget("Vlan10", "10.0.0.4", "239.1.0.4");
  record("Vlan10", "10.0.0.9", "239.1.0.9");
  // This key sorts before the bookmark, so the lap passes it by. Nothing is lost, because its set
  // was computed when it was recorded just now.
  record("Vlan10", "9.0.0.1", "239.0.0.1");
  record("Vlan20", "10.0.0.3", "239.1.0.3");
  counting = true;
  finishLap(laps);
  // Flows 0 and 1 were done before the suspension, 3, 5 and 9 after it, each once. Flow 2, where
  // the bookmark stood, and flow 4 are gone.
  EXPECT_EQ(refreshed, (std::multiset<RouteKey>{bkey("10.0.0.0", "239.1.0.0"), bkey("10.0.0.1", "239.1.0.1"),
                                                bkey("10.0.0.3", "239.1.0.3"), bkey("10.0.0.5", "239.1.0.5"),
                                                bkey("10.0.0.9", "239.1.0.9")}));
  EXPECT_EQ(sm->indexedRouteCount(10), 6u);
  EXPECT_EQ(sm->indexedRouteCount(20), 1u);
}

TEST_F(MiraBoundarySmTest, AVlanWhoseLastEntryGoesLeavesTheIndexAndALapStandingOnItMovesOn) {
  start();
  settle();
  record("Vlan10", "10.0.0.1", "239.1.0.1");
  record("Vlan10", "10.0.0.2", "239.1.0.2");
  record("Vlan20", "10.0.0.3", "239.1.0.3");
  ASSERT_EQ(sm->indexedVlanCount(), 2u);
  // A lap over both VLANs stops on VLAN 20's only entry, which then goes.
  Tumo::eventLoop().readAdvanceIs(0.03);
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(20));
  sm->doReview();
  ASSERT_TRUE(sm->reviewInProgress());
  // The run's two entries were both on VLAN 10, so the bookmark has moved on to the next VLAN of
  // the index.
  ASSERT_EQ(sm->vlanIdBookmark(), 20u);
  Tumo::eventLoop().readAdvanceIs(0.0);
  forget("Vlan20", "10.0.0.3", "239.1.0.3");
  EXPECT_EQ(sm->indexedVlanCount(), 1u);
  EXPECT_EQ(sm->indexedRouteCount(20), 0u);
  unsigned const before = computed;
  sm->doReview();
  EXPECT_FALSE(sm->reviewInProgress());
  // The bookmark's VLAN is no longer indexed, so the lap ends without a refresh. It must not start
  // again at VLAN 10, which it has already done.
  EXPECT_EQ(computed, before);
  // The VLAN's next entry is indexed again and its marks reach it.
  std::uint64_t const visits = sm->reviewVisits();
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(20));
  settle();
  // A mark on a VLAN without entries costs no visit: the index has nothing to walk and the table
  // is not walked instead.
  EXPECT_EQ(sm->reviewVisits(), visits);
  record("Vlan20", "10.0.0.3", "239.1.0.3");
  ports[20].push_back("Ethernet4");
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(20));
  settle();
  EXPECT_EQ(members("10.0.0.3", "239.1.0.3", 20), 2u);
  // Entries the ageing removes leave the index too.
  sm->doReviewFastdropPollTime();
  EXPECT_EQ(table->boundaryMrouteCount(), 0u);
  EXPECT_EQ(sm->indexedVlanCount(), 0u);
}

TEST_F(MiraBoundarySmTest, MarksTheIndexCannotServeTurnALapOverItIntoAWholeLapOverTheTable) {
  start();
  settle();
  for (unsigned i = 0; i < 6; ++i) recordFlow(i < 4 ? "Vlan10" : "Vlan20", i);
  std::multiset<RouteKey> refreshed;
  recordRefreshes(refreshed);
  std::uint32_t const laps = sm->review();
  // Both kinds pending at once: the table walk serves both.
  changeSet->markVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet1"));
  changeSet->markLagDirty(intf("Port-Channel1"));
  sm->doReview();
  EXPECT_FALSE(sm->reviewInProgress());
  EXPECT_EQ(refreshed.size(), 6u);
  // A LAG change while a lap over the index is suspended: every route is refreshed, those the
  // index lap had done included, in one lap.
  refreshed.clear();
  Tumo::eventLoop().readAdvanceIs(0.03);
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  sm->doReview();
  ASSERT_TRUE(sm->lapOverIndex());
  // These two entries are refreshed again after the LAG mark, as the index lap only served the
  // VLAN mark.
  ASSERT_EQ(refreshed.size(), 2u);
  changeSet->markLagDirty(intf("Port-Channel2"));
  Tumo::eventLoop().readAdvanceIs(0.0);
  sm->doReview();
  EXPECT_FALSE(sm->reviewInProgress());
  EXPECT_FALSE(sm->lapOverIndex());
  // The lap with both marks is one and the suspended one is the other; turning from the index to
  // the table does not count as a lap of its own.
  EXPECT_EQ(sm->review(), laps + 2);
  // Flows 0 and 1 are expected twice, once from each walk, and the rest once. The keys are rebuilt
  // as /32 prefixes to match those of boundary routes.
  for (unsigned i = 0; i < 6; ++i)
    EXPECT_EQ(refreshed.count(RouteKey(Nivo::IpGenPrefix(sgKey(i).sourceAddr(), 32),
                                       Nivo::IpGenPrefix(sgKey(i).groupAddr(), 32))),
              i < 2 ? 2u : 1u)
        << i;
}

TEST_F(MiraBoundarySmTest, TheIndexFollowsBoundaryRoutesAnotherWriterAddsOrRemoves) {
  start();
  settle();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  table->boundaryMrouteDel(bkey("10.1.1.1", "239.1.1.1"));
  // An entry may hold a null set, as here where the status knows nothing of the flow. It still has
  // to be indexed, or the mark below would not fill it with the 3 ports.
  table->boundaryMrouteIs(bkey("10.1.1.2", "239.1.1.2"))->fastdropIs(Bridging::VlanId(10), nullptr);
  ports[10].push_back("Ethernet5");
  changeSet->markVlanDirty(Bridging::VlanIdOrNone(10));
  settle();
  EXPECT_EQ(members("10.1.1.2", "239.1.1.2", 10), 3u);
  EXPECT_EQ(sm->indexedRouteCount(10), 1u);
}

struct AgeCase {
  double age;
  bool stays;
};

TEST_F(MiraBoundarySmTest, AnEntryAgesOutAtTwicethePollingIntervalLessHalfASecond) {
  // With a polling interval of 180 s the limit is 2 * 180 - 0.5 = 359.5 s. An age of exactly 359.5
  // already expires, while 359.4 stays.
  for (AgeCase const c : {AgeCase{359.4, true}, AgeCase{359.5, false}, AgeCase{10.0, true}}) {
    SCOPED_TRACE(c.age);
    start();
    record("Vlan10", "10.1.1.1", "239.1.1.1");
    auto const rs = status->vrfStatusIs(L3::VrfName("red"))->routeIs(bkey("10.1.1.1", "239.1.1.1"));
    rs->fastdropLastPollTimeIs("Vlan10", 1e9);  // fresh while the loop's own passes run
    Tumo::eventLoop().advanceTime(1000.0);
    // The poll time is set after the loop has run and the pass is called directly, so no loop turn
    // adds to the age under test.
    rs->fastdropLastPollTimeIs("Vlan10", Zel::System::currentTime() - c.age);
    sm->doReviewFastdropPollTime();
    EXPECT_EQ(static_cast<bool>(route("10.1.1.1", "239.1.1.1")), c.stays);
    EXPECT_EQ(static_cast<bool>(bfs->fastdrop(intf("Vlan10"))), c.stays) << "no trie: the empty entry goes";
    bfs->fastdropDelAll();
    status->vrfStatusDelAll();
    table->boundaryMrouteDelAll();
    // The machine goes last, after its status and routes are emptied, and the next case starts a
    // new one.
    mira->miraBoundarySmDel();
  }
}

TEST_F(MiraBoundarySmTest, OfTwoVlansOnlyTheOneWithoutAPollTimeGoes) {
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan20", "10.1.1.1", "239.1.1.1");
  bfs->fastdrop(intf("Vlan20"))->denyPrefixTrieIs(Vorn::make<Routing::TrieGen>("trie", Nivo::AddressFamily::ipv4));
  auto const rs = status->vrfStatusIs(L3::VrfName("red"))->routeIs(bkey("10.1.1.1", "239.1.1.1"));
  rs->fastdropLastPollTimeIs("Vlan10", 1e9);
  rs->fastdropLastPollTimeIs("Vlan20", 1e9);
  Tumo::eventLoop().advanceTime(400.0);
  rs->fastdropLastPollTimeIs("Vlan10", Zel::System::currentTime() - 1.0);
  // A missing poll time counts as expired, and it is judged for each VLAN: the fresh time of
  // Vlan10 does not keep the entry of Vlan20.
  rs->fastdropLastPollTimeDel("Vlan20");
  sm->doReviewFastdropPollTime();
  auto const r = route("10.1.1.1", "239.1.1.1");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->fastdropHas(Bridging::VlanId(10)));
  EXPECT_FALSE(r->fastdropHas(Bridging::VlanId(20)));
  ASSERT_TRUE(bfs->fastdrop(intf("Vlan20"))) << "an interface that keeps its trie keeps an empty entry";
  EXPECT_EQ(bfs->fastdrop(intf("Vlan20"))->groupCount(), 0u);
}

TEST_F(MiraBoundarySmTest, ARouteWithoutHardwareStatusLeavesTheStatusAndTheNextRecordMakesItAgain) {
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  sm->doReviewFastdropPollTime();
  EXPECT_FALSE(route("10.1.1.1", "239.1.1.1"));
  EXPECT_FALSE(bfs->fastdrop(intf("Vlan10")));
  // The flow has to leave the status together with its route. Were it still there, recording it
  // again would add nothing new and the drop would not come back.
  EXPECT_EQ(bfs->flowCount(), 0u);
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  EXPECT_TRUE(route("10.1.1.1", "239.1.1.1"));
}

TEST_F(MiraBoundarySmTest, AFinishedAgeingPassWaitsThePollingInterval) {
  start();
  Tumo::eventLoop().advanceTime(0.01);
  // The first pass runs soon after the start; the 180 s count from its end, so the next one is not
  // due within this test.
  EXPECT_EQ(sm->fastdropPollPasses(), 1u);
  EXPECT_NEAR(sm->fastdropPollTime() - Zel::System::currentTime(), 180.0, 0.02);
  // A continuation asked for while the next pass is armed only traces.
  sm->doUpdateFastdropPollClock(0);
  EXPECT_NEAR(sm->fastdropPollTime() - Zel::System::currentTime(), 180.0, 0.02);
}

// A clear takes the flows out of the status as an expiry does, so the next upcall of a flow makes
// its drop again; entries the status does not back go as well.
TEST_F(MiraBoundarySmTest, AClearedFlowLeavesTheStatusAndItsNextRecordMakesTheDropAgain) {
  // Made directly in the table before the start, this entry has no flow in the status. It is the
  // third in the count below, and the clear must find it through the table.
  table->boundaryMrouteIs(bkey("10.9.9.9", "239.9.9.9"))->fastdropIs(Bridging::VlanId(10), nullptr);
  start();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan20", "10.1.1.2", "239.1.1.1");
  bfs->fastdropIs(intf("Vlan20"))->denyPrefixTrieIs(Vorn::make<Routing::TrieGen>("trie", Nivo::AddressFamily::ipv4));
  ASSERT_EQ(sm->fastdropCount(), 3u);
  sm->handleClearFastdrop();
  EXPECT_EQ(bfs->flowCount(), 0u);
  EXPECT_FALSE(bfs->fastdrop(intf("Vlan10"))) << "no trie: the empty entry goes";
  ASSERT_TRUE(bfs->fastdrop(intf("Vlan20"))) << "an interface that keeps its trie keeps an empty entry";
  EXPECT_FALSE(route("10.1.1.1", "239.1.1.1"));
  // The route itself stays without entries, unlike the route of a recorded flow, which goes with
  // its last entry.
  ASSERT_TRUE(route("10.9.9.9", "239.9.9.9"));
  EXPECT_EQ(route("10.9.9.9", "239.9.9.9")->fastdropCount(), 0u);
  EXPECT_EQ(sm->fastdropCount(), 0u);

  record("Vlan10", "10.1.1.1", "239.1.1.1");  // the flow reported again
  EXPECT_EQ(members("10.1.1.1", "239.1.1.1", 10), 2u);
  EXPECT_EQ(sm->fastdropCount(), 1u);
}

TEST_F(MiraBoundarySmTest, TheTrieQueryAnswersOnlyForACoveredAddressOfAKnownTrie) {
  start();
  auto const trie = Vorn::make<Routing::TrieGen>("trie", Nivo::AddressFamily::ipv4);
  trie->routeIs(Nivo::IpGenPrefix("239.0.0.0/8"), true);
  bfs->fastdropIs(intf("Vlan10"))->denyPrefixTrieIs(trie);
  bfs->fastdropIs(intf("Vlan20"));
  struct Case {
    char const *group;
    char const *intf;
    bool in;
  };
  for (Case const c : {Case{"239.1.2.3", "Vlan10", true}, Case{"225.1.1.1", "Vlan10", false},
                       Case{"239.1.2.3", "Vlan20", false}, Case{"239.1.2.3", "Vlan30", false}}) {
    SCOPED_TRACE(std::string(c.group) + " " + c.intf);
    EXPECT_EQ(sm->isAddrInTrie(addr(c.group).v4Addr(), intf(c.intf)), c.in);
  }
  bfs->fastdrop(intf("Vlan10"))->denyPrefixTrieIs(nullptr);
  EXPECT_FALSE(sm->isAddrInTrie(addr("239.1.2.3").v4Addr(), intf("Vlan10")));
}

TEST_F(MiraBoundarySmTest, NoEntryBeyondTheFastdropLimitAndAWaitingFlowGetsItsEntryWhenRoomReturns) {
  // Set before the start, so the first two flows below fill the limit and the third is refused
  // without a route.
  mfibConfig->fastdropLimitIs(2);
  start();
  settle();
  record("Vlan10", "10.1.1.1", "239.1.1.1");
  record("Vlan10", "10.1.1.2", "239.1.1.1");
  record("Vlan10", "10.1.1.3", "239.1.1.1");
  EXPECT_EQ(table->boundaryMrouteCount(), 2u);
  EXPECT_EQ(sm->fastdropCount(), 2u);
  EXPECT_TRUE(sm->fastdropLimitReached());
  EXPECT_EQ(sm->refusedFlowCount(), 1u);
  // This frees one of the two places. The waiting flow is not recorded again; the machine itself
  // must remember it and give it the place.
  forget("Vlan10", "10.1.1.1", "239.1.1.1");
  settle();
  EXPECT_TRUE(route("10.1.1.3", "239.1.1.1"));
  EXPECT_EQ(sm->fastdropCount(), 2u);
  // The count is again equal to the limit, yet the flag is down, so it cannot be read as a plain
  // comparison of the two. It went up when a flow was refused, and no flow is waiting now.
  EXPECT_FALSE(sm->fastdropLimitReached());
}

}  // namespace
}  // namespace MiraTest
