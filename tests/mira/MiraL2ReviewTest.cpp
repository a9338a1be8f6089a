// The L2 review in time slices: under a scheduler that yields at every chance each run handles
// one route and reports the work left; a bookmark whose route went resumes at the route after it;
// marks taken in during a walk extend it; routes marked for deletion go; completion clears the
// "floodset" review entry and marks the table initialised. And the dirty queries of flood sets.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MiraRootFixture.h"
#include "mira/MiraL2FloodsetMerge.h"
#include "state/dirty/DirtyInfo.h"
#include "tumo/TaskScheduler.h"

namespace MiraRootTest {
namespace {

using Fanorel::MiraL2;
using Routing::Multicast::Fib::IpGenRouteKey;
namespace Fib = Routing::Multicast::Fib;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
IpGenRouteKey floodKey(std::uint16_t v) { return Fib::makeRouteKeyVlanFloodset(vid(v)); }

class MiraL2ReviewTest : public MiraRootFixture {
 protected:
  // An initialised L2 root on a scheduler that yields at every chance, with the VLAN flood sets
  // of `vlans` in its table and a computation that records what it computes.
  void buildL2(std::vector<std::uint16_t> const &vlans) {
    // The options and supported key types have to be in the inputs before the root is created from
    // them, because its L2 object is fetched right afterwards. The routes follow once the
    // computations are installed, and the yielding policy comes last, so it governs the slices the
    // tests ask for.
    auto in = inputs();
    in.l2Enabled = true;
    for (auto k : {Fib::vlanFloodset_, Fib::ethGroup_}) in.mrouteTableColl->supportedRouteKeyTypesIs(k);
    root = MiraRoot::MiraRootIs(in);
    root->schedulerRootIs(scheduler);
    root->entityManagerIs(em);
    l2 = root->miraL2();
    MiraL2::FloodsetComputations c;
    // Stands in for the real computation: it logs the VLAN in review order and clears the route's
    // dirty flag, as a route left dirty would be due again.
    c.compute = [this](MiraL2 &, Vorn::Ptr<Fanorel::Mroute> const &r) {
      computed.push_back(r->key().vlanId().value());
      r->dirtyIs(false);
      return true;
    };
    root->l2FloodsetComputationsIs(c);
    for (auto v : vlans) table()->mrouteIs(floodKey(v));
    scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  }
  Vorn::Ptr<Fanorel::MrouteTable> table() const { return root->mrouteTableColl()->floodsetTable(); }
  // One run of the review task, asked for when it is not already due.
  void slice() {
    // Asks for a run when none is due, since the loop below waits for the run count to rise and
    // would otherwise not end. One pass of the event loop may serve something else, so a single
    // pass is not enough.
    if (!l2->task()->taskScheduled()) l2->task()->scheduleTask();
    auto const runs = l2->task()->runCount();
    while (l2->task()->runCount() == runs) Tumo::eventLoop().runOnce();
  }
  // Installs a DF update that counts its runs in dfUpdates; the new computations recompute every
  // flood set once.
  void countDfUpdates() {
    // Starts from a copy of the installed computations, so the recording compute stays in place
    // beside the DF update. Running to idle uses up the recomputation this causes; tests clear
    // computed afterwards.
    auto c = root->l2FloodsetComputations();
    c.dfPortUpdate = [this](MiraL2 &, Vorn::Ptr<Fanorel::Mroute> const &r) {
      ++dfUpdates;
      r->dirtyIs(false);
      return false;
    };
    root->l2FloodsetComputationsIs(c);
    runUntilIdle();
  }
  bool reviewEntry() const {
    return localStatus->reviewInfoIs()->reviewHas(L3::VrfName(MiraL2::reviewInfoName));
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<MiraL2> l2;
  std::vector<std::uint16_t> computed;
  int dfUpdates = 0;
};

TEST_F(MiraL2ReviewTest, EachSliceHandlesOneRouteAndReportsTheWorkLeft) {
  buildL2({10, 20, 30, 40});
  // Reset by hand so that the change to true when the walk completes can be observed.
  table()->mroutesInitializedIs(false);
  for (std::uint16_t n = 1; n <= 3; ++n) {
    slice();
    EXPECT_EQ(computed.size(), n);
    EXPECT_TRUE(l2->reviewInProgress());
    // The figure is 3 after the first, second and third run alike: it is not a count of the routes
    // still to visit, and drops to 0 only when the walk is complete.
    EXPECT_EQ(l2->task()->taskWorkPending(), 4u - 1u) << "the table size minus this run's routes";
    EXPECT_TRUE(reviewEntry());
    EXPECT_FALSE(table()->mroutesInitialized());
  }
  slice();
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{10, 20, 30, 40}));
  EXPECT_FALSE(l2->reviewInProgress());
  EXPECT_EQ(l2->task()->taskWorkPending(), 0u);
  EXPECT_TRUE(l2->currentBookmark().isEmpty());
  EXPECT_TRUE(l2->startingBookmark().isEmpty());
  EXPECT_FALSE(reviewEntry());
  EXPECT_TRUE(table()->mroutesInitialized());
  // With no walk left to resume, an extra run must not compute any route a second time.
  slice();
  EXPECT_EQ(computed.size(), 4u) << "nothing left dirty";
}

TEST_F(MiraL2ReviewTest, ALostBookmarkResumesAtTheRouteAfterIt) {
  buildL2({10, 20, 30, 40, 50});
  slice();
  slice();
  // The bookmark names the route due next, not the last one handled: 10 and 20 are done, and 30 is
  // about to be visited.
  ASSERT_EQ(l2->currentBookmark(), floodKey(30));
  table()->mrouteDel(floodKey(30));
  while (l2->reviewInProgress() || computed.size() < 2) slice();
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{10, 20, 40, 50})) << "nothing skipped, nothing twice";
}

