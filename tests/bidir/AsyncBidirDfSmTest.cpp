// DF profiles by transactions: one chained transaction per chip and change, failures removed and
// retried by the review clock, changes during outstanding transactions replayed after them.
#include "BidirFixture.h"
#include "bidir/AsyncBidirDfSm.h"

namespace BidirTest {
namespace {

// Drives the asynchronous machine by hand: a test decides when a pending chip transaction
// completes, so it can slip changes in between issue and completion.
class AsyncDf : public Fixture {
 protected:
  Vorn::Ptr<Fanorel::AsyncBidirDfSm> make() {
    return Fanorel::asyncBidirDfSmFactory(vrf, em, status, asyncFabric, clock, vlans);
  }
  // Gives each chip one completion per pass and stops after a pass in which none had anything to
  // complete. One pass is not enough, because a chip's transaction can be chained behind another's
  // and a completion can lead to a new one.
  void completeAll(std::initializer_list<PendingDfChip *> chips) {
    for (bool more = true; more;) {
      more = false;
      // completeFirst() stands left of || so that it runs even when more is already true.
      for (auto *c : chips) more = c->completeFirst() || more;
    }
  }
};

TEST_F(AsyncDf, EachChipsAddIsChainedBehindThePreviousChipsAndTheReviewClockStaysIdle) {
  auto a = asyncChip("a"), b = asyncChip("b");
  vlans->internalVlanIdIs(intf(1), vlan(10));
  auto sm = make();
  profileIs(1, 0x3);
  ASSERT_EQ(a->pending.size(), 1u);
  ASSERT_EQ(b->pending.size(), 1u);
  // Chip a's transaction heads the chain and blocks on nothing; b's names a's as its predecessor.
  EXPECT_FALSE(a->pending[0].blocking);
  EXPECT_EQ(b->pending[0].blocking, a->pending[0].xact);
  EXPECT_EQ(a->dels, 1);  // a new record first clears its VLAN
  auto const record = sm->dfProfileInfo(intf(1));
  a->completeFirst();
  EXPECT_TRUE(record->inProgress());  // b still outstanding
  b->completeFirst();
  EXPECT_FALSE(record->inProgress());
  EXPECT_EQ(sm->failedDfProfileCount(), 0u);
  EXPECT_EQ(sm->reviewDeadline(), Zel::Clock::never);
  EXPECT_EQ(a->held, (std::map<Vlan, std::uint64_t>{{vlan(10), 0x3}}));
  EXPECT_EQ(b->held, (std::map<Vlan, std::uint64_t>{{vlan(10), 0x3}}));
}

TEST_F(AsyncDf, ABitmapChangeDuringOutstandingTransactionsIsReplayedAfterThem) {
  auto a = asyncChip("a"), b = asyncChip("b");
  vlans->internalVlanIdIs(intf(1), vlan(10));
  auto sm = make();
  profileIs(1, 0x1);
  // 0x2 arrives while the adds for 0x1 are outstanding, so a's add count stays at 1 and the record
  // only notes that a change is still to be replayed.
  profileIs(1, 0x2);
  EXPECT_EQ(a->adds, 1);  // nothing issued at once
  completeAll({a.get(), b.get()});
  auto const record = sm->dfProfileInfo(intf(1));
  EXPECT_EQ(record->reason().value(), Fanorel::BidirDfFailureReason::inProgressBit);
  loop().runUntilIdle();  // the review pass replays it
  EXPECT_EQ(a->adds, 2);
  completeAll({a.get(), b.get()});
  loop().advanceTime(2.0);
  EXPECT_EQ(a->held.at(vlan(10)), 0x2u);
  EXPECT_EQ(b->held.at(vlan(10)), 0x2u);
  EXPECT_EQ(sm->failedDfProfileCount(), 0u);
  EXPECT_EQ(sm->reviewDeadline(), Zel::Clock::never);
}

TEST_F(AsyncDf, AFailureOnTheSecondChipLeavesBothChipsEmptyUntilTheRetry) {
  auto a = asyncChip("a"), b = asyncChip("b");
  a->completeAtOnce = b->completeAtOnce = true;
  b->failAtOnce = true;
  vlans->internalVlanIdIs(intf(1), vlan(10));
  auto sm = make();
  profileIs(1, 0x3);
  // a completes its own add, but b's failure takes it back, so neither chip keeps a profile that
  // the other lacks.
  EXPECT_TRUE(a->held.empty());
  EXPECT_TRUE(sm->failedDfProfile(intf(1)));
  EXPECT_TRUE(sm->dfProfileInfo(intf(1))->reason().timeout());
  b->failAtOnce = false;
  loop().runUntilIdle();  // armed for now: the first retry
  EXPECT_EQ(a->held.size(), 1u);
  EXPECT_EQ(b->held.size(), 1u);
  loop().advanceTime(2.0);
  EXPECT_EQ(sm->failedDfProfileCount(), 0u);
  EXPECT_EQ(sm->reviewDeadline(), Zel::Clock::never);
}

TEST_F(AsyncDf, AFailureAfterTheVlanWentEndsTheRecordAndIsRetried) {
  auto a = asyncChip("a");
  vlans->internalVlanIdIs(intf(1), vlan(10));
  auto sm = make();
  profileIs(1, 0x3);
  vlans->internalVlanIdDel(intf(1));
  // The false makes the outstanding add fail when its VLAN 10 is already gone; the record must
  // still leave the in-progress state and be queued.
  a->completeFirst(false);
  auto const record = sm->dfProfileInfo(intf(1));
  EXPECT_FALSE(record->inProgress());
  EXPECT_TRUE(sm->failedDfProfile(intf(1)));
  vlans->internalVlanIdIs(intf(1), vlan(20));
  // The loop has not run since VLAN 20 arrived, so the transaction completed here was issued by
  // the VLAN change itself, not by a timed review.
  a->completeFirst();
  loop().advanceTime(2.0);
  EXPECT_EQ(a->held, (std::map<Vlan, std::uint64_t>{{vlan(20), 0x3}}));
  EXPECT_EQ(sm->failedDfProfileCount(), 0u);
}

TEST_F(AsyncDf, ADeleteDuringAPendingAddLeavesNoProfile) {
  auto a = asyncChip("a"), b = asyncChip("b");
  vlans->internalVlanIdIs(intf(1), vlan(10));
  auto sm = make();
  profileIs(1, 0x3);
  profileDel(1);
  EXPECT_TRUE(sm->dfProfileInfo(intf(1)));  // waits for its transactions
  completeAll({a.get(), b.get()});
  EXPECT_FALSE(sm->dfProfileInfo(intf(1)));
  EXPECT_TRUE(a->held.empty());
  EXPECT_TRUE(b->held.empty());
}

TEST_F(AsyncDf, AnEmptyFabricCompletesAtOnceAndARefusalWithoutTransactionIsQueued) {
  vlans->internalVlanIdIs(intf(1), vlan(10));
  auto sm = make();
  // With no chip there is no transaction to wait for, so the record is finished on return.
  profileIs(1, 0x3);
  EXPECT_FALSE(sm->dfProfileInfo(intf(1))->inProgress());
  EXPECT_EQ(sm->failedDfProfileCount(), 0u);
  auto a = asyncChip("a");
  a->refuseNext = true;
  profileIs(1, 0x4);
  EXPECT_TRUE(sm->dfProfileInfo(intf(1))->reason().notInited());
  EXPECT_TRUE(sm->failedDfProfile(intf(1)));
  // The refused call left nothing to complete; this run retries it and creates the transaction
  // that the next line completes.
  loop().runUntilIdle();
  a->completeFirst();
  loop().advanceTime(2.0);
  EXPECT_EQ(a->held, (std::map<Vlan, std::uint64_t>{{vlan(10), 0x4}}));
  EXPECT_EQ(sm->failedDfProfileCount(), 0u);
}

TEST_F(AsyncDf, DestroyingTheMachineRemovesEveryProfileAndDisarmsTheClock) {
  auto a = asyncChip("a");
  a->completeAtOnce = true;
  vlans->internalVlanIdIs(intf(1), vlan(10));
  vlans->internalVlanIdIs(intf(2), vlan(20));
  profileIs(1, 0x1);
  profileIs(2, 0x2);
  // The profiles exist before the machine does, so construction itself must program them;
  // completeAtOnce lets that finish without the test driving it.
  auto sm = make();
  EXPECT_EQ(a->held.size(), 2u);
  sm = nullptr;
  EXPECT_TRUE(a->held.empty());
}

// Random status edits, VLAN moves, immediate refusals and completions in random order with
// failures; once failures stop and the review has run, every chip holds exactly the wanted
// (VLAN, bitmap) profiles.
TEST_F(AsyncDf, SettledChipsHoldExactlyTheWantedProfiles) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The fixture lives through all seeds, so the previous seed's chips, profiles and VLANs go
    // before new ones enter.
    asyncFabric->bidirDfChipDelAll();
    status->dfProfileDelAll();
    vlans->internalVlanIdDelAll();
    std::vector<Vorn::Ptr<PendingDfChip>> chips{asyncChip("x0"), asyncChip("x1"), asyncChip("x2")};
    auto sm = make();
    for (int step = 0; step < 300; ++step) {
      int const i = pick(6);
      switch (pick(8)) {
        case 0: profileIs(i, rng() % 4); break;
        case 1: profileDel(i); break;
        case 2: {
          int const v = pick(4);
          // 0 removes the VLAN; otherwise each interface draws from its own ten, e.g. i = 2 and v
          // = 3 give 33, so no two interfaces share a VLAN.
          if (v == 0)
            vlans->internalVlanIdDel(intf(i));
          else
            vlans->internalVlanIdIs(intf(i), vlan(10 * (i + 1) + v));
          break;
        }
        case 3: chips[static_cast<std::size_t>(pick(3))]->refuseNext = pick(4) == 0; break;
        case 4:
        case 5: {
          auto &c = chips[static_cast<std::size_t>(pick(3))];
          // Choosing among the ready transactions varies the completion order without breaking the
          // chain; about one completion in five is made to fail.
          std::vector<std::size_t> ready;
          for (std::size_t k = 0; k < c->pending.size(); ++k)
            if (c->ready(k)) ready.push_back(k);
          if (!ready.empty()) c->complete(ready[static_cast<std::size_t>(pick(static_cast<int>(ready.size())))], pick(5) != 0);
          break;
        }
        default: loop().advanceTime(0.5 * pick(3)); break;
      }
    }
    for (auto &c : chips) c->refuseNext = false;
    // Each round drains the chips, then gives the review time to issue retries, which the next
    // round drains.
    for (int round = 0; round < 20; ++round) {
      for (bool more = true; more;) {
        more = false;
        for (auto &c : chips) more = c->completeFirst() || more;
      }
      loop().advanceTime(1.5);
    }
    // Computed from the inputs alone, not from the machine: a zero bitmap or an interface without
    // a VLAN wants no profile.
    std::map<Vlan, std::uint64_t> want;
    for (auto const &e : status->dfProfileColl())
      if (e.value.bitmap != 0 && vlans->intfIdToVlanId(e.key)) want[vlans->intfIdToVlanId(e.key)] = e.value.bitmap;
    for (auto &c : chips) EXPECT_EQ(c->held, want) << c->name();
    // Only interfaces still without a VLAN may wait in the queue; the clock runs only for them.
    std::size_t waitingForVlan = 0;
    for (int i = 0; i < 6; ++i) waitingForVlan += sm->failedDfProfile(intf(i)) && !vlans->intfIdToVlanId(intf(i));
    EXPECT_EQ(sm->failedDfProfileCount(), waitingForVlan);
    if (waitingForVlan == 0) {
      EXPECT_EQ(sm->reviewDeadline(), Zel::Clock::never);
    }
    // Destruction must empty the chips after a random history too, while the status still lists
    // profiles.
    sm = nullptr;
    for (auto &c : chips) EXPECT_TRUE(c->held.empty());
  }
}

}  // namespace
}  // namespace BidirTest
