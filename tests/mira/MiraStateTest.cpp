// The per-VRF route state itself: creation, the routing-enable decision and teardown.

#include "MiraFixture.h"

namespace MiraTest {
namespace {

// These tests create a Mira from the fixture's inputs and watch three things: the state it starts
// with, how its routing decision follows the inputs, and what remains once it is released. Inputs
// set before makeMira shape the initial decision, while later changes arrive as notifications. The
// decision is read right after each change, without running the scheduled task.
class MiraStateTest : public MiraFixture {};

TEST_F(MiraStateTest, CreationInitialisesAndRequestsTheFirstReview) {
  makeMira();
  EXPECT_TRUE(mira->initialized());
  EXPECT_TRUE(mira->notificationActive());
  EXPECT_TRUE(mira->dirtyInfo());
  EXPECT_TRUE(mira->newDirtyInfo());
  EXPECT_TRUE(mira->oldDirtyInfo());
  EXPECT_TRUE(table->dirtyInfo());
  EXPECT_TRUE(table->boundaryDirtyInfo());
  // With every bit set, no part of the first review can be skipped as unchanged.
  EXPECT_EQ(table->dirtyInfo()->dirtyVlan(), Fanorel::DirtyInfo::allBits);
  EXPECT_TRUE(mira->reviewPending());
  EXPECT_TRUE(mira->task()->taskScheduled());
  EXPECT_EQ(mira->mrtCounters(), table->counters());
  EXPECT_TRUE(mira->markSm());
}

TEST_F(MiraStateTest, RoutingNeedsTheRootAndEveryFlagOfTheVrf) {
  makeMira();
  EXPECT_TRUE(mira->l3Enabled());
  struct Step {
    char const *name;
    std::function<void(bool)> flag;
  };
  Step const steps[] = {
      {"nsfMiraEnabled", [this](bool v) { mira->nsfMiraEnabledIs(v); }},
      {"mcastRoutingEnabled", [this](bool v) { mfibConfig->mcastRoutingEnabledIs(v); }},
      {"vrfRoutingEnabled", [this](bool v) { routingGenInfo->vrfRoutingEnabledIs(v); }},
      {"routingAllowed", [this](bool v) { status->routingAllowedIs(v); }},
  };
  // Each flag is restored before the next one is cleared, so every false result is caused by a
  // single flag while the other three are true.
  for (auto const &s : steps) {
    SCOPED_TRACE(s.name);
    s.flag(false);
    EXPECT_FALSE(mira->l3Enabled());
    s.flag(true);
    EXPECT_TRUE(mira->l3Enabled());
  }
  // While switched off, inputs only store.
  mira->hasNotificationActiveIs(false);
  // The loop above showed that this change alone turns routing off. With notifications inactive
  // the decision keeps its last value, true.
  status->routingAllowedIs(false);
  EXPECT_TRUE(mira->l3Enabled());
}

TEST_F(MiraStateTest, WithoutRoutingInformationTheVrfRoutesOnceAllowedByTheRoot) {
  routingGenInfo = nullptr;
  // With routing information present this would forbid routing, as the previous test shows;
  // without it the value has no effect.
  status->routingAllowedIs(false);
  makeMira();
  EXPECT_TRUE(mira->l3Enabled());
  mira->nsfMiraEnabledIs(false);
  EXPECT_FALSE(mira->l3Enabled());
}

TEST_F(MiraStateTest, DroppingTheMiraLeavesRoutesAndTableAlone) {
  auto routes = addRoutes(3, 10);
  makeMira();
  // The task is held separately so that its pending run still takes place after the Mira is
  // released.
  auto task = mira->task();
  root = nullptr;
  mira = nullptr;
  runUntilIdle();  // the scheduled run finds no Mira
  EXPECT_EQ(table->mrouteCount(), 3u);
  EXPECT_TRUE(recomputed.empty());
}

}  // namespace
}  // namespace MiraTest
