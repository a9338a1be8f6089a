// The per-VRF boundary fastdrop machine: its deny-prefix tries, the marks a prefix or a whole
// boundary leaves when it goes, a machine rebuilt over earlier records, and the time-sliced
// deletion review that removes what was marked.
#include "FastdropFixture.h"
#include "nivo/Pkt.h"

namespace FastdropTest {
namespace {

using FastdropMachine = Fixture;

TEST_F(FastdropMachine, StartsWithEveryBoundaryInItsTrieAndTheEndpointReceiving) {
  boundary("Vlan10", pfx("239.1.0.0", 16));
  boundary("Vlan10", pfx("239.2.0.0", 16), false);
  boundary("Vlan20", pfx("232.0.0.0", 8));
  // The flag is set to the opposite of what is expected after start(), so the later check for
  // false proves that the start wrote it. The buffer size is put back to its default because the
  // packet manager is global and may still hold the size an earlier test left.
  status()->hwMulticastStarGSupportedIs(true);
  Nivo::globalPktManager().bufferSizeIs(Nivo::PktManager::defaultBufferSize);
  start();
  EXPECT_TRUE(sm->initialized());
  EXPECT_TRUE(denied(status(), "Vlan10", "239.1.2.3"));
  EXPECT_FALSE(denied(status(), "Vlan10", "239.2.2.3")) << "listed false: no boundary";
  EXPECT_TRUE(denied(status(), "Vlan20", "232.9.9.9"));
  // Two prefixes are listed on Vlan10, but 239.2/16 carries false and must not take up a route,
  // which leaves 1.
  EXPECT_EQ(status()->fastdrop(intf("Vlan10"))->denyPrefixTrie()->routeCount(), 1u);
  EXPECT_FALSE(status()->hwMulticastStarGSupported());
  auto const pam = sm->mrtPam()->pam();
  EXPECT_EQ(pam->options(), 2u);
  EXPECT_EQ(pam->maxRxPktData(), 8124u);
  EXPECT_TRUE(pam->enabled());
  // The global buffer has to hold the largest packet the endpoint accepts, so both show the same
  // 8124.
  EXPECT_EQ(Nivo::globalPktManager().bufferSize(), 8124u);
  EXPECT_EQ(pam->netNs().value(), "default");
}

TEST_F(FastdropMachine, APrefixThatGoesTakesExactlyTheFlowsRecordedUnderIt) {
  boundary("Vlan10", pfx("239.1.0.0", 16));
  boundary("Vlan10", pfx("239.2.0.0", 16));
  boundary("Vlan20", pfx("239.1.0.0", 16));
  start();
  // Four groups with two sources each give 8 flows on index 1, which is Vlan10. The single flow on
  // index 2, Vlan20, makes the 9 counted below.
  for (char const *g : {"239.1.0.1", "239.1.0.2", "239.1.0.3", "239.2.0.1"}) {
    inject(1, "10.0.0.1", g);
    inject(1, "10.0.0.2", g);
  }
  inject(2, "10.0.0.1", "239.1.0.1");
  EXPECT_EQ(status()->flowCount(), 9u);
  // Listed false: the three groups of 239.1/16 on Vlan10 are marked, the prefix leaves the trie.
  boundary("Vlan10", pfx("239.1.0.0", 16), false);
  // Denying stops at once with the notification, and the prefix leaves the user map with it. The
  // recorded groups are merely marked at this point: they wait in the pending set until review()
  // takes them.
  EXPECT_FALSE(denied(status(), "Vlan10", "239.1.0.9"));
  EXPECT_EQ(sm->trieUserMap(intf("Vlan10"))->trieEntryInfo(pfx("239.1.0.0", 16)), nullptr);
  EXPECT_EQ(sm->boundaryDelPendingSet()->intf(intf("Vlan10"))->group().size(), 3u);
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1"));
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.3"));
  EXPECT_EQ(sources("Vlan10", "239.2.0.1").size(), 2u);
  EXPECT_EQ(sources("Vlan20", "239.1.0.1").size(), 1u) << "the same prefix elsewhere keeps its flows";
  EXPECT_EQ(status()->flowCount(), 3u);
  // Then removed from the collection: no entry is left for it, nothing more is marked.
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  // The review has used up the earlier marks, and deleting a prefix that was already listed false
  // must add no new ones.
  EXPECT_TRUE(sm->boundaryDelPendingSet()->empty());
}

TEST_F(FastdropMachine, APrefixNoRecordedGroupMatchedMarksNothing) {
  boundary("Vlan10", pfx("239.1.0.0", 16));
  boundary("Vlan10", pfx("239.2.0.0", 16));
  start();
  inject(1, "10.0.0.1", "239.1.0.1");
  unboundary("Vlan10", pfx("239.2.0.0", 16));
  EXPECT_FALSE(denied(status(), "Vlan10", "239.2.0.1"));
  EXPECT_TRUE(sm->boundaryDelPendingSet()->empty());
  // A time of never means that no review is scheduled. A removal that marks nothing must not wake
  // the clock either.
  EXPECT_EQ(sm->boundaryDelReviewTime(), Zel::Clock::never);
}

TEST_F(FastdropMachine, AWholeBoundaryThatGoesTakesItsInterfaceAlong) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  boundary("Vlan20", pfx("239.0.0.0", 8));
  start();
  inject(1, "10.0.0.1", "239.1.1.1");
  inject(1, "10.0.0.2", "239.1.1.2");
  inject(2, "10.0.0.1", "239.1.1.1");
  mfib->intfBoundaryStatusDel("Vlan10");
  EXPECT_FALSE(sm->intfBoundaryStatusHas("Vlan10"));
  // Removal of a whole boundary has two stages. Here the fastdrop entry still exists, which is why
  // it can be dereferenced, but it has lost its trie. The entry and its groups stay until the
  // review, which finds them through allGroupsDel instead of a list of single groups.
  EXPECT_EQ(status()->fastdrop(intf("Vlan10"))->denyPrefixTrie(), nullptr);
  EXPECT_EQ(sm->trieUserMap(intf("Vlan10")), nullptr);
  EXPECT_TRUE(sm->boundaryDelPendingSet()->intf(intf("Vlan10"))->allGroupsDel());
  review();
  // No boundary came back before the review, so the entry has no trie and goes together with its
  // groups.
  EXPECT_EQ(status()->fastdrop(intf("Vlan10")), nullptr);
  // Marks are kept per interface: the same group on Vlan20 is untouched by what happened on
  // Vlan10.
  EXPECT_TRUE(hasGroup("Vlan20", "239.1.1.1"));
}

// Fail-open check: a boundary status removed and published again, whole, with its prefixes in
// place (no prefix is reported one by one) must be enforced at once.
TEST_F(FastdropMachine, ABoundaryPublishedAgainWholeIsEnforcedAtOnce) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  inject(1, "10.0.0.1", "239.1.1.1");
  auto const old = mfib->intfBoundaryStatusDel("Vlan10");
  auto fresh = Vorn::make<Nivo::IntfBoundaryStatus>("Vlan10");
  // The prefix has to go in before the status is published on the next line. Added afterwards, it
  // would reach the machine as a prefix change of its own, and the path under test, reading a
  // whole new status, would not be exercised.
  fresh->boundaryIs(pfx("239.0.0.0", 8), true);
  mfib->intfBoundaryStatusIs("Vlan10", fresh);
  EXPECT_TRUE(denied(status(), "Vlan10", "239.5.5.5"));
  inject(1, "10.0.0.7", "239.7.7.7");
  EXPECT_TRUE(hasGroup("Vlan10", "239.7.7.7"));
  // The review takes what was recorded before the boundary went; the entry with its new trie and
  // the group recorded since stay.
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.1.1"));
  EXPECT_EQ(sources("Vlan10", "239.7.7.7"), (std::vector<std::string>{"10.0.0.7"}));
  // An ASSERT, because the next line dereferences the entry: a null one must end the test here.
  ASSERT_NE(status()->fastdrop(intf("Vlan10")), nullptr);
  EXPECT_NE(status()->fastdrop(intf("Vlan10"))->denyPrefixTrie(), nullptr);
}

