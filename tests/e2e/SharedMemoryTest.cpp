// The programmer service of the joined host: while the configuration asks for it, the computed
// IPv4 route tables go to the shared-memory route configuration with their output sets,
// de-duplicated, for hardware agents in other processes; they follow every change, and a full
// table refuses an entry, counts it and writes it once room frees, while the chips of this
// process are not held back.

#include "RoadFixture.h"
#include "output/ProgrammerService.h"

namespace E2e {
namespace {

class SharedMemoryTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    startDefault();
  }
  Vorn::Ptr<Pelgar::Multicast::MrouteVrfConfig> vrfConfig(char const *vrf = "default") const {
    auto const l3 = host->services()->mount()->afMount(Nivo::AddressFamily::ipv4)->l3MrouteConfig();
    return l3 ? l3->vrfConfig(Pelgar::Multicast::Fib::MfibVrfName(L3::VrfName(vrf))) : nullptr;
  }
  Vorn::Ptr<Fanorel::L3MrouteShmemCfgWriterSm> writer(char const *vrf = "default") const {
    auto const service = Vorn::ptrCast<Fanorel::ProgrammerService>(host->services()->service("programmer"));
    auto const container = service ? service->routeProgrammer(Nivo::AddressFamily::ipv4) : nullptr;
    return container ? container->l3MrouteShmemCfgWriterSm(L3::VrfName(vrf)) : nullptr;
  }
  // The members the shared-memory entry of the key names, through the output-set table.
  std::set<std::string> published(IpGenRouteKey const &key) const {
    auto const entry = vrfConfig()->route(key);
    auto const set = host->services()->mount()->oifSetConfig()->oifSet(entry.oifSetId);
    return set ? members(set->members()) : std::set<std::string>{"(no set " + std::to_string(entry.oifSetId) + ")"};
  }

  IpGenRouteKey const k1 = sg("10.0.0.1", "239.1.1.1");
  IpGenRouteKey const k2 = sg("10.0.0.2", "239.1.1.1");
  IpGenRouteKey const k3 = sg("10.0.0.3", "239.1.1.1");
};

TEST_F(SharedMemoryTest, TheRouteTablesArePublishedWithSharedOutputSetsAndFollowChanges) {
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {20, 30});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {20, 30});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k3, 10, {30});
  settle();
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  auto const config = vrfConfig();
  ASSERT_TRUE(config);
  ASSERT_EQ(config->routeCount(), 3u);
  for (auto const &k : {k1, k2, k3}) {
    SCOPED_TRACE(k.pretty());
    auto const entry = config->route(k);
    EXPECT_EQ(entry.version, route(k)->version());
    EXPECT_EQ(entry.acceptingVlanId, 10);
    EXPECT_EQ(published(k), oifs(k));
  }
  // Equal sets are written once.
  EXPECT_EQ(config->route(k1).oifSetId, config->route(k2).oifSetId);
  EXPECT_NE(config->route(k1).oifSetId, config->route(k3).oifSetId);

  // A port leaving forwarding gives k1 and k2 a new set, one entry for both; k3 is untouched.
  auto const k3Entry = config->route(k3);
  in->portForwardingIs(20, "Ethernet2", false);
  settle();
  EXPECT_EQ(published(k1), oifs(k1));
  EXPECT_FALSE(published(k1).count("Ethernet2.20"));
  EXPECT_EQ(config->route(k1).oifSetId, config->route(k2).oifSetId);
  EXPECT_EQ(config->route(k3), k3Entry);

  // The application withdraws a route: its entry goes.
  in->mfibRouteDel("default", MfibAppType::sparsemode, k3);
  settle();
  EXPECT_FALSE(config->routeHas(k3));
  EXPECT_EQ(config->routeCount(), 2u);
}

TEST_F(SharedMemoryTest, AFullRouteTableRefusesCountsAndWritesOnceRoomFrees) {
  // The L2 route configuration has the capacity of the mount catalogue.
  auto const l2 = host->services()->mount()->afMount(Nivo::AddressFamily::ipv4)->l2MrouteConfig();
  ASSERT_TRUE(l2);
  EXPECT_EQ(l2->mrouteColl().capacity(), 20480u);

  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {20});
  settle();
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  vrfConfig()->routeColl().capacityIs(2);
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {30});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k3, 10, {20, 30});
  settle();
  EXPECT_EQ(vrfConfig()->routeCount(), 2u);
  EXPECT_FALSE(vrfConfig()->routeHas(k3));
  EXPECT_GE(writer()->refusalCount(), 1u);
  EXPECT_EQ(writer()->pendingCount(), 1u);
  // This process's chips are not held back by the shared-memory table.
  for (auto const &chip : chips) EXPECT_EQ(sgRoutes(*chip), 3u) << chip->name();

  in->mfibRouteDel("default", MfibAppType::sparsemode, k1);
  settle();
  EXPECT_TRUE(vrfConfig()->routeHas(k3));
  EXPECT_EQ(published(k3), oifs(k3));
  EXPECT_EQ(writer()->pendingCount(), 0u);
  EXPECT_TRUE(roadMismatches().empty());
}

TEST_F(SharedMemoryTest, ClearingProgrammerSupportRemovesTheWritersAndLeavesTheEntries) {
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k1, 10, {20});
  settle();
  if (!computed(k1)) GTEST_SKIP() << noComputation;
  host->config()->programmerSupportedIs(false);
  settle();
  EXPECT_FALSE(host->services()->serviceHas("programmer"));
  EXPECT_TRUE(vrfConfig()->routeHas(k1));
  // The chips of this process still follow the tables.
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, k2, 10, {30});
  settle();
  EXPECT_FALSE(vrfConfig()->routeHas(k2));
  EXPECT_TRUE(roadMismatches().empty());
  for (auto const &chip : chips) EXPECT_EQ(sgRoutes(*chip), 2u) << chip->name();
}

}  // namespace
}  // namespace E2e