TEST_F(MiraL2ReviewTest, ALostEndBookmarkStillCoversTheRoutesBeforeIt) {
  buildL2({10, 20, 30, 40, 50});
  slice();                                           // 10
  // The next run takes these marks in at 20, the route it resumes at, so everything from 20 round
  // to 10 has to be visited under them.
  l2->doMarkVlanDirty(Bridging::VlanIdOrNone(10));  // new marks: the walk now ends at 20
  slice();                                           // 20
  ASSERT_EQ(l2->startingBookmark(), floodKey(20));
  // Removes the route the walk is to end at. The walk still has to go past 50 and wrap round to
  // 10, the last route before the lost end.
  table()->mrouteDel(floodKey(20));
  computed.clear();
  while (l2->reviewInProgress()) slice();
  // Ending at the first route instead would leave 10 out of the walk under the new marks.
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{30, 40, 50, 10}));
}

TEST_F(MiraL2ReviewTest, MarksDuringASuspendedWalkExtendIt) {
  buildL2({10, 20, 30});
  slice();  // 10; the walk ends at 10
  auto const review = l2->review();
  // Route 10 has been handled by the time it is marked again, so the walk must come back to it:
  // 20, 30, then 10 once more.
  l2->doMarkVlanDirty(Bridging::VlanIdOrNone(10));  // already dirty in the walk's marks, but new here
  slice();
  // The number rises twice within one run, so it does not count walks or runs.
  EXPECT_EQ(l2->review(), review + 2) << "one for the new marks, one for the resumption";
  EXPECT_EQ(l2->startingBookmark(), floodKey(20)) << "the walk now ends where it resumed";
  while (l2->reviewInProgress()) slice();
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{10, 20, 30, 10}));
}

TEST_F(MiraL2ReviewTest, AWalkWhoseFirstRouteGoesVisitsEveryOtherOnce) {
  buildL2({10, 20, 30});
  root->l2RouteIs(floodKey(10), true);
  root->l2RouteDel(floodKey(10));
  // Deletion only flags the route; the review takes it out of the table. The loop below therefore
  // waits for the route to disappear, and 10 must not show up among the computed ones.
  ASSERT_TRUE(table()->mroute(floodKey(10))->markedForDeletion());
  while (l2->reviewInProgress() || table()->mroute(floodKey(10))) slice();
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{20, 30}));
  EXPECT_TRUE(table()->mroutesInitialized());
}