// The boundary comes back before the review with no new upcall: the review empties the entry but
// keeps it with its new trie, so the interface's next upcall inside the boundary is recorded.
TEST_F(FastdropMachine, AnEntryWhoseBoundaryCameBackBeforeTheReviewKeepsItsTrieForLaterUpcalls) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  inject(1, "10.0.0.1", "239.1.1.1");
  inject(1, "10.0.0.2", "239.1.1.2");
  mfib->intfBoundaryStatusDel("Vlan10");
  boundary("Vlan10", pfx("239.0.0.0", 8));
  // The mark from the removal has to outlast the return of the boundary. Without it the review
  // would have nothing to take, and the checks after it would say nothing about an emptied entry.
  ASSERT_TRUE(sm->boundaryDelPendingSet()->intf(intf("Vlan10"))->allGroupsDel());
  review();
  ASSERT_NE(status()->fastdrop(intf("Vlan10")), nullptr);
  // All groups are gone, yet the entry remains because it has a trie again. In
  // AWholeBoundaryThatGoesTakesItsInterfaceAlong the same review finds no trie and removes the
  // entry as well.
  EXPECT_EQ(groupCount("Vlan10"), 0u);
  EXPECT_TRUE(denied(status(), "Vlan10", "239.5.5.5"));
  inject(1, "10.0.0.3", "239.5.5.5");
  EXPECT_EQ(sources("Vlan10", "239.5.5.5"), (std::vector<std::string>{"10.0.0.3"}));
}

