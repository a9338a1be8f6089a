/*
 * Tests the machines that follow tunnel status directories and turn status changes into work.
 * Recorder exposes the shared base by logging its handleVersion calls, while the GreUnderlay tests
 * run the GRE machine, which marks tunnels in a DirtyChangeSet, and the service that owns it.
 * Reactions happen within the changing call, so the counts are read directly after each step.
 */
#include <gtest/gtest.h>

#include "TunnelFixture.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "tunnel/GreMcastService.h"
#include "tunnel/MiraUnderlaySmBase.h"
#include "zel/Exception.h"

using namespace TunnelTest;
using Fanorel::GreEncapStatusInfo;
using Fanorel::GreMcastMiraUnderlaySm;
using Multicast::Tunnel::StatusDirColl;
using Multicast::Tunnel::TunnelTable::McastTunnelStatusDir;

namespace {

class Recorder : public Fanorel::MiraUnderlaySmBase {
 public:
  explicit Recorder(Vorn::PtrConst<StatusDirColl> const &c) : MiraUnderlaySmBase(TunnelType::mpls, c) {}
  // Keeps the ids in call order, so tests can compare the order of a scan as well as the number of
  // calls.
  void handleVersion(TunnelId const &id) override { calls.push_back(id); }
  std::vector<TunnelId> calls;
};

class UnderlayBase : public ::testing::Test {
 protected:
  Vorn::Ptr<Recorder> make() {
    auto sm = Vorn::make<Recorder>(coll);
    // Switched on after construction, when the object is a complete Recorder; a virtual call made
    // from the base constructor would not reach handleVersion here.
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  // Must be declared before dir, whose initialiser enters the new directory into this collection.
  Vorn::Ptr<StatusDirColl> coll = Vorn::make<StatusDirColl>();
  Vorn::Ptr<McastTunnelStatusDir> dir = [this] {
    auto d = Vorn::make<McastTunnelStatusDir>("mvpn");
    coll->tunnelStatusDirIs(d);
    return d;
  }();
};

}  // namespace

TEST_F(UnderlayBase, ExistingStatusesGetReactorsButAreScannedOnlyOnInitializedIsTrue) {
  dir->tunnelStatusIs(mpls(1));
  dir->tunnelStatusIs(mpls(2));
  auto sm = make();
  EXPECT_EQ(sm->tunnelStatusCount(), 2u);
  EXPECT_TRUE(sm->calls.empty());
  // The first true scans both statuses; the second is no change and must not scan again, so two
  // calls are expected rather than four.
  sm->initializedIs(true);
  sm->initializedIs(true);
  EXPECT_EQ(sm->calls, (std::vector<TunnelId>{mpls(1), mpls(2)}));
  sm->initializedIs(false);
  EXPECT_EQ(sm->calls.size(), 2u);
}

TEST_F(UnderlayBase, AddedVersionedReplacedAndRemovedStatusesGiveOneOneTwoAndNoCalls) {
  auto sm = make();  // not initialised: the directory reaction still calls
  auto s = dir->tunnelStatusIs(mpls(5));
  EXPECT_EQ(sm->calls.size(), 1u);
  s->versionIs(3);
  EXPECT_EQ(sm->calls.size(), 2u);
  dir->tunnelStatusIs(Vorn::make<Multicast::Tunnel::Status>(mpls(5)));
  // Replacing the object under the same id gives two calls, which takes the count from 2 to 4.
  EXPECT_EQ(sm->calls.size(), 4u);
  // The local pointer keeps the replaced status alive, so its version can still change, but the
  // machine now listens to the new object.
  s->versionIs(4);  // the old object is no longer followed
  EXPECT_EQ(sm->calls.size(), 4u);
  dir->tunnelStatusDel(mpls(5));
  EXPECT_EQ(sm->calls.size(), 4u);
  EXPECT_EQ(sm->tunnelStatus(mpls(5)), nullptr);
}

TEST_F(UnderlayBase, SwitchedOffItHearsNothingAndANullStatusIsRefused) {
  auto s = dir->tunnelStatusIs(mpls(5));
  auto sm = make();
  // Both paths go quiet: the version of a status that was already followed, and the entry of a new
  // one into the directory.
  sm->hasNotificationActiveIs(false);
  s->versionIs(9);
  dir->tunnelStatusIs(mpls(6));
  EXPECT_TRUE(sm->calls.empty());
  EXPECT_THROW(sm->tunnelStatusIs(nullptr), Zel::NullArgumentException);
  sm->tunnelStatusDel(mpls(99));  // absent: nothing
}

TEST_F(UnderlayBase, WithoutADirectoryOfItsKindItDoesNothing) {
  // The collection is empty, so there is no mpls directory to follow, and even the scan must cope
  // with that.
  auto sm = Vorn::make<Recorder>(Vorn::make<StatusDirColl>());
  sm->hasNotificationActiveIs(true);
  sm->initializedIs(true);
  EXPECT_EQ(sm->tunnelStatusDir(), nullptr);
  EXPECT_TRUE(sm->calls.empty());
}

namespace {

class GreUnderlay : public ::testing::Test {
 protected:
  // The host enters a GRE tunnel into both collections of the directory.
  void addTunnel(TunnelId const &id) {
    dir->tunnelStatusIs(id);
    // The two entries are separate objects with their own versions, so a tunnel known to the
    // directory is reported twice.
    dir->greEncapStatusIs(id);
  }
  // Declared ahead of dir for the same reason as in UnderlayBase: the initialiser of dir uses it.
  Vorn::Ptr<StatusDirColl> coll = Vorn::make<StatusDirColl>();
  Vorn::Ptr<GreEncapStatusInfo> dir = [this] {
    auto d = Vorn::make<GreEncapStatusInfo>("gre");
    coll->tunnelStatusDirIs(d);
    return d;
  }();
  Vorn::Ptr<Fanorel::DirtyChangeSet> changes = Vorn::make<Fanorel::DirtyChangeSet>();
};

}  // namespace

TEST_F(GreUnderlay, CreationMarksEveryKnownTunnelUnderDefaultOncePerCollection) {
  addTunnel(gre("Tunnel1"));
  addTunnel(gre("Tunnel2"));
  auto sm = GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(coll, changes);
  // Two tunnels in two collections give 4 marks during creation, and the third tunnel, added
  // later, brings 2 more.
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), 4u);
  EXPECT_EQ(changes->info().vrfName, L3::VrfName("default"));
  EXPECT_TRUE(sm->initialized());
  addTunnel(gre("Tunnel3"));
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), 6u);
  EXPECT_EQ(changes->info().tunnelId, gre("Tunnel3"));
}

