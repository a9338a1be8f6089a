#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BoundaryFixture.h"
#include "prefix/PrefixMrouteSm.h"
#include "zel/Construct.h"

namespace BoundaryTest {
namespace {

using Fanorel::BoundarySm;

Nivo::IpGenPrefix const b1 = pfx("239.1.0.0", 16);
Nivo::IpGenPrefix const b2 = pfx("239.2.0.0", 16);
Nivo::IpGenPrefix const s1 = pfx("10.1.0.0", 24);
Nivo::IpGenPrefix const s2 = pfx("10.2.0.0", 24);

class BoundarySmTest : public Fixture {
 protected:
  void TearDown() override {
    sm.reset();
    Fixture::TearDown();
  }
  void start() { sm = Fanorel::boundarySmFactory(mfib, pim, fabric, clock(), ivt); }
  Fanorel::BoundaryIntfSm *intf(std::string const &name) const { return sm->intfSm(name); }
  // The source prefixes of boundary prefix b's pairs.
  std::set<Nivo::IpGenPrefix> sources(std::string const &name, Nivo::IpGenPrefix const &b) const {
    std::set<Nivo::IpGenPrefix> out;
    auto const *m = intf(name);
    if (auto const *info = m ? m->prefixInfo(b) : nullptr)
      for (auto const &[s, pair] : info->sPrefixInfo) out.insert(s);
    return out;
  }
  static std::size_t calls(Fanorel::SimSwitchChip const &c, char const *op) { return c.opLog().count(op); }

  Vorn::Ptr<BoundarySm> sm;
};

TEST_F(BoundarySmTest, EachBoundaryPrefixIsADropRouteOnEveryChipUnderTheInterfacesVlan) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1), c2 = addChip("chip2", 2);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  boundary("Vlan10", b2);
  boundary("Vlan10", pfx("239.3.0.0", 16), false);  // false is no boundary
  start();

  ChipRoutes const expected{chipRoute(boundaryKey(anySource(), b1), 10), chipRoute(boundaryKey(anySource(), b2), 10)};
  for (auto const *c : {c0.get(), c1.get(), c2.get()}) EXPECT_EQ(held(*c), expected) << c->name();
  auto const alloc = c1->opLog().of("doAllocateRoute").front();
  EXPECT_EQ(alloc.arg("acceptingVlanId"), "10");
  EXPECT_EQ(alloc.arg("bridgeAction"), "True");
  EXPECT_EQ(alloc.arg("mtableOifSet"), "None");
  EXPECT_EQ(alloc.arg("fastdrop"), "False");
  EXPECT_EQ(alloc.arg("noRpf"), "False");
  EXPECT_EQ(alloc.arg("rpaId"), "0");
  EXPECT_EQ(alloc.arg("vName"), "default");
  for (auto const &op : c1->opLog().of("doSetBridgeAction")) EXPECT_EQ(op.arg("toCpu"), "False");
  EXPECT_EQ(calls(*c1, "doActivateRoute"), 2u);
  expectChipsHoldTheRecords(*sm);

  // A boundary prefix turning false goes with its routes, as if removed.
  boundary("Vlan10", b1, false);
  EXPECT_EQ(held(*c2), (ChipRoutes{chipRoute(boundaryKey(anySource(), b2), 10)}));
  EXPECT_EQ(intf("Vlan10")->prefixInfo(b1), nullptr);
  unboundary("Vlan10", b2);
  EXPECT_TRUE(held(*c0).empty());
  EXPECT_EQ(intf("Vlan10")->prefixInfoCount(), 0u);
  EXPECT_EQ(fulls(), 0u);
}

