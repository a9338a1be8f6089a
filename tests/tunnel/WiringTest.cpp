// The owners above the tunnel machines: the family root holds its reviewer, the glue service its
// review after reload, both type-erased and switched with themselves.

#include <gtest/gtest.h>

#include "changes/MiraGlueService.h"
#include "tests/mira/MiraRootFixture.h"
#include "tunnel/TunConfigReviewSm.h"
#include "tunnel/TunnelConfigReviewSm.h"

using Fanorel::TunConfigReviewSm;
using Fanorel::Tunnel::TunnelConfigReviewSm;

class RootReviewer : public MiraRootTest::MiraRootFixture {};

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
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(sm->notificationActive());
  auto const other = root->tunConfigReviewSmIs(root->mrouteTableColl(), root->tunnelVersionListDirColl(),
                                               Vorn::make<Multicast::Tunnel::ConfigDirColl>());
  EXPECT_NE(other, sm);
  EXPECT_FALSE(sm->notificationActive());
  root = nullptr;  // teardown switches the reviewer off before releasing it
  EXPECT_FALSE(other->notificationActive());
}

TEST(GlueReview, TheGlueServiceCreatesTheReviewOnceTheCreatorIsInstalledAndSwitchesIt) {
  Tumo::eventLoop().resetForTest();
  auto const mount = Fanorel::MiraMount::MiraMountIs();
  mount->tunnelConfigDirCollIs();
  auto const ls = Fanorel::LocalStatus::LocalStatusIs();
  Fanorel::MiraGlueService::tunnelConfigReviewCreatorIs(nullptr);
  EXPECT_FALSE(Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls)->tunnelConfigReviewSmRef());
  Fanorel::Tunnel::installTunnelConfigReview();
  auto glue = Fanorel::MiraGlueService::MiraGlueServiceIs(mount, ls);
  auto const review = glue->tunnelConfigReviewSm<TunnelConfigReviewSm>();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(review->config(), mount->tunnelConfigDirColl());
  EXPECT_EQ(review->localStatus(), ls);
  EXPECT_TRUE(review->notificationActive());
  glue->notificationActiveIs(false);
  EXPECT_FALSE(review->notificationActive());
  glue = nullptr;
  EXPECT_FALSE(review->notificationActive());
  Tumo::eventLoop().resetForTest();
}
