// The owners above the tunnel machines: the family root holds its reviewer, the glue service its
// review after reload, both type-erased and switched with themselves.

#include <gtest/gtest.h>

#include "changes/MiraGlueService.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "state/tunnel/VplsPwEncapDirs.h"
#include "tests/mira/MiraRootFixture.h"
#include "tunnel/TunConfigReviewSm.h"
#include "tunnel/TunnelConfigReviewSm.h"

using Fanorel::TunConfigReviewSm;
using Fanorel::Tunnel::TunnelConfigReviewSm;

// The fixture base supplies root, localStatus, tunnelConfigDirColl and buildInitialized(), so this
// class only gives the suite its name.
class RootReviewer : public MiraRootTest::MiraRootFixture {};

// The reviewer is identified by its three inputs: asking again with the same ones returns the same
// object, while changing a single one yields another and switches the old one off. The local
// pointers are still read after the root has let go of the machines, so they must hold references
// of their own.
TEST_F(RootReviewer, KeepsTheReviewerOnTheSameInputsAndSwitchesItWithItself) {
  buildInitialized();
  auto const sm =
      root->tunConfigReviewSmIs(root->mrouteTableColl(), root->tunnelVersionListDirColl(), root->tunnelConfigDirColl());
  ASSERT_NE(sm, nullptr);
  EXPECT_TRUE(sm->notificationActive());
  EXPECT_EQ(
      root->tunConfigReviewSmIs(root->mrouteTableColl(), root->tunnelVersionListDirColl(), root->tunnelConfigDirColl()),
      sm);
  root->hasNotificationActiveIs(false);
  EXPECT_FALSE(sm->notificationActive());
  // Switched on again so that the inactive state checked after the replacement can only come from
  // the replacement itself.
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(sm->notificationActive());
  // Only the third argument differs, a new and empty directory collection.
  auto const other = root->tunConfigReviewSmIs(root->mrouteTableColl(), root->tunnelVersionListDirColl(),
                                               Vorn::make<Multicast::Tunnel::ConfigDirColl>());
  EXPECT_NE(other, sm);
  EXPECT_FALSE(sm->notificationActive());
  root = nullptr;  // teardown switches the reviewer off before releasing it
  EXPECT_FALSE(other->notificationActive());
}

