// The routing root with both MVPN toggles off: it runs the MVPN mapper and tunnel configuration machines while all
// their inputs are present and the earlier MVPN underlay while the encapsulation status and the MPLS tunnel table are,
// and that underlay marks the root's route states.

#include <gtest/gtest.h>

#include "mira/Mira.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "tests/mira/MiraRootFixture.h"
#include "tunnel/MvpnMapperSm.h"
#include "tunnel/MvpnMiraUnderlaySmOld.h"
#include "tunnel/MvpnTunnelConfigSm.h"

using Fanorel::MvpnMapperSm;
using Fanorel::MvpnMiraUnderlaySmOld;
using Fanorel::MvpnTunnelConfigSm;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::MulticastTreeId;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

namespace {

TunnelId mpls(std::uint64_t v) { return TunnelId::fromMpls(TableId(v)); }

// Extends the routing root's fixture with the MVPN inputs. A test builds the root first, then
// hands it these objects one at a time and looks at which machines the root holds.
class MvpnRootTest : public MiraRootTest::MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // Both toggles are set explicitly so that the result does not hang on their defaults.
    Toggle::overrideIs("MvpnMiraRefactor", false);
    Toggle::overrideIs("OismMplsTunnel", false);
    Fanorel::Tunnel::installMvpnMachines();
    tunnelConfigDirColl->tunnelConfigDirIs(configDir);
    tunnelStatusDirColl->tunnelStatusDirIs(statusDir);
    // Only VRFs 1 and 2 get names. A tree of another VRF, such as 9 below, cannot be traced to a
    // route state.
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(1), "red"));
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(2), "blue"));
  }
  // Leaves the MPLS tunnel table out, so the earlier underlay does not appear until a test adds
  // the table itself. The root must exist before this is called.
  void allInputs() {
    root->mvpnMapperIs(mapper);
    root->vrfIdToNameStatusIs(names);
    root->mvpnTunnelEncapStatusIs(encap);
    root->mvpnIntfStatusIs(intfStatus);
    root->mcastTunnelRibIs(rib);
  }
  // The root holds its machines behind untyped references; these accessors give the concrete type,
  // or null while the root has no machine.
  Vorn::Ptr<MvpnMapperSm> mapperSm() const { return root->mvpnMapperSmRef().get<MvpnMapperSm>(); }
  Vorn::Ptr<MvpnTunnelConfigSm> configSm() const { return root->mvpnTunnelConfigSmRef().get<MvpnTunnelConfigSm>(); }
  Vorn::Ptr<MvpnMiraUnderlaySmOld> underlay() const {
    return root->mvpnMiraUnderlaySmRef().get<MvpnMiraUnderlaySmOld>();
  }

  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> configDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> statusDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("vpnStatus");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mapper = Vorn::make<Routing::Multicast::MvpnMapper>(nullptr, nullptr);
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encap =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("encap");
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intfStatus = Vorn::make<Routing::Multicast::MvpnIntfStatus>("intf");
  Vorn::Ptr<::Tunnel::TunnelTable::MulticastTunnelRib> rib =
      Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib");
};

}  // namespace

TEST_F(MvpnRootTest, TheMachinesExistExactlyWhileTheirInputsDoAndAreKeptOnTheSameInputs) {
  buildInitialized();
  ASSERT_EQ(root->mvpnTunnelConfigDir(), configDir);
  allInputs();
  // These pointers keep the first machines alive after the root lets go, so their state can still
  // be read.
  auto const m = mapperSm();
  auto const c = configSm();
  ASSERT_TRUE(m && c);
  EXPECT_TRUE(m->notificationActive() && c->notificationActive());
  EXPECT_EQ(m->quorrControl().priority, 3);
  // The interface status is an input of the tunnel configuration machine alone, yet the mapper
  // machine goes too: the root runs the two as a pair.
  root->mvpnIntfStatusIs(nullptr);
  EXPECT_FALSE(root->mvpnTunnelConfigSmRef() || root->mvpnMapperSmRef());
  EXPECT_FALSE(m->notificationActive() || c->notificationActive()) << "switched off as they go";
  root->mvpnIntfStatusIs(intfStatus);
  ASSERT_TRUE(mapperSm() && configSm());
  // The comparison is sound because the old machine is still held, so its address cannot have been
  // reused.
  EXPECT_NE(mapperSm(), m);
  auto const again = mapperSm();
  root->mvpnMapperIs(mapper);                                             // unchanged: nothing
  root->vrfIdToNameStatusIs(Vorn::make<Vrf::VrfIdMap::Status>("other"));  // not a mapper input: kept
  EXPECT_EQ(mapperSm(), again);
  // Switching the root's notifications off silences the machine without replacing it; the same
  // object resumes afterwards.
  root->hasNotificationActiveIs(false);
  EXPECT_FALSE(again->notificationActive());
  root->hasNotificationActiveIs(true);
  EXPECT_TRUE(again->notificationActive());
}