TEST_F(BoundarySmTest, ThePimStatusAddsOnePairPerConnectedPrefixAndTheAnySourcePairStays) {
  auto c0 = addChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  route("Vlan10", s1);
  route("Vlan10", s2);
  start();
  // Created before the status was attached: 0.0.0.0/0 first, then one pair per connected prefix.
  EXPECT_EQ(sources("Vlan10", b1), (std::set<Nivo::IpGenPrefix>{anySource(), s1, s2}));
  EXPECT_EQ(intf("Vlan10")->prefixIntfStatus(), pim->intfStatus(Nivo::IntfId("Vlan10")));

  boundary("Vlan10", b2);  // added while the status is attached: only the per-prefix pairs
  EXPECT_EQ(sources("Vlan10", b2), (std::set<Nivo::IpGenPrefix>{s1, s2}));

  Nivo::IpGenPrefix const s3 = pfx("10.3.0.0", 24);
  route("Vlan10", s3);
  unroute("Vlan10", s1);
  EXPECT_EQ(sources("Vlan10", b1), (std::set<Nivo::IpGenPrefix>{anySource(), s2, s3}));
  EXPECT_EQ(sources("Vlan10", b2), (std::set<Nivo::IpGenPrefix>{s2, s3}));
  EXPECT_EQ(held(*c0).count(chipRoute(boundaryKey(s3, b2), 10)), 1u);
  expectChipsHoldTheRecords(*sm);

  // Detaching the status removes no pair; its boundary prefixes are paired with 0.0.0.0/0 again.
  pim->intfStatusDel(Nivo::IntfId("Vlan10"));
  EXPECT_EQ(intf("Vlan10")->prefixIntfStatus(), nullptr);
  EXPECT_EQ(sources("Vlan10", b2), (std::set<Nivo::IpGenPrefix>{anySource(), s2, s3}));
  // A status of an interface without a machine is ignored until its machine is built.
  route("Vlan20", s1);
  EXPECT_EQ(intf("Vlan20"), nullptr);
  expectChipsHoldTheRecords(*sm);
}

// Never open: while the attached status has no connected prefix, a boundary prefix is paired with
// 0.0.0.0/0, as while none is attached.
TEST_F(BoundarySmTest, ABoundaryPrefixIsNeverLeftWithoutAPair) {
  addChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  pim->intfStatusIs(Nivo::IntfId("Vlan10"));  // attached, no connected prefix yet
  start();
  boundary("Vlan10", b2);
  EXPECT_EQ(sources("Vlan10", b2), (std::set<Nivo::IpGenPrefix>{anySource()}));

  route("Vlan10", s1);
  Nivo::IpGenPrefix const b3 = pfx("239.3.0.0", 16);
  boundary("Vlan10", b3);
  EXPECT_EQ(sources("Vlan10", b3), (std::set<Nivo::IpGenPrefix>{s1}));
  unroute("Vlan10", s1);  // the last connected prefix goes
  EXPECT_EQ(sources("Vlan10", b3), (std::set<Nivo::IpGenPrefix>{anySource()}));

  route("Vlan10", s2);
  pim->intfStatusDel(Nivo::IntfId("Vlan10"));
  Nivo::IpGenPrefix const b4 = pfx("239.4.0.0", 16);
  boundary("Vlan10", b4);
  EXPECT_EQ(sources("Vlan10", b4), (std::set<Nivo::IpGenPrefix>{anySource()}));
  expectChipsHoldTheRecords(*sm);
}

TEST_F(BoundarySmTest, AnIpv6BoundaryPrefixGoesWithTheIpv4AnySource) {
  auto c0 = addChip("chip0", 0);
  vlan("Vlan10", 10);
  Nivo::IpGenPrefix const v6 = pfx("ff3e::", 32);
  boundary("Vlan10", v6);
  start();
  EXPECT_EQ(held(*c0), (ChipRoutes{chipRoute(boundaryKey(pfx("0.0.0.0", 0), v6), 10)}));
  expectChipsHoldTheRecords(*sm);
}

TEST_F(BoundarySmTest, TheSecondOfThreeChipsRefusingUndoesTheFirstAndNeverCallsTheThird) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1, 0), c2 = addChip("chip2", 2);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();

  std::vector<std::string> ops;
  for (auto const &op : c0->opLog().ops()) ops.push_back(op.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"doAllocateRoute", "doSetBridgeAction", "doActivateRoute", "doDeleteRoute"}));
  EXPECT_EQ(c0->opLog().of("doDeleteRoute").front().arg("routeHandle"),
            c0->opLog().of("doActivateRoute").front().arg("routeHandle"));
  // The refusing chip is asked once and never handed its null handle.
  EXPECT_EQ(c1->opLog().size(), 1u);
  EXPECT_EQ(c2->opLog().size(), 0u);
  EXPECT_EQ(c0->simRouteCount(), 0u);
  ASSERT_NE(intf("Vlan10"), nullptr);
  EXPECT_NE(intf("Vlan10")->prefixInfo(b1), nullptr);
  EXPECT_EQ(intf("Vlan10")->pairCount(), 0u);
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_EQ(fulls(), 1u);
  EXPECT_EQ(normals(), 0u);
  expectChipsHoldTheRecords(*sm);
}

