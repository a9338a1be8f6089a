// The PIM tunnel configuration walk: which default-VRF routes give their group's VXLAN multicast tunnel its
// configuration, what an inactive route does to an entry, and when the walk may write.

#include "OverlayFixture.h"
#include "overlay/PimTunnelConfigSm.h"
#include "state/pvset/OifSet.h"

namespace {

using Fanorel::PimTunnelConfigSm;
using Irb::Multicast::Domain;
using Nivo::AddressFamily;
using OverlayTest::addr;
using Key = Routing::Multicast::Fib::IpGenRouteKey;

class PimTunnelConfig : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    enabled->vtepAddrV4Is(Nivo::IpAddr("10.0.0.1"));
    table->mroutesInitializedIs(true);
    groups->groupIs(addr("239.1.1.1"), Domain::local);
  }
  Vorn::Ptr<PimTunnelConfigSm> make() {
    auto sm = PimTunnelConfigSm::PimTunnelConfigSmIs(scheduler, table, enabled, groups, dir);
    run();
    return sm;
  }
  void run() { Tumo::eventLoop().runUntilIdle(); }
  // A computed route (version 1) with a one-VLAN port/VLAN set, unless told otherwise.
  Vorn::Ptr<Fanorel::Mroute> route(char const *s, char const *g, std::uint32_t version = 1, bool oifs = true) {
    auto r = table->mrouteIs(Key(addr(s), addr(g)));
    // With oifs false the route keeps no OIF set, even though its version may already say it is
    // computed.
    if (oifs) {
      Fanorel::PortVlanSet pv;
      pv.acceptingVlanIdIs(10);
      r->oifSetIs(Vorn::make<Fanorel::OifSet>(pv));
    }
    // The version is set last, so the OIF set is in place by the time a non-zero version makes the
    // route count.
    r->versionIs(version);
    return r;
  }
  // The entry is keyed by group alone, so routes of different sources to one group compete for a
  // single entry.
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfig> entry(char const *g) const {
    return dir->vxlanMcastTunnelConfig(Multicast::Tunnel::TunnelId::fromVxlanMcast(addr(g)));
  }
  // "src marked" of an entry, or "none".
  std::string state(char const *g) const {
    auto e = entry(g);
    if (!e) return "none";
    return e->srcIp().stringValue() + (e->markedForDeletion() ? " marked" : " live") +
           (e->underlayPvSet() == Fanorel::PortVlanSet() ? " empty" : " pv");
  }

  Vorn::Ptr<Fanorel::MrouteTable> table = Vorn::make<Fanorel::MrouteTable>(L3::VrfName("default"), AddressFamily::ipv4);
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Fanorel::EncapGroupStatus> groups = Fanorel::EncapGroupStatus::EncapGroupStatusIs();
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> dir =
      Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("config");
};

TEST_F(PimTunnelConfig, ActiveRouteWritesItsTunnelAndInactiveOnesWriteNothing) {
  // Each row breaks exactly one condition and meets the others, so a written entry points at the
  // check that failed.
  struct Case {
    char const *name, *src, *grp;
    std::uint32_t version;
    bool oifs;
  } const inactive[] = {{"not computed", "10.0.0.1", "239.1.1.1", 0, true},
                        {"other source", "10.9.9.9", "239.1.1.1", 1, true},
                        {"group not in use", "10.0.0.1", "239.7.7.7", 1, true},
                        {"no oif set", "10.0.0.1", "239.1.1.1", 1, false}};
  for (auto const &c : inactive) {
    SCOPED_TRACE(c.name);
    table->mrouteDelAll();
    route(c.src, c.grp, c.version, c.oifs);
    auto sm = make();
    // The whole directory is counted, so an entry under an unexpected group fails too.
    EXPECT_EQ(dir->tunnelConfigCount(), 0u);
  }
  table->mrouteDelAll();
  route("10.0.0.1", "239.1.1.1");
  auto sm = make();
  EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 live pv");
  EXPECT_EQ(entry("239.1.1.1")->domain(), Domain::local);
  EXPECT_TRUE(sm->backlog().empty());
}