TEST_F(FastdropMachine, ABoundaryReplacedByOneWithOtherPrefixesFollowsTheNewPrefixes) {
  boundary("Vlan10", pfx("239.1.0.0", 16));
  boundary("Vlan10", pfx("239.2.0.0", 16));
  start();
  inject(1, "10.0.0.1", "239.1.0.1");
  inject(1, "10.0.0.1", "239.2.0.1");
  auto fresh = Vorn::make<Nivo::IntfBoundaryStatus>("Vlan10");
  fresh->boundaryIs(pfx("239.2.0.0", 16), true);
  fresh->boundaryIs(pfx("239.3.0.0", 16), true);
  // The new status is put over the old one with no removal in between. The result must be that of
  // comparing the two prefix sets: 239.1/16 is in the old set alone and goes with its group,
  // 239.2/16 is in both and keeps its group, and 239.3/16 is new and denied from now on.
  mfib->intfBoundaryStatusIs("Vlan10", fresh);
  EXPECT_FALSE(denied(status(), "Vlan10", "239.1.0.9"));
  EXPECT_TRUE(denied(status(), "Vlan10", "239.2.0.9"));
  EXPECT_TRUE(denied(status(), "Vlan10", "239.3.0.9"));
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1"));
  EXPECT_TRUE(hasGroup("Vlan10", "239.2.0.1"));
}

// A machine built over the records of an earlier one (the root rebuilds on every re-decision).
TEST_F(FastdropMachine, ARebuiltMachineKnowsWhichPrefixEachRecordedGroupMatched) {
  boundary("Vlan10", pfx("239.1.0.0", 16));
  boundary("Vlan10", pfx("239.2.0.0", 16));
  start();
  inject(1, "10.0.0.1", "239.1.0.1");
  inject(1, "10.0.0.1", "239.2.0.1");
  rebuild();
  auto const entry = sm->trieUserMap(intf("Vlan10"))->trieEntryInfo(pfx("239.1.0.0", 16));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->group(addr("239.1.0.1")));
  // This removal depends on the link checked above. If the new machine did not know the group, it
  // would have nothing to mark, and the review would leave the record in place.
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1"));
  EXPECT_TRUE(hasGroup("Vlan10", "239.2.0.1"));
}

TEST_F(FastdropMachine, ARebuiltMachineRemovesRecordsWhoseBoundaryWentWhileNoneRan) {
  boundary("Vlan10", pfx("239.1.0.0", 16));
  boundary("Vlan10", pfx("239.2.0.0", 16));
  boundary("Vlan20", pfx("239.0.0.0", 8));
  start();
  inject(1, "10.0.0.1", "239.1.0.1");
  inject(1, "10.0.0.1", "239.2.0.1");
  inject(2, "10.0.0.1", "239.9.0.1");
  sm = nullptr;
  EXPECT_EQ(status()->flowCount(), 3u) << "the records outlive the machine";
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  mfib->intfBoundaryStatusDel("Vlan20");
  start();
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1"));
  EXPECT_TRUE(hasGroup("Vlan10", "239.2.0.1"));
  // Vlan20 loses its whole entry, whereas Vlan10 keeps its own because 239.2/16 is still a
  // boundary there.
  EXPECT_EQ(status()->fastdrop(intf("Vlan20")), nullptr);
}