TEST_F(BoundarySmTest, WithoutChipsPairsAreRecordedWithNoRouteAndNoFailure) {
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  ASSERT_NE(intf("Vlan10")->routeHandle(b1, anySource()), nullptr);
  EXPECT_TRUE(intf("Vlan10")->routeHandle(b1, anySource())->empty());
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  EXPECT_EQ(fulls(), 0u);
}

TEST_F(BoundarySmTest, ReaddingAProgrammedPrefixProgramsOnlyTheMissingPairs) {
  auto c0 = addChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  route("Vlan10", s1);
  start();
  auto const before = calls(*c0, "doAllocateRoute");
  intf("Vlan10")->doAddPrefix(b1);
  EXPECT_EQ(calls(*c0, "doAllocateRoute"), before);
  intf("Vlan10")->doDeleteBoundaryPrefixMroute(b1, s1);
  intf("Vlan10")->doAddPrefix(b1);
  EXPECT_EQ(calls(*c0, "doAllocateRoute"), before + 1);
  EXPECT_EQ(sources("Vlan10", b1), (std::set<Nivo::IpGenPrefix>{anySource(), s1}));
  expectChipsHoldTheRecords(*sm);
}

TEST_F(BoundarySmTest, ARepublishedBoundaryIsRebuiltInOneReactionAndARemovedOneLeavesNoRoute) {
  auto c0 = addChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  route("Vlan10", s1);
  start();
  auto const before = held(*c0);
  ASSERT_EQ(before.size(), 2u);
  // A chip reactor sees the routes come and go; the route count is back before the call returns.
  c0->opLog().clear();
  republish("Vlan10");
  EXPECT_EQ(held(*c0), before);
  EXPECT_EQ(calls(*c0, "doDeleteRoute"), 2u);
  EXPECT_EQ(calls(*c0, "doAllocateRoute"), 2u);
  EXPECT_LT(c0->opLog().of("doDeleteRoute").back().seq, c0->opLog().of("doAllocateRoute").front().seq);
  EXPECT_EQ(intf("Vlan10")->intf(), mfib->intfBoundaryStatus("Vlan10"));
  expectChipsHoldTheRecords(*sm);

  mfib->intfBoundaryStatusDel("Vlan10");
  EXPECT_EQ(intf("Vlan10"), nullptr);
  EXPECT_EQ(c0->simRouteCount(), 0u);
}

TEST_F(BoundarySmTest, AnInterfaceWithoutAVlanHasNoMachineUntilTheTableGivesItOne) {
  auto c0 = addChip("chip0", 0);
  boundary("Ethernet1", b1);
  start();
  EXPECT_EQ(intf("Ethernet1"), nullptr);
  EXPECT_EQ(c0->simRouteCount(), 0u);
  vlan("Ethernet1", 1006);
  ASSERT_NE(intf("Ethernet1"), nullptr);
  EXPECT_EQ(held(*c0), (ChipRoutes{chipRoute(boundaryKey(anySource(), b1), 1006)}));
  EXPECT_EQ(sm->internalVlanId(Nivo::IntfId("Ethernet1")), vid(1006));
}

