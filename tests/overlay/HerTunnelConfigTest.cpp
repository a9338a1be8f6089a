// The head-end-replication configuration machine: one configuration per VTEP any VLAN's flood set
// lists, marks for the ones none lists, the start over a directory an earlier life left, the
// marking of every entry at destruction, the machine run synchronously and in slices with changes
// between them, and corrupted VTEP sets.

#include <set>
#include <string>
#include <vector>

#include "overlay/HerTunnelConfigSm.h"
#include "tests/overlay/OverlayFixture.h"

namespace {

using Bridging::VlanId;
using Fanorel::HerTunnelConfigSm;
using Multicast::Tunnel::TunnelId;
using Nivo::IpGenAddr;
using ::OverlayTest::KeyRecorder;
using ::OverlayTest::ScalarWatch;
using Routing::Multicast::Evpn::OismFloodSet;
using Routing::Multicast::Evpn::OismVlanFloodSet;

IpGenAddr ip(char const *a) { return IpGenAddr(a); }
TunnelId her(char const *a) { return TunnelId::fromVxlanIR(ip(a)); }

class HerTunnelConfigTest : public OverlayTest::OverlayTest {
 protected:
  void TearDown() override {
    if (sm) sm->hasNotificationActiveIs(false);
    sm = nullptr;
    OverlayTest::OverlayTest::TearDown();
  }
  Vorn::Ptr<HerTunnelConfigSm> start(Quorx::SmControl const &c) {
    return HerTunnelConfigSm::HerTunnelConfigSmIs(table, dir, c);
  }
  Vorn::Ptr<OismVlanFloodSet> fs(unsigned vlan) { return table->floodSetIs(VlanId(vlan)); }
  void list(unsigned vlan, char const *vtep) { fs(vlan)->vtepIs(ip(vtep)); }
  void unlist(unsigned vlan, char const *vtep) { fs(vlan)->vtepDel(ip(vtep)); }
  // "absent", "marked" or "unmarked".
  std::string state(char const *vtep) const {
    auto const c = dir->tunnelConfig(her(vtep));
    return !c ? "absent" : c->markedForDeletion() ? "marked" : "unmarked";
  }
  // Every VTEP a flood set lists has its unmarked configuration; every other one is marked.
  void expectInStep() const {
    std::set<IpGenAddr> listed;
    for (auto it = table->floodSetColl().begin(); !it.atEnd(); ++it)
      for (auto v = it->value->vtepColl().begin(); !v.atEnd(); ++v) listed.insert(*v);
    for (auto const &a : listed) {
      auto const c = dir->tunnelConfig(TunnelId::fromVxlanIR(a));
      ASSERT_NE(c, nullptr) << a;
      EXPECT_FALSE(c->markedForDeletion()) << a;
    }
    for (auto const &[id, c] : dir->config()) EXPECT_EQ(c->markedForDeletion(), !listed.count(id.vxlan())) << id;
  }