TEST_F(FastdropMachine, ADeletedMachineLeavesTheRecordsWithoutTries) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  inject(1, "10.0.0.1", "239.1.1.1");
  sm = nullptr;
  EXPECT_TRUE(hasGroup("Vlan10", "239.1.1.1"));
  // The trie goes with the machine that kept it in step with the boundaries. The groups stay, so
  // that a later machine can link them to tries of its own.
  EXPECT_EQ(status()->fastdrop(intf("Vlan10"))->denyPrefixTrie(), nullptr);
  // Moves the clock on by a second, so that a review still scheduled for the deleted machine would
  // get its chance to run.
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_TRUE(hasGroup("Vlan10", "239.1.1.1")) << "no review outlives its machine";
}

// --- The deletion review ---

class FastdropReview : public Fixture {
 protected:
  // Two /16 boundaries on Vlan10 are in place before the machine starts, so a test can remove one
  // and use the other as the part that must stay or follow later.
  void SetUp() override {
    Fixture::SetUp();
    boundary("Vlan10", pfx("239.1.0.0", 16));
    boundary("Vlan10", pfx("239.2.0.0", 16));
    start();
  }
  void flows(char const *group, int n, int from = 0) {
    for (int i = from; i < from + n; ++i) inject(1, ("10.0.1." + std::to_string(i + 1)).c_str(), group);
  }
  // One slice, every time read moving the clock `step`.
  void slice(double step) {
    // Time passes by being read, so the length of a slice depends on how often the walk looks at
    // the clock and not on the speed of the host. With a step of 0 no time passes and a slice
    // cannot run out. The step is put back to 0 afterwards, or later reads would move the clock
    // too.
    Tumo::eventLoop().readAdvanceIs(step);
    sm->handleBoundaryDelClock();
    Tumo::eventLoop().readAdvanceIs(0);
  }
};

TEST_F(FastdropReview, ASliceOutOfTimeInAGroupResumesAtItsBookmark) {
  flows("239.1.0.1", 10);
  flows("239.1.0.2", 3);
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  // 0.02 s a read against a 0.05 s slice: a few removals per slice.
  slice(0.02);
  // The pause is remembered on three levels, interface, group and source, and the next slice goes
  // on from there.
  EXPECT_EQ(sm->intfDelBookmark(), intf("Vlan10"));
  EXPECT_EQ(sm->groupDelBookmark(), addr("239.1.0.1"));
  EXPECT_TRUE(sm->sourceDelBookmark());
  // How many sources one slice removes depends on the number of clock reads in the walk, so the
  // checks ask just for some removed and some left.
  std::size_t const left = sources("Vlan10", "239.1.0.1").size();
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, 10u);
  // The source bookmark names the next source to remove, not the last one removed: it equals the
  // first of those still recorded.
  EXPECT_EQ(sources("Vlan10", "239.1.0.1").front(), sm->sourceDelBookmark().stringValue());
  slice(0.02);
  EXPECT_LT(sources("Vlan10", "239.1.0.1").size(), left);
  // An empty interface bookmark means that the walk has ended. The limit of 20 keeps a walk that
  // makes no progress from hanging the test; 13 flows were recorded, so it is enough if each slice
  // removes at least one.
  for (int i = 0; i < 20 && sm->intfDelBookmark() != Nivo::IntfId(); ++i) slice(0.02);
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1"));
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.2"));
  EXPECT_EQ(status()->flowCount(), 0u);
}

TEST_F(FastdropReview, MarksMadeWhileAWalkIsPausedWaitForTheNextSnapshot) {
  flows("239.1.0.1", 10);
  flows("239.2.0.1", 2);
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  slice(0.02);
  // The walk must really be paused here, otherwise the next removal would not be made during a
  // walk.
  ASSERT_NE(sm->intfDelBookmark(), Nivo::IntfId());
  unboundary("Vlan10", pfx("239.2.0.0", 16));
  // The review set is the snapshot being walked, and the pending set collects marks for the next
  // one. The second removal must show up in the pending set alone, so the set under the bookmarks
  // does not change.
  EXPECT_EQ(sm->boundaryDelReviewSet()->intf(intf("Vlan10"))->group().size(), 1u);
  EXPECT_EQ(sm->boundaryDelPendingSet()->intf(intf("Vlan10"))->group().size(), 1u);
  while (sm->intfDelBookmark() != Nivo::IntfId()) slice(0.02);
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1"));
  EXPECT_TRUE(hasGroup("Vlan10", "239.2.0.1")) << "not in the paused walk's snapshot";
  // With the first walk over, this slice takes the pending marks as its snapshot. At step 0 it
  // cannot run out of time, so one call is enough.
  slice(0);
  EXPECT_FALSE(hasGroup("Vlan10", "239.2.0.1"));
}

