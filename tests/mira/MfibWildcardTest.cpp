// (*,G) registrations per interface, the prefix publishers they keep and the prefix routes those
// publish, and the IP status reaction of the MFIB intake.

#include <gtest/gtest.h>

#include "MfibFixture.h"

namespace MiraTest {
namespace {

class MfibWildcardTest : public MfibFixture {
 protected:
  void SetUp() override {
    MfibFixture::SetUp();
    sparse = veskApp(MfibAppType::sparsemode, "sparsemode");
    stat = veskApp(MfibAppType::staticMroute, "static");
    makeMfibMira();
  }
  // The interfaces that hold a registration of the application, and their publishers.
  std::set<Nivo::IntfId> registered(MfibAppType app) {
    std::set<Nivo::IntfId> out;
    for (unsigned v : {10u, 20u, 30u, 40u}) {
      bool const wc = bool(sm(app).intfToWcColl(vlanIntf(v)));
      EXPECT_EQ(wc, bool(sm(app).prefixIntfSm(vlanIntf(v)))) << "a publisher exactly while registered";
      if (wc) out.insert(vlanIntf(v));
    }
    return out;
  }
  Vorn::Ptr<VeskStatus> sparse;
  Vorn::Ptr<VeskStatus> stat;
  RouteKey const g = starG("239.2.2.2");
};

TEST_F(MfibWildcardTest, RegistrationsFollowTheIifAndNotifyInterface) {
  sparse->routeIs(veskRoute(g, vlanIntf(10), 1, vlanIntf(20)));
  EXPECT_EQ(registered(MfibAppType::sparsemode), (std::set{vlanIntf(10), vlanIntf(20)}));
  auto const publisher20 = sm(MfibAppType::sparsemode).prefixIntfSm(vlanIntf(20));
  // Roles swap, a third interface comes: the one changing role keeps its publisher.
  sparse->routeIs(veskRoute(g, vlanIntf(20), 1, vlanIntf(30)));
  EXPECT_EQ(registered(MfibAppType::sparsemode), (std::set{vlanIntf(20), vlanIntf(30)}));
  EXPECT_EQ(sm(MfibAppType::sparsemode).prefixIntfSm(vlanIntf(20)), publisher20);
  // The same interface in both roles: one registration, gone with the route.
  sparse->routeIs(veskRoute(g, vlanIntf(40), 1, vlanIntf(40)));
  EXPECT_EQ(registered(MfibAppType::sparsemode), (std::set{vlanIntf(40)}));
  sparse->routeDel(g);
  EXPECT_TRUE(registered(MfibAppType::sparsemode).empty());
  EXPECT_EQ(sm(MfibAppType::sparsemode).intfToWcCollCount(), 0u);
}

TEST_F(MfibWildcardTest, AFallBackKeepsTheRegistrationOfAnInterfaceBothRoutesUse) {
  sparse->routeIs(veskRoute(g, vlanIntf(10), 9, vlanIntf(20)));
  stat->routeIs(veskRoute(g, vlanIntf(10), 1, vlanIntf(30)));
  auto const publisher10 = sm(MfibAppType::sparsemode).prefixIntfSm(vlanIntf(10));
  ASSERT_TRUE(publisher10);
  // sparsemode withdraws: the entry holds static's route, and its registrations move with it.
  sparse->routeDel(g);
  EXPECT_EQ(table->mroute(g)->veskRoute().notify, vlanIntf(30));
  EXPECT_EQ(registered(MfibAppType::sparsemode), (std::set{vlanIntf(10), vlanIntf(30)}));
  EXPECT_EQ(sm(MfibAppType::sparsemode).prefixIntfSm(vlanIntf(10)), publisher10);
}

TEST_F(MfibWildcardTest, AComeBackAfterDeletionRegistersBothInterfacesAgain) {
  sparse->routeIs(veskRoute(g, vlanIntf(10), 1, vlanIntf(20)));
  sparse->routeDel(g);
  ASSERT_TRUE(table->mroute(g)->markedForDeletion());
  EXPECT_TRUE(registered(MfibAppType::sparsemode).empty());
  sparse->routeIs(veskRoute(g, vlanIntf(10), 1, vlanIntf(20)));
  EXPECT_EQ(registered(MfibAppType::sparsemode), (std::set{vlanIntf(10), vlanIntf(20)}));
}

TEST_F(MfibWildcardTest, ARegisteredInterfacesSubnetBecomesAPrefixRouteOfItsVrf) {
  auto red = ipStatus->ipIntfStatusIs(vlanIntf(10), L3::VrfName("red"));
  red->activeAddrIs(Nivo::IpGenAddrWithMask("10.1.1.5/24"));
  auto blue = ipStatus->ipIntfStatusIs(vlanIntf(20), L3::VrfName("blue"));
  blue->activeAddrIs(Nivo::IpGenAddrWithMask("10.2.2.5/24"));
  sparse->routeIs(veskRoute(g, vlanIntf(10), 1, vlanIntf(20)));

  auto const group = Routing::Multicast::Fib::PimIntf::PrefixRouteInfo::prefixGroup(Nivo::AddressFamily::ipv4);
  RouteKey const redPrefix(Nivo::IpGenPrefix("10.1.1.0/24"), group);
  RouteKey const bluePrefix(Nivo::IpGenPrefix("10.2.2.0/24"), group);
  auto e = table->mroute(redPrefix);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->acceptingIntfId(), vlanIntf(10));
  EXPECT_EQ(e->acceptingVlanId().value(), 10u);
  EXPECT_FALSE(table->mroute(bluePrefix)) << "the prefix belongs to VRF blue";

  // A secondary address in the same subnet, then the active one goes: the subnet stays.
  red->addrIs(Nivo::IpGenAddrWithMask("10.1.1.9/24"));
  red->activeAddrIs(Nivo::IpGenAddrWithMask());
  EXPECT_FALSE(e->markedForDeletion());

  // The last registration on Vlan10 goes: its publisher withdraws the prefix route.
  sparse->routeIs(veskRoute(g, vlanIntf(30), 1, vlanIntf(20)));
  EXPECT_TRUE(e->markedForDeletion());
  EXPECT_FALSE(pimIntfStatus->intfStatus(vlanIntf(10)));
}

TEST_F(MfibWildcardTest, AnIpStatusChangeMarksTheInterfacesVlanUnlessItIsInternal) {
  ipStatus->ipIntfStatusIs(vlanIntf(10), L3::VrfName("red"));
  ipStatus->ipIntfStatusIs(Nivo::IntfId("Vlan5000"), L3::VrfName("red"));
  intfVlanIdTable->internalVlanIdIs(Nivo::IntfId("Vlan5000"), Bridging::VlanIdOrNone(30));
  runUntilIdle();
  table->dirtyInfoIs()->clear();
  ipGenStatus->intfInVrfChangedIs(L3::VrfName("red"), Nivo::IntfId("Vlan5000"));
  EXPECT_FALSE(table->dirtyInfo()->isDirty());
  ipGenStatus->intfInVrfChangedIs(L3::VrfName("red"), vlanIntf(10));
  EXPECT_TRUE(table->dirtyInfo()->isDirty());
}

}  // namespace
}  // namespace MiraTest
