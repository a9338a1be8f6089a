/*
 * Exercises the deferred review of tunnel configurations, in which tunnel ids collect in a backlog
 * that a scheduled task works off. TunnelWalk drives the walk machine alone, while
 * ReviewAfterReload drives the machine that creates it at the first non-zero reload stage and
 * feeds it from use and configuration changes. Queued tunnels are settled when the loop runs, so
 * tests look at the backlog before running it and at the configurations afterwards. The exception
 * is an unreferenced MVPN tunnel, whose configuration takes a changed status version at once.
 */
#include <gtest/gtest.h>

#include "TunnelFixture.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "tests/tumo/LoopFixture.h"
#include "tumo/TaskScheduler.h"
#include "tunnel/TunnelConfigReviewSm.h"

using namespace TunnelTest;
using Fanorel::Tunnel::TunnelConfigReviewSm;
using Fanorel::Tunnel::TunnelConfigWalkSm;
using Multicast::Tunnel::ConfigDirColl;
using Multicast::Tunnel::TunnelTable::McastTunnelStatusDir;

namespace {

class TunnelWalk : public TumoTest::LoopTest {
 protected:
  TunnelWalk() {
    configs->tunnelConfigDirIs(greDir);
    configs->tunnelConfigDirIs(herDir);
    configs->tunnelConfigDirIs(mplsDir);
    // The three directories now cover both removal rules: an unused gre configuration goes
    // straight away, while her and mpls ones wait for their mark. The mpls directory waits without
    // being told to.
    herDir->waitForDeletionIs(true);
  }
  Vorn::Ptr<TunnelConfigWalkSm> walk() {
    return TunnelConfigWalkSm::TunnelConfigWalkSmIs(scheduler, configs, ls, mvpnStatus);
  }
  void use(TunnelId const &id, std::initializer_list<std::uint64_t> versions) {
    // The list is entered even when no versions follow, which gives tests a tunnel that has a list
    // but counts as unused.
    auto l = ls->mcastTunnelUseStatus()->tunnelIs(id);
    for (auto v : versions) l->versionIs(v);
  }
  Vorn::Ptr<Multicast::Tunnel::Config> config(TunnelId const &id) { return configs->tunnelConfig(id); }
  Vorn::Ptr<Multicast::Tunnel::Config> configIs(TunnelId const &id) {
    // The kind needs a directory in configs, since the lookup result is dereferenced; here that
    // means gre, vxlanIR or mpls.
    return configs->tunnelConfigDir(id.tunnelType())->tunnelConfigIs(id);
  }

  Vorn::Ptr<Tumo::TaskScheduler> scheduler = Vorn::make<Tumo::TaskScheduler>();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<ConfigDirColl> configs = Vorn::make<ConfigDirColl>();
  Vorn::Ptr<Fanorel::GreEncapActiveConfigInfo> greDir = Vorn::make<Fanorel::GreEncapActiveConfigInfo>("gre");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> herDir =
      Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mplsDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  Vorn::Ptr<McastTunnelStatusDir> mvpnStatus = Vorn::make<McastTunnelStatusDir>("vpnStatus");
};

}  // namespace

TEST_F(TunnelWalk, ATunnelQueuedManyTimesIsWalkedOnce) {
  configIs(gre("Tunnel1"));
  auto sm = walk();  // queues every configured tunnel
  for (int i = 0; i < 5; ++i) sm->addToBacklog(gre("Tunnel1"));
  // Creation queued Tunnel1 once and the five further calls add nothing, so the backlog behaves as
  // a set of ids.
  EXPECT_EQ(sm->backlogCount(), 1u);
  loop().runUntilIdle();
  EXPECT_EQ(sm->walkedTunnels(), 1u);
}

