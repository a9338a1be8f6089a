// Two MFIB applications with (*,G) routes on one interface: each keeps its own registration and
// prefix publisher, and the interface's prefix routes stay until the last application that
// registers the interface lets it go, whether its route goes, its whole table goes (the routes
// handed over first) or the interface's addresses change in between.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "MfibFixture.h"

namespace MiraTest {
namespace {

using Routing::Multicast::Fib::PimIntf::PrefixKey;
using Routing::Multicast::Fib::PimIntf::PrefixRouteInfo;

// Vlan10 (address 10.1.1.5/24 in VRF red) holds a (*,G) registration of sparsemode (239.2.2.2)
// and one of static (239.3.3.3).
class MfibPrefixSharingTest : public MfibFixture {
 protected:
  void SetUp() override {
    MfibFixture::SetUp();
    sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
    stat = veskApp(MfibAppType::staticMroute, "static");
    makeMfibMira();
    ipIntf = ipStatus->ipIntfStatusIs(vlanIntf(10), L3::VrfName("red"));
    ipIntf->activeAddrIs(Nivo::IpGenAddrWithMask("10.1.1.5/24"));
    sparse->routeIs(veskRoute(sparseG, vlanIntf(10)));
    stat->routeIs(veskRoute(staticG, vlanIntf(10)));
    ASSERT_TRUE(sm(MfibAppType::sparsemode).prefixIntfSm(vlanIntf(10)));
    ASSERT_TRUE(sm(MfibAppType::staticMroute).prefixIntfSm(vlanIntf(10)));
    ASSERT_TRUE(published("10.1.1.0/24"));
  }

  static RouteKey prefixKey(char const *prefix) {
    return RouteKey(Nivo::IpGenPrefix(prefix), PrefixRouteInfo::prefixGroup(Nivo::AddressFamily::ipv4));
  }
  // The prefix is a prefix route of Vlan10 in the PIM interface status and a live route of the
  // table accepting on Vlan10.
  bool published(char const *prefix) const {
    auto const is = pimIntfStatus->intfStatus(vlanIntf(10));
    bool const inStatus = is && is->routeHas(Nivo::IpGenPrefix(prefix)) &&
                          pimIntfStatus->srcToIntfMap(PrefixKey(L3::VrfName("red"), Nivo::IpGenPrefix(prefix))) ==
                              vlanIntf(10);
    auto const e = table->mroute(prefixKey(prefix));
    bool const inTable = e && !e->markedForDeletion() && e->acceptingIntfId() == vlanIntf(10);
    EXPECT_EQ(inStatus, inTable) << prefix << ": the PIM interface status and the route table disagree";
    return inStatus && inTable;
  }
  // Nothing of the prefix is left: no prefix route, no map entry, the table's entry deleted.
  bool withdrawn(char const *prefix) const {
    auto const is = pimIntfStatus->intfStatus(vlanIntf(10));
    auto const e = table->mroute(prefixKey(prefix));
    return !(is && is->routeHas(Nivo::IpGenPrefix(prefix))) &&
           !pimIntfStatus->srcToIntfMapHas(PrefixKey(L3::VrfName("red"), Nivo::IpGenPrefix(prefix))) &&
           (!e || e->markedForDeletion());
  }

