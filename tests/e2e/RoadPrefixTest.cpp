// The road of an interface's prefix route: two routing applications with (*,G) routes accepting
// on Vlan10 keep the subnet of Vlan10 requested and a route of the table until the last of them
// lets the interface go, the first one withdrawing its whole table; the chips follow the tables
// all along.

#include "RoadFixture.h"
#include "pkg/ip/IpStatus.h"
#include "pkg/routing/PimIntfStatus.h"

namespace E2e {
namespace {

class RoadPrefixTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    // The PIM interface status the prefix publishers write into (the agents' inputs hold none).
    host->db()->entityIs<Routing::Multicast::Fib::PimIntf::Status>(
        Routing::Multicast::Fib::PimIntf::Status::mountPath(Nivo::AddressFamily::ipv4));
    startDefault();
    ipIntf = host->db()->getEntity<Ip::Status>("ip/status")->ipIntfStatus(AgentInputs::vlanIntf(10));
    ASSERT_TRUE(ipIntf) << "Vlan10 is routed in VRF default";
    ipIntf->activeAddrIs(Nivo::IpGenAddrWithMask("10.1.1.5/24"));
  }
  // The subnet of Vlan10 is a prefix route of the interface in the PIM interface status, which
  // the hardware agents' prefix machines program, and a live route of the table.
  bool prefixRouteUp() const {
    auto const is = pimIntfStatus()->intfStatus(AgentInputs::vlanIntf(10));
    auto const r = route(prefixKey);
    return is && is->routeHas(prefixKey.source()) &&
           pimIntfStatus()->srcToIntfMap(prefixMapKey()) == AgentInputs::vlanIntf(10) && r &&
           !r->markedForDeletion();
  }
  // Nothing of it is left: the request withdrawn, the route reviewed out of the table.
  bool prefixRouteGone() const {
    return !pimIntfStatus()->intfStatus(AgentInputs::vlanIntf(10)) &&
           !pimIntfStatus()->srcToIntfMapHas(prefixMapKey()) && !route(prefixKey);
  }
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus() const {
    return host->miraRoot()->pimIntfStatus();
  }
  Routing::Multicast::Fib::PimIntf::PrefixKey prefixMapKey() const {
    return {L3::VrfName("default"), prefixKey.source()};
  }
  void expectRoadAgrees() const {
    auto const m = roadMismatches();
    EXPECT_TRUE(m.empty()) << fmt::format("{}", fmt::join(m, "\n"));
  }

  Vorn::Ptr<Ip::IpIntfStatus> ipIntf;
  IpGenRouteKey const sparseG{Nivo::IpGenAddr(), Nivo::IpGenAddr("239.5.5.5")};
  IpGenRouteKey const staticG{Nivo::IpGenAddr(), Nivo::IpGenAddr("239.6.6.6")};
  IpGenRouteKey const prefixKey{
      Nivo::IpGenPrefix("10.1.1.0/24"),
      Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::prefixGroup(Nivo::AddressFamily::ipv4)};
};

TEST_F(RoadPrefixTest, APrefixRouteStaysUntilTheLastApplicationLetsItsInterfaceGo) {
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, sparseG, 10, {20});
  in->mfibRouteIs("default", MfibAppType::staticMroute, 1, staticG, 10, {30});
  settle();
  if (!computed(sparseG)) GTEST_SKIP() << noComputation;
  ASSERT_TRUE(prefixRouteUp());
  expectRoadAgrees();

  // static withdraws its whole table: sparsemode still registers Vlan10.
  in->mfibAppDel("default", MfibAppType::staticMroute);
  settle();
  EXPECT_TRUE(prefixRouteUp());
  expectRoadAgrees();

  // The last registration of Vlan10 goes, and the prefix route with it.
  in->mfibRouteDel("default", MfibAppType::sparsemode, sparseG);
  settle();
  EXPECT_TRUE(prefixRouteGone());
  expectRoadAgrees();
}

}  // namespace
}  // namespace E2e
