/*
 * Checks how a mount group records mounts, logs requests and reports completion to its mounter
 * through the event loop. Closing a group only queues the completion, so the tests turn the loop
 * by hand and compare what the mounter has recorded before and after. The remaining cases cover
 * lifetimes, where the group or the mounter goes away around the callback, and the request log,
 * which is shared between tests and has a bounded size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KordexFixture.h"
#include "kordex/Mounter.h"
#include "kordex/RequestLog.h"

namespace KordexTest {
namespace {

class Root : public Hostkit::Mounter {
 public:
  using Hostkit::Mounter::Mounter;
  void doMountsComplete(Kordex::MountStatus s, Vorn::Ptr<Kordex::EntityManager> em) override {
    // Recorded before the hook runs, so a hook can read statuses.size() as the number of the
    // current completion, 1 for the first.
    statuses.push_back(s);
    ems.push_back(em);
    // The hook comes last because it may drop the test's reference to this object or close the
    // group again.
    if (onComplete) onComplete();
  }
  std::vector<Kordex::MountStatus> statuses;
  std::vector<Vorn::Ptr<Kordex::EntityManager>> ems;
  std::function<void()> onComplete;
};

// A mounter that is not a counted object.
class PlainMounter : public Kordex::Mounter {
 public:
  // Overrides the Kordex callback directly, whereas Root receives it by way of Hostkit::Mounter,
  // which passes it on to doMountsComplete.
  void doKordexMountsComplete(Kordex::MountStatus, Vorn::Ptr<Kordex::EntityManager> const &) override { ++calls; }
  int calls = 0;
};

struct KordexMountGroupTest : KordexFixture {
  Vorn::Ptr<Root> root = Vorn::make<Root>("McastRoot");
};

TEST_F(KordexMountGroupTest, CompletionComesOnTheNextTurnNeverInsideDoClose) {
  auto group = em->getMountGroup(root.get());
  EXPECT_EQ(group->mounter(), root.get());
  group->doClose(false, "", 0.0);
  EXPECT_TRUE(root->statuses.empty());

  Tumo::eventLoop().runOnce();
  ASSERT_EQ(root->statuses.size(), 1u);
  EXPECT_EQ(root->statuses[0], Kordex::MountStatus::success);
  EXPECT_EQ(root->ems[0], em);

  // Draining the loop shows that one close does not complete a second time.
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(root->statuses.size(), 1u);
}

TEST_F(KordexMountGroupTest, EachCloseCallsTheMounterOnce) {
  auto group = em->getMountGroup(root.get());
  group->doClose();
  group->doClose();
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(root->statuses.size(), 2u);
  EXPECT_EQ(group->closeCount(), 2u);

  // A close made during a turn completes in the following one.
  Tumo::eventLoop().post([&] { group->doClose(); });
  // This turn runs the posted lambda, which only queues the completion, so the count stays at 2
  // until the next turn makes it 3.
  Tumo::eventLoop().runOnce();
  EXPECT_EQ(root->statuses.size(), 2u);
  Tumo::eventLoop().runOnce();
  EXPECT_EQ(root->statuses.size(), 3u);
}

TEST_F(KordexMountGroupTest, CloseFromInsideTheCompletionCompletesAgainLater) {
  auto group = em->getMountGroup(root.get());
  root->onComplete = [&] {
    // Without this condition every completion would close the group again and queue another one.
    if (root->statuses.size() == 1) group->doClose();
  };
  group->doClose();
  Tumo::eventLoop().runOnce();
  EXPECT_EQ(root->statuses.size(), 1u);
  Tumo::eventLoop().runOnce();
  EXPECT_EQ(root->statuses.size(), 2u);
}

TEST_F(KordexMountGroupTest, DroppedGroupStillCompletesButAReleasedMounterIsNotCalled) {
  {
    // The group's only local reference ends with this block, before the loop runs, so the pending
    // completion must not depend on the caller keeping it.
    auto group = em->getMountGroup(root.get());
    group->doClose();
  }
  auto gone = Vorn::make<Root>("Gone");
  em->getMountGroup(gone.get())->doClose();
  gone = nullptr;  // destroyed before the turn
  Tumo::eventLoop().runUntilIdle();
  // The count covers root alone. For the destroyed mounter the point is that the turn passes
  // without calling it.
  EXPECT_EQ(root->statuses.size(), 1u);
}

TEST_F(KordexMountGroupTest, MounterReleasingItsLastReferenceInTheCallbackStaysAliveForTheCall) {
  em->getMountGroup(root.get())->doClose();
  std::size_t seen = 0;
  root->onComplete = [&] {
    // A plain pointer is taken first because root is null after the next line. The running lambda
    // is itself stored in the object's onComplete, so destroying the object here would destroy the
    // lambda too.
    Root *self = root.get();
    root = nullptr;
    seen = self->statuses.size();  // the object is still there (ASan would report otherwise)
  };
  Tumo::eventLoop().runUntilIdle();
  EXPECT_FALSE(root);
  EXPECT_EQ(seen, 1u);
}

TEST_F(KordexMountGroupTest, NonCountedMountersAreCalledToo) {
  // Lives on the stack with no reference count to track it, so the loop has to run before the
  // scope ends.
  PlainMounter m;
  em->getMountGroup(&m)->doClose();
  Tumo::eventLoop().runUntilIdle();
  EXPECT_EQ(m.calls, 1);
}

TEST_F(KordexMountGroupTest, ProfilesAndSingleMountsAreRecorded) {
  // Profiles are registered through a free function and not on em, hence a name for each test that
  // others do not use.
  Kordex::mountProfileIs("KordexTest-include", {{"bridging/config", false}, {"routing/multicast/gre/config", true}});
  auto group = em->getMountGroup(root.get());
  group->doMountProfile("KordexTest-unknown");
  // An unknown profile name adds no mounts and does not throw.
  EXPECT_TRUE(group->mounts().empty());

  group->doMountProfile("KordexTest-include");
  group->doMount("bridging/config", true);  // a second mount of a path upgrades it to writable
  group->doMount("lag/config", false);
  // The profile already made this path writable, and a later read-only request does not downgrade
  // it.
  group->doMount("routing/multicast/gre/config", false);
  // Paths keep the order of their first request, so the upgraded bridging/config stays in front.
  EXPECT_EQ(group->mounts(),
            (std::vector<Kordex::MountEntry>{
                {"bridging/config", true}, {"routing/multicast/gre/config", true}, {"lag/config", false}}));
  EXPECT_EQ(Kordex::mountProfile("KordexTest-include").size(), 2u);
}

TEST_F(KordexMountGroupTest, RequestsAreLoggedInOrderWithTheirArguments) {
  Kordex::mountProfileIs("KordexTest-logged", {{"bridging/config", false}, {"lag/config", true}});
  // The log outlives a single test, so entries left by earlier ones are cleared before the exact
  // comparison below.
  auto &log = Kordex::requestLog();
  log.clear();
  auto group = em->getMountGroup(root.get());
  group->doMountProfile("KordexTest-logged");  // one request, not one per path
  group->doMountProfile("KordexTest-unknown");
  // Logged as asked, with False, although the group keeps the path writable as the profile
  // requested.
  group->doMount("lag/config", false);
  group->doClose(true, "it's late", 2.5);
  PlainMounter plain;
  auto other = em->getMountGroup(&plain);
  // A null mounter is accepted and logged as None, while the mounter without a name above appears
  // as unnamed.
  em->getMountGroup(nullptr);
  group->doClose();
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "kordex kordexTestEm: getMountGroup(McastRoot)",
                             "kordex kordexTestEm: doMountProfile(KordexTest-logged)",
                             "kordex kordexTestEm: doMountProfile(KordexTest-unknown)",
                             "kordex kordexTestEm: doMount(lag/config, False)",
                             "kordex kordexTestEm: doClose(True, 'it\\'s late', 2.5)",
                             "kordex kordexTestEm: getMountGroup(unnamed)",
                             "kordex kordexTestEm: getMountGroup(None)",
                             "kordex kordexTestEm: doClose(False, '', 0)",
                         }));
  // Each request names its group, so requests of interleaved groups are told apart.
  auto const &e = log.entries();
  EXPECT_NE(group->serial(), other->serial());
  // Entry 0 is the first group's creation, 5 the other group's, and 7 the first group's last
  // close, which still carries its own serial after the requests in between.
  EXPECT_EQ(e[0].group, group->serial());
  EXPECT_EQ(e[5].group, other->serial());
  EXPECT_EQ(e[7].group, group->serial());
  EXPECT_EQ(e[4].reason, "it's late");
  EXPECT_EQ(e[4].timeout, 2.5);
  // Logging leaves the group's own record as it was.
  EXPECT_EQ(group->mounts(), (std::vector<Kordex::MountEntry>{{"bridging/config", false}, {"lag/config", true}}));
  log.clear();
  EXPECT_TRUE(log.entries().empty());
}

TEST(KordexRequestLogTest, KeepsTheLatestEntriesAndCountsTheDropped) {
  Kordex::RequestLog log;
  // Paths run from "0" to capacity + 1. The two oldest, "0" and "1", are pushed out, which leaves
  // "2" in front and dropped() at 2.
  for (std::size_t i = 0; i < Kordex::RequestLog::capacity + 2; ++i)
    log.append({.kind = Kordex::RequestKind::doMountProfile, .path = std::to_string(i)});
  EXPECT_EQ(log.entries().size(), Kordex::RequestLog::capacity);
  EXPECT_EQ(log.dropped(), 2u);
  EXPECT_EQ(log.entries().front().path, "2");
  EXPECT_EQ(log.entries().back().path, std::to_string(Kordex::RequestLog::capacity + 1));
  // Clearing resets the dropped count along with the entries.
  log.clear();
  EXPECT_EQ(log.dropped(), 0u);
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(KordexMountGroupTest, HostkitMounterHasNoSharedMemoryManagerOfItsOwn) {
  EXPECT_EQ(root->getShmemEntityManager(), nullptr);
  Kordex::Mounter &base = *root;
  // Called directly, without a group or a loop turn, to show that the status reaches
  // doMountsComplete unchanged, failure included.
  base.doKordexMountsComplete(Kordex::MountStatus::failure, em);
  EXPECT_EQ(root->statuses, (std::vector<Kordex::MountStatus>{Kordex::MountStatus::failure}));
}

}  // namespace
}  // namespace KordexTest