  Vorn::Ptr<VeskStatus> sparse;
  Vorn::Ptr<VeskStatus> stat;
  Vorn::Ptr<Ip::IpIntfStatus> ipIntf;
  RouteKey const sparseG = starG("239.2.2.2");
  RouteKey const staticG = starG("239.3.3.3");
};

// What one application does to let Vlan10 go.
enum class Leave { routeGoes, routeMovesToVlan20, tableGoes };
struct LeaveCase {
  char const *name;
  MfibAppType firstApp;
  Leave first;
  Leave last;  // of the other application
};
void PrintTo(LeaveCase const &c, std::ostream *os) { *os << c.name; }

class MfibPrefixLeaveTest : public MfibPrefixSharingTest, public ::testing::WithParamInterface<LeaveCase> {
 protected:
  void leave(MfibAppType app, Leave how) {
    bool const isSparse = app == MfibAppType::sparsemode;
    auto const &status = isSparse ? sparse : stat;
    RouteKey const &g = isSparse ? sparseG : staticG;
    switch (how) {
      case Leave::routeGoes: status->routeDel(g); break;
      case Leave::routeMovesToVlan20: status->routeIs(veskRoute(g, vlanIntf(20))); break;
      // The table leaves the adapter while routing stays on: the machine hands its routes over
      // and ends.
      case Leave::tableGoes: adapter->veskPtrDel(app); break;
    }
    runUntilIdle();
  }
};

TEST_P(MfibPrefixLeaveTest, APrefixRouteStaysWhileAnotherApplicationRegistersItsInterface) {
  LeaveCase const &c = GetParam();
  MfibAppType const other =
      c.firstApp == MfibAppType::sparsemode ? MfibAppType::staticMroute : MfibAppType::sparsemode;
  leave(c.firstApp, c.first);
  EXPECT_TRUE(published("10.1.1.0/24")) << "the other application still registers Vlan10";
  leave(other, c.last);
  EXPECT_TRUE(withdrawn("10.1.1.0/24"));
  EXPECT_FALSE(pimIntfStatus->intfStatus(vlanIntf(10))) << "no publisher of Vlan10 is left";
}

INSTANTIATE_TEST_SUITE_P(
    Leaves, MfibPrefixLeaveTest,
    ::testing::Values(LeaveCase{"sparsemodeRouteFirst", MfibAppType::sparsemode, Leave::routeGoes, Leave::routeGoes},
                      LeaveCase{"staticRouteFirst", MfibAppType::staticMroute, Leave::routeGoes, Leave::routeGoes},
                      LeaveCase{"routesMoveAway", MfibAppType::sparsemode, Leave::routeMovesToVlan20,
                                Leave::routeMovesToVlan20},
                      LeaveCase{"staticTableFirst", MfibAppType::staticMroute, Leave::tableGoes, Leave::tableGoes},
                      LeaveCase{"sparsemodeTableFirst", MfibAppType::sparsemode, Leave::tableGoes, Leave::routeGoes}),
    [](auto const &info) { return std::string(info.param.name); });

TEST_F(MfibPrefixSharingTest, TheRemainingPublisherFollowsTheInterfacesAddresses) {
  // Both publishers see the change: the prefix moves once.
  ipIntf->activeAddrIs(Nivo::IpGenAddrWithMask("10.5.5.5/24"));
  EXPECT_TRUE(withdrawn("10.1.1.0/24"));
  EXPECT_TRUE(published("10.5.5.0/24"));
  EXPECT_EQ(pimIntfStatus->intfStatus(vlanIntf(10))->routeCount(), 1u);

  // sparsemode lets Vlan10 go; static's publisher goes on following the addresses.
  sparse->routeDel(sparseG);
  ASSERT_FALSE(sm(MfibAppType::sparsemode).prefixIntfSm(vlanIntf(10)));
  EXPECT_TRUE(published("10.5.5.0/24"));
  ipIntf->addrIs(Nivo::IpGenAddrWithMask("10.6.6.6/24"));
  ipIntf->activeAddrIs(Nivo::IpGenAddrWithMask("10.7.7.7/24"));
  EXPECT_TRUE(withdrawn("10.5.5.0/24"));
  EXPECT_TRUE(published("10.6.6.0/24"));
  EXPECT_TRUE(published("10.7.7.0/24"));

  // sparsemode registers Vlan10 again: its new publisher joins what is published.
  sparse->routeIs(veskRoute(sparseG, vlanIntf(10)));
  stat->routeDel(staticG);
  EXPECT_TRUE(published("10.6.6.0/24"));
  EXPECT_TRUE(published("10.7.7.0/24"));
  sparse->routeDel(sparseG);
  EXPECT_TRUE(withdrawn("10.6.6.0/24"));
  EXPECT_TRUE(withdrawn("10.7.7.0/24"));
  EXPECT_FALSE(pimIntfStatus->intfStatus(vlanIntf(10)));
}

}  // namespace
}  // namespace MiraTest