TEST_F(BoundarySmTest, AVlanMoveRebuildsTheNewVlansInterfaceThenTheInterfaceThenTheOldVlansInterface) {
  auto c0 = addChip("chip0", 0);
  // The VLAN interfaces of VLANs 10 and 20 have internal VLANs of their own here, to tell the
  // rebuilds apart by the VLAN their routes go in with.
  vlan("Vlan10", 110);
  vlan("Vlan20", 120);
  vlan("Ethernet1", 10);
  for (char const *name : {"Vlan10", "Vlan20", "Ethernet1"}) boundary(name, b1);
  start();
  auto allocatedVlans = [&] {
    std::vector<std::string> v;
    for (auto const &op : c0->opLog().of("doAllocateRoute")) v.push_back(op.arg("acceptingVlanId"));
    return v;
  };

  c0->opLog().clear();
  vlan("Ethernet1", 20);
  EXPECT_EQ(allocatedVlans(), (std::vector<std::string>{"120", "20", "110"}));
  EXPECT_EQ(sm->internalVlanId(Nivo::IntfId("Ethernet1")), vid(20));
  expectChipsHoldTheRecords(*sm);

  // To no VLAN: the recorded VLAN goes, the interface and the old VLAN's interface are re-evaluated.
  c0->opLog().clear();
  ivt->internalVlanIdDel(Nivo::IntfId("Ethernet1"));
  EXPECT_EQ(allocatedVlans(), (std::vector<std::string>{"120"}));
  EXPECT_EQ(intf("Ethernet1"), nullptr);
  EXPECT_FALSE(sm->internalVlanIdColl().has(Nivo::IntfId("Ethernet1")));
  EXPECT_EQ(held(*c0).size(), 2u);
  expectChipsHoldTheRecords(*sm);

  EXPECT_THROW(sm->handleInternalVlanId(), Zel::AssertionFailure);
}

TEST_F(BoundarySmTest, SignalsArmTheRetryOnlyWhileInterfacesWaitAndKeepAPendingDeadline) {
  auto c0 = addChip("chip0", 0, 0);
  start();
  c0->boundaryTcamFreeIs(false);
  c0->boundaryTcamFreeIs(true);
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);  // nothing waits

  vlan("Vlan10", 10);
  boundary("Vlan10", b1);  // refused: the chip's flag turns false
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);  // the refusal itself arms nothing
  double const t0 = now();
  c0->boundaryTcamFreeIs(true);
  EXPECT_DOUBLE_EQ(sm->retryTime(), t0 + BoundarySm::retryDelay);
  Tumo::eventLoop().timeIs(t0 + 0.00005);
  c0->boundaryTcamFreeIs(false);  // a change to false is a signal too; the deadline stays
  EXPECT_DOUBLE_EQ(sm->retryTime(), t0 + BoundarySm::retryDelay);
}

TEST_F(BoundarySmTest, RoomFreedRetriesOnTheClockNeverInsideTheChipsSignalAndRaisesNormalOnce) {
  auto c0 = addChip("chip0", 0, 1);
  vlan("Vlan10", 10);
  vlan("Vlan20", 20);
  boundary("Vlan10", b1);
  boundary("Vlan20", b1);  // refused: the chip holds one route
  start();
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan20"));
  EXPECT_EQ(fulls(), 1u);

  unboundary("Vlan10", b1);  // the chip's flag turns true inside this call
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan20"));
  EXPECT_EQ(intf("Vlan20")->pairCount(), 0u);
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan20"));
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  EXPECT_EQ(held(*c0), (ChipRoutes{chipRoute(boundaryKey(anySource(), b1), 20)}));
  EXPECT_EQ(normals(), 1u);
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
  expectChipsHoldTheRecords(*sm);
}