  Vorn::Ptr<OismFloodSet> table = Vorn::make<OismFloodSet>("oismFloodSet");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> dir =
      Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("herTunnelConfig");
  Vorn::Ptr<HerTunnelConfigSm> sm;
};

TEST_F(HerTunnelConfigTest, AVtepOfTwoVlansHasOneConfigurationMarkedOnlyWhenTheLastLeaves) {
  list(10, "10.0.0.2");
  list(20, "10.0.0.2");
  sm = start(sync());
  ASSERT_TRUE(sm->ready());
  KeyRecorder<TunnelId> created(dir.get(), Multicast::Tunnel::ConfigDir::attrConfig_);
  EXPECT_EQ(dir->tunnelConfigCount(), 1u);
  EXPECT_EQ(state("10.0.0.2"), "unmarked");
  EXPECT_EQ(sm->groupByAttr0(ip("10.0.0.2"))->coll.size(), 2u);

  unlist(10, "10.0.0.2");
  EXPECT_EQ(state("10.0.0.2"), "unmarked");
  unlist(20, "10.0.0.2");
  EXPECT_EQ(state("10.0.0.2"), "marked");
  EXPECT_EQ(sm->groupByAttr0(ip("10.0.0.2")), nullptr);
  list(30, "10.0.0.2");  // listed again: unmarked, the same configuration
  EXPECT_EQ(state("10.0.0.2"), "unmarked");
  EXPECT_TRUE(created.keys.empty());
  EXPECT_EQ(dir->tunnelConfigCount(), 1u);
}

// The directory's consumer removes marked configurations; a VTEP listed again gets a new one.
TEST_F(HerTunnelConfigTest, AConfigurationTheConsumerRemovedIsMadeAgainWhenItsVtepIsListed) {
  list(10, "10.0.0.2");
  list(20, "10.0.0.3");
  sm = start(sync());
  unlist(10, "10.0.0.2");
  ASSERT_EQ(state("10.0.0.2"), "marked");
  dir->tunnelConfigDel(her("10.0.0.2"));
  list(20, "10.0.0.2");
  EXPECT_EQ(state("10.0.0.2"), "unmarked");

  dir->tunnelConfigDel(her("10.0.0.3"));  // replaced by another object under the same id
  list(10, "10.0.0.9");
  dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.3"))->markedForDeletionIs(true);
  unlist(20, "10.0.0.2");
  list(30, "10.0.0.3");  // the write goes to the configuration now in the directory
  EXPECT_EQ(state("10.0.0.3"), "unmarked");
}

TEST_F(HerTunnelConfigTest, WithdrawalsOfUnknownOrWithdrawnPairsWriteNothing) {
  list(10, "10.0.0.2");
  sm = start(sync());
  sm->eventToOismStream(VlanId(10), ip("10.0.0.9"), {});  // no VLAN lists it, no configuration
  EXPECT_EQ(state("10.0.0.9"), "absent");
  EXPECT_EQ(sm->groupByAttr0().size(), 1u);

  unlist(10, "10.0.0.2");
  KeyRecorder<TunnelId> changes(dir.get(), Multicast::Tunnel::ConfigDir::attrConfig_);
  auto const config = dir->tunnelConfig(her("10.0.0.2"));
  ScalarWatch<bool> marks(config.get(), Multicast::Tunnel::Config::attrMarkedForDeletion_,
                                       [&] { return config->markedForDeletion(); });
  sm->eventToOismStream(VlanId(10), ip("10.0.0.2"), {});  // the same withdrawal again
  EXPECT_EQ(state("10.0.0.2"), "marked");
  EXPECT_TRUE(changes.keys.empty());
  EXPECT_TRUE(marks.values.empty());

  sm->eventToReconcileStream(false);  // ready false is filtered out
  EXPECT_EQ(state("10.0.0.2"), "marked");
}

// Line 22 unmarks every entry at the start, whatever its kind; when the outputs are ready the
// reconcile stream marks those no VLAN lists.
TEST_F(HerTunnelConfigTest, TheStartUnmarksEveryEntryThenMarksThoseOfUnlistedVteps) {
  list(10, "10.0.0.1");
  dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.1"))->markedForDeletionIs(true);  // listed, marked at start
  auto const stale = dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.5"));          // unlisted
  stale->markedForDeletionIs(true);
  ScalarWatch<bool> staleMarks(stale.get(), Multicast::Tunnel::Config::attrMarkedForDeletion_,
                                            [&] { return stale->markedForDeletion(); });

  sm = start(sync());
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(state("10.0.0.1"), "unmarked");
  EXPECT_EQ(state("10.0.0.5"), "marked");
  EXPECT_EQ(staleMarks.values, (std::vector<bool>{false, true}));
  expectInStep();
}

TEST_F(HerTunnelConfigTest, DestructionAfterTheStartMarksEveryEntryAndBeforeItNothing) {
  list(10, "10.0.0.1");
  dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.7"));  // not made by the machine
  sm = start(sync());
  EXPECT_EQ(state("10.0.0.1"), "unmarked");
  sm->hasNotificationActiveIs(false);
  sm = nullptr;
  EXPECT_EQ(state("10.0.0.1"), "marked");
  EXPECT_EQ(state("10.0.0.7"), "marked");

  for (auto const &[id, c] : dir->config()) c->markedForDeletionIs(false);
  auto early = start(async());  // its tasks never ran: the first pass is not over
  EXPECT_FALSE(early->initialScanDone());
  early->hasNotificationActiveIs(false);
  early = nullptr;
  EXPECT_EQ(state("10.0.0.1"), "unmarked");
  EXPECT_EQ(state("10.0.0.7"), "unmarked");
}

TEST_F(HerTunnelConfigTest, FloodSetsComingGoingAndReplacedAfterTheStart) {
  list(10, "10.0.0.1");
  list(10, "10.0.0.2");
  sm = start(sync());
  list(20, "10.0.0.3");  // a VLAN added later: its child scans at once
  EXPECT_EQ(state("10.0.0.3"), "unmarked");

  table->floodSetDel(VlanId(10));  // one withdrawal per VTEP it still lists
  EXPECT_EQ(state("10.0.0.1"), "marked");
  EXPECT_EQ(state("10.0.0.2"), "marked");

  auto replacement = Vorn::make<OismVlanFloodSet>(VlanId(20));  // another object under VLAN 20
  replacement->vtepIs(ip("10.0.0.4"));
  table->floodSetIs(VlanId(20), replacement);
  EXPECT_EQ(state("10.0.0.3"), "marked");
  EXPECT_EQ(state("10.0.0.4"), "unmarked");
  expectInStep();
}

TEST_F(HerTunnelConfigTest, ChangesBeforeTheFirstPassEndsWriteNothingYetTheStartCompletesTheDirectory) {
  list(10, "10.0.0.1");
  sm = start(async());
  for (auto const *task : {"Fanorel::HerTunnelConfigSm-BuiltinSmAttrNinitializedSm0InputScanTask0",
                           "Fanorel::HerTunnelConfigSm-OismFloodSetSm1InputScanTask1",
                           "Fanorel::HerTunnelConfigSm-BuiltinSmAttrNreadySm3InputScanTask2",
                           "Fanorel::HerTunnelConfigSm-BuiltinSmAttrNdeletingSm4InputScanTask3"})
    EXPECT_EQ(scheduler->tasksNamed(task).size(), 1u) << task;
  list(10, "10.0.0.2");  // during the first pass
  list(20, "10.0.0.3");
  EXPECT_EQ(dir->tunnelConfigCount(), 0u);
  ASSERT_TRUE(runSlices([&] { return sm->ready(); }));
  expectInStep();
  EXPECT_EQ(dir->tunnelConfigCount(), 3u);
  EXPECT_EQ(scheduler->taskCount(), 0u);
}

// Synchronously and in slices that yield at every chance, with changes between the slices (the
// bookmarked VTEP and the bookmarked VLAN removed among them): both end in step with the sets.
TEST_F(HerTunnelConfigTest, SlicedStartWithChangesBetweenSlicesEndsInStep) {
  auto addr = [](unsigned i) { return fmt::format("10.0.{}.{}", i / 200, i % 200 + 1); };
  for (unsigned v = 1; v <= 12; ++v)
    for (unsigned i = 0; i < 6; ++i) fs(v)->vtepIs(ip(addr(v * 3 + i).c_str()));
  for (unsigned i = 100; i < 104; ++i) dir->vxlanMcastHerTunnelConfigIs(TunnelId::fromVxlanIR(ip(addr(i).c_str())));
  yieldAlways();
  sm = start(async());
  int vtepBookmarks = 0, vlanBookmarks = 0, turns = 0;
  auto change = [&](int turn) {
    turns = turn + 1;
    auto *top = sm->oismFloodSetSm1();
    if (!top) return;
    if (auto const &b = top->scan1.inputScanBookmark(); b && vlanBookmarks < 2 && turn % 7 == 3) {
      table->floodSetDel(*b);
      ++vlanBookmarks;
    } else if (b) {
      auto *child = top->childSmFloodSetRoutingMulticastEvpnOismVlanFloodSetPtrConst.get(*b);
      if (auto const &vb = child ? child->scan1.inputScanBookmark() : std::nullopt; vb && vtepBookmarks < 3) {
        fs(b->value())->vtepDel(*vb);
        ++vtepBookmarks;
      }
    }
    if (turn == 5) list(40, "10.9.9.9");
    if (turn == 9) list(3, addr(100).c_str());
    if (turn == 15) unlist(40, "10.9.9.9");
  };
  ASSERT_TRUE(runSlices([&] { return sm->ready(); }, change));
  EXPECT_GT(turns, 12);
  EXPECT_GT(vtepBookmarks, 0);
  EXPECT_GT(vlanBookmarks, 0);
  expectInStep();

  // The same inputs synchronously, over a directory in the same starting state.
  auto dir2 = Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her2");
  for (unsigned i = 100; i < 104; ++i) dir2->vxlanMcastHerTunnelConfigIs(TunnelId::fromVxlanIR(ip(addr(i).c_str())));
  auto syncSm = HerTunnelConfigSm::HerTunnelConfigSmIs(table, dir2, sync());
  ASSERT_EQ(dir2->tunnelConfigCount(), dir->tunnelConfigCount());
  for (auto const &[id, c] : dir->config()) {
    ASSERT_NE(dir2->tunnelConfig(id), nullptr) << id;
    EXPECT_EQ(dir2->tunnelConfig(id)->markedForDeletion(), c->markedForDeletion()) << id;
  }
  syncSm->hasNotificationActiveIs(false);
  syncSm = nullptr;
}

// A zombie ignores every notification, its input machines' included: the flood sets go on
// changing and the directory stays as the zombie found it, until it is revived.
TEST_F(HerTunnelConfigTest, AZombieWritesNothingWhateverItsFloodSetsDoUntilRevived) {
  list(10, "10.0.0.1");
  list(10, "10.0.0.2");
  list(20, "10.0.0.2");
  list(20, "10.0.0.3");
  sm = start(sync());
  ASSERT_TRUE(sm->ready());
  sm->zelDoZombieReactors(true);
  unlist(10, "10.0.0.1");  // a VTEP no VLAN lists any more
  list(30, "10.0.0.4");    // a VLAN and a VTEP that are new
  table->floodSetDel(VlanId(20));
  EXPECT_EQ(state("10.0.0.1"), "unmarked");
  EXPECT_EQ(state("10.0.0.2"), "unmarked");
  EXPECT_EQ(state("10.0.0.3"), "unmarked");
  EXPECT_EQ(state("10.0.0.4"), "absent");
  EXPECT_EQ(dir->tunnelConfigCount(), 3u);

  sm->zelDoZombieReactors(false);
  list(10, "10.0.0.6");  // handled again; what it missed is not replayed
  EXPECT_EQ(state("10.0.0.6"), "unmarked");
  EXPECT_EQ(state("10.0.0.1"), "unmarked");
}

// A VLAN's VTEP scan that runs out of its slice traces the VLAN, an empty field, the VTEPs it
// handled and the set's size.
TEST_F(HerTunnelConfigTest, AVlansVtepScanYieldsWithTheVlanAndAnEmptyField) {
  for (char const *vtep : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) list(10, vtep);
  traceOn("HerTunnelConfigSm", 8);
  yieldAlways();
  sm = start(async());
  ASSERT_TRUE(runSlices([&] { return sm->ready(); }));
  EXPECT_GT(traced("10  yielding after 1 iterations (3 total items)"), 0u);
  expectInStep();
}

// A VTEP set that reports corruption keeps the flood-set scan incomplete: nothing is marked on
// that view; a clean read a second later completes the start.
TEST_F(HerTunnelConfigTest, ACorruptedVtepSetHoldsTheStartBackUntilItReadsCleanly) {
  list(10, "10.0.0.1");
  list(20, "10.0.0.2");
  dir->vxlanMcastHerTunnelConfigIs(her("10.0.0.2"));
  ZelSharedMem::CorruptionInjection inj;
  inj.onIterStart = true;
  fs(20)->vtepColl().corruptionInjectIs(inj);
  sm = start(sync());
  EXPECT_FALSE(sm->ready());
  EXPECT_EQ(state("10.0.0.2"), "unmarked");
  EXPECT_GT(fs(20)->vtepColl().corruptionCount(), 0u);

  fs(20)->vtepColl().corruptionInjectIs({});
  Tumo::eventLoop().advanceTime(1.0);
  EXPECT_TRUE(sm->ready());
  expectInStep();

  inj = {};
  inj.onLookup = true;  // a reaction that cannot read the set changes nothing
  fs(20)->vtepColl().corruptionInjectIs(inj);
  std::uint64_t const drops = sm->dropCount();
  fs(20)->vtepDel(ip("10.0.0.2"));
  EXPECT_EQ(state("10.0.0.2"), "unmarked");
  EXPECT_EQ(sm->dropCount(), drops + 1);
}

}  // namespace
