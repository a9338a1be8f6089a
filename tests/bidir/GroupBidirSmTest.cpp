// Group ranges on synchronous chips: programmed on every chip or on none, retried when space may
// have freed, removed with the status entry or the machine.
#include "BidirFixture.h"
#include "bidir/McastGroupBidirSm.h"

namespace BidirTest {
namespace {

class GroupSm : public Fixture {
 protected:
  // Ranges already in the status are programmed while the machine is being built; later ones reach
  // it through its reaction to the status. Tests choose the order of make() and groupIs()
  // accordingly.
  Vorn::Ptr<Fanorel::McastGroupBidirSm> make() {
    return Fanorel::mcastGroupBidirSmFactory(vrf, em, status, fabric, clock);
  }
};

TEST_F(GroupSm, ARefusalWithTheFlagDownRollsBackAndWaitsForAFlagChange) {
  // The refusing chip sits between two with room, so one failure shows both the rollback on the
  // chip before it and the skipping of the chip after it.
  auto a = groupChip("a", 8), b = groupChip("b", 0), c = groupChip("c", 8);
  b->mcastGroupTcamFreeIs(false);
  auto sm = make();
  groupIs("224.1.0.0/16");
  EXPECT_EQ(a->handleCount(), 0u);                       // a's handle was taken back
  EXPECT_EQ(a->opLog().count("doDelBidirGroup"), 1u);
  EXPECT_EQ(c->opLog().count("doAddBidirGroup"), 0u);    // c never asked
  EXPECT_TRUE(sm->unprogrammedPrefix(pfx("224.1.0.0/16")));
  EXPECT_FALSE(sm->groupInfo(pfx("224.1.0.0/16")));
  // With the flag down no timer is armed, so even ten seconds later the refusing chip has seen
  // just the first attempt.
  EXPECT_EQ(sm->retryTime(), Zel::Clock::never);
  loop().advanceTime(10.0);
  EXPECT_EQ(b->opLog().count("doAddBidirGroup"), 1u);

  b->totalIs(4);
  b->mcastGroupTcamFreeIs(true);  // the driver says room is back
  // The flag change arms the timer and does not program in place; the retry comes 0.0001 s later,
  // inside the 0.001 s advanced next.
  EXPECT_DOUBLE_EQ(sm->retryTime(), loop().now() + 0.0001);
  loop().advanceTime(0.001);
  EXPECT_EQ(a->ranges(), (std::multiset<Prefix>{pfx("224.1.0.0/16")}));
  EXPECT_EQ(b->ranges(), (std::multiset<Prefix>{pfx("224.1.0.0/16")}));
  EXPECT_EQ(c->ranges(), (std::multiset<Prefix>{pfx("224.1.0.0/16")}));
  EXPECT_FALSE(sm->unprogrammedPrefix(pfx("224.1.0.0/16")));
  EXPECT_EQ(c->opLog().count("doVerifyBidirGroup"), 1u);
}

TEST_F(GroupSm, AChipRefusingWithItsFlagUpIsRetriedWithADoublingDelayUntilTheFlagChanges) {
  auto a = groupChip("a", 8);
  a->refuseWhileFree = true;
  auto sm = make();
  groupIs("224.1.0.0/16");
  std::vector<double> delays;
  // Each turn advances exactly to the deadline, so it runs one retry and the next turn reads the
  // delay that retry armed.
  for (int i = 0; i < 16; ++i) {
    double const armedAt = loop().now();
    double const deadline = sm->retryTime();
    ASSERT_NE(deadline, Zel::Clock::never);
    delays.push_back(deadline - armedAt);
    loop().advanceTime(deadline - armedAt);
  }
  EXPECT_NEAR(delays[0], 0.0001, 1e-9);
  EXPECT_NEAR(delays[1], 0.0002, 1e-9);
  EXPECT_NEAR(delays[2], 0.0004, 1e-9);
  // Doubling from 0.0001 gives 0.8192 at index 13; index 14 would be 1.6384 and is cut to 1.0, as
  // is the last one, index 15.
  EXPECT_NEAR(delays.back(), 1.0, 1e-9);  // capped
  // One refusal comes from the status entry itself and 16 from the retries in the loop.
  EXPECT_EQ(a->refusals, 17);
  // A flag change starts again at the first delay; the chip now takes the range.
  a->refuseWhileFree = false;
  // The flag goes down here, so it is the change and not the new value that restarts the delay at
  // 0.0001 instead of 1.0.
  a->mcastGroupTcamFreeIs(false);
  EXPECT_NEAR(sm->retryTime() - loop().now(), 0.0001, 1e-9);
  loop().advanceTime(0.001);
  EXPECT_EQ(a->ranges(), (std::multiset<Prefix>{pfx("224.1.0.0/16")}));
}

TEST_F(GroupSm, ARetryPassStopsAtTheFirstRangeThatFailsAgain) {
  auto a = groupChip("a", 0);
  auto sm = make();
  groupIs("224.1.0.0/16");
  groupIs("224.2.0.0/16");
  groupIs("224.3.0.0/16");
  ASSERT_EQ(sm->unprogrammedPrefixCount(), 3u);
  // Room for one range only: the pass programs the first, fails on the second and ends there.
  a->totalIs(1);
  a->mcastGroupTcamFreeIs(true);
  loop().advanceTime(0.001);
  EXPECT_TRUE(sm->groupInfo(pfx("224.1.0.0/16")));
  EXPECT_TRUE(sm->unprogrammedPrefix(pfx("224.2.0.0/16")));
  EXPECT_TRUE(sm->unprogrammedPrefix(pfx("224.3.0.0/16")));
  auto addsOf = [&](std::string const &p) {
    std::size_t n = 0;
    for (auto const &op : a->opLog().of("doAddBidirGroup")) n += op.arg("prefix") == p;
    return n;
  };
  // A lower bound, because the first attempt and one retry are certain while further passes may
  // also fit into the 0.001 s.
  EXPECT_GE(addsOf("224.2.0.0/16"), 2u);
  EXPECT_EQ(addsOf("224.3.0.0/16"), 1u);  // passes end at the second: the third waits
}

TEST_F(GroupSm, ARangeLeavingTheStatusWhileUnprogrammedIsForgottenWithoutAChipCall) {
  auto a = groupChip("a", 0);
  auto sm = make();
  groupIs("224.1.0.0/16");
  // Drops the refused add from the log, so that the size check covers every kind of chip call made
  // by the removal.
  a->opLog().clear();
  groupDel("224.1.0.0/16");
  EXPECT_EQ(sm->unprogrammedPrefixCount(), 0u);
  EXPECT_EQ(a->opLog().size(), 0u);
}

TEST_F(GroupSm, AChipThatLeftKeepsItsHandlesAndStillLosesTheRange) {
  auto a = groupChip("a", 8), b = groupChip("b", 8);
  auto sm = make();
  groupIs("224.1.0.0/16");
  fabric->bidirGroupChipDel("b");
  auto late = groupChip("late", 8);
  EXPECT_EQ(late->handleCount(), 0u);  // joins after the range was programmed: not given it
  groupDel("224.1.0.0/16");
  EXPECT_EQ(a->handleCount(), 0u);
  // The removal goes to the chips that took the range when it was programmed, not to those in the
  // fabric now; otherwise the departed chip would keep a stale entry.
  EXPECT_EQ(b->handleCount(), 0u);
  EXPECT_EQ(late->opLog().count("doDelBidirGroup"), 0u);
}

TEST_F(GroupSm, DestroyingTheMachineRemovesEveryRangeEvenPastACorruptedWalk) {
  auto a = groupChip("a", 8);
  groupIs("224.1.0.0/16");
  groupIs("224.2.0.0/16");
  auto sm = make();
  ASSERT_EQ(a->handleCount(), 2u);
  // Injected after the machine is built and without the once flag, so the walk during destruction
  // is the one that hits it. The chip must still end empty, which a removal driven only by that
  // walk could not achieve.
  status->bidirGroupColl().corruptionInjectIs({.onIterStart = true});
  sm = nullptr;
  EXPECT_EQ(a->handleCount(), 0u);
  EXPECT_GE(status->bidirGroupColl().corruptionCount(), 1u);
}

TEST_F(GroupSm, ACorruptedWalkStopsThereAndACorruptedLookupReadsAsAbsent) {
  auto a = groupChip("a", 8);
  for (int i = 1; i <= 4; ++i) groupIs("224." + std::to_string(i) + ".0.0/16");
  status->bidirGroupColl().corruptionInjectIs({.onAdvanceAfter = 1u, .once = true});
  auto sm = make();
  EXPECT_EQ(sm->groupInfoCount(), 2u);  // first entry, one advance, then the damage
  EXPECT_EQ(status->bidirGroupColl().corruptionCount(), 1u);
  auto const programmed = sm->groupInfoColl().begin()->first;
  status->bidirGroupColl().corruptionInjectIs({.onLookup = true, .once = true});
  // The entry is still in the status, but the damaged lookup reads as absent, so the machine
  // removes the range and the chip goes from two handles to one.
  sm->handleBidirGroup(programmed);
  EXPECT_FALSE(sm->groupInfo(programmed));
  EXPECT_EQ(a->handleCount(), 1u);
}

// Random status edits, capacity changes and refusals; once space is ample and the retries have
// run, every chip holds exactly the ranges of the status.
TEST_F(GroupSm, SettledChipsHoldExactlyTheStatusRanges) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // A plain modulo on the generator gives the same steps for a seed with any standard library,
    // which the standard distributions do not promise.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // All seeds share one fixture, so chips and ranges of the previous round must go first.
    fabric->bidirGroupChipDelAll();
    status->bidirGroupDelAll();
    std::vector<Vorn::Ptr<GroupChip>> chips{groupChip("g0", 3), groupChip("g1", 5)};
    auto sm = make();
    for (int step = 0; step < 200; ++step) {
      std::string const p = "225." + std::to_string(pick(12)) + ".0.0/16";
      switch (pick(6)) {
        case 0:
        case 1: groupIs(p); break;
        case 2: groupDel(p); break;
        case 3: {
          auto &c = chips[static_cast<std::size_t>(pick(2))];
          c->totalIs(static_cast<std::uint32_t>(pick(8)));
          // The flag is set independently of the capacity, so it may claim room on a full chip or
          // deny it on an empty one.
          c->mcastGroupTcamFreeIs(pick(2) == 0);
          break;
        }
        case 4: chips[static_cast<std::size_t>(pick(2))]->refuseWhileFree = pick(3) == 0; break;
        default: loop().advanceTime(0.001 * pick(3)); break;
      }
    }
    for (auto &c : chips) {
      c->refuseWhileFree = false;
      c->totalIs(64);
      // Inverting the flag guarantees a change, which is what arms a retry; setting it to a value
      // it already has might wake nothing.
      c->mcastGroupTcamFreeIs(!c->mcastGroupTcamFree());
    }
    // Longer than the largest retry delay of 1 s, and 64 entries exceed the 12 possible ranges.
    loop().advanceTime(5.0);
    // A multiset, so a range held under two handles of one chip fails the comparison.
    std::multiset<Prefix> want;
    for (auto const &e : status->bidirGroupColl()) want.insert(e.key);
    for (auto &c : chips) EXPECT_EQ(c->ranges(), want) << c->name();
    EXPECT_EQ(sm->unprogrammedPrefixCount(), 0u);
    sm = nullptr;
    for (auto &c : chips) EXPECT_EQ(c->handleCount(), 0u);
  }
}

}  // namespace
}  // namespace BidirTest