TEST_F(MiraL2ReviewTest, AnEmptyTableIsInitialisedWithoutAWalk) {
  buildL2({});
  // With no routes the run still has to clear the marks and set the initialised flag, but it
  // begins no walk, so the review number stays as it was.
  auto const review = l2->review();
  l2->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  table()->mroutesInitializedIs(false);
  slice();
  EXPECT_TRUE(table()->mroutesInitialized());
  EXPECT_FALSE(table()->dirtyInfoIs()->isDirty());
  EXPECT_EQ(l2->review(), review);
  EXPECT_FALSE(l2->reviewInProgress());
}

TEST_F(MiraL2ReviewTest, TheReviewNumberSkipsZero) {
  buildL2({10});
  runUntilIdle();
  // One more review would wrap the number to 0, so 1 is expected. The mark that follows gives the
  // run a reason to start a review.
  l2->reviewIs(0xffffffffu);
  l2->doMarkVlanDirty(Bridging::VlanIdOrNone(10));
  slice();
  EXPECT_EQ(l2->review(), 1u);
}

TEST_F(MiraL2ReviewTest, ANonzeroDelayWaitsForTheNextKick) {
  buildL2({10, 20});
  // With a delay set, a run that yields leaves its walk open and does not ask for another run
  // itself.
  l2->reviewDelayIs(5.0);
  slice();
  EXPECT_TRUE(l2->reviewInProgress());
  EXPECT_FALSE(l2->task()->taskScheduled()) << "not rescheduled";
  // slice() finds the task idle and schedules it, which is the kick that lets the walk resume at
  // 20 and finish.
  l2->reviewDelayIs(0.0);
  slice();
  EXPECT_FALSE(l2->reviewInProgress());
}

TEST_F(MiraL2ReviewTest, WithReviewUpdateOffMarksApplyUntilTheWalkCompletes) {
  // Overridden before the root is built, so the whole life of the L2 object falls under it. No
  // separate set of new marks is kept then, and the walk must still visit each route once.
  Toggle::overrideIs("MrouteReviewUpdate", false);
  buildL2({10, 20, 30});
  EXPECT_FALSE(l2->newDirtyInfo());
  while (l2->reviewInProgress() || computed.empty()) slice();
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{10, 20, 30}));
}

TEST_F(MiraL2ReviewTest, OnlyDfMarksUseTheDfUpdate) {
  buildL2({10, 20});
  runUntilIdle();
  countDfUpdates();
  computed.clear();
  // A DF mark on its own leads to the cheaper path: the update runs once and compute is not
  // called.
  l2->doMarkDfVlanDirty(Bridging::VlanIdOrNone(10));
  runUntilIdle();
  EXPECT_EQ(dfUpdates, 1);
  EXPECT_TRUE(computed.empty());
  // The same kind of mark beside an ordinary one on VLAN 20 needs the full computation, so the DF
  // count stays at 1.
  l2->doMarkDfVlanDirty(Bridging::VlanIdOrNone(20));
  l2->doMarkVlanDirty(Bridging::VlanIdOrNone(20));
  runUntilIdle();
  EXPECT_EQ(dfUpdates, 1);
  EXPECT_EQ(computed, std::vector<std::uint16_t>{20});
}

