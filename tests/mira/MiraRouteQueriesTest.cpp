// The route interface queries: notify, FRR and output interfaces of a route in its MFIB, the SBD
// VLAN among its interfaces, and its MVPN tunnel.

#include <gtest/gtest.h>

#include "MfibFixture.h"
#include "pkg/mvpn/MulticastTunnelRib.h"

namespace MiraTest {
namespace {

namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

// Each test fills an MFIB or the tunnel tables, creates the Mira over them and queries it with a
// route key or the table's entry for that key. Several tests then change one input, such as the
// VRF's SBD VLAN or a toggle, and repeat the same query. The second answer differs although the
// entry or key is the same, so the result is worked out at call time rather than kept with the
// route.
class RouteQueriesTest : public MfibFixture {};

TEST_F(RouteQueriesTest, NotifyAndFrrInterfacesCountAlwaysOutputsOnlyWithoutFastFailover) {
  auto p = pelgarApp(MfibAppType::sparsemode);
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  auto r = PelgarRoute::RouteIs(k);
  r->iifIs(vlanIntf(10));
  r->intfIs(vlanIntf(20), IntfFlag::notify);
  r->intfIs(vlanIntf(30), IntfFlag::forward);
  r->intfIs(vlanIntf(40), IntfFlag::frr);
  // The route is filled before it is put into the MFIB, and the table is read straight afterwards
  // without running the scheduler, so the entry must already carry all three interface flags.
  p->routeIs(k, r);
  auto const e = table->mroute(k);
  using Fanorel::isNotifyOrFrrOrOifIntf;
  EXPECT_TRUE(isNotifyOrFrrOrOifIntf(vlanIntf(20), e, mira, true, true));
  EXPECT_TRUE(isNotifyOrFrrOrOifIntf(vlanIntf(40), e, mira, true, true));
  // A plain forwarding interface counts for just one combination of the two switches: the first
  // false and the second true. The two checks below flip one switch each and lose the match.
  EXPECT_TRUE(isNotifyOrFrrOrOifIntf(vlanIntf(30), e, mira, false, true));
  EXPECT_FALSE(isNotifyOrFrrOrOifIntf(vlanIntf(30), e, mira, true, true));
  EXPECT_FALSE(isNotifyOrFrrOrOifIntf(vlanIntf(30), e, mira, false, false));
  // Vlan10 is only the input interface and has no flag, so it fails even with the switches that
  // accept Vlan30.
  EXPECT_FALSE(isNotifyOrFrrOrOifIntf(vlanIntf(10), e, mira, false, true));
}

TEST_F(RouteQueriesTest, TheSbdVlanIsFoundAmongTheVeskInterfacesOnlyWhenTheVrfHasOne) {
  auto s = veskApp(MfibAppType::sparsemode, "sparsemode");
  // The route names its outputs by index, not by interface. Index 3 stands for Vlan20 here, and
  // oifIs(3, true) below makes Vlan20 an output, which is what SBD VLAN 20 later matches.
  s->oifIndexIntfIs(Vesk::Multicast::Fib::OifIndexIntf(3, vlanIntf(20)));
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  auto v = veskRoute(k, vlanIntf(10));
  v.oifIs(3, true);
  s->routeIs(v);
  auto const e = table->mroute(k);
  EXPECT_FALSE(mira->sbdVlanInIntfList(e)) << "no SBD VLAN: VLAN none never matches";
  root->vrfToSBDVlanIs(L3::VrfName("red"), Bridging::VlanIdOrNone(20));
  EXPECT_TRUE(mira->sbdVlanInIntfList(e));
  // A corrupt MFIB table reads as the empty route.
  s->routeColl().corruptionInjectIs({.onLookup = true, .once = true});
  // The injection is used up by one lookup, so this query alone sees the corruption and answers
  // false although Vlan20 is still configured. The count of 1 proves that the false came from the
  // injected fault.
  EXPECT_FALSE(mira->sbdVlanInIntfList(e));
  EXPECT_EQ(s->routeColl().corruptionCount(), 1u);
}

TEST_F(RouteQueriesTest, TheMvpnTunnelComesFromTheRouteOrPerInterfaceEntry) {
  makeMfibMira();
  RouteKey const k = sg("10.0.0.1", "239.1.1.1");
  EXPECT_EQ(mira->getMvpnTunnelId(k, vlanIntf(10)),
            Multicast::Tunnel::TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(0)))
      << "no encapsulation status";
  auto rib = Vorn::make<Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  // The lookup has two hops: route and interface lead to tree7 in the encapsulation status, and
  // tree7 leads to tunnel 7 in this RIB.
  rib->entryIs(Routing::Multicast::MulticastTreeId("tree7"), Tunnel::TunnelTable::TunnelId(7));
  root->mcastTunnelRibIs(rib);
  auto encap = Vorn::make<Routing::Multicast::MvpnVrfTunnelEncapStatus>("red");
  Routing::Multicast::MvpnRouteKey const mk(k.sourceAddr(), k.groupAddr());
  encap->encapIntfTunnelIs(Routing::Multicast::MvpnRouteIntfKey(mk, vlanIntf(10)),
                           Routing::Multicast::MvpnEncapIntfTunnel(Routing::Multicast::MulticastTreeId("tree7")));
  mira->mvpnVrfTunnelEncapStatusIs(encap);
  auto const mpls7 = Multicast::Tunnel::TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(7));
  EXPECT_EQ(mira->getMvpnTunnelId(k, vlanIntf(10)), mpls7);
  Toggle::overrideIs("OismMplsTunnel", false);
  // This rules out tunnel 7 only; it does not pin down which tunnel is returned instead.
  EXPECT_NE(mira->getMvpnTunnelId(k, vlanIntf(10)), mpls7) << "per interface only with OismMplsTunnel";
}

}  // namespace
}  // namespace MiraTest
