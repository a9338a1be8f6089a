// The VXLAN configlet: the service starts with the first local VTEP address and goes only after
// the cleanup task ran, 15 s after the first notification that none is left.
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "overlay/VxlanStatusChangeSm.h"
#include "overlay/VxlanTunnelService.h"
#include "startup/MulticastServiceConfigSm.h"
#include "startup/VxlanConfiglet.h"

namespace StartupTest {
namespace {

// Starts the root with one IPv4 VTEP address already published, so each test begins with the
// service running and no cleanup pending.
class VxlanConfigletTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    // The status has to exist before the configlet is made, because the configlet looks it up once
    // and does not follow one published later.
    status = kem->entityIs<Vxlan::EnabledStatus>("vxlan/enabledStatus");
    status->vtepAddrV4Is(vtep);
    start();
    config().initializedIs(true);
    // The configlets are there once the configuration is initialised, hence the lookup after
    // initializedIs(true).
    configlet = Vorn::ptrCast<Fanorel::VxlanConfiglet>(root->configSm()->configlets("Vxlan"));
    ASSERT_TRUE(configlet);
  }
  void TearDown() override {
    // The test's references go first, so that neither object is kept alive by them while the base
    // fixture takes the root down.
    configlet = nullptr;
    status = nullptr;
    StartupFixture::TearDown();
  }
  bool running() const { return root->serviceHas("Vxlan"); }
  // Moves the event loop's clock by hand, so the 15 seconds pass without waiting and the tests can
  // stop just short of the deadline.
  void advance(double dt) { Tumo::eventLoop().advanceTime(dt); }

  Nivo::IpAddr const vtep{0x0a000001};
  Vorn::Ptr<Vxlan::EnabledStatus> status;
  Vorn::Ptr<Fanorel::VxlanConfiglet> configlet;
};

// Checked on a running service: the task exists from the start, but its timer is idle until the
// last address goes.
TEST_F(VxlanConfigletTest, CleanupTaskIsBoundToTheSchedulerAtPriorityFour) {
  auto const &task = configlet->cleanupTask();
  EXPECT_EQ(task->taskName(), "VxlanCleanupTask");
  EXPECT_EQ(task->taskPriority(), 4);
  EXPECT_EQ(task->taskScheduler(), root->localStatus()->schedulerRoot());
  EXPECT_FALSE(task->timerPending());
}

TEST_F(VxlanConfigletTest, ServiceRunsWhileEitherFamilyHasAnAddress) {
  EXPECT_TRUE(running());
  EXPECT_TRUE(configlet->enabled());
  // IPv6 is added before IPv4 is removed. The other order would leave a moment with no address at
  // all, and that starts the cleanup timer.
  status->vtepAddrV6Is(Nivo::Ip6Addr(std::string_view("2001:db8::1")));
  status->vtepAddrV4Is(Nivo::IpAddr());
  EXPECT_TRUE(configlet->enabled());  // the IPv6 address alone keeps VXLAN enabled
  EXPECT_FALSE(configlet->cleanupTask()->timerPending());
  status->vtepAddrV6Is(Nivo::Ip6Addr());
  // The enabled state drops at once while the service stays; the two differ until the cleanup has
  // run.
  EXPECT_FALSE(configlet->enabled());
  EXPECT_TRUE(running());  // not before the cleanup
  EXPECT_TRUE(configlet->cleanupTask()->timerPending());
}

TEST_F(VxlanConfigletTest, RemovedFifteenSecondsAfterTheAddressWent) {
  auto const start = Tumo::eventLoop().now();
  status->vtepAddrV4Is(Nivo::IpAddr());
  EXPECT_DOUBLE_EQ(configlet->cleanupTask()->timerDue(), start + 15.0);
  // 14.9 s is still inside the delay; the next 0.1 s reaches the due time of 15.0 exactly, and the
  // task runs then.
  advance(14.9);
  EXPECT_TRUE(running());
  advance(0.1);
  EXPECT_FALSE(running());
  EXPECT_FALSE(configlet->cleanupTask()->timerPending());
}

// Timeline: off at 0 s, on at 5 s, off again at 8 s, cleanup at 15 s. The due time stays that of
// the first notification, so the service goes only 7 s after the second.
TEST_F(VxlanConfigletTest, LaterDisableNotificationsDoNotMoveTheCleanup) {
  auto const start = Tumo::eventLoop().now();
  status->vtepAddrV4Is(Nivo::IpAddr());
  advance(5);
  status->vtepAddrV4Is(vtep);  // enabled again: the running service stays, the cleanup too
  EXPECT_DOUBLE_EQ(configlet->cleanupTask()->timerDue(), start + 15.0);
  advance(3);
  status->vtepAddrV4Is(Nivo::IpAddr());  // a second disable notification
  EXPECT_DOUBLE_EQ(configlet->cleanupTask()->timerDue(), start + 15.0);
  advance(7);
  // What counts is the state when the task runs: VXLAN is disabled at 15 s, so the service is
  // removed.
  EXPECT_FALSE(running());
}