// The pairs made before the PIM status is attached (source 0.0.0.0/0) are owed as much as the
// connected ones: a retry makes the refused ones too, and the interface waits until it has every
// pair on every chip.
TEST_F(BoundarySmTest, ARetryMakesTheRefusedAnySourcePairsAndTheInterfaceWaitsUntilItHasThemAll) {
  auto c0 = addChip("chip0", 0, 4), c1 = addChip("chip1", 1, 4);
  for (char const *name : {"Vlan10", "Vlan20"}) {
    vlan(name, static_cast<unsigned>(std::stoi(name + 4)));
    boundary(name, b1);
    boundary(name, b2);
    route(name, s1);
  }
  start();  // Vlan10's four pairs fill the chips; every pair of Vlan20 is refused
  ASSERT_EQ(intf("Vlan10")->pairCount(), 4u);
  ASSERT_EQ(intf("Vlan20")->pairCount(), 0u);
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan20"));
  ChipRoutes const all{chipRoute(boundaryKey(anySource(), b1), 20), chipRoute(boundaryKey(s1, b1), 20),
                       chipRoute(boundaryKey(anySource(), b2), 20), chipRoute(boundaryKey(s1, b2), 20)};

  // Room for three of its four pairs: one is still refused, so it still waits.
  for (auto const &c : {c0, c1}) c->routeTotalIs(7);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_EQ(intf("Vlan20")->pairCount(), 3u);
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan20")) << "reported programmed with a pair missing";
  expectChipsHoldTheRecords(*sm);

  // Room in full: the last pair is made on both chips, and only then the interface leaves the list.
  for (auto const &c : {c0, c1}) c->routeTotalIs(100);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  EXPECT_EQ(sources("Vlan20", b1), (std::set<Nivo::IpGenPrefix>{anySource(), s1}));
  EXPECT_EQ(sources("Vlan20", b2), (std::set<Nivo::IpGenPrefix>{anySource(), s1}));
  for (auto const &c : {c0, c1}) {
    ChipRoutes mine;
    for (auto const &r : held(*c))
      if (std::get<2>(r) == 20) mine.insert(r);
    EXPECT_EQ(mine, all) << c->name();
  }
  EXPECT_EQ(normals(), 1u);
  expectChipsHoldTheRecords(*sm);

  // A refused pair whose connected prefix goes is owed no more.
  for (auto const &c : {c0, c1}) c->routeTotalIs(c->simRouteCount());
  Nivo::IpGenPrefix const b3 = pfx("239.3.0.0", 16);
  boundary("Vlan20", b3);
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan20"));
  unroute("Vlan20", s1);  // b3 falls back to 0.0.0.0/0, refused too
  for (auto const &c : {c0, c1}) c->routeTotalIs(c->simRouteCount() + 1);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_EQ(sources("Vlan20", b3), (std::set<Nivo::IpGenPrefix>{anySource()}));
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  expectChipsHoldTheRecords(*sm);
}

// Without an MFIB status there is no boundary to program; the machine follows its other inputs.
TEST_F(BoundarySmTest, AMachineWithoutAnMfibStatusProgramsNothingAndKeepsRunning) {
  auto c0 = addChip("chip0", 0);
  ASSERT_NO_THROW(sm = Fanorel::boundarySmFactory(nullptr, pim, fabric, clock(), ivt));
  EXPECT_TRUE(sm->initialized());
  EXPECT_NO_THROW(vlan("Vlan10", 10));
  EXPECT_NO_THROW(route("Vlan10", s1));
  EXPECT_NO_THROW(sm->handleIntfBoundary("Vlan10"));
  EXPECT_NO_THROW(sm->handleIntfBoundary());
  EXPECT_EQ(sm->intfSmCount(), 0u);
  EXPECT_EQ(c0->simRouteCount(), 0u);
}

TEST_F(BoundarySmTest, ARetryPassStopsAtItsFirstFailureAndLeavesTheOtherWaitingInterfacesUntouched) {
  auto c0 = addChip("chip0", 0, 0), c1 = addChip("chip1", 1);
  for (char const *name : {"Vlan10", "Vlan20", "Vlan30"}) {
    vlan(name, static_cast<unsigned>(std::stoi(name + 4)));
    boundary(name, b1);
  }
  start();
  ASSERT_EQ(sm->unprogrammedIntfCount(), 3u);
  c0->routeTotalIs(1);  // room for one interface
  c0->boundaryTcamFreeIs(true);
  c0->opLog().clear();
  c1->opLog().clear();
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);

  EXPECT_EQ(intf("Vlan10")->pairCount(), 1u);
  EXPECT_FALSE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan20"));  // failed again: the pass stopped here
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan30"));  // never tried
  for (auto const &op : c0->opLog().of("doAllocateRoute")) EXPECT_NE(op.arg("acceptingVlanId"), "30");
  EXPECT_EQ(c0->opLog().count("doAllocateRoute"), 2u);
  EXPECT_EQ(normals(), 0u);
  expectChipsHoldTheRecords(*sm);

  // The refusal cleared the chip's flag, a change and so a signal: one more pass, stopping at the
  // same interface. Then the flag stays false and the retries wait for the next signal.
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan20"));
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan30"));
  for (auto const &op : c0->opLog().of("doAllocateRoute")) EXPECT_NE(op.arg("acceptingVlanId"), "30");
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
}

