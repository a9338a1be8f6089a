// The start-up root: doInit, the mounts-complete callback, initialisation, cleanup and
// destruction.
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "routing/MiraRoutingService.h"
#include "startup/MulticastServiceConfigSm.h"
#include "zel/Assert.h"

namespace StartupTest {
namespace {

using Fanorel::MulticastServiceRoot;

class RootTest : public StartupFixture {
 protected:
  // A host's shut-down: cleanup, its references dropped, its directories deleted. True when the
  // shared-memory manager went, and with it every table the mounts created (LeakSanitizer
  // reports whatever else is left).
  bool hostLetsGo() {
    std::string const shmName = shmem->name();
    if (root) root->cleanup();
    root = nullptr;
    ctx = nullptr;
    kem = nullptr;
    shmem = nullptr;
    Zel::globalDir()->deleteEntity("startupTest");
    return !ZelSharedMem::EntityManager::getEntityManager(shmName, false);
  }
};

TEST_F(RootTest, DoInitCreatesTheRootAndMountsCompleteOnALaterTurn) {
  publishTunnelDirs();
  root = MulticastServiceRoot::doInit(ctx);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name(), "McastRoot");
  EXPECT_EQ(kem->rootDir()->entityPtr<MulticastServiceRoot>("McastRoot"), root);
  EXPECT_EQ(root->ctx(), ctx);
  EXPECT_EQ(root->getShmemEntityManager(), shmem.get());
  // Registered and closed, but not complete: nothing is looked up yet.
  EXPECT_FALSE(root->initialized());
  EXPECT_FALSE(root->mount()->initialized());
  EXPECT_FALSE(root->configSm());
  EXPECT_TRUE(shmem->getEntity("irb/multicast/gateway/esStatus"));

  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(root->mount()->initialized());
  EXPECT_EQ(root->mount()->kordexEm(), kem);
  EXPECT_EQ(root->mount()->shmemEm(), shmem);
  EXPECT_TRUE(root->initialized());
  ASSERT_TRUE(root->configSm());
  // The configuration is not initialised yet, so nothing runs.
  EXPECT_FALSE(root->configSm()->initialized());
  EXPECT_EQ(root->serviceCount(), 0u);
}

TEST_F(RootTest, SecondMountsCompleteRepeatsTheLookUpsOnly) {
  start();
  Recorder rootRec(root.get());
  Recorder mountRec(root->mount().get());
  auto const sm = root->configSm();
  EXPECT_FALSE(root->mount()->bridgingConfig());

  auto const bridging = kem->entityIs<Bridging::Config>("bridging/config");
  root->doMountsComplete(Kordex::MountStatus::success, kem);
  EXPECT_EQ(root->mount()->bridgingConfig(), bridging);  // looked up again
  EXPECT_EQ(root->configSm(), sm);                       // not re-created
  EXPECT_EQ(rootRec.count("initialized"), 0u);
  EXPECT_EQ(rootRec.count("configSm"), 0u);
  EXPECT_EQ(mountRec.count("initialized"), 0u);
  EXPECT_EQ(mountRec.count("bridgingConfig"), 1u);
}

TEST_F(RootTest, HandleInitializedRunsBeforeInitializedIsPublished) {
  publishTunnelDirs();
  root = MulticastServiceRoot::doInit(ctx);
  std::vector<bool> configSmWhenPublished;
  Recorder rec(root.get(), [&](Zel::AttrId attr, Zel::Change const &) {
    if (attr == MulticastServiceRoot::attrInitialized_) configSmWhenPublished.push_back(bool(root->configSm()));
  });
  Tumo::eventLoop().runUntilIdle();
  root->cleanup();
  EXPECT_EQ(configSmWhenPublished, (std::vector<bool>{true, false}));
}

TEST_F(RootTest, CleanupDropsTheStateMachineKeepsTheServicesAndDeletesTheEntity) {
  start();
  config().initializedIs(true);
  auto const glue = root->service("Glue");
  ASSERT_TRUE(glue);
  root->cleanup();
  EXPECT_FALSE(root->initialized());
  EXPECT_FALSE(root->configSm());
  EXPECT_EQ(root->service("Glue"), glue);
  EXPECT_FALSE(kem->rootDir()->entityPtr("McastRoot"));
  // Nothing more on a second call.
  root->cleanup();
  EXPECT_EQ(root->service("Glue"), glue);
}

TEST_F(RootTest, CleanupOfARootThatNeverInitialisedDoesNothing) {
  publishTunnelDirs();
  root = MulticastServiceRoot::doInit(ctx);
  root->cleanup();
  EXPECT_EQ(kem->rootDir()->entityPtr<MulticastServiceRoot>("McastRoot"), root);
  EXPECT_EQ(root->ctx(), ctx);
  // The mounts still complete afterwards.
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(root->initialized());
}

TEST_F(RootTest, InitializedFromOutsideMovesBetweenStatesWithoutTouchingTheDirectory) {
  start();
  config().initializedIs(true);
  root->initializedIs(false);
  EXPECT_FALSE(root->configSm());
  EXPECT_TRUE(root->serviceHas("Glue"));  // the state machine goes, the services stay
  EXPECT_TRUE(kem->rootDir()->entityPtr("McastRoot"));
  root->initializedIs(true);
  ASSERT_TRUE(root->configSm());
  EXPECT_TRUE(root->configSm()->initialized());  // the configuration was already initialised
}

TEST_F(RootTest, DestroyingAnInitialisedRootDeletesMcastRootFirst) {
  start();
  // A second root outside the directory, handed the same context and initialised by hand.
  auto other = Fanorel::multicastServiceRootFactory("McastRoot");
  EXPECT_EQ(other->getShmemEntityManager(), nullptr);
  other->ctxIs(ctx);
  other->doMountsComplete(Kordex::MountStatus::success, kem);
  ASSERT_TRUE(other->initialized());
  Recorder dirRec(kem->rootDir().get());
  other = nullptr;
  EXPECT_EQ(dirRec.keys("entity"), (std::vector<std::string>{"McastRoot"}));
  EXPECT_FALSE(kem->rootDir()->entityPtr("McastRoot"));
}

TEST_F(RootTest, ServiceCollection) {
  start();
  Recorder rec(root.get());
  auto const mount = root->mount();
  auto const ls = root->localStatus();
  auto const a = Fanorel::MulticastService::MulticastServiceIs("a", mount, ls);
  root->serviceIs(a);
  root->serviceIs(a);  // the same object: nothing
  auto const a2 = Fanorel::MulticastService::MulticastServiceIs("a", mount, ls);
  root->serviceIs(a2);  // another object of that name replaces it, switched off
  EXPECT_EQ(root->service("a"), a2);
  EXPECT_FALSE(a->notificationActive());
  EXPECT_THROW(root->serviceIs(nullptr), Zel::NullArgumentException);
  root->serviceIs(Fanorel::MulticastService::MulticastServiceIs("b", mount, ls));
  root->serviceDel("absent");
  root->serviceDelAll();
  EXPECT_EQ(rec.keys("service"), (std::vector<std::string>{"a", "a", "b", "a", "b"}));
  EXPECT_FALSE(a2->notificationActive());
}

TEST_F(RootTest, DeprecatedMiraRootFindsTheRoutingServiceOfTheFamily) {
  start();
  config().afIs(Nivo::AddressFamily::ipv4);
  config().initializedIs(true);
  auto const v4 = Vorn::ptrCast<Fanorel::MiraRoutingService>(root->service("MiraRoutingService::ipv4"));
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->af(), Nivo::AddressFamily::ipv4);
  // The IPv4 service has not built a root; no IPv6 service runs.
  EXPECT_EQ(root->deprecatedMiraRoot(Nivo::AddressFamily::ipv4), v4->root());
  EXPECT_FALSE(root->deprecatedMiraRoot(Nivo::AddressFamily::ipv6));
}

