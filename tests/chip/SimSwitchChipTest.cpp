/*
 * Drives one simulated switch chip through its programming calls and checks its results, free
 * flags, entry counts, notifications and operation log. The fixture builds a fabric with one chip
 * and two local ports; a test sets the room with capacity() and then allocates routes and output
 * sets through helpers that read the answer back from the chip. A Recorder listens to the chip or
 * the fabric and keeps the change events in order, so many checks are about when a signal comes
 * and not just whether it does. Output sets are reference counted: entries go back to the chip
 * when the last holder lets go, which is why the points where handles are reset matter throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SimFabric.h"
#include "tests/chip/ChipTestSupport.h"
#include "trace/DebugHandle.h"
#include "trace/TraceLevels.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {
namespace {

using ChipTest::oifSetOf;
using ChipTest::Recorder;
using ChipTest::sgKey;
using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::RpaIndex;

// The reason the chip answers when a set has a CPU member but no usable CPU port. The
// forced-reason test feeds the same value in through the setters. A default-constructed
// MrouteFailureReason stands for no failure.
constexpr std::uint32_t notReady = 0x4000000;

// The chip handle is null until SetUp has run. Route and entry totals start at zero, so a test
// that needs room must call capacity() first.
class SimSwitchChipTest : public ChipTest::EventLoopTest {
 protected:
  void SetUp() override {
    ChipTest::EventLoopTest::SetUp();
    chip = sim->chipIs("chip0", 0);
    // These two ports are the local ones. Any other interface name in an output set is foreign and
    // takes no entry, unless the test adds that port itself.
    for (char const *p : {"Ethernet1", "Ethernet2"}) chip->portIs(Nivo::IntfId(p), true);
  }
  void TearDown() override {
    // Routes hold their sets and sets hold the chip: reset so nothing is left in a cycle.
    chip->releasedIs(true);
    // Walks the fabric's chips, so a second chip made by a test is reset too. A reset asserts that
    // nobody outside still holds a set; the test body's own handles are gone by now.
    for (auto const &[n, c] : sim->chipColl()) c->doReset();
    ChipTest::EventLoopTest::TearDown();
  }
  // Sets the free count outright along with the total, so call it while no set holds entries;
  // otherwise entries still in use would be counted as free.
  void capacity(std::uint32_t routes, std::uint32_t pv) {
    chip->routeTotalIs(routes);
    chip->pvTotalIs(pv);
    chip->pvNumFreeIs(pv);
  }
  // The handle is left in the chip as the result of the last allocation and read back at once. A
  // refused allocation gives a null handle, so callers can test isNull().
  RouteHandle allocate(IpGenRouteKey const &key, unsigned vlan = 10, Vorn::Ptr<MtableOifSet> const &set = nullptr) {
    chip->doAllocateRoute(key, Bridging::VlanIdOrNone(vlan), false, set, false, false, RpaIndex(7),
                          L3::VrfName("default"));
    return chip->routeHandle();
  }
  // Allocates a set and takes it from the chip's result, as a programmer does.
  Vorn::Ptr<MtableOifSet> allocateSet(Vorn::PtrConst<OifSet> const &oifSet) {
    chip->doAllocateMtableOifSet(oifSet);
    // Take the reference before releasedIs drops the chip's own one; the other way round the set
    // would lose its last holder and be destroyed. Afterwards the caller is the sole holder, so
    // resetting the returned pointer gives the entries back.
    Vorn::Ptr<MtableOifSet> s = chip->mtableOifSet();
    chip->releasedIs(true);
    return s;
  }

  Vorn::Ptr<SimFabric> sim = simFabricFactory("sim");
  Vorn::Ptr<SimSwitchChip> chip;
  IpGenRouteKey const k1 = sgKey("10.0.0.1", "239.1.1.1");
  IpGenRouteKey const k2 = sgKey("10.0.0.2", "239.1.1.1");
  IpGenRouteKey const k3 = sgKey("10.0.0.3", "239.1.1.1");
};

TEST_F(SimSwitchChipTest, NewChipHasNoRouteRoom) {
  EXPECT_EQ(chip->routeTotal(), 0u);
  EXPECT_EQ(chip->nextRoute(), 0u);
  auto rec = Vorn::make<Recorder>(chip.get());
  EXPECT_TRUE(allocate(k1).isNull());
  // The null handle has all 32 bits set, so it can't be confused with the first real handle, which
  // is 1.
  EXPECT_EQ(chip->routeHandle().value(), 0xFFFFFFFFu);
  EXPECT_FALSE(chip->mrouteTcamFree());
  EXPECT_FALSE(chip->boundaryTcamFree());
  // Both flags start true, and the refusal lowers them in this order. The recorder sees one event
  // for each.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"mrouteTcamFree", "boundaryTcamFree"}));
  EXPECT_EQ(chip->nextRoute(), 0u) << "a refused allocation takes no number";
}

TEST_F(SimSwitchChipTest, RouteCapacityAndTheTcamFlags) {
  capacity(2, 0);
  EXPECT_EQ(allocate(k1), RouteHandle(1));
  EXPECT_EQ(allocate(k2), RouteHandle(2));
  EXPECT_TRUE(allocate(k3).isNull());
  EXPECT_FALSE(chip->mrouteTcamFree());

  // Deleting a route that was never activated frees a slot but not the flags.
  chip->doDeleteRoute(RouteHandle(1));
  EXPECT_FALSE(chip->mrouteTcamFree());
  EXPECT_FALSE(chip->boundaryTcamFree());

  // Listening starts after the first deletion, so the list below holds the events of activating
  // and deleting route 2 alone.
  auto rec = Vorn::make<Recorder>(chip.get());
  chip->doActivateRoute(RouteHandle(2));
  EXPECT_TRUE(chip->simRoute(RouteHandle(2))->activated());
  chip->doDeleteRoute(RouteHandle(2));
  EXPECT_TRUE(chip->mrouteTcamFree());
  EXPECT_TRUE(chip->boundaryTcamFree());
  // Activation publishes nothing: the one simRoute[2] event is the removal, and it comes before
  // the flags are raised.
  EXPECT_EQ(rec->events, (std::vector<std::string>{"simRoute[2]", "mrouteTcamFree", "boundaryTcamFree"}));

  // Handles 1 and 2 were given out and the refused request took no number, so the next is 3
  // although both routes are gone.
  EXPECT_EQ(allocate(k3), RouteHandle(3)) << "handles are never reused";

  // A capacity lowered under the routes in use refuses further routes.
  chip->routeTotalIs(0);
  // Route 3 is still in use against a total of 0, so the check has to cope with more routes in use
  // than the total allows.
  EXPECT_TRUE(allocate(k1).isNull());
}

TEST_F(SimSwitchChipTest, RouteRecordKeepsKeyAndRpa) {
  capacity(4, 4);
  auto rec = Vorn::make<Recorder>(chip.get());
  RouteHandle const h = allocate(k1, 20);
  auto route = chip->simRoute(h);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->routeHandle(), h);
  EXPECT_EQ(route->key(), SimSwitchChip::SimRouteKey(k1, Bridging::VlanIdOrNone(20)));
  EXPECT_EQ(route->rpaId(), RpaIndex(7));
  EXPECT_FALSE(route->activated());
  EXPECT_EQ(route->simMtableOifSet(), nullptr) << "the set comes with doSetMtableOifSet";
  // One event for the new record, although the key and the RPA index are both filled in.
  EXPECT_EQ(rec->events, std::vector<std::string>{"simRoute[1]"});

  // Asking again with an equal key hands back the existing record; a different key under the same
  // handle throws and leaves the count at one.
  EXPECT_EQ(chip->simRouteIs(h, route->key()), route);
  EXPECT_THROW(chip->simRouteIs(h, SimSwitchChip::SimRouteKey(k2, Bridging::VlanIdOrNone(20))),
               Zel::ReinstantiationException);
  EXPECT_EQ(chip->simRouteCount(), 1u);
}

TEST_F(SimSwitchChipTest, SimRouteKeyIsAValue) {
  using Key = SimSwitchChip::SimRouteKey;
  Key const a(k1, Bridging::VlanIdOrNone(10));
  EXPECT_EQ(a, Key(k1, Bridging::VlanIdOrNone(10)));
  EXPECT_NE(a, Key(k1, Bridging::VlanIdOrNone(11)));
  EXPECT_NE(a, Key(k2, Bridging::VlanIdOrNone(10)));
  // Unequal keys may share a hash in general; this pair is checked to show that the VLAN takes
  // part in it.
  EXPECT_NE(a.hash(), Key(k1, Bridging::VlanIdOrNone(11)).hash());
  // The text form must parse back to an equal key, so a change to the printed format has to be
  // matched in the parser.
  EXPECT_EQ(Zel::fromString<Key>(a.stringValue()), a);
  EXPECT_NE(a.stringValue().find("'vlanId': 10"), std::string::npos) << a.stringValue();
}

TEST_F(SimSwitchChipTest, ActivatingTwiceOrAnUnknownHandleBreaksTheContract) {
  capacity(2, 0);
  RouteHandle const h = allocate(k1);
  chip->doActivateRoute(h);
  // Activation is allowed once per route. A second call throws just as an unknown handle does.
  EXPECT_THROW(chip->doActivateRoute(h), Zel::AssertionFailure);
  EXPECT_THROW(chip->doActivateRoute(RouteHandle(9)), Zel::AssertionFailure);
  EXPECT_THROW(chip->doSetMtableOifSet(RouteHandle(9), nullptr), Zel::AssertionFailure);
  // The default-constructed key is what gets refused here: a null set with VLAN 1 is accepted for
  // a real key in ForcedReasonsDriveTheNotReadyPaths.
  EXPECT_THROW(chip->doSetFilteredMtableOifSet(IpGenRouteKey(), Bridging::VlanIdOrNone(1), nullptr),
               Zel::AssertionFailure);
}

TEST_F(SimSwitchChipTest, DeletingAnUnknownHandleChangesNothing) {
  capacity(1, 0);
  allocate(k1);
  // Lowered by hand, so that a deletion which wrongly raised the flag would show below.
  chip->mrouteTcamFreeIs(false);
  chip->doDeleteRoute(RouteHandle(42));
  EXPECT_EQ(chip->simRouteCount(), 1u);
  EXPECT_FALSE(chip->mrouteTcamFree());
  EXPECT_EQ(chip->opLog().of("doDeleteRoute").back().result, "unknown");
}

TEST_F(SimSwitchChipTest, ResetRestartsHandlesAndFreesEverything) {
  capacity(1, 4);
  auto set = allocateSet(oifSetOf({{"Ethernet1", 10}}));
  RouteHandle const h = allocate(k1);
  chip->doSetMtableOifSet(h, set);
  // Leaves the route as the only holder. With this handle still alive doReset would assert, as the
  // next test shows.
  set.reset();
  // The refusal lowers both TCAM flags, which gives the reset something to raise.
  EXPECT_TRUE(allocate(k2).isNull());
  chip->doReset();
  EXPECT_EQ(chip->simRouteCount(), 0u);
  EXPECT_EQ(chip->nextRoute(), 0u);
  EXPECT_TRUE(chip->routeHandle().isNull());
  EXPECT_TRUE(chip->mrouteTcamFree());
  EXPECT_TRUE(chip->boundaryTcamFree());
  EXPECT_TRUE(chip->mtableFree());
  EXPECT_EQ(chip->pvNumFree(), chip->pvTotal());
  EXPECT_EQ(chip->routeTotal(), 1u) << "capacities are configuration";
  EXPECT_TRUE(chip->port(Nivo::IntfId("Ethernet1")));
  // The reset also restarts the numbering, so the first handle after it is 1 again.
  EXPECT_EQ(allocate(k2), RouteHandle(1));
}

TEST_F(SimSwitchChipTest, ResetWhileSomebodyHoldsASetBreaksTheContract) {
  capacity(1, 4);
  auto set = allocateSet(oifSetOf({{"Ethernet1", 10}}));
  EXPECT_THROW(chip->doReset(), Zel::AssertionFailure);
  set.reset();
  // The failed reset must not spoil the books: the set took one of 4 entries and still gives it
  // back when its holder lets go.
  EXPECT_EQ(chip->pvNumFree(), 4u);
}

TEST_F(SimSwitchChipTest, OutputSetsCountLocalMembersAgainstTheFreeEntries) {
  capacity(0, 2);
  auto rec = Vorn::make<Recorder>(chip.get());
  // Ethernet9 is not a port of this chip, so the set needs 2 entries, exactly the number free.
  auto two = oifSetOf({{"Ethernet1", 10}, {"Ethernet2", 10}, {"Ethernet9", 10}});
  EXPECT_EQ(chip->doAllocateMtableOifSet(two), MrouteFailureReason());
  auto first = Vorn::ptrCast<SimSwitchChip::SimMtableOifSet>(chip->mtableOifSet());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->portCount(), 2u) << "the foreign port takes no entry";
  EXPECT_EQ(first->oifSet(), two);
  EXPECT_EQ(first->sw(), chip);
  EXPECT_EQ(first->getOifSetId(), 0u);
  EXPECT_EQ(chip->pvNumFree(), 0u) << "a count equal to the free entries still fits";

  // One entry is needed and none is free. Exhaustion is told by the null result and the lowered
  // mtableFree flag, so a caller must look at those and not at the reason alone.
  EXPECT_EQ(chip->doAllocateMtableOifSet(oifSetOf({{"Ethernet1", 20}})), MrouteFailureReason())
      << "a full table answers no reason";
  EXPECT_EQ(chip->mtableOifSet(), nullptr);
  EXPECT_FALSE(chip->mtableFree());
  EXPECT_EQ(rec->events, std::vector<std::string>{"mtableFree"});

  first.reset();  // the chip's result dropped the set already; this was the last holder
  EXPECT_EQ(chip->pvNumFree(), 2u);
  EXPECT_TRUE(chip->mtableFree());
}

TEST_F(SimSwitchChipTest, TheChipsOwnResultIsReleasedByReleaseOrTheNextAllocation) {
  capacity(0, 2);
  auto two = oifSetOf({{"Ethernet1", 10}, {"Ethernet2", 10}});
  chip->doAllocateMtableOifSet(two);
  EXPECT_EQ(chip->pvNumFree(), 0u);
  // Nobody took the result: the next allocation drops it first, so the new set fits.
  chip->doAllocateMtableOifSet(two);
  EXPECT_NE(chip->mtableOifSet(), nullptr);
  EXPECT_EQ(chip->pvNumFree(), 0u);
  EXPECT_EQ(chip->simMtableOifSetCount(), 1u);

  // Lowered by hand, since the allocations above both fitted; the return of the entries can then
  // be seen raising it.
  chip->mtableFreeIs(false);
  chip->releasedIs(true);
  EXPECT_EQ(chip->pvNumFree(), 2u) << "returned inside releasedIs";
  EXPECT_TRUE(chip->mtableFree());
}

TEST_F(SimSwitchChipTest, EverySetIsNewAndASetWithoutLocalMembersStillAllocates) {
  capacity(0, 4);
  auto oif = oifSetOf({{"Ethernet1", 10}});
  auto a = allocateSet(oif);
  auto b = allocateSet(oif);
  // The same output set asked for twice gives two sets that take one entry each, so 4 free become
  // 2.
  EXPECT_NE(a, b) << "nothing is shared";
  EXPECT_EQ(chip->pvNumFree(), 2u);
  EXPECT_EQ(chip->simMtableOifSetCount(), 2u);

  chip->mtableFreeIs(false);
  auto foreign = allocateSet(oifSetOf({{"Ethernet7", 10}, {"Ethernet8", 11}}));
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(Vorn::ptrCast<SimSwitchChip::SimMtableOifSet>(foreign)->portCount(), 0u);
  foreign.reset();
  EXPECT_FALSE(chip->mtableFree()) << "a set that took no entry does not free the table";
  a.reset();
  EXPECT_TRUE(chip->mtableFree());
}

TEST_F(SimSwitchChipTest, ASetReturnedInsideAnAllocationLeavesBothSetsWhole) {
  // The mtableFree signal of a return runs while the returned set is being destroyed; a handler
  // allocating then must get a place of its own, not the one still being given back.
  capacity(0, 2);
  auto set = allocateSet(oifSetOf({{"Ethernet1", 10}, {"Ethernet2", 10}}));
  chip->mtableFreeIs(false);
  auto one = oifSetOf({{"Ethernet1", 20}});
  Vorn::Ptr<MtableOifSet> inside;
  auto rec = Vorn::make<Recorder>(chip.get());
  rec->probe = [&](Zel::AttrId attr) {
    // The check on inside stops the handler from allocating again if the flag is signalled a
    // second time.
    if (attr == SwitchChip::attrMtableFree_ && !inside) inside = allocateSet(one);
  };
  // The two entries must be free before the signal goes out, or the handler's request for one
  // would be refused. Free entries go from 0 to 2 and then, inside this call, to 1.
  set.reset();
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(Vorn::ptrCast<SimSwitchChip::SimMtableOifSet>(inside)->oifSet(), one);
  EXPECT_EQ(chip->pvNumFree(), 1u);
  EXPECT_EQ(chip->simMtableOifSetCount(), 1u);

  auto again = allocateSet(one);
  // A second allocation after the return has finished must not be given the place that inside
  // occupies.
  EXPECT_NE(again, inside);
  EXPECT_EQ(chip->pvNumFree(), 0u);
  inside.reset();
  again.reset();
  EXPECT_EQ(chip->pvNumFree(), 2u);
  EXPECT_EQ(chip->simMtableOifSetCount(), 0u);
}

TEST_F(SimSwitchChipTest, RoutesHeldElsewhereOutliveTheirChip) {
  auto other = simFabricFactory("other");
  auto c = other->chipIs("c", 1);
  c->routeTotalIs(40);
  // Handles run from 1 and VLANs from 0, so the route with handle h has VLAN h - 1: handle 3 has
  // VLAN 2, handle 30 has VLAN 29.
  for (int i = 0; i < 40; ++i)
    c->doAllocateRoute(k1, Bridging::VlanIdOrNone(static_cast<std::uint16_t>(i)), false, nullptr, false, false,
                       RpaIndex(), L3::VrfName("default"));
  auto kept = c->simRoute(RouteHandle(3));
  auto removed = c->simRouteDel(RouteHandle(30));
  other.reset();
  // The routes held by the test don't keep the chip alive, so the next reset really destroys it.
  ASSERT_EQ(c->refCount(), 1u);
  c.reset();  // the chip goes, with its other 38 routes
  EXPECT_EQ(kept->routeHandle(), RouteHandle(3));
  EXPECT_EQ(kept->key().vlanId, Bridging::VlanIdOrNone(2));
  EXPECT_EQ(removed->key().vlanId, Bridging::VlanIdOrNone(29));
  kept.reset();
  removed.reset();  // the last one takes the chip's route slots with it (the sanitizer build checks)
}

TEST_F(SimSwitchChipTest, RecordsMadeOutsideTheChipAreFreedAsUsual) {
  capacity(0, 4);
  auto route =
      Vorn::make<SimSwitchChip::Route>(RouteHandle(5), SimSwitchChip::SimRouteKey(k1, Bridging::VlanIdOrNone(1)));
  // Made directly with a port count of 0: the set is counted among the chip's sets but takes no
  // entries, so the free count stays at 4 throughout.
  auto set = Vorn::make<SimSwitchChip::SimMtableOifSet>(oifSetOf({{"Ethernet1", 10}}), chip, 0);
  route->simMtableOifSetIs(set);
  set.reset();
  EXPECT_EQ(chip->simMtableOifSetCount(), 1u);
  route.reset();
  EXPECT_EQ(chip->simMtableOifSetCount(), 0u);
  EXPECT_EQ(chip->pvNumFree(), 4u);
}

TEST_F(SimSwitchChipTest, CpuMemberNeedsTheCpuPort) {
  capacity(0, 8);
  // The port exists but is not local, which is not enough for a CPU member. The whole set is
  // refused, Ethernet1 included, and no entry is taken.
  chip->portIs(Nivo::IntfId("Cpu"), false);
  auto withCpu = oifSetOf({{"Ethernet1", 10}, {"Cpu", 1}});
  EXPECT_EQ(chip->doAllocateMtableOifSet(withCpu), MrouteFailureReason(notReady));
  EXPECT_EQ(chip->mtableOifSet(), nullptr);
  EXPECT_EQ(chip->pvNumFree(), 8u);
  EXPECT_TRUE(chip->mtableFree()) << "not ready is no exhaustion";

  // An absent CPU port gets the same answer as one that is present but not local.
  chip->portDel(Nivo::IntfId("Cpu"));
  EXPECT_EQ(chip->doAllocateMtableOifSet(withCpu), MrouteFailureReason(notReady));

  chip->portIs(Nivo::IntfId("Cpu"), true);
  EXPECT_EQ(chip->doAllocateMtableOifSet(withCpu), MrouteFailureReason());
  EXPECT_EQ(Vorn::ptrCast<SimSwitchChip::SimMtableOifSet>(chip->mtableOifSet())->portCount(), 2u)
      << "a present CPU port is a local member";
}

// Routes share their output sets, so a set made again for a shared set while an earlier one lives
// must still see the ports as they are now, and its member walk must still be traced.
TEST_F(SimSwitchChipTest, ASharedSetMadeAgainSeesThePortsAsTheyAreNow) {
  // Room for every set held at once: the steps below take 3 + 3 + 4 + 3 + 2 + 1 = 16 entries.
  capacity(0, 32);
  Nivo::IntfId const cpu("Cpu"), e1("Ethernet1"), e2("Ethernet2"), e3("Ethernet3");
  chip->portIs(cpu, true);
  auto shared = oifSetOf({{"Ethernet1", 10}, {"Ethernet2", 10}, {"Ethernet3", 10}, {"Cpu", 1}});
  struct Step {
    char const *change;
    std::function<void()> apply;
    int count;  // -1: not ready
  };
  // The steps build on one another, so their order matters. Ethernet3 is no port at first, which
  // leaves Ethernet1, Ethernet2 and Cpu, a count of 3; making Ethernet3 local gives 4, and losing
  // Ethernet1 and then Ethernet2 gives 3 and 2.
  std::vector<Step> const steps{
      {"none", [] {}, 3},
      {"none again", [] {}, 3},
      {"a port becomes local", [&] { chip->portIs(e3, true); }, 4},
      {"a port stops being local", [&] { chip->portIs(e1, false); }, 3},
      {"a port goes", [&] { chip->portDel(e2); }, 2},
      {"the CPU port stops being local", [&] { chip->portIs(cpu, false); }, -1},
      {"every port goes, the CPU port comes back", [&] { chip->portDelAll(), chip->portIs(cpu, true); }, 1},
  };
  // Keeps the earlier sets alive, so that later allocations meet a shared set already in use; port
  // changes must not alter what those sets took.
  std::vector<Vorn::Ptr<MtableOifSet>> held;
  std::uint32_t taken = 0;
  for (auto const &step : steps) {
    step.apply();
    MrouteFailureReason const r = chip->doAllocateMtableOifSet(shared);
    auto set = Vorn::ptrCast<SimSwitchChip::SimMtableOifSet>(chip->mtableOifSet());
    chip->releasedIs(true);
    if (step.count < 0) {
      EXPECT_EQ(r, MrouteFailureReason(notReady)) << step.change;
      EXPECT_EQ(set, nullptr) << step.change;
    } else {
      ASSERT_NE(set, nullptr) << step.change;
      EXPECT_EQ(set->portCount(), static_cast<std::uint32_t>(step.count)) << step.change;
      taken += set->portCount();
      held.push_back(set);
    }
    // The sets already held keep their entries: after the third step 3 + 3 + 4 = 10 are taken and
    // 22 are free. The step that is not ready takes nothing.
    EXPECT_EQ(chip->pvNumFree(), 32u - taken) << step.change;
  }
  held.clear();
  EXPECT_EQ(chip->pvNumFree(), 32u);

  // With the walk's trace on, every allocation of the shared set walks and traces its members.
  chip->portIs(e1, true);
  // Holds one set while the next is made, so the traced allocation is a repeat. Only Ethernet1 and
  // Cpu are local by now.
  auto const kept = allocateSet(shared);
  std::vector<std::string> lines;
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &rec) { lines.push_back(rec.text); });
  Vorn::Platform::traceLevelIs("SimFabric", 8);
  auto const again = allocateSet(shared);
  Vorn::Platform::traceReset();
  // The sink refers to the local vector, so it must be taken out before the test returns.
  Vorn::Platform::debugSinkIs({});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "    with local portVlan Ethernet1,10"), 1) << lines.size();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "    with local portVlan Cpu,1"), 1) << lines.size();
}

TEST_F(SimSwitchChipTest, SetEntriesReturnInsideTheCallThatDropsTheLastHolder) {
  capacity(2, 3);
  auto set = allocateSet(oifSetOf({{"Ethernet1", 10}, {"Ethernet2", 10}}));
  RouteHandle const h = allocate(k1);
  chip->doSetMtableOifSet(h, set);
  chip->doActivateRoute(h);
  EXPECT_EQ(chip->simRoute(h)->simMtableOifSet(), set);
  chip->doSetMtableOifSet(h, set);  // the same set again changes nothing
  EXPECT_EQ(chip->pvNumFree(), 1u);

  // The table is full; the free signal must arrive inside doDeleteRoute, before the TCAM flags.
  chip->mtableFreeIs(false);
  chip->mrouteTcamFreeIs(false);
  chip->boundaryTcamFreeIs(false);
  std::vector<std::string> seen;
  auto rec = Vorn::make<Recorder>(chip.get());
  rec->probe = [&](Zel::AttrId) {
    // The recorder has already stored the event when the probe runs, so back() is the event being
    // signalled, and the free count is the one a real listener would see at that moment.
    seen.push_back(rec->events.back() + " pvNumFree " + std::to_string(chip->pvNumFree()));
  };

  set.reset();  // the route still holds the set
  EXPECT_EQ(chip->pvNumFree(), 1u);
  chip->doDeleteRoute(h);
  // The route's removal is signalled while its set still holds 2 of 3 entries. Then the set goes,
  // 1 + 2 = 3 are free, and the TCAM flags follow last.
  EXPECT_EQ(seen, (std::vector<std::string>{"simRoute[1] pvNumFree 1", "mtableFree pvNumFree 3",
                                            "mrouteTcamFree pvNumFree 3", "boundaryTcamFree pvNumFree 3"}));
  EXPECT_EQ(chip->pvNumFree(), 3u);
  EXPECT_EQ(chip->simMtableOifSetCount(), 0u);
}

TEST_F(SimSwitchChipTest, ReplacingOrClearingARouteSetReleasesTheOldOne) {
  capacity(1, 4);
  auto a = allocateSet(oifSetOf({{"Ethernet1", 10}}));
  auto b = allocateSet(oifSetOf({{"Ethernet1", 20}, {"Ethernet2", 20}}));
  RouteHandle const h = allocate(k1);
  chip->doSetMtableOifSet(h, a);
  a.reset();
  // Set a took 1 entry and b took 2, so 1 of 4 is left. The route alone keeps a alive now;
  // replacing it frees that one entry, and clearing b later frees the other two.
  EXPECT_EQ(chip->pvNumFree(), 1u);

  chip->doSetMtableOifSet(h, b);
  EXPECT_EQ(chip->pvNumFree(), 2u) << "the old set went inside doSetMtableOifSet";
  b.reset();
  EXPECT_EQ(chip->pvNumFree(), 2u);

  chip->doSetMtableOifSet(h, nullptr);
  EXPECT_EQ(chip->simRoute(h)->simMtableOifSet(), nullptr);
  EXPECT_EQ(chip->pvNumFree(), 4u);
}

TEST_F(SimSwitchChipTest, ASetOfAnotherKindClearsTheRouteSet) {
  // A set that is not a SimMtableOifSet. The chip can't store it in a route record, so passing it
  // works like passing null and the old set is released.
  class Foreign : public MtableOifSet {
    std::uint32_t getOifSetId() const override { return 5; }
  };
  capacity(1, 4);
  RouteHandle const h = allocate(k1);
  chip->doSetMtableOifSet(h, allocateSet(oifSetOf({{"Ethernet1", 10}})));
  chip->doSetMtableOifSet(h, Vorn::make<Foreign>());
  EXPECT_EQ(chip->simRoute(h)->simMtableOifSet(), nullptr);
  EXPECT_EQ(chip->pvNumFree(), 4u);
}

TEST_F(SimSwitchChipTest, FilteredSetIsNotStoredAndBridgeActionDoesNothing) {
  capacity(1, 4);
  RouteHandle const h = allocate(k1);
  EXPECT_EQ(chip->doSetFilteredMtableOifSet(k1, Bridging::VlanIdOrNone(10), oifSetOf({{"Ethernet1", 10}})),
            MrouteFailureReason());
  // The call succeeds although nothing is kept and no entry is taken, even for a set with a local
  // member.
  EXPECT_EQ(chip->filteredMtableOifSet(), nullptr);
  EXPECT_EQ(chip->pvNumFree(), 4u);
  chip->doSetBridgeAction(h, true);
  EXPECT_FALSE(chip->simRoute(h)->activated());
}

TEST_F(SimSwitchChipTest, BatchCommitIsCounted) {
  EXPECT_EQ(chip->commitCount(), 0u);
  chip->doCommitRouteBatch();
  chip->doCommitRouteBatch();
  EXPECT_EQ(chip->commitCount(), 2u);
  EXPECT_EQ(chip->opLog().count("doCommitRouteBatch"), 2u);
}

TEST_F(SimSwitchChipTest, ForcedReasonsDriveTheNotReadyPaths) {
  capacity(0, 4);
  // The forced reason overrides a request that would otherwise fit. It stays in force until set to
  // 0, and it leaves mtableFree alone because nothing ran out.
  chip->allocateMtableOifSetReasonIs(notReady);
  EXPECT_EQ(chip->doAllocateMtableOifSet(oifSetOf({{"Ethernet1", 10}})), MrouteFailureReason(notReady));
  EXPECT_EQ(chip->mtableOifSet(), nullptr);
  EXPECT_EQ(chip->pvNumFree(), 4u);
  EXPECT_TRUE(chip->mtableFree());
  chip->allocateMtableOifSetReasonIs(0);
  EXPECT_EQ(chip->doAllocateMtableOifSet(oifSetOf({{"Ethernet1", 10}})), MrouteFailureReason());
  EXPECT_NE(chip->mtableOifSet(), nullptr);

  chip->setFilteredMtableOifSetReasonIs(notReady);
  EXPECT_EQ(chip->doSetFilteredMtableOifSet(k1, Bridging::VlanIdOrNone(1), nullptr), MrouteFailureReason(notReady));
  chip->setFilteredMtableOifSetReasonIs(0);
  EXPECT_EQ(chip->doSetFilteredMtableOifSet(k1, Bridging::VlanIdOrNone(1), nullptr), MrouteFailureReason());
}

TEST_F(SimSwitchChipTest, OperationLogRecordsCallsArgumentsResultsAndOrder) {
  capacity(1, 4);
  auto other = sim->chipIs("chip1", 1);
  chip->doAllocateMtableOifSet(oifSetOf({{"Ethernet1", 10}}));
  auto set = chip->mtableOifSet();
  chip->releasedIs(true);
  chip->doAllocateRoute(k1, Bridging::VlanIdOrNone(10), true, set, false, true, RpaIndex(3), L3::VrfName("red"));
  other->doCommitRouteBatch();
  chip->doSetMtableOifSet(RouteHandle(1), set);
  chip->doActivateRoute(RouteHandle(1));
  allocate(k2);  // full

  auto const &ops = chip->opLog().ops();
  // Only the do... operations are logged; capacity() and releasedIs add nothing. The refused
  // allocation at the end is logged too.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].op, "doAllocateMtableOifSet");
  EXPECT_EQ(ops[0].chip, "chip0");
  EXPECT_EQ(ops[0].result, "SimMtableOifSet#1");
  EXPECT_EQ(ops[1].text(),
            "doAllocateRoute(sg=" + k1.pretty() +
                ", acceptingVlanId=10, bridgeAction=True, mtableOifSet=SimMtableOifSet#1, fastdrop=False, "
                "noRpf=True, rpaId=3, vName=red) -> 1");
  EXPECT_EQ(ops[2].text(), "doSetMtableOifSet(routeHandle=1, mtableOifSet=SimMtableOifSet#1)");
  EXPECT_EQ(ops[3].arg("routeHandle"), "1");
  // An argument the call doesn't have reads as an empty string and is no error.
  EXPECT_EQ(ops[3].arg("missing"), "");
  // The null handle, 0xFFFFFFFF, written in decimal.
  EXPECT_EQ(ops[4].result, "4294967295");

  // Sequence numbers order calls across chips.
  auto const &commit = other->opLog().ops().at(0);
  // The other chip keeps its own log, but the numbers come from one sequence: its commit falls
  // between the route allocation and the setting of the set on chip0.
  EXPECT_GT(commit.seq, ops[1].seq);
  EXPECT_LT(commit.seq, ops[2].seq);

  chip->opLog().clear();
  chip->opLog().enabledIs(false);
  chip->doCommitRouteBatch();
  EXPECT_EQ(chip->opLog().size(), 0u);
  // Switching the log off stops the recording and not the operation, so the commit is still
  // counted.
  EXPECT_EQ(chip->commitCount(), 1u);
}

TEST_F(SimSwitchChipTest, TracesGoToTheSimFabricHandle) {
  std::vector<std::string> lines;
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) { lines.push_back(r.text); });
  Vorn::Platform::traceLevelIs("SimFabric", 8);
  capacity(0, 0);
  allocate(k1);
  // Ethernet9 is foreign, so the set needs 0 entries and fits even with 0 free; that is why the
  // flag is still true in the last line.
  chip->doAllocateMtableOifSet(oifSetOf({{"Ethernet9", 10}}));
  Vorn::Platform::traceReset();
  Vorn::Platform::debugSinkIs({});
  EXPECT_EQ(lines.at(0), "Chip chip0 Failed to allocate routeHandle because chip0 has 0 routes in use");
  // With a start position of 0, rfind matches only at the beginning, so this is a prefix check.
  EXPECT_EQ(lines.at(1).rfind("Chip chip0 creating SimMtableOifSet for PvSet  ", 0), 0u) << lines.at(1);
  EXPECT_EQ(lines.at(2), "    with no local portVlans");
  EXPECT_EQ(lines.at(3), "Chip chip0 mtableFree true pvNumFree 0");
}

TEST_F(SimSwitchChipTest, SimFabricCreatesNamesAndRemovesChips) {
  auto rec = Vorn::make<Recorder>(sim.get());
  // The same name and index give back the existing chip without an event; the same name with
  // another index is refused.
  EXPECT_EQ(sim->chipIs("chip0", 0), chip);
  EXPECT_EQ(chip->parent(), sim.get());
  EXPECT_THROW(sim->chipIs("chip0", 2), Zel::ReinstantiationException);
  EXPECT_TRUE(rec->events.empty());

  auto c1 = sim->chipIs("chip1", 1);
  EXPECT_EQ(c1->index(), 1u);
  EXPECT_EQ(rec->events, std::vector<std::string>{"chip[chip1]"});

  // The host hands the simulated chips to the programmer's fabric.
  auto fabric = fabricFactory("fabric");
  fabric->chipIs(c1);
  EXPECT_EQ(fabric->chip("chip1"), c1);

  EXPECT_EQ(sim->chipDel("chip1"), c1);
  EXPECT_EQ(c1->parent(), nullptr);
  EXPECT_EQ(sim->chipDel("chip1"), nullptr);
  // Made and removed, one event each. The second deletion finds nothing, returns null and
  // publishes nothing.
  EXPECT_EQ(rec->count("chip[chip1]"), 2u);
  EXPECT_EQ(Fanorel::SimFabric::SimFabricIs("x")->chipCount(), 0u);
}

TEST_F(SimSwitchChipTest, ChipsOutliveTheirSimFabric) {
  auto other = simFabricFactory("other");
  auto c = other->chipIs("c", 4);
  other->chipIs("d", 5);
  other->chipDelAll();
  EXPECT_EQ(other->chipCount(), 0u);
  // Removal must clear the chip's link to its fabric, since a chip held elsewhere lives on.
  EXPECT_EQ(c->parent(), nullptr);
  c = other->chipIs("c", 4);
  other.reset();
  // Destroying the fabric clears the link as well; a held chip would otherwise point at a fabric
  // that is gone. Its index stays usable.
  EXPECT_EQ(c->parent(), nullptr);
  EXPECT_EQ(c->index(), 4u);
}

}  // namespace
}  // namespace Fanorel