TEST_F(BoundarySmTest, ARebuildThatIsRefusedAgainRaisesNoNormalAndARemovedWaitingInterfaceDoes) {
  auto c0 = addChip("chip0", 0, 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan10"));
  // The rebuild takes the interface off the list and puts it back: not a moment of "all programmed".
  republish("Vlan10");
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_EQ(normals(), 0u);
  // The waiting interface's boundary goes: nothing waits any more.
  mfib->intfBoundaryStatusDel("Vlan10");
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  EXPECT_EQ(normals(), 1u);
}

// A chip that refuses without clearing its flag, and records when it was asked.
class StubbornChip : public Fanorel::SwitchChip {
 public:
  using Fanorel::SwitchChip::SwitchChip;
  void doAllocateRoute(IpGenRouteKey const &, Bridging::VlanIdOrNone, bool, Vorn::Ptr<Fanorel::MtableOifSet> const &,
                       bool, bool, Routing::Multicast::Fib::RpaIndex, L3::VrfName const &) override {
    asked.push_back(Tumo::eventLoop().now());
    routeHandleIs(Fanorel::RouteHandle());
  }
  std::vector<double> asked;
};

TEST_F(BoundarySmTest, AChipRefusingWithItsFlagTrueIsRetriedWithDoublingBackOffUpToOneSecond) {
  auto chip = Vorn::make<StubbornChip>("stubborn", 0);
  fabric->chipIs(chip);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan10"));
  chip->boundaryTcamFreeIs(false);  // a signal: the back-off starts again
  chip->boundaryTcamFreeIs(true);
  double last = now();
  chip->asked.clear();
  while (chip->asked.size() < 16) Tumo::eventLoop().advanceTime(sm->retryTime() - now());
  std::vector<double> gaps;
  for (double t : chip->asked) gaps.push_back(t - last), last = t;
  std::vector<double> expected{0.0001};
  while (expected.size() < gaps.size()) expected.push_back(std::min(expected.back() * 2, 1.0));
  for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i], 1e-9) << i;
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_EQ(normals(), 0u);
}

TEST_F(BoundarySmTest, ChipsJoiningSignalAndGetLaterPairsOnlyAndChipsLeavingKeepTheirRecordedRoutes) {
  auto c0 = addChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  auto c1 = addChip("chip1", 1);
  EXPECT_EQ(sm->chipCount(), 2u);
  EXPECT_EQ(c1->simRouteCount(), 0u);  // only pairs programmed from now on reach it
  boundary("Vlan10", b2);
  EXPECT_EQ(held(*c1), (ChipRoutes{chipRoute(boundaryKey(anySource(), b2), 10)}));
  expectChipsHoldTheRecords(*sm);

  fabric->chipDel("chip0");
  EXPECT_FALSE(sm->chipHas("chip0"));
  c0->boundaryTcamFreeIs(false);  // no longer followed
  unboundary("Vlan10", b1);       // deleted through the chip that left
  EXPECT_EQ(held(*c0), (ChipRoutes{chipRoute(boundaryKey(anySource(), b2), 10)}));
  expectChipsHoldTheRecords(*sm);

  // A chip that joins while an interface waits signals a retry.
  c1->routeTotalIs(1);
  vlan("Vlan20", 20);
  boundary("Vlan20", b1);
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan20"));
  addChip("chip2", 2);
  EXPECT_DOUBLE_EQ(sm->retryTime(), now() + BoundarySm::retryDelay);
  EXPECT_THROW(sm->chipIs(nullptr), Zel::NullArgumentException);
}

