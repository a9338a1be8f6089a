// The worked example of docs/framework.md: an entity, a followed collection and a clock reactor,
// tested in virtual time.
#include <gtest/gtest.h>

#include "PortWatch.h"
#include "tumo/EventLoop.h"

namespace {

struct PortWatchTest : ::testing::Test {
  void SetUp() override { Tumo::eventLoop().resetForTest(); }
  void TearDown() override { Tumo::eventLoop().resetForTest(); }

  Vorn::Ptr<Example::PortStatusDir> dir = Vorn::make<Example::PortStatusDir>("ports");
  Vorn::Ptr<Example::PortWatchSm> sm = Example::portWatchSmFactory(Zel::ActivityFacility::clock().get(), 5.0);
};

TEST_F(PortWatchTest, CountsUpPortsAsTheyComeChangeAndGo) {
  dir->portIs("Ethernet1")->operUpIs(true);
  sm->portStatusDirIs(dir.get());  // existing entries get their reactor, which reacts once
  EXPECT_EQ(sm->upPorts(), 1u);

  dir->portIs("Ethernet2")->operUpIs(false);
  dir->portIs("Ethernet2")->operUpIs(true);
  EXPECT_EQ(sm->upPorts(), 2u);

  dir->portDel("Ethernet1");  // the reactor goes, running its handleDel
  EXPECT_EQ(sm->upPorts(), 1u);
  EXPECT_EQ(sm->port("Ethernet1"), nullptr);
}

TEST_F(PortWatchTest, PortBecomesStableAfterHoldDownInVirtualTime) {
  sm->portStatusDirIs(dir.get());
  auto eth = dir->portIs("Ethernet1");
  eth->operUpIs(true);
  Tumo::eventLoop().runUntilIdle();  // nothing is due yet: deadlines never fire inside the setter
  EXPECT_EQ(sm->stablePorts(), 0u);

  Tumo::eventLoop().advanceTime(4.9);
  EXPECT_EQ(sm->stablePorts(), 0u);
  Tumo::eventLoop().advanceTime(0.1);
  EXPECT_EQ(sm->stablePorts(), 1u);

  eth->operUpIs(false);  // going down disarms and clears
  Tumo::eventLoop().advanceTime(10);
  EXPECT_EQ(sm->stablePorts(), 0u);
}

TEST_F(PortWatchTest, FlapWithinHoldDownRestartsTheTimer) {
  sm->portStatusDirIs(dir.get());
  auto eth = dir->portIs("Ethernet1");
  eth->operUpIs(true);
  Tumo::eventLoop().advanceTime(3);
  eth->operUpIs(false);
  eth->operUpIs(true);
  Tumo::eventLoop().advanceTime(3);
  EXPECT_EQ(sm->stablePorts(), 0u);
  Tumo::eventLoop().advanceTime(2);
  EXPECT_EQ(sm->stablePorts(), 1u);
}

TEST_F(PortWatchTest, ZombieMachineIgnoresChangesAndItsTimers) {
  sm->portStatusDirIs(dir.get());
  dir->portIs("Ethernet1")->operUpIs(true);
  sm->zelDoZombieReactors(true);
  dir->portIs("Ethernet2")->operUpIs(true);
  Tumo::eventLoop().advanceTime(10);
  EXPECT_EQ(sm->upPorts(), 1u);
  EXPECT_EQ(sm->stablePorts(), 0u);
}

}  // namespace
