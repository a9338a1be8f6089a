#include <gtest/gtest.h>

#include <vector>

#include "BoundaryFixture.h"
#include "zel/Construct.h"

namespace BoundaryTest {
namespace {

using Fanorel::AsyncBoundarySm;

Nivo::IpGenPrefix const b1 = pfx("239.1.0.0", 16);
Nivo::IpGenPrefix const b2 = pfx("239.2.0.0", 16);
Nivo::IntfId const vlan10("Vlan10");

class AsyncBoundarySmTest : public Fixture {
 protected:
  void TearDown() override {
    sm.reset();
    Fixture::TearDown();
  }
  void start() { sm = Fanorel::asyncBoundarySmFactory(mfib, asyncFabric, clock(), ivt); }
  Fanorel::AsyncBoundaryIntfSm *intf(Nivo::IntfId id) const { return sm->intfSm(id); }
  static ChipRoutes only(Nivo::IpGenPrefix const &b, unsigned vlan) {
    return {chipRoute(boundaryKey(anySource(), b), vlan)};
  }

  Vorn::Ptr<AsyncBoundarySm> sm;
};

TEST_F(AsyncBoundarySmTest, EachBoundaryPrefixIsOneActiveDropRoutePerChipWithTheAnySource) {
  auto c0 = addAsyncChip("chip0", 0), c1 = addAsyncChip("chip1", 1);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  route("Vlan10", pfx("10.1.0.0", 24));  // the PIM status plays no part here
  start();
  for (auto const *c : {c0.get(), c1.get()}) EXPECT_EQ(held(*c), only(b1, 10)) << c->name();
  ASSERT_NE(intf(vlan10), nullptr);
  EXPECT_EQ(intf(vlan10)->intfId(), vlan10);
  EXPECT_EQ(intf(vlan10)->pairCount(), 1u);
  // The simulated chip keeps the bridge action (not to the CPU) and the activation.
  expectChipsHoldTheRecords(*sm);

  Nivo::IpGenPrefix const v6 = pfx("ff3e::", 32);
  boundary("Vlan10", v6);
  EXPECT_EQ(held(*c1).count(chipRoute(boundaryKey(pfx("0.0.0.0", 0), v6), 10)), 1u);
  unboundary("Vlan10", b1);
  EXPECT_EQ(held(*c0), (ChipRoutes{chipRoute(boundaryKey(pfx("0.0.0.0", 0), v6), 10)}));
  expectChipsHoldTheRecords(*sm);
}

TEST_F(AsyncBoundarySmTest, ANullHandleOnTheSecondChipIsUndoneThenRetriedAndProgrammedOnceRoomFrees) {
  auto c0 = addAsyncChip("chip0", 0), c1 = addAsyncChip("chip1", 1, 0), c2 = addAsyncChip("chip2", 2);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();  // the sim's doSetBridgeAction and doActivateRoute fail their assertion on a null handle

  EXPECT_TRUE(c0->inUseRouteHandle().empty());  // allocated, then deleted again
  EXPECT_EQ(c0->routeHandleId(), 2u);
  EXPECT_EQ(c2->routeHandleId(), 1u);  // never asked
  EXPECT_EQ(intf(vlan10)->prefixInfo(b1), nullptr);  // no record
  EXPECT_TRUE(sm->unprogrammedIntf(vlan10));
  EXPECT_EQ(fulls(), 1u);
  // The first retry is armed at once.
  double const t0 = now();
  EXPECT_DOUBLE_EQ(sm->retryTime(), t0 + AsyncBoundarySm::retryDelay);

  // Still no room: the failed retry asks the review timer for the next one.
  Tumo::eventLoop().advanceTime(AsyncBoundarySm::retryDelay);
  EXPECT_TRUE(sm->unprogrammedIntf(vlan10));
  double const next = sm->retryTime() - now();
  EXPECT_GE(next, AsyncBoundarySm::retryMinDelay - 1e-9);
  EXPECT_LE(next, AsyncBoundarySm::retryMaxDelay + 1e-9);
  EXPECT_EQ(normals(), 0u);

  c1->maxRouteHandlesIs(10);
  Tumo::eventLoop().advanceTime(next);
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
  for (auto const *c : {c0.get(), c1.get(), c2.get()}) EXPECT_EQ(held(*c), only(b1, 10)) << c->name();
  EXPECT_EQ(normals(), 1u);
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
  expectChipsHoldTheRecords(*sm);
}

TEST_F(AsyncBoundarySmTest, RetriesOfAChipThatStaysFullArePacedByTheReviewTimer) {
  auto c0 = addAsyncChip("chip0", 0, 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  std::vector<double> retries;
  double const end = now() + 20.0;
  while (sm->retryTime() < end) {
    Tumo::eventLoop().advanceTime(sm->retryTime() - now());
    retries.push_back(now());
  }
  ASSERT_GE(retries.size(), 5u);
  for (std::size_t i = 2; i < retries.size(); ++i) {
    EXPECT_GE(retries[i] - retries[i - 1], AsyncBoundarySm::retryMinDelay - 1e-9) << i;
    EXPECT_LE(retries[i] - retries[i - 1], AsyncBoundarySm::retryMaxDelay + 1e-9) << i;
  }
  // Once the credits are spent, the credit refilled each second allows about two a second.
  EXPECT_LE(retries.size(), AsyncBoundarySm::retryCredits + 2 * 20u + 2);
  EXPECT_TRUE(sm->unprogrammedIntf(vlan10));
  EXPECT_EQ(fulls(), 1u);  // rate-limited to one per 30 s
  EXPECT_TRUE(c0->inUseRouteHandle().empty());
}

TEST_F(AsyncBoundarySmTest, MarkingAnInterfaceArmsNothingAndARetryOfARecordedPrefixProgramsNothing) {
  auto c0 = addAsyncChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  sm->unprogrammedIntfIs(vlan10, true);
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
  sm->handleClock();
  EXPECT_EQ(c0->routeHandleId(), 2u);  // one allocation, at start
  EXPECT_EQ(sm->unprogrammedIntfCount(), 0u);
}

TEST_F(AsyncBoundarySmTest, TestKillKeepsEveryRouteThroughPrefixRemovalStatusRemovalAndDestruction) {
  auto c0 = addAsyncChip("chip0", 0), c1 = addAsyncChip("chip1", 1, 1);
  vlan("Vlan10", 10);
  vlan("Vlan20", 20);
  boundary("Vlan10", b1);
  boundary("Vlan10", b2);  // refused on chip1: Vlan10 waits
  boundary("Vlan20", b1);
  start();
  sm->testKillIs(true);
  auto const before0 = held(*c0), before1 = held(*c1);
  ASSERT_TRUE(sm->unprogrammedIntf(vlan10));

  unboundary("Vlan10", b1);
  EXPECT_NE(intf(vlan10)->prefixInfo(b1), nullptr);
  mfib->intfBoundaryStatusDel("Vlan10");
  EXPECT_EQ(intf(vlan10), nullptr);
  EXPECT_TRUE(sm->unprogrammedIntf(vlan10));
  // The retry finds no machine for it and moves on.
  Tumo::eventLoop().advanceTime(1.0);
  sm.reset();
  EXPECT_EQ(held(*c0), before0);
  EXPECT_EQ(held(*c1), before1);
}

TEST_F(AsyncBoundarySmTest, ChipsAreReadWhenAPrefixIsProgrammedAndALeftChipKeepsItsHandles) {
  auto c0 = addAsyncChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  start();
  auto c1 = addAsyncChip("chip1", 1);
  EXPECT_TRUE(c1->inUseRouteHandle().empty());  // the fabric is not followed
  boundary("Vlan10", b2);
  EXPECT_EQ(held(*c1), only(b2, 10));
  asyncFabric->chipDel("chip0");
  unboundary("Vlan10", b1);  // deleted through the chip that left
  EXPECT_EQ(held(*c0), only(b2, 10));
  expectChipsHoldTheRecords(*sm);
}

TEST_F(AsyncBoundarySmTest, AVlanMoveRebuildsTheInterfaceAndDestructionLeavesNoRoute) {
  auto c0 = addAsyncChip("chip0", 0);
  boundary("Ethernet1", b1);
  start();
  EXPECT_EQ(intf(Nivo::IntfId("Ethernet1")), nullptr);
  vlan("Ethernet1", 10);
  EXPECT_EQ(held(*c0), only(b1, 10));
  vlan("Ethernet1", 20);
  EXPECT_EQ(held(*c0), only(b1, 20));
  EXPECT_EQ(sm->internalVlanId(Nivo::IntfId("Ethernet1")), vid(20));
  ASSERT_NE(sm->reviewTimer(), nullptr);
  EXPECT_EQ(sm->reviewTimer()->maxCredits(), 4u);
  EXPECT_THROW(sm->handleInternalVlanId(), Zel::AssertionFailure);
  sm.reset();
  EXPECT_TRUE(c0->inUseRouteHandle().empty());
}

// A hardware agent may create the machine by type name from the factory's four inputs.
TEST_F(AsyncBoundarySmTest, IsCreatableByTypeNameFromTheFactorysInputs) {
  auto c0 = addAsyncChip("chip0", 0);
  vlan("Vlan10", 10);
  boundary("Vlan10", b1);
  sm = Zel::construct<AsyncBoundarySm>("Fanorel::AsyncBoundarySm", {mfib, asyncFabric, clock(), ivt});
  ASSERT_TRUE(sm);
  EXPECT_EQ(held(*c0), only(b1, 10)) << "programmed at once";
  boundary("Vlan10", b2);
  EXPECT_EQ(held(*c0).size(), 2u) << "and switched on";
  EXPECT_THROW(Zel::construct("Fanorel::AsyncBoundarySm", {mfib, fabric, clock(), ivt}), Zel::ArgumentException)
      << "a synchronous fabric";
}

}  // namespace
}  // namespace BoundaryTest