TEST_F(BoundarySmTest, DestructionLeavesNoRouteOnAnyChip) {
  auto c0 = addChip("chip0", 0), c1 = addChip("chip1", 1);
  vlan("Vlan10", 10);
  vlan("Vlan20", 20);
  boundary("Vlan10", b1);
  boundary("Vlan20", b2);
  route("Vlan10", s1);
  start();
  ASSERT_EQ(c0->simRouteCount(), 3u);
  fabric->chipDel("chip1");
  sm.reset();
  EXPECT_EQ(c0->simRouteCount(), 0u);
  EXPECT_EQ(c1->simRouteCount(), 0u);
  EXPECT_EQ(normals(), 0u);
}

TEST_F(BoundarySmTest, IntfSmIsReturnsTheMachineForEqualArgumentsAndRefusesOthers) {
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  auto const status = mfib->intfBoundaryStatus("Vlan10");
  EXPECT_EQ(sm->intfSmIs("Vlan10", Bridging::VlanId(10), fabric, status), intf("Vlan10"));
  EXPECT_THROW(sm->intfSmIs("Vlan10", Bridging::VlanId(11), fabric, status), Zel::ReinstantiationException);
  EXPECT_THROW(sm->intfSmIs("Vlan10", Bridging::VlanId(10), fabric, Vorn::make<Nivo::IntfBoundaryStatus>("Vlan10")),
               Zel::ReinstantiationException);
  EXPECT_THROW(Fanorel::boundarySmFactory(mfib, pim, fabric, nullptr, ivt), Zel::NullArgumentException);
}

// The prefix route machine and the boundary machine of one fabric share the resource state:
// "all programmed" only once neither waits.
TEST_F(BoundarySmTest, NormalWaitsForEveryTcamMachineOfTheFabric) {
  auto c0 = addChip("chip0", 0, 0);
  auto status = Vorn::make<Routing::Multicast::Fib::PimIntf::PrefixMrouteStatus>("slice0");
  start();
  auto prefixSm = Fanorel::prefixMrouteSmFactory(pim, clock(), ivt, status, fabric);
  route("Ethernet2", s2);  // a prefix route, refused
  ASSERT_EQ(prefixSm->unprogrammedRoute().size(), 1u);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);  // a boundary pair, refused
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_EQ(fulls(), 1u);  // one message per 30 s, shared

  // The prefix list empties (its route went); the boundary still waits: no NORMAL.
  unroute("Ethernet2", s2);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_TRUE(prefixSm->unprogrammedRoute().empty());
  EXPECT_TRUE(sm->unprogrammedIntf("Vlan10"));
  EXPECT_EQ(normals(), 0u);

  // The boundary is programmed: its list empties with the prefix list empty.
  c0->routeTotalIs(10);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  EXPECT_EQ(normals(), 1u);

  // The other way round: the boundary empties first, the prefix machine raises NORMAL at the end.
  c0->routeTotalIs(c0->simRouteCount());
  boundary("Vlan10", b2);
  route("Ethernet2", s1);
  ASSERT_TRUE(sm->unprogrammedIntf("Vlan10"));
  ASSERT_EQ(prefixSm->unprogrammedRoute().size(), 1u);
  mfib->intfBoundaryStatusDel("Vlan10");
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  EXPECT_EQ(normals(), 1u);
  c0->routeTotalIs(10);
  c0->boundaryTcamFreeIs(true);
  Tumo::eventLoop().advanceTime(BoundarySm::retryDelay);
  EXPECT_TRUE(prefixSm->unprogrammedRoute().empty());
  EXPECT_EQ(normals(), 2u);
  prefixSm.reset();
}

// A hardware agent may create the machine by type name from the factory's five inputs.
TEST_F(BoundarySmTest, IsCreatableByTypeNameFromTheFactorysInputs) {
  auto c0 = addChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  sm = Zel::construct<BoundarySm>("Fanorel::BoundarySm", {mfib, pim, fabric, clock(), ivt});
  ASSERT_TRUE(sm);
  EXPECT_EQ(held(*c0), ChipRoutes{chipRoute(boundaryKey(anySource(), b1), 10)}) << "programmed at once";
  boundary("Vlan10", b2);
  EXPECT_EQ(held(*c0).size(), 2u) << "and switched on";
  EXPECT_THROW(Zel::construct("Fanorel::BoundarySm", {mfib, pim, fabric, clock()}), Zel::ArgumentException);
}

}  // namespace
}  // namespace BoundaryTest