TEST_F(GreUnderlay, EveryVersionChangeMarksEvenBackToZeroAndARemovalMarksNothing) {
  addTunnel(gre("Tunnel1"));
  auto sm = GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(coll, changes);
  auto const base = changes->dirtyMcastTunnelCount();
  dir->greEncapStatus(gre("Tunnel1"))->versionIs(7);
  dir->greEncapStatus(gre("Tunnel1"))->versionIs(0);
  dir->tunnelStatus(gre("Tunnel1"))->versionIs(2);
  // The three version changes count one each, including the return to 0 and the one made in the
  // other collection.
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), base + 3);
  dir->greEncapStatusDel(gre("Tunnel1"));
  dir->tunnelStatusDel(gre("Tunnel1"));
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), base + 3);
  EXPECT_EQ(sm->greEncapStatusCount(), 0u);
}

TEST_F(GreUnderlay, AnIdOfAnotherKindInTheGreDirectoryIsDroppedAndCounted) {
  auto sm = GreMcastMiraUnderlaySm::GreMcastMiraUnderlaySmIs(coll, changes);
  dir->tunnelStatusIs(vpls("Pseudowire1"));
  dir->greEncapStatusIs(mpls(3));
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), 0u);
  // One foreign id came in through each collection. The directory accepts them, so the machine
  // itself has to filter by kind.
  EXPECT_EQ(sm->drops(), 2u);
}

TEST_F(GreUnderlay, TheServiceKeepsItsMachineOnTheSameInputsAndReplacesItOnAnotherChangeSet) {
  addTunnel(gre("Tunnel1"));
  auto mount = Vorn::make<Fanorel::MiraMount>();
  mount->tunnelStatusDirCollIs();
  mount->tunnelStatusDirColl()->tunnelStatusDirIs(dir);
  auto ls = Fanorel::LocalStatus::LocalStatusIs();
  // The change set is created before the service so that the marks made during the service's
  // creation can be read from it.
  auto const set = ls->dirtyChangeSetIs();
  auto service = Fanorel::GreMcastService::GreMcastServiceIs(mount, ls);
  EXPECT_EQ(service->name(), "greMcast");
  EXPECT_EQ(set->dirtyMcastTunnelCount(), 2u);  // before the creator returned
  auto const sm = service->greMcastMiraUnderlaySm();
  // The same collection and change set give back the running machine, and the tunnels are not
  // marked a second time.
  EXPECT_EQ(service->greMcastMiraUnderlaySmIs(mount->tunnelStatusDirColl(), set), sm);
  EXPECT_EQ(set->dirtyMcastTunnelCount(), 2u);
  // A different change set needs a new machine, which marks Tunnel1 afresh: 2 marks go into
  // changes, while set keeps its 2.
  auto const replaced = service->greMcastMiraUnderlaySmIs(mount->tunnelStatusDirColl(), changes);
  EXPECT_NE(replaced, sm);
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), 2u);
  auto const removed = service->greMcastMiraUnderlaySmDel();
  // Neither the replaced machine nor the removed one may react any more, so this change leaves
  // both sets at 2.
  dir->greEncapStatus(gre("Tunnel1"))->versionIs(5);
  EXPECT_EQ(changes->dirtyMcastTunnelCount(), 2u);
  EXPECT_EQ(set->dirtyMcastTunnelCount(), 2u);
  EXPECT_EQ(removed, replaced);
}