// What a flood set depends on beside its VLAN decides how a mark reaches it: a pseudowire it
// floods to recomputes it when the pseudowire's encapsulation version changes (also beside a DF
// mark), and a DF mark alone takes the DF update only while no port channel is among its members.
TEST_F(MiraL2ReviewTest, PseudowiresAndPortChannelsOfAFloodSetDecideHowItIsReviewed) {
  using Multicast::Tunnel::TunnelId;
  buildL2({10, 20, 30});
  runUntilIdle();
  countDfUpdates();
  TunnelId const pw = TunnelId::fromVpls(intf("Pseudowire7"));
  // The recording compute fills in no filters, so the test sets by hand what a real computation
  // would have noted: flood set 10 uses the pseudowire and 30 has a port channel. Flood set 20 has
  // neither and serves as the contrast.
  table()->mroute(floodKey(10))->vplsTunnelFilterIs(Fanorel::DirtyInfo::mcastTunnelBit(pw));
  table()->mroute(floodKey(30))->lagFilterIs(Fanorel::DirtyInfo::lagBit(intf("Port-Channel1")));

  // The first step enters through the root's handler and the others mark the L2 object directly.
  // VLANs 20 and 30 receive the same DF mark, and the port channel filter alone sends 30 to
  // compute.
  struct Step {
    char const *name;
    std::function<void()> mark;
    std::vector<std::uint16_t> computed;
    int dfUpdates;
  } const steps[] = {
      {"the pseudowire's version", [&] { root->handleVplsPwEncapUpdate(pw); }, {10}, 0},
      {"DF VLAN and pseudowire",
       [&] {
         l2->doMarkDfVlanDirty(Bridging::VlanIdOrNone(10));
         l2->doMarkTunnelDirty(pw);
       },
       {10},
       0},
      {"DF VLAN without a port channel", [&] { l2->doMarkDfVlanDirty(Bridging::VlanIdOrNone(20)); }, {}, 1},
      {"DF VLAN with a port channel", [&] { l2->doMarkDfVlanDirty(Bridging::VlanIdOrNone(30)); }, {30}, 0},
  };
  for (auto const &step : steps) {
    SCOPED_TRACE(step.name);
    // Both records are reset for each step, so the expected values are per step and not running
    // totals.
    computed.clear();
    dfUpdates = 0;
    step.mark();
    runUntilIdle();
    EXPECT_EQ(computed, step.computed);
    EXPECT_EQ(dfUpdates, step.dfUpdates);
  }
}

// --- Dirty queries ---

TEST_F(MiraL2ReviewTest, FloodSetDirtyQueries) {
  buildL2({10});
  auto const r = table()->mroute(floodKey(10));
  auto const group = table()->mrouteIs(IpGenRouteKey::makeRouteKeyEthGroup(vid(10), Nivo::EthAddr("01:00:5e:01:01:01")));
  r->vlanPortFilterIs(Fanorel::DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(10), intf("Ethernet1")));
  r->ulTunnelFilterIs(Fanorel::DirtyInfo::ulTunnelBit(Nivo::IpGenAddr("10.1.1.1")));
  // The filters hold one hashed bit per address. If both addresses fell on the same bit, the case
  // with the other tunnel would be reported dirty without anything being wrong, so the test stops
  // here instead.
  ASSERT_NE(r->ulTunnelFilter(), Fanorel::DirtyInfo::ulTunnelBit(Nivo::IpGenAddr("10.1.1.2")));
  r->dirtyIs(false);
  group->dirtyIs(false);
  // VLAN 74 lies 64 above VLAN 10 and so shares its hashed bit; the query must still tell them
  // apart. A DF VLAN counts as DF-only just as long as no other mark applies: adding the tunnel
  // address makes the flood set dirty but no longer DF-only.
  struct Case {
    char const *name;
    std::function<void(Fanorel::DirtyInfo &)> mark;
    bool dirty, dfOnly;
  } const cases[] = {
      {"nothing", [](auto &) {}, false, false},
      {"its VLAN", [](auto &d) { d.dirtyVlanBitSet().vlanIs(Bridging::VlanIdOrNone(10), true); }, true, false},
      {"another VLAN on its hashed bit",
       [](auto &d) { d.dirtyVlanBitSet().vlanIs(Bridging::VlanIdOrNone(74), true); }, false, false},
      {"its DF VLAN", [](auto &d) { d.dirtyDfVlanBitSet().vlanIs(Bridging::VlanIdOrNone(10), true); }, true, true},
      {"its VLAN port",
       [](auto &d) { d.dirtyVlanPortIs(Fanorel::DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(10), intf("Ethernet1"))); },
       true, false},
      {"a tunnel address it expanded through", [](auto &d) { d.dirtyTunnelIpSetIs(Nivo::IpGenAddr("10.1.1.1")); }, true,
       false},
      {"a DF VLAN and a tunnel address",
       [](auto &d) {
         d.dirtyDfVlanBitSet().vlanIs(Bridging::VlanIdOrNone(10), true);
         d.dirtyTunnelIpSetIs(Nivo::IpGenAddr("10.1.1.1"));
       },
       true, false},
      {"another tunnel address", [](auto &d) { d.dirtyTunnelIpSetIs(Nivo::IpGenAddr("10.1.1.2")); }, false, false},
      {"the route flag without the route-dirty flag", [&](auto &) { r->dirtyIs(true); }, false, false},
      {"the route flag with the route-dirty flag",
       [&](auto &d) {
         // The route's own flag counts only together with walkAllMroutes; the case before sets the
         // flag alone and expects a clean answer.
         r->dirtyIs(true);
         d.walkAllMroutesIs(true);
       },
       true, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    Fanorel::DirtyInfo d;
    // Two of the cases set the flag on the shared route, so it is cleared before each one.
    r->dirtyIs(false);
    c.mark(d);
    EXPECT_EQ(MiraL2::floodsetDirty(d, *r), c.dirty);
    EXPECT_EQ(MiraL2::floodsetDfVlanOnlyDirty(d, *r), c.dfOnly);
  }
  Fanorel::DirtyInfo d;
  // A group mark reaches the route with that MAC address and leaves the VLAN flood set clean,
  // although both belong to VLAN 10.
  d.dirtyEthGroupIs(Nivo::EthAddr("01:00:5e:01:01:01"));
  EXPECT_TRUE(MiraL2::floodsetDirty(d, *group));
  EXPECT_FALSE(MiraL2::floodsetDirty(d, *r));
}