TEST_F(TunnelWalk, UsedVersionsSetTheGreatestEvenWhenMarkedAndUnusedOnesGoOrStayByDirectory) {
  configIs(gre("Tunnel1"))->markedForDeletionIs(true);
  // Use wins over the mark: the configuration stays and takes 9, the greater of the two versions.
  use(gre("Tunnel1"), {5, 9});
  configIs(gre("Tunnel2"));                             // no wait: goes unmarked
  configIs(gre("Tunnel3"))->markedForDeletionIs(true);  // and marked
  configIs(mpls(7))->activeVersionIs(3);                // waits, unmarked: left as it was
  // This pointer is kept so that the flag can be read on the same object after the walk.
  auto const unusedHer = Vorn::ptrCast<Multicast::Vxlan::VxlanMcastHerTunnelConfig>(configIs(her("10.0.0.9")));
  unusedHer->smetPresentIs(true);
  use(gre("Tunnel4"), {});  // a list without versions counts as unused
  configIs(gre("Tunnel4"));
  auto sm = walk();
  // Both ids must pass through the walk without effect: the first finds no configuration in its
  // directory, the second not even a directory.
  sm->addToBacklog(gre("Tunnel9"));       // no configuration
  sm->addToBacklog(vpls("Pseudowire1"));  // no directory
  loop().runUntilIdle();
  EXPECT_EQ(config(gre("Tunnel1"))->activeVersion(), 9u);
  EXPECT_EQ(config(gre("Tunnel2")), nullptr);
  EXPECT_EQ(config(gre("Tunnel3")), nullptr);
  EXPECT_EQ(config(gre("Tunnel4")), nullptr);
  ASSERT_NE(config(mpls(7)), nullptr);
  EXPECT_EQ(config(mpls(7))->activeVersion(), 3u);
  ASSERT_NE(config(her("10.0.0.9")), nullptr);
  // The walk keeps this waiting configuration but clears its smetPresent flag, because nobody uses
  // the tunnel any more.
  EXPECT_FALSE(unusedHer->smetPresent());
  unusedHer->markedForDeletionIs(true);
  config(mpls(7))->markedForDeletionIs(true);
  // With the mark set and still no use, one more walk removes both. They are queued by hand
  // because this fixture runs the walk without the machine that follows marks.
  sm->addToBacklog(her("10.0.0.9"));
  sm->addToBacklog(mpls(7));
  loop().runUntilIdle();
  EXPECT_EQ(config(her("10.0.0.9")), nullptr);
  EXPECT_EQ(config(mpls(7)), nullptr);
}

TEST_F(TunnelWalk, AnUnreferencedMvpnTunnelFollowsItsStatusVersionAtOnce) {
  // The status already exists with version 2 when the machine is created, which sets up the check
  // that creation alone copies nothing.
  auto const status = mvpnStatus->tunnelStatusIs(mpls(7));
  status->versionIs(2);
  configIs(mpls(7));
  configIs(mpls(8));
  mvpnStatus->tunnelStatusIs(mpls(8));
  // A tree the VRF map does not know: no route references the tunnel.
  auto mapper = ls->mvpnMapperIs(nullptr, nullptr);
  mapper->tunnelIdToTreeIdCollIs(::Tunnel::TunnelTable::TunnelId(7))
      ->keyCollIs(Routing::Multicast::MulticastTreeId("tree"));
  mapper->tunnelIdToTreeIdCollIs(::Tunnel::TunnelTable::TunnelId(8))
      ->keyCollIs(Routing::Multicast::MulticastTreeId("tree"));
  auto sm = walk();
  EXPECT_EQ(config(mpls(7))->activeVersion(), 0u);  // existing status: nothing until it changes
  // The loop is not run anywhere in this test, so the 4 can only have come from the reaction to
  // the status change itself.
  status->versionIs(4);
  EXPECT_EQ(config(mpls(7))->activeVersion(), 4u);
  // A version list makes tunnel 8 count as in use, so its status version 6 is not copied and the
  // active version stays 0 until a walk.
  use(mpls(8), {1});
  mvpnStatus->tunnelStatus(mpls(8))->versionIs(6);  // in use: the walk settles it
  EXPECT_EQ(config(mpls(8))->activeVersion(), 0u);
  mvpnStatus->tunnelStatusIs(mpls(9))->versionIs(3);  // no configuration
  EXPECT_EQ(config(mpls(9)), nullptr);
  // Without a mapper entry the tunnel is taken to be referenced, so version 5 is ignored and the
  // earlier 4 remains.
  mapper->tunnelIdToTreeIdCollDel(::Tunnel::TunnelTable::TunnelId(7));  // unknown to the mapper: referenced
  status->versionIs(5);
  EXPECT_EQ(config(mpls(7))->activeVersion(), 4u);
}