TEST_F(PimTunnelConfig, VersionAndGroupChangesBringARouteIn) {
  // Version 0 and an unused group leave two conditions open; they are then met one at a time.
  auto r = route("10.0.0.1", "239.2.2.2", 0);
  auto sm = make();
  EXPECT_EQ(state("239.2.2.2"), "none");
  r->versionIs(2);
  run();
  EXPECT_EQ(state("239.2.2.2"), "none");  // its group is not in use yet
  groups->groupIs(addr("239.2.2.2"), Domain::remote);
  run();
  EXPECT_EQ(state("239.2.2.2"), "10.0.0.1 live pv");
  EXPECT_EQ(entry("239.2.2.2")->domain(), Domain::remote);
  // Taking the group out of use marks the entry and clears its port/VLAN set, but the source stays
  // readable.
  groups->groupDel(addr("239.2.2.2"));
  run();
  EXPECT_EQ(state("239.2.2.2"), "10.0.0.1 marked empty");
  groups->groupIs(addr("239.2.2.2"), Domain::local);  // marked entries come back with fresh fields
  run();
  EXPECT_EQ(state("239.2.2.2"), "10.0.0.1 live pv");
}

TEST_F(PimTunnelConfig, OnlyTheVtepsRouteOwnsTheEntryWhateverTheOrder) {
  // Both arrival orders are tried: if the last route written won, the first order would end with
  // 10.5.5.5.
  for (bool vtepFirst : {true, false}) {
    SCOPED_TRACE(vtepFirst);
    table->mrouteDelAll();
    // The previous round leaves a marked entry behind, which would otherwise carry over into this
    // one.
    dir->tunnelConfigDelAll();
    auto sm = make();
    if (vtepFirst) route("10.0.0.1", "239.1.1.1");
    route("10.5.5.5", "239.1.1.1");
    if (!vtepFirst) route("10.0.0.1", "239.1.1.1");
    run();
    EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 live pv");
    table->mrouteDel(Key(addr("10.5.5.5"), addr("239.1.1.1")));  // another source's route going changes nothing
    run();
    EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 live pv");
    table->mrouteDel(Key(addr("10.0.0.1"), addr("239.1.1.1")));  // the owner's route going marks it
    run();
    EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 marked empty");
  }
}

TEST_F(PimTunnelConfig, NothingIsWrittenBeforeTheTableIsInitialisedAndReleaseMarksOnlyItsFamily) {
  table->mroutesInitializedIs(false);
  route("10.0.0.1", "239.1.1.1");
  // An IPv6 entry that the IPv4 machine does not own, placed to see whether release touches it.
  auto six = dir->vxlanMcastTunnelConfigIs(Multicast::Tunnel::TunnelId::fromVxlanMcast(addr("ff0e::1")));
  six->srcIpIs(addr("2001::1"));
  auto sm = make();
  EXPECT_EQ(state("239.1.1.1"), "none");
  // The route's key waits in the backlog, so initialising the table is enough to get it written
  // without another route event.
  EXPECT_FALSE(sm->backlog().empty());
  table->mroutesInitializedIs(true);
  run();
  EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 live pv");

  sm->hasNotificationActiveIs(false);
  sm = nullptr;
  // Read without run(): the marking is complete once the machine has been released.
  EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 marked empty");
  EXPECT_FALSE(six->markedForDeletion());
  EXPECT_EQ(dir->tunnelConfigCount(), 2u);  // marked, never removed
}

TEST_F(PimTunnelConfig, VtepChangeMovesTheEntryToTheNewSourcesRoute) {
  route("10.0.0.1", "239.1.1.1");
  route("10.0.0.2", "239.1.1.1");
  auto sm = make();
  EXPECT_EQ(state("239.1.1.1"), "10.0.0.1 live pv");
  enabled->vtepAddrV4Is(Nivo::IpAddr("10.0.0.2"));
  run();
  EXPECT_EQ(state("239.1.1.1"), "10.0.0.2 live pv");
  enabled->vtepAddrV6Is(Nivo::Ip6Addr("2001::1"));  // the other family's VTEP queues nothing
  // Checked before the loop runs, so a queued key would still be visible.
  EXPECT_TRUE(sm->backlog().empty());
}

TEST_F(PimTunnelConfig, KeysOfOtherKindsAreNotQueued) {
  auto sm = make();
  sm->addToBacklog(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10)));
  sm->addToBacklog(Key(addr("10.0.0.1"), addr("10.1.1.1")));
  sm->addToBacklog(Key());
  EXPECT_TRUE(sm->backlog().empty());
  EXPECT_THROW(PimTunnelConfigSm::PimTunnelConfigSmIs(scheduler, nullptr, enabled, groups, dir),
               Zel::NullArgumentException);
}

}  // namespace