// --- Marks of this object ---

TEST_F(MiraL2ReviewTest, GroupLagPortAndTunnelMarks) {
  buildL2({10});
  runUntilIdle();
  auto &dirt = *table()->dirtyInfoIs();
  // Counts requests to schedule the task. The event loop does not run after this, so the marks
  // stay in dirt and can be inspected.
  auto kicks = [&] { return l2->task()->scheduleCount(); };
  auto before = kicks();
  l2->doMarkLagDirty(intf("Port-Channel1"));
  l2->doMarkLagDirty(intf("Port-Channel1"));
  EXPECT_NE(dirt.dirtyLag(), 0u);
  l2->doMarkVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet1"));
  l2->doMarkVlanPortDirty(Bridging::VlanIdOrNone(10), intf("Ethernet1"));
  EXPECT_NE(dirt.dirtyVlanPort(), 0u);
  l2->doMarkUlTunnelDirty(Nivo::IpGenAddr("10.1.1.1"));
  l2->doMarkUlTunnelDirty(Nivo::IpGenAddr("10.1.1.1"));
  EXPECT_NE(dirt.dirtyUlTunnel(), 0u);
  // Six calls were made, each mark twice, and the first of each pair accounts for the three
  // requests.
  EXPECT_EQ(kicks(), before + 3) << "a mark that changes nothing schedules nothing";

  Nivo::EthAddr const mac("01:00:5e:01:01:01");
  l2->doMarkVlanGroupDirty(Bridging::VlanIdOrNone(10), mac);
  // Without a route for the group the MAC address is recorded among the marks; once the route
  // exists, the mark is put on the route itself.
  EXPECT_TRUE(dirt.dirtyEthGroupHas(mac)) << "no route of its own yet";
  auto const group = table()->mrouteIs(IpGenRouteKey::makeRouteKeyEthGroup(vid(10), mac));
  // Cleared so that the flag tested below can have come from the mark alone.
  group->dirtyIs(false);
  l2->doMarkVlanGroupDirty(Bridging::VlanIdOrNone(10), mac);
  EXPECT_TRUE(group->dirty());
  // The three requests from before plus one for each of the two group marks.
  EXPECT_EQ(kicks(), before + 5);
  // A group mark needs a VLAN, and VLAN none is refused with an exception.
  EXPECT_ANY_THROW(l2->doMarkVlanGroupDirty(Bridging::VlanIdOrNone(), mac));
}