TEST_F(TunnelWalk, AnInterruptedPassResumesAtItsBookmarkAndATunnelQueuedMidPassIsWalkedLater) {
  for (auto const *n : {"Tunnel1", "Tunnel2", "Tunnel3"}) use(gre(n), {1}), configIs(gre(n));
  // Yielding at each opportunity makes one loop run review one tunnel, which is what lets the test
  // stop between Tunnel1 and Tunnel2.
  scheduler->yieldPolicyIs(Tumo::YieldPolicy::always());
  auto sm = walk();
  // Reviewing Tunnel2 queues Tunnel9 (another machine reacting to the change).
  struct Requeue : Zel::NotifieeConst {
    Requeue(Zel::Notifier const *n, TunnelConfigWalkSm *w) : Zel::NotifieeConst(n), walk(w) {
      // Nothing is delivered until this is switched on, and walk is already set by then.
      notificationActiveIs(true);
    }
    // Tunnel2 goes from version 0 to 1 when the walk reaches it, and that change arrives here
    // while the pass is still under way.
    void onAttribute(Zel::AttrId, Zel::Change const &) override { walk->addToBacklog(gre("Tunnel9")); }
    TunnelConfigWalkSm *walk;
  };
  // Declared after sm, so it is destroyed first and its plain pointer to the machine stays valid
  // for as long as it listens.
  auto const requeue = Vorn::make<Requeue>(config(gre("Tunnel2")).get(), sm.get());
  loop().runOnce();
  EXPECT_EQ(sm->walkedTunnels(), 1u);
  ASSERT_TRUE(sm->bookmark());
  // The bookmark names the next tunnel to review, not the last one done; Tunnel2 and Tunnel3 make
  // up the two pending items.
  EXPECT_EQ(sm->bookmark().value(), gre("Tunnel2"));
  EXPECT_EQ(sm->task()->taskWorkPending(), 2u);
  loop().runUntilIdle();
  // Tunnel9 has no configuration, yet it counts as walked: three configured tunnels plus this one
  // give 4.
  EXPECT_EQ(sm->walkedTunnels(), 4u);  // each once, Tunnel9 in a later pass
  EXPECT_FALSE(sm->bookmark());
  EXPECT_EQ(sm->backlogCount(), 0u);
}

TEST_F(TunnelWalk, AWalkOutsideItsTaskProcessesNothingAndReportsTheBacklog) {
  configIs(gre("Tunnel1"));
  configIs(gre("Tunnel2"));
  auto sm = walk();
  // Called directly instead of by the scheduler, the walk leaves both tunnels queued and reports
  // that more work remains.
  auto const r = sm->walk();
  EXPECT_EQ(r.processed, 0u);
  EXPECT_TRUE(r.more);
  EXPECT_EQ(sm->task()->taskWorkPending(), 2u);
  EXPECT_EQ(sm->walkedTunnels(), 0u);
}

namespace {

class ReviewAfterReload : public TunnelWalk {
 protected:
  Vorn::Ptr<TunnelConfigReviewSm> review() {
    return TunnelConfigReviewSm::TunnelConfigReviewSmIs(ls, configs, mvpnStatus, scheduler);
  }
  void stage(Fanorel::MrouteReloadStage s) { ls->reloadStatusIs()->stageIs(s); }
};

constexpr auto stage0 = Fanorel::MrouteReloadStage::tablesNotInitialized;
constexpr auto stage1 = Fanorel::MrouteReloadStage::tablesInitialized;

}  // namespace