TEST_F(RootTest, ConstructionBuildsLocalStateAndCatalogue) {
  auto const r = Fanorel::MulticastServiceRoot::MulticastServiceRootIs("r");
  ASSERT_TRUE(r->localStatus());
  ASSERT_TRUE(r->mount());
  EXPECT_EQ(r->config(), r->localStatus()->config());
  EXPECT_FALSE(r->ctx());
  EXPECT_FALSE(r->configSm());
  EXPECT_FALSE(r->initialized());
  EXPECT_EQ(r->mountIs(), r->mount());
  EXPECT_TRUE(Zel::TypeRegistry::instance().type("Fanorel::MulticastServiceRoot"));
}

TEST_F(RootTest, MissingTunnelDirectoryStopsInitialisation) {
  // The mount profile must cover the tunnel paths: a missing directory is the host's misuse and stops start-up.
  root = MulticastServiceRoot::doInit(ctx);
  EXPECT_THROW(Tumo::eventLoop().runUntilIdle(), Zel::NullArgumentException);
  EXPECT_FALSE(root->initialized());
}

// "McastRoot" holds its context, which holds the state database whose directory holds "McastRoot":
// a root left there after a failed start-up would keep all of it, and every table mounted.
TEST_F(RootTest, FailedStartUpLeavesItsDirectoryAndReleasesWhatItMounted) {
  root = MulticastServiceRoot::doInit(ctx);
  EXPECT_THROW(Tumo::eventLoop().runUntilIdle(), Zel::NullArgumentException);
  EXPECT_FALSE(kem->rootDir()->entityPtr("McastRoot"));
  EXPECT_TRUE(shmem->getEntity(Irb::Multicast::IgmpProxyStatus::mergedAfMountPath(Nivo::AddressFamily::ipv4)));
  EXPECT_TRUE(hostLetsGo());
}

TEST_F(RootTest, StartUpAfterAFailedOneBuildsAFreshRoot) {
  auto failed = MulticastServiceRoot::doInit(ctx);
  EXPECT_THROW(Tumo::eventLoop().runUntilIdle(), Zel::NullArgumentException);
  start();
  EXPECT_NE(root, failed);
  EXPECT_EQ(kem->rootDir()->entityPtr<MulticastServiceRoot>("McastRoot"), root);
  EXPECT_TRUE(root->initialized());
  EXPECT_EQ(root->mount()->tunnelConfigDirColl()->tunnelConfigDirCount(), 6u);
  EXPECT_EQ(root->mount()->tunnelStatusDirColl()->tunnelStatusDirCount(), 6u);
  EXPECT_FALSE(failed->initialized());
  failed = nullptr;
  EXPECT_TRUE(hostLetsGo());
}

TEST_F(RootTest, RepeatedStartUpKeepsTheRootAndReleasesWhatItMounted) {
  start();
  EXPECT_EQ(MulticastServiceRoot::doInit(ctx), root);
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(root->initialized());
  EXPECT_TRUE(hostLetsGo());
}

}  // namespace
}  // namespace StartupTest