// A tunnel address marked by itself recomputes the flood sets built through that tunnel, once.
TEST_F(MiraL2ReviewTest, ADirtyTunnelAddressRecomputesTheFloodSetsThroughIt) {
  buildL2({10, 20});
  runUntilIdle();
  Nivo::IpGenAddr const vtep("10.1.1.1"), other("10.1.1.2");
  // If the two addresses hashed to the same bit, marking the other one would recompute flood set
  // 10 as well, so the choice of addresses is checked first.
  ASSERT_NE(Fanorel::DirtyInfo::ulTunnelBit(vtep), Fanorel::DirtyInfo::ulTunnelBit(other));
  table()->mroute(floodKey(10))->ulTunnelFilterIs(Fanorel::DirtyInfo::ulTunnelBit(vtep));
  auto &dirt = *table()->dirtyInfoIs();
  auto kicks = [&] { return l2->task()->scheduleCount(); };
  computed.clear();

  auto const before = kicks();
  l2->doMarkTunnelIpSetDirty(vtep);
  l2->doMarkTunnelIpSetDirty(vtep);
  EXPECT_EQ(kicks(), before + 1) << "a member already changes nothing";
  EXPECT_TRUE(dirt.dirtyTunnelIpSetHas(vtep));
  // Marking the address itself is separate from doMarkUlTunnelDirty: the hashed tunnel bits stay
  // at 0, and the review still finds the flood set through its filter.
  EXPECT_EQ(dirt.dirtyUlTunnel(), 0u);
  runUntilIdle();
  EXPECT_EQ(computed, std::vector<std::uint16_t>{10});
  EXPECT_FALSE(dirt.isDirty()) << "the review took the mark in";

  l2->doMarkTunnelIpSetDirty(other);
  runUntilIdle();
  EXPECT_EQ(computed, std::vector<std::uint16_t>{10}) << "no flood set uses the other tunnel";
  // By now the review has emptied the address set, so the same address counts as new and leads to
  // a request again.
  auto const again = kicks();
  l2->doMarkTunnelIpSetDirty(vtep);
  EXPECT_EQ(kicks(), again + 1) << "taken in by the review, the address can be marked again";
  runUntilIdle();
  EXPECT_EQ(computed, (std::vector<std::uint16_t>{10, 10}));
}

TEST_F(MiraL2ReviewTest, InternalVlanMovesMarkBothVlans) {
  // The row is added before the root is built, so that it can arrive through the copy made at the
  // start. Without that copy the first step would not know that VLAN 10 was left.
  intfVlanIdTable->internalVlanIdIs(intf("Vlan100"), Bridging::VlanIdOrNone(10));
  buildL2({});
  EXPECT_EQ(l2->internalVlanId().get(intf("Vlan100")), Bridging::VlanIdOrNone(10)) << "copied at the start";
  auto &bits = table()->dirtyInfoIs()->dirtyVlanBitSet();
  struct Step {
    char const *name;
    char const *intf;
    std::uint16_t vlan;  // 0: the interface leaves the table
    std::vector<std::uint16_t> marked;
  } const steps[] = {
      {"moves from 10 to 20", "Vlan100", 20, {10, 20}},
      {"gets its first VLAN", "Vlan200", 30, {0, 30}},
      {"leaves the table", "Vlan100", 0, {20}},
  };
  for (auto const &s : steps) {
    SCOPED_TRACE(s.name);
    // No event loop runs between the steps, so the marks stay until cleared here, and each list
    // holds one step's marks.
    bits.clear();
    if (s.vlan)
      intfVlanIdTable->internalVlanIdIs(intf(s.intf), Bridging::VlanIdOrNone(s.vlan));
    else
      intfVlanIdTable->internalVlanIdDel(intf(s.intf));
    std::vector<std::uint16_t> marked;
    // The scan starts at 0 because VLAN none can be marked too: a first assignment to 30 marks 0
    // and 30. Leaving the table marks just the old VLAN, 20, and not 0.
    for (std::uint16_t v = 0; v <= 4094; ++v)
      if (bits.vlan(Bridging::VlanIdOrNone(v))) marked.push_back(v);
    EXPECT_EQ(marked, s.marked);
  }
}

}  // namespace
}  // namespace MiraRootTest