TEST_F(ReviewAfterReload, StartsOnceAtTheFirstNonZeroStageAndKeepsItsMachines) {
  configIs(gre("Tunnel1"));
  auto sm = review();
  EXPECT_EQ(sm->reviewSm(), nullptr);
  stage(stage1);
  // Creating the walk queues the configured Tunnel1, hence a backlog of 1 before the loop has run.
  auto const walk = sm->reviewSm();
  ASSERT_NE(walk, nullptr);
  ASSERT_NE(sm->tunnelUseSm(), nullptr);
  ASSERT_NE(sm->configChangeSm(), nullptr);
  EXPECT_EQ(walk->backlogCount(), 1u);
  loop().runUntilIdle();
  // Falling back to stage 0 and rising again must not build a second set of machines; the pointer
  // comparison below shows that the first walk is kept.
  stage(stage0);
  stage(stage1);
  EXPECT_EQ(sm->reviewSm(), walk);
  EXPECT_EQ(walk->backlogCount(), 0u);

  auto again = TunnelConfigReviewSm::TunnelConfigReviewSmIs(ls, configs, mvpnStatus, scheduler);
  EXPECT_NE(again->reviewSm(), nullptr);  // already at stage 1: started during construction
}

TEST_F(ReviewAfterReload, UseChangesQueueTheirTunnelButExistingListsDoNot) {
  use(gre("Tunnel1"), {1});
  stage(stage1);
  auto sm = review();
  auto const walk = sm->reviewSm();
  loop().runUntilIdle();
  EXPECT_EQ(walk->backlogCount(), 0u);
  // The list existed before the machines did, yet a version added to it is noticed, so existing
  // lists are followed even though they are not queued.
  ls->mcastTunnelUseStatus()->tunnel(gre("Tunnel1"))->versionIs(2);
  EXPECT_TRUE(walk->backlogHas(gre("Tunnel1")));
  use(gre("Tunnel2"), {});
  EXPECT_TRUE(walk->backlogHas(gre("Tunnel2")));
  // This empties the backlog, so the check after the deletion can only be met by the deletion
  // itself.
  loop().runUntilIdle();
  ls->mcastTunnelUseStatus()->tunnelDel(gre("Tunnel2"));
  EXPECT_TRUE(walk->backlogHas(gre("Tunnel2")));
}

TEST_F(ReviewAfterReload, OnlyWaitForDeletionDirectoriesQueueOnNewConfigurationsAndMarkFlips) {
  stage(stage1);
  auto sm = review();
  auto const walk = sm->reviewSm();
  loop().runUntilIdle();
  auto const c = configIs(her("10.0.0.1"));
  EXPECT_TRUE(walk->backlogHas(her("10.0.0.1")));
  loop().runUntilIdle();  // unused, unmarked: stays
  ASSERT_NE(config(her("10.0.0.1")), nullptr);
  c->markedForDeletionIs(true);
  EXPECT_TRUE(walk->backlogHas(her("10.0.0.1")));
  // The mark has just queued the tunnel, so the backlog is emptied first to show that deleting a
  // configuration queues nothing.
  walk->backlogDelAll();
  herDir->tunnelConfigDel(her("10.0.0.1"));
  EXPECT_FALSE(walk->backlogHas(her("10.0.0.1")));
  configIs(gre("Tunnel1"))->markedForDeletionIs(true);  // no waitForDeletion: no reactors
  EXPECT_FALSE(walk->backlogHas(gre("Tunnel1")));
  EXPECT_EQ(sm->configChangeSm()->configDir(Multicast::Tunnel::TunnelType::gre), nullptr);
  // Taking the directory out of the collection makes the machine let go of it as well.
  configs->tunnelConfigDirDel(Multicast::Tunnel::TunnelType::vxlanIR);
  EXPECT_EQ(sm->configChangeSm()->configDir(Multicast::Tunnel::TunnelType::vxlanIR), nullptr);
}

// An MVPN tunnel that MVPN created before any route built on it keeps its configuration.
TEST_F(ReviewAfterReload, AnUnusedUnmarkedMvpnConfigurationSurvivesTheWalkUntilMarked) {
  configIs(mpls(12));
  stage(stage1);
  auto sm = review();
  loop().runUntilIdle();
  ASSERT_NE(config(mpls(12)), nullptr);
  config(mpls(12))->markedForDeletionIs(true);
  // No manual queueing is needed here: the mark puts the tunnel into the backlog, and this run
  // removes its configuration.
  loop().runUntilIdle();
  EXPECT_EQ(config(mpls(12)), nullptr);
}