// Over the root's own inputs the reviewer sees what routes record through the root's
// de-duplication tables, for every kind the root registers: a tunnel in use keeps its
// configuration, marked for deletion or not, with the highest version in use, and loses it once
// the last list holding it goes.
TEST_F(RootReviewer, OverTheRootsOwnInputsSeesTheUseRoutesRecord) {
  using Multicast::Tunnel::TunnelId;
  using Multicast::Tunnel::TunnelType;
  // Set before buildInitialized(), like the five directories below, so the root finds all of them
  // in place when it starts.
  localStatus->configIs()->greMcastSupportedIs(true);
  auto const mplsDir = Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  mplsDir->waitForDeletionIs(true);
  // Each directory is converted to a pointer to the common base because the braced list of a
  // range-for needs a single element type.
  for (auto const &d : {Vorn::Ptr<Multicast::Tunnel::ConfigDir>(Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlan")),
                        Vorn::Ptr<Multicast::Tunnel::ConfigDir>(Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her")),
                        Vorn::Ptr<Multicast::Tunnel::ConfigDir>(Vorn::make<Fanorel::VplsPwEncapConfigDir>("vpls")),
                        Vorn::Ptr<Multicast::Tunnel::ConfigDir>(mplsDir),
                        Vorn::Ptr<Multicast::Tunnel::ConfigDir>(Vorn::make<Fanorel::GreEncapActiveConfigInfo>("gre"))})
    tunnelConfigDirColl->tunnelConfigDirIs(d);
  buildInitialized();
  struct Case {
    TunnelId id;
    bool marked;  // kinds 1 and 4 are removed only once their owner marks them
  };
  // One tunnel for each of the five directories added above, in the same order.
  Case const cases[] = {
      {TunnelId::fromVxlanMcast(Nivo::IpGenAddr("10.1.1.1")), true},
      {TunnelId::fromVxlanIR(Nivo::IpGenAddr("10.1.1.2")), false},
      {TunnelId::fromVpls(Nivo::IntfId("Ethernet5")), false},
      {TunnelId::fromMpls(::Tunnel::TunnelTable::TunnelId(77)), true},
      {TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1")), false},
  };
  // The two de-duplication tables are read through one base pointer type here, as only the
  // lifetime of the lists matters: while this vector holds them, the tunnels count as used.
  std::vector<Vorn::PtrConst<Vorn::Node>> held;
  for (Case const &c : cases) {
    auto const config = tunnelConfigDirColl->tunnelConfigDir(c.id.tunnelType())->tunnelConfigIs(c.id);
    // The mark is set before the tunnel is recorded as used, so a marked configuration that is
    // still there after the review was kept by its use alone.
    config->markedForDeletionIs(c.marked);
    // An MPLS tunnel is recorded alone with version 7. The other kinds get a list with versions 3
    // and 7, so the later check for 7 also shows that the highest version wins.
    if (c.id.tunnelType() == TunnelType::mpls)
      held.push_back(root->mrouteTableColl()->mvpnDedupTable()->dedup(c.id, 7));
    else
      held.push_back(root->mcastTunnelDedupTable()->dedup({{c.id, 3}, {c.id, 7}}));
  }
  auto const sm =
      root->tunConfigReviewSmIs(root->mrouteTableColl(), root->tunnelVersionListDirColl(), root->tunnelConfigDirColl());
  sm->doMaybeReconcileTunnelConfig();
  // Without this check the configurations could still be there merely because no pass had run.
  ASSERT_GT(sm->reconcilePasses(), 0u);
  for (Case const &c : cases) {
    SCOPED_TRACE(c.id.stringValue());
    auto const config = tunnelConfigDirColl->tunnelConfig(c.id);
    EXPECT_TRUE(config) << "removed while a route uses it";
    // A missing configuration is reported above and skipped here, so the remaining cases are still
    // checked.
    if (config) {
      EXPECT_EQ(config->activeVersion(), 7u);
    }
  }
  // No reconcile is asked for after this: dropping the last references must by itself lead to the
  // removal.
  held.clear();
  for (Case const &c : cases) EXPECT_FALSE(tunnelConfigDirColl->tunnelConfig(c.id)) << c.id.stringValue();
}

TEST(GlueReview, TheGlueServiceCreatesTheReviewOnceTheCreatorIsInstalledAndSwitchesIt) {
  // The event loop is reset at both ends, so nothing left waiting on it passes into this test or
  // out of it.
  Tumo::eventLoop().resetForTest();
  auto const mount = Fanorel::MiraMount::MiraMountIs();
  mount->tunnelConfigDirCollIs();
  auto const ls = Fanorel::LocalStatus::LocalStatusIs();
  // The creator is static state of the service class. Clearing it makes the next check independent
  // of an installation done earlier in the process.
  Fanorel::MiraGlueService::tunnelConfigReviewCreatorIs(nullptr);
  EXPECT_FALSE(Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls)->tunnelConfigReviewSmRef());
  Fanorel::Tunnel::installTunnelConfigReview();
  auto glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  // The template argument names the concrete type again, which gives access to config() and
  // localStatus(). Both must be the very objects the service was given.
  auto const review = glue->tunnelConfigReviewSm<TunnelConfigReviewSm>();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(review->config(), mount->tunnelConfigDirColl());
  EXPECT_EQ(review->localStatus(), ls);
  EXPECT_TRUE(review->notificationActive());
  glue->notificationActiveIs(false);
  EXPECT_FALSE(review->notificationActive());
  // The review is already off at this point, so the check shows that releasing the service leaves
  // it off.
  glue = nullptr;
  EXPECT_FALSE(review->notificationActive());
  Tumo::eventLoop().resetForTest();
}
