/*
 * Checks that the multicast hardware status objects publish a change exactly when their state
 * changes. Most tests attach a ChangeRecorder to a fresh object, call its setters and removers,
 * often twice with the same value, and then compare the recorded events with the expected ones.
 * The recorder must be attached before the calls under test, as it sees only what is published
 * while it is subscribed. The remaining tests cover the limits of the flag type, the mount paths
 * and creation by type name.
 */
#include <gtest/gtest.h>

#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "tests/pkg/ChangeRecorder.h"
#include "zel/Assert.h"
#include "zel/Entity.h"

namespace {

using namespace Routing::Multicast::Fib::Hardware;
using Routing::Multicast::Fib::IpGenRouteKey;
using TestSupport::ChangeRecorder;

// The source is the same for every key, so keys differ only by the group passed in.
IpGenRouteKey key(char const *g) {
  return IpGenRouteKey(Nivo::IpGenAddr(std::string_view("10.0.0.1")), Nivo::IpGenAddr(std::string_view(g)));
}

TEST(FibHardwareStatusTest, VrfStatusIsCreatesOnceAndDelPublishesOnlyARemoval) {
  auto status = Vorn::make<Status>("status");
  auto rec = Vorn::make<ChangeRecorder>(status.get());
  auto red = status->vrfStatusIs("red");
  EXPECT_EQ(red->name(), "red");
  EXPECT_EQ(status->vrfStatusIs("red"), red);
  EXPECT_EQ(status->vrfStatus("red"), red);
  EXPECT_FALSE(status->vrfStatus("blue"));
  EXPECT_EQ(rec->count("vrfStatus"), 1u);

  EXPECT_FALSE(status->vrfStatusDel("blue"));
  // Del hands back the removed object, the same one that Is returned. The earlier Del of "blue"
  // returned null and published nothing, so this removal is the second event.
  EXPECT_EQ(status->vrfStatusDel("red"), red);
  ASSERT_EQ(rec->events.size(), 2u);
  EXPECT_TRUE(rec->events[1].hasPrevious);
}

TEST(FibHardwareStatusTest, RouteIsCreatesAndRouteDelOfAbsentKeyDoesNothing) {
  auto vrf = Vorn::make<VrfStatus>("default");
  auto rec = Vorn::make<ChangeRecorder>(vrf.get());
  auto r = vrf->routeIs(key("239.1.1.1"));
  EXPECT_EQ(r->key(), key("239.1.1.1"));
  EXPECT_EQ(vrf->routeIs(key("239.1.1.1")), r);
  EXPECT_EQ(vrf->route(key("239.1.1.1")), r);
  EXPECT_FALSE(vrf->route(key("239.1.1.2")));
  EXPECT_FALSE(vrf->routeDel(key("239.1.1.2")));
  // Two Is calls for one key and a Del of an absent key leave a single event, the creation.
  EXPECT_EQ(rec->names(), std::vector<std::string>{"route"});
  vrf->failedMroutesIs(3);
  vrf->failedMroutesIs(3);
  EXPECT_EQ(rec->count("failedMroutes"), 1u);
}

TEST(FibHardwareStatusTest, RouteStatusPublishesOnlyChanges) {
  auto r = Vorn::make<RouteStatus>(key("239.1.1.1"));
  auto rec = Vorn::make<ChangeRecorder>(r.get());
  Nivo::IntfId const vlan10("Vlan10");
  r->acceptingIntfIdIs(vlan10);
  r->acceptingIntfIdIs(vlan10);
  r->notifyingIntfIdIs(vlan10);
  r->staticFastdropIntfIdIs(vlan10);
  r->frrIntfIdIs(vlan10);
  // Clearing is a change like any other, which is why frrIntfId appears twice in the expected
  // names: once set, once cleared.
  r->frrIntfIdIs(Nivo::IntfId());  // the empty id clears
  r->noRpfIs(true);
  r->noRpfIs(true);
  r->hwFlagsIs(RouteStatus::HwFlags(2));
  r->hwFlagsIs(RouteStatus::HwFlags(2));
  EXPECT_EQ(rec->names(), (std::vector<std::string>{"acceptingIntfId", "notifyingIntfId", "staticFastdropIntfId",
                                                    "frrIntfId", "frrIntfId", "noRpf", "hwFlags"}));
  // The value 2 sets only the second bit, the one for the failed OIF set allocation; the route
  // allocation bit, value 1, stays clear.
  EXPECT_TRUE(r->hwFlags().oifSetAllocFailed());
  EXPECT_FALSE(r->hwFlags().routeAllocFailed());
  EXPECT_TRUE(r->frrIntfId().isEmpty());
}

TEST(FibHardwareStatusTest, HwFlagsAcceptTheirTwoBitsOnly) {
  EXPECT_FALSE(RouteStatus::HwFlags(0));
  EXPECT_TRUE(RouteStatus::HwFlags(1).routeAllocFailed());
  EXPECT_EQ(RouteStatus::HwFlags(3).value(), 3);
  try {
    // 3 has both bits set and is the highest value accepted. 4 makes the constructor itself throw,
    // so no object with an unknown bit comes into being.
    RouteStatus::HwFlags(4);
    FAIL() << "no exception";
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Routing::Multicast::Fib::Hardware::RouteStatus::HwFlags::value > 3 not allowed");
  }
}

TEST(FibHardwareStatusTest, FastdropLastPollTimes) {
  auto r = Vorn::make<RouteStatus>(key("239.1.1.1"));
  auto rec = Vorn::make<ChangeRecorder>(r.get());
  r->fastdropLastPollTimeIs("Vlan10", 1000.5);
  r->fastdropLastPollTimeIs("Vlan10", 1000.5);
  r->fastdropLastPollTimeIs("Vlan20", 1001.0);
  EXPECT_EQ(r->fastdropLastPollTimeCount(), 2u);
  EXPECT_DOUBLE_EQ(r->fastdropLastPollTime("Vlan10"), 1000.5);
  EXPECT_DOUBLE_EQ(r->fastdropLastPollTimeDel("Vlan10"), 1000.5);
  EXPECT_DOUBLE_EQ(r->fastdropLastPollTimeDel("Vlan10"), 0.0);
  // The three events are the two inserts and the removal of Vlan10. Setting the same time again
  // and removing the name a second time publish nothing; that second removal returns 0.0.
  EXPECT_EQ(rec->count("fastdropLastPollTime"), 3u);
  std::vector<std::string> names;
  for (auto const &[name, t] : r->fastdropLastPollTime()) names.push_back(name);
  EXPECT_EQ(names, std::vector<std::string>{"Vlan20"});
}

TEST(FibHardwareStatusTest, DelAllPublishesPerKeyOnlyWithSubscribers) {
  auto status = Vorn::make<Status>("status");
  status->vrfStatusIs("a");
  status->vrfStatusIs("b");
  status->vrfStatusDelAll();  // nobody listens: a silent clear
  EXPECT_EQ(status->vrfStatusCount(), 0u);
  status->vrfStatusIs("a");
  status->vrfStatusIs("b");
  // Attached after the entries exist, so the two events counted below are the removals alone.
  auto rec = Vorn::make<ChangeRecorder>(status.get());
  status->vrfStatusDelAll();
  EXPECT_EQ(rec->count("vrfStatus"), 2u);
}

TEST(FibHardwareStatusTest, PlatformSwitchesPublishOnChange) {
  auto status = Vorn::make<Status>("status");
  auto rec = Vorn::make<ChangeRecorder>(status.get());
  status->hwResourceFullIs(true);
  status->hwResourceFullIs(true);
  status->deleteOldRouteFirstIs(true);
  status->clearFloodsetOnFailureIs(true);
  // Setting batchNotify to false on a new status publishes nothing, so its name is missing from
  // the expected list.
  status->batchNotifyIs(false);
  EXPECT_EQ(rec->names(),
            (std::vector<std::string>{"hwResourceFull", "deleteOldRouteFirst", "clearFloodsetOnFailure"}));
}

TEST(FibHardwareStatusTest, MountedTypesAreRegisteredWithTheirPaths) {
  EXPECT_EQ(Status::mountPath(Nivo::AddressFamily::ipv4), "routing/multicast/fib/hardware/status");
  EXPECT_EQ(Status::mountPath(Nivo::AddressFamily::ipv6), "routing6/multicast/fib/hardware/status");
  EXPECT_EQ(Routing::Multicast::Fib::PimIntf::Status::mountPath(Nivo::AddressFamily::ipv6),
            "routing6/multicast/fib/pimIntf/status");
  try {
    Status::mountPath(Nivo::AddressFamily::unknown);
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "Unsupported address family");
  }
  // The registry finds the type by its full name and returns a general pointer; the cast gives
  // null if an object of another type was made.
  auto e = Zel::TypeRegistry::instance().create("Routing::Multicast::Fib::Hardware::Status", "hw");
  EXPECT_TRUE(Vorn::ptrCast<Status>(e));
  auto p = Zel::TypeRegistry::instance().create("Routing::Multicast::Fib::PimIntf::Status", "pim");
  EXPECT_TRUE(Vorn::ptrCast<Routing::Multicast::Fib::PimIntf::Status>(p));
}

}  // namespace