TEST_F(FastdropReview, AnUpcallDuringAPauseNeverTripsTheWalk) {
  flows("239.1.0.1", 10);
  // The prefix goes and comes back: upcalls are recorded again while the walk is paused.
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  slice(0.02);
  ASSERT_EQ(sm->groupDelBookmark(), addr("239.1.0.1"));
  boundary("Vlan10", pfx("239.1.0.0", 16));
  inject(1, "10.0.0.1", "239.1.0.1");  // behind the source bookmark
  inject(1, "10.0.9.9", "239.1.0.1");  // ahead of it
  EXPECT_NO_THROW({
    while (sm->intfDelBookmark() != Nivo::IntfId()) slice(0.02);
  });
  // The mark holds although the prefix is back: the group goes, including both sources recorded
  // during the pause. The interface's entry stays, as its boundary still exists.
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.1")) << "the marked group goes once emptied";
  EXPECT_NE(status()->fastdrop(intf("Vlan10")), nullptr);
}

TEST_F(FastdropReview, AGroupTheRouteSidePrunedMeanwhileIsPassedOver) {
  flows("239.1.0.1", 2);
  flows("239.1.0.2", 2);
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  // The group is deleted directly in the status after it was marked, so the walk meets a mark
  // without a record. It has to pass over it and still reach 239.1.0.2.
  status()->fastdrop(intf("Vlan10"))->groupDel(addr("239.1.0.1"));
  review();
  EXPECT_FALSE(hasGroup("Vlan10", "239.1.0.2"));
  EXPECT_EQ(status()->flowCount(), 0u);
}

TEST_F(FastdropReview, TwoWholeInterfacesInOneSnapshotAreBothEmptiedAndRemoved) {
  boundary("Vlan20", pfx("239.0.0.0", 8));
  flows("239.1.0.1", 3);
  inject(2, "10.0.0.1", "239.5.0.1");
  inject(2, "10.0.0.2", "239.5.0.1");
  // Both removals come before the review, so one snapshot holds two interfaces marked as a whole.
  // Removing the first entry must not keep the walk from reaching the second.
  mfib->intfBoundaryStatusDel("Vlan10");
  mfib->intfBoundaryStatusDel("Vlan20");
  review();
  EXPECT_EQ(status()->fastdrop(intf("Vlan10")), nullptr);
  EXPECT_EQ(status()->fastdrop(intf("Vlan20")), nullptr);
  EXPECT_EQ(status()->flowCount(), 0u);
}

TEST_F(FastdropReview, OneRequestWhileAReviewIsPendingSchedulesNothingMore) {
  flows("239.1.0.1", 1);
  flows("239.2.0.1", 1);
  unboundary("Vlan10", pfx("239.1.0.0", 16));
  double const wake = sm->boundaryDelReviewTime();
  EXPECT_LT(wake, Zel::Clock::never);
  unboundary("Vlan10", pfx("239.2.0.0", 16));
  // The second request must not move the wake time. If each request put it back, a steady run of
  // removals could delay the review without end.
  EXPECT_EQ(sm->boundaryDelReviewTime(), wake);
  review();
  EXPECT_EQ(groupCount("Vlan10"), 0u);
  // The run after the walk found nothing: none is scheduled.
  EXPECT_EQ(sm->boundaryDelReviewTime(), Zel::Clock::never);
  // Runs the handler by hand with nothing pending. It must not schedule itself again, or the clock
  // would keep waking for no work.
  sm->handleBoundaryDelClock();
  EXPECT_EQ(sm->boundaryDelReviewTime(), Zel::Clock::never);
}

}  // namespace
}  // namespace FastdropTest