TEST_F(VxlanConfigletTest, AddressBackBeforeTheCleanupKeepsTheSameService) {
  // Holding the old service keeps its address from being reused, so the comparison below really
  // proves that it is the same object.
  auto const service = root->service("Vxlan");
  status->vtepAddrV4Is(Nivo::IpAddr());
  advance(5);
  // A different address serves as well as the old one, since the cleanup asks only whether VXLAN
  // is enabled.
  status->vtepAddrV4Is(Nivo::IpAddr(0x0a000002));
  advance(20);  // the cleanup ran and found VXLAN enabled
  EXPECT_EQ(root->service("Vxlan"), service);
  EXPECT_FALSE(configlet->cleanupTask()->timerPending());
}

TEST_F(VxlanConfigletTest, AddressAfterRemovalStartsAFreshServiceAndStopsNothingPending) {
  status->vtepAddrV4Is(Nivo::IpAddr());
  advance(15);
  ASSERT_FALSE(running());
  // With the earlier cleanup already run, the new address starts the service directly and leaves
  // no timer that could remove it.
  status->vtepAddrV4Is(vtep);
  EXPECT_TRUE(running());
  EXPECT_FALSE(configlet->cleanupTask()->timerPending());
}

TEST_F(VxlanConfigletTest, ServiceBuildsTheOverlayAndReleasesItAfterTheCleanup) {
  // Declared outside the block so that the resolver can still be asked after the service has gone.
  Vorn::Ptr<Fanorel::EncapGroupResolverSm> resolver;
  {
    // The service reference ends with this block, so during the cleanup the test no longer holds
    // the service itself.
    auto const service = Vorn::ptrCast<Fanorel::VxlanTunnelService>(root->service("Vxlan"));
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->initialized());
    resolver = service->encapGroupResolverSm();
    ASSERT_TRUE(resolver);
    EXPECT_TRUE(resolver->notificationActive());
    EXPECT_TRUE(service->overlaySm(Nivo::AddressFamily::ipv4));
    EXPECT_TRUE(service->overlaySm(Nivo::AddressFamily::ipv6));
  }
  status->vtepAddrV4Is(Nivo::IpAddr());
  advance(14.9);
  EXPECT_TRUE(resolver->notificationActive());
  advance(0.2);
  ASSERT_FALSE(running());
  EXPECT_FALSE(resolver->notificationActive());  // the released service switched its machines off
}

TEST_F(VxlanConfigletTest, TheServiceTracksVxlanStatusChangesUntilTheCleanup) {
  // Held to the end of the test, unlike in the test before. The tracker's stop is therefore due to
  // the service's removal and not to its destruction.
  auto const service = Vorn::ptrCast<Fanorel::VxlanTunnelService>(root->service("Vxlan"));
  ASSERT_TRUE(service);
  auto const tracker = service->vxlanStatusChangeSm().get<Fanorel::VxlanStatusChangeSm>();
  ASSERT_TRUE(tracker);
  EXPECT_TRUE(tracker->ready());
  auto const changeSet = root->localStatus()->dirtyChangeSet();
  EXPECT_EQ(tracker->changeSet(), changeSet);
  // A baseline, because the count only grows and starting up may already have marked VLANs.
  std::uint32_t const before = changeSet->dirtyVlanCount();
  // One new mapping gives one dirty VLAN through the tracker. The same kind of write for VLAN 20
  // after the cleanup leaves the count where it was.
  status->vlanToVniMapIs(Bridging::VlanId(10), 10010);
  EXPECT_EQ(changeSet->dirtyVlanCount(), before + 1);
  status->vtepAddrV4Is(Nivo::IpAddr());
  advance(15.1);
  ASSERT_FALSE(running());
  EXPECT_FALSE(tracker->notificationActive());
  status->vlanToVniMapIs(Bridging::VlanId(20), 10020);
  EXPECT_EQ(changeSet->dirtyVlanCount(), before + 1);
}

TEST_F(VxlanConfigletTest, PendingCleanupDiesWithTheConfiglet) {
  status->vtepAddrV4Is(Nivo::IpAddr());
  root->configSmDel();  // configlets go, services stay
  // The test's own reference must go too, or the configlet and its pending task would live on
  // after configSmDel().
  configlet = nullptr;
  advance(30);
  // The 15 s are well past, yet nothing removed the service, because the timer went with the
  // configlet.
  EXPECT_TRUE(running());
}

// Uses the plain fixture, so no enabled status is published before the root starts.
class VxlanWithoutStatusTest : public StartupFixture {};

TEST_F(VxlanWithoutStatusTest, NoEnabledStatusLeavesVxlanDisabledForGood) {
  start();
  config().initializedIs(true);
  auto const configlet = Vorn::ptrCast<Fanorel::VxlanConfiglet>(root->configSm()->configlets("Vxlan"));
  ASSERT_TRUE(configlet);
  EXPECT_FALSE(configlet->vxlanEnabledStatus());
  EXPECT_FALSE(configlet->enabled());
  // Called directly, as no timer would ever be started here; the cleanup has to cope with a
  // missing status and a missing service.
  configlet->handleCleanup();
  EXPECT_FALSE(root->serviceHas("Vxlan"));
  // Published later, the status is not followed: the catalogue looked up once.
  kem->entityIs<Vxlan::EnabledStatus>("vxlan/enabledStatus")->vtepAddrV4Is(Nivo::IpAddr(0x0a000001));
  EXPECT_FALSE(root->serviceHas("Vxlan"));
}

}  // namespace
}  // namespace StartupTest