TEST_F(MvpnRootTest, WithEitherToggleOnTheRootHoldsNone) {
  // Both toggles are cleared at the top of each turn so that exactly one is on, and the root is
  // dropped at the end so that the next turn builds its own.
  for (auto const *toggle : {"MvpnMiraRefactor", "OismMplsTunnel"}) {
    Toggle::overrideIs("MvpnMiraRefactor", false);
    Toggle::overrideIs("OismMplsTunnel", false);
    Toggle::overrideIs(toggle, true);
    buildInitialized();
    allInputs();
    // With the table present the underlay has its inputs, so its absence is due to the toggle.
    root->mcastTunnelTableIs(Vorn::make<::Tunnel::TunnelTable::MplsMulticastTunnelTable>("table"));
    EXPECT_FALSE(root->mvpnMapperSmRef() || root->mvpnTunnelConfigSmRef() || root->mvpnMiraUnderlaySmRef()) << toggle;
    root = nullptr;
  }
}

TEST_F(MvpnRootTest, TheEarlierUnderlayMarksTheRouteStatesOfTheTunnelsVrfs) {
  buildInitialized();
  // Creates the route states that the marking needs to find; VRF 9 gets none.
  fullVrf("red");
  fullVrf("blue");
  auto const red = root->mira(MiraRootTest::vrf("red"));
  auto const blue = root->mira(MiraRootTest::vrf("blue"));
  ASSERT_TRUE(red && blue);
  allInputs();
  root->mcastTunnelTableIs(Vorn::make<::Tunnel::TunnelTable::MplsMulticastTunnelTable>("table"));
  auto const sm = underlay();
  ASSERT_TRUE(sm);
  // The mapper machine fills the maps: tunnel 10 carries T1 (red) and T2 (blue), tunnel 20 T3 (an unknown VRF).
  rib->entryIs(MulticastTreeId("T1"), TableId(10));
  rib->entryIs(MulticastTreeId("T2"), TableId(10));
  rib->entryIs(MulticastTreeId("T3"), TableId(20));
  // The same route key serves three VRFs; the VRF id keeps the entries apart.
  Routing::Multicast::MvpnRouteKey const rk(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1"));
  encap->vrfStatusIs(VrfId(1))->encapTunnelIs(rk, Routing::Multicast::MvpnEncapTunnel(MulticastTreeId("T1")));
  encap->vrfStatusIs(VrfId(2))->encapTunnelIs(rk, Routing::Multicast::MvpnEncapTunnel(MulticastTreeId("T2")));
  encap->vrfStatusIs(VrfId(9))->encapTunnelIs(rk, Routing::Multicast::MvpnEncapTunnel(MulticastTreeId("T3")));
  // Only VRF 1 gets an interface. Tunnel 10 is in use through T1 and receives a configuration;
  // tunnel 20, reached only from VRF 9, does not.
  intfStatus->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(VrfId(1), Nivo::IntfId("Vlan10")));
  runUntilIdle();
  ASSERT_TRUE(mapper->ready());
  EXPECT_TRUE(sm->initialized());
  ASSERT_NE(configDir->mcastTunnelConfig(mpls(10)), nullptr) << "the root's marking made it";
  EXPECT_EQ(configDir->mcastTunnelConfig(mpls(20)), nullptr);
  // Building the state has set marks of its own, so they are cleared and what follows is due to
  // the status change.
  red->mrouteTable()->dirtyInfoIs()->clear();
  blue->mrouteTable()->dirtyInfoIs()->clear();
  // Tests the one bit that stands for this tunnel in the route table's dirty mask.
  auto const marked = [](Vorn::Ptr<Fanorel::Mira> const &m, std::uint64_t t) {
    return (m->mrouteTable()->dirtyInfoIs()->dirtyMvpnTunnel() & Fanorel::DirtyInfo::mcastTunnelBit(mpls(t))) != 0;
  };
  statusDir->tunnelStatusIs(mpls(10))->versionIs(1);
  // Blue has no MVPN interface, yet it is marked: the marking follows the VRFs of the tunnel's
  // trees, here T1 in VRF 1 and T2 in VRF 2.
  EXPECT_TRUE(marked(red, 10) && marked(blue, 10)) << "both VRFs of its trees";
  statusDir->tunnelStatusIs(mpls(20))->versionIs(1);
  EXPECT_FALSE(marked(red, 20) || marked(blue, 20)) << "no configuration, and its tree's VRF has no route state";

  // The table is an input of the underlay only, so removing it must not disturb the mapper
  // machine.
  root->mcastTunnelTableIs(nullptr);
  EXPECT_FALSE(root->mvpnMiraUnderlaySmRef()) << "gone with the tunnel table";
  EXPECT_FALSE(sm->notificationActive());
  EXPECT_TRUE(root->mvpnMapperSmRef()) << "the other machines stay";
}

// Old and new machine share one mapper, and a machine's teardown leaves ready false. The old one
// must therefore be gone before the new one reports ready, or the mapper would end up not ready
// with a running machine.
TEST_F(MvpnRootTest, AMapperMachineReplacedForANewRibLeavesTheMapperReady) {
  buildInitialized();
  allInputs();
  runUntilIdle();
  ASSERT_TRUE(mapper->ready());
  root->mcastTunnelRibIs(Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib2"));
  runUntilIdle();
  EXPECT_TRUE(mapper->ready());
}
