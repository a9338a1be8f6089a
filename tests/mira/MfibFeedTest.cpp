// The MFIB feed of a running root: applications publishing their status in a VRF's MFIB, in the
// state database (a Vesk status under the VRF's directory) and in shared memory (a Pelgar status
// in the VRF's table), reach the VRF's route table; replacing or withdrawing a status follows.

#include "MiraRootFixture.h"
#include "pkg/routing/MfibDirSm.h"
#include "vesk/EntityManager.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::Fib::IpGenRouteKey;
using Routing::Multicast::Fib::MfibAppType;

IpGenRouteKey sg(char const *source = "10.0.0.1") {
  return IpGenRouteKey(Nivo::IpGenAddr(source), Nivo::IpGenAddr("239.1.1.1"));
}

Vorn::Ptr<Vesk::Multicast::Fib::Status> veskStatus(char const *app, char const *iif, std::uint8_t priority = 1) {
  auto s = Vorn::make<Vesk::Multicast::Fib::Status>(app);
  Vesk::Multicast::Fib::Route r(sg());
  r.iif = intf(iif);
  r.routePriority = priority;
  s->routeIs(r);
  return s;
}

class MfibFeedTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    status->routingAllowedIs(true);
    intfIs("Vlan10", "red", 10);
    intfIs("Vlan20", "red", 20);
  }
  // The stored route's accepting interface, or "none" / "deleted".
  std::string routeIif() const {
    auto const e = root->mira(vrf("red"))->mrouteTable()->mroute(sg());
    if (!e) return "none";
    if (e->markedForDeletion()) return "deleted";
    return e->pelgarRoute() ? e->pelgarRoute()->iif().stringValue() : e->veskRoute().iif.stringValue();
  }
  Vorn::Ptr<Zel::Dir> redMfib() const { return mfibDir->entityPtr<Zel::Dir>("red"); }
};

TEST_F(MfibFeedTest, AStateDatabaseStatusFeedsTheRouteTableAndFallsBackWhenTheWinnerGoes) {
  buildInitialized();
  fullVrf("red");
  redMfib()->entityIs(veskStatus("sparsemode", "Vlan10"));
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan10");
  auto const adapter = root->mfibVrfDir()->mfibVrfAdapter(vrf("red"));
  EXPECT_TRUE(adapter->veskPtr(MfibAppType::sparsemode));

  // A higher-priority application wins the key; its withdrawal hands it back.
  redMfib()->entityIs(veskStatus("static", "Vlan20", 5));
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan20");
  redMfib()->deleteEntity("static");
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan10");
  EXPECT_FALSE(adapter->veskPtr(MfibAppType::staticMroute));

  // A replaced status is read afresh; the last one going deletes the route.
  redMfib()->entityIs(veskStatus("sparsemode", "Vlan20"));
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan20");
  redMfib()->deleteEntity("sparsemode");
  runUntilIdle();
  EXPECT_EQ(routeIif(), "none");
}

TEST_F(MfibFeedTest, StatusesPresentBeforeTheRootAreTakenAndTheVrfsMfibGoingWithdrawsThem) {
  fullVrf("red");
  redMfib()->entityIs(veskStatus("sparsemode", "Vlan10"));
  buildInitialized();
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan10");
  auto const table = root->mira(vrf("red"))->mrouteTable();
  mfibDir->deleteEntity("red");
  runUntilIdle();
  EXPECT_EQ(table->mrouteCount(), 0u);
}

TEST_F(MfibFeedTest, AMachineReplacedOnANewEntityManagerLeavesTheStatusesItsSuccessorPut) {
  buildInitialized();
  fullVrf("red");
  redMfib()->entityIs(veskStatus("sparsemode", "Vlan10"));
  runUntilIdle();
  auto const *old = root->mfibDirSm().get();  // not held: it goes with the replacement
  root->entityManagerIs(Vorn::make<Kordex::EntityManager>("rootTestEm2", rootPath + "/2"));
  ASSERT_NE(root->mfibDirSm().get(), old);
  runUntilIdle();
  EXPECT_TRUE(root->mfibVrfDir()->mfibVrfAdapter(vrf("red"))->veskPtr(MfibAppType::sparsemode));
  EXPECT_EQ(routeIif(), "Vlan10");
}

TEST_F(MfibFeedTest, ChildrenThatAreNoApplicationStatusAreDroppedAndCounted) {
  buildInitialized();
  fullVrf("red");
  redMfib()->entityIs(veskStatus("pim", "Vlan10"));
  redMfib()->entityIs(Vorn::make<Zel::Dir>("sparsemode"));
  runUntilIdle();
  EXPECT_EQ(root->mfibDirSm()->drops(), 2u);
  auto const adapter = root->mfibVrfDir()->mfibVrfAdapter(vrf("red"));
  EXPECT_TRUE(adapter->veskPtr().empty());
  EXPECT_EQ(routeIif(), "none");
  // A later good status is taken; the bad children are not counted again.
  redMfib()->entityIs(veskStatus("static", "Vlan20"));
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan20");
  EXPECT_EQ(root->mfibDirSm()->drops(), 2u);
}

TEST_F(MfibFeedTest, ASharedMemoryStatusFeedsTheRouteTable) {
  auto const shm = Vorn::make<ZelSharedMem::EntityManager>(em->shmemName());
  buildInitialized();
  fullVrf("red");
  auto const table = Vorn::ptrCast<Pelgar::Multicast::Fib::StatusByVrf>(
      shm->entityIs(Pelgar::Multicast::Fib::StatusByVrf::mountPath(AddressFamily::ipv4, "red"),
                    "Pelgar::Multicast::Fib::StatusByVrf"));
  ASSERT_TRUE(table);
  ASSERT_TRUE(root->mfibDirSmPelgar());
  auto const sparse = Vorn::make<Pelgar::Multicast::Fib::Status>("sparsemode");
  sparse->appTypeIs(MfibAppType::sparsemode);
  auto const r = Pelgar::Multicast::Fib::Route::RouteIs(sg());
  r->iifIs(intf("Vlan10"));
  sparse->routeIs(sg(), r);
  table->statusIs(MfibAppType::sparsemode, sparse);
  runUntilIdle();
  EXPECT_EQ(routeIif(), "Vlan10");

  // An entry for no application is dropped and counted; withdrawing the status deletes the route.
  table->statusIs(MfibAppType::none, sparse);
  EXPECT_EQ(root->mfibDirSmPelgar()->drops(), 1u);
  table->statusDel(MfibAppType::sparsemode);
  runUntilIdle();
  EXPECT_EQ(routeIif(), "none");
  EXPECT_TRUE(root->mfibVrfDir()->mfibVrfAdapter(vrf("red"))->pelgarPtr().empty());
}

}  // namespace
}  // namespace MiraRootTest
