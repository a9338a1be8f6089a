/*
 * Tests the service that builds the MPLS state machines from a mount catalogue and a local status.
 * Data runs in a chain: encapsulation routes name trees, the tunnel RIB gives each tree a tunnel
 * id, the mapper records which tunnel serves which VRF, the config machine configures the tunnels,
 * and a new tunnel status version ends as a mark in the change set of a VRF. The counter binding
 * machine stands beside this chain and depends on a toggle. The catalogue must be filled before
 * the service is created, since a machine whose input is absent at that point is not built.
 */
#include <gtest/gtest.h>

#include <map>

#include "log/Toggle.h"
#include "service/MiraMount.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "tumo/EventLoop.h"
#include "tunnel/MplsService.h"
#include "zel/Assert.h"

using Fanorel::MplsService;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::MulticastTreeId;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

namespace {

TunnelId mpls(std::uint64_t v) { return TunnelId::fromMpls(TableId(v)); }

// Records the tunnels marked in one change set. The VRF name can be ignored because the fixture
// attaches one recorder per VRF.
class TunnelMarks : public Fanorel::DirtyChangeHandler {
 public:
  explicit TunnelMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {
    notificationActiveIs(true);
  }
  void handleMcastTunnelDirty(L3::VrfName const &, TunnelId const &t) override { tunnels.push_back(t); }
  std::vector<TunnelId> tunnels;
};

// A mount catalogue and a local status with every MPLS input; VRFs red (1) and blue (2), each with an IPv4 change set.
class MplsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    // Toggle overrides are global, so one left by another test would change which machines get
    // built.
    Toggle::reset();
    mount->mcastTunnelRibIs(rib);
    mount->mvpnIntfStatusIs(intfStatus);
    mount->vrfIdToNameStatusIs(names);
    // The directory is registered twice, directly and in the collection. A test that clears the
    // direct entry leaves the collection as it is.
    mount->mvpnTunnelConfigDirIs(configDir);
    mount->tunnelConfigDirColl()->tunnelConfigDirIs(configDir);
    mount->tunnelStatusDirColl()->tunnelStatusDirIs(statusDir);
    auto wrapper = Vorn::make<Vrf::VrfIdMap::NameToIdMapWrapper>("wrapper");
    wrapper->nameToIdMapIs(ids);
    mount->vrfNameToIdMapWrapperIs(wrapper);
    mount->mrouteCounterIndexToTunnelCounterKeyTableIs(binding);
    auto v4 = mount->afMount(Nivo::AddressFamily::ipv4);
    v4->mvpnTunnelEncapStatusIs(mvpn);
    v4->staticMvpnTunnelEncapStatusIs(staticMvpn);
    v4->oismTunnelEncapStatusIs(oism);
    v4->mrouteCounterKeyMapTableIs(keyMap);
    // The counter binding machine takes a key map for each family; the IPv6 one stays empty here.
    mount->afMount(Nivo::AddressFamily::ipv6)
        ->mrouteCounterKeyMapTableIs(Fanorel::MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("v6"));
    // Each VRF needs its name in both directions and a change set under that name, otherwise a
    // mark for it has no place to go.
    for (auto const &[id, name] : {std::pair{1, "red"}, std::pair{2, "blue"}}) {
      names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(id), name));
      ids->vrfNameToIdIs(L3::VrfName(name), VrfId(id));
      auto cs = Vorn::make<Fanorel::DirtyChangeSet>();
      ls->afStatus(Nivo::AddressFamily::ipv4)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName(name), cs);
      marks.emplace(name, Vorn::make<TunnelMarks>(cs));
    }
  }
  void TearDown() override {
    Toggle::reset();
    Tumo::eventLoop().resetForTest();
  }
  // Adds a route with a fixed source to one of the three encapsulation statuses; the status passed
  // in decides whether it counts as mvpn, static or oism.
  void route(Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> const &s, int vrf, char const *group,
             char const *tree) {
    s->vrfStatusIs(VrfId(vrf))
        ->encapTunnelIs(Routing::Multicast::MvpnRouteKey(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr(group)),
                        Routing::Multicast::MvpnEncapTunnel(MulticastTreeId(tree)));
  }
  void intfIs(int vrf) {
    intfStatus->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(VrfId(vrf), Nivo::IntfId("Vlan10")));
  }
  void runUntilIdle() { Tumo::eventLoop().runUntilIdle(); }

  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<::Tunnel::TunnelTable::MulticastTunnelRib> rib =
      Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intfStatus = Vorn::make<Routing::Multicast::MvpnIntfStatus>("intf");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> ids = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> configDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> statusDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("vpnStatus");
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> mvpn =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("mvpn");
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> staticMvpn =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("static");
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> oism =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("oism");
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::KeyMap> keyMap =
      Fanorel::MplsTunnelCounterMapSm::KeyMap::MrouteCounterKeyMapTableIs("v4");
  Vorn::Ptr<Fanorel::MplsTunnelCounterMapSm::Binding> binding =
      Fanorel::MplsTunnelCounterMapSm::Binding::MrouteCounterIndexToTunnelCounterKeyTableIs("binding");
  // Keyed by VRF name. As the last member it is destroyed first, so the recorders are released
  // before the local status that holds their change sets.
  std::map<std::string, Vorn::Ptr<TunnelMarks>> marks;
};

}  // namespace

TEST_F(MplsServiceTest, TheCounterBindingFollowsItsToggleAndAnAbsentToggleCountsAsOn) {
  struct Case {
    char const *name;
    int toggle;  // -1 absent
    bool binding;
  };
  for (auto const &c : {Case{"off", 0, false}, Case{"absent", -1, true}, Case{"on", 1, true}}) {
    SCOPED_TRACE(c.name);
    // Clears the override of the previous case; without this, "absent" would still see the "off"
    // setting.
    Toggle::reset();
    if (c.toggle >= 0) Toggle::overrideIs("MvpnTunnelIngressCounters", c.toggle == 1);
    // The service of the previous case ended with its loop pass, so every case builds its machines
    // anew on the same catalogue and local status.
    auto service = MplsService::MplsServiceIs(mount, ls);
    EXPECT_EQ(service->name(), "mpls");
    EXPECT_TRUE(service->initialized());
    EXPECT_TRUE(service->mplsTunnelEncapStatusSm() && service->mplsMapperSm() && service->mplsTunnelConfigSm() &&
                service->mplsMiraUnderlaySm());
    EXPECT_EQ(service->mplsTunnelCounterMapSm() != nullptr, c.binding);
    // A machine that is switched off is not a drop. Only a missing input counts as one, as a later
    // test shows.
    EXPECT_EQ(service->drops(), 0u);
  }
}

TEST_F(MplsServiceTest, ControlBlocksAndInputsAreThoseOfTheService) {
  auto service = MplsService::MplsServiceIs(mount, ls);
  // The mapper works within the call that changes its input, while the config machine runs from
  // the event loop with priority 3. Tests that need configured tunnels must therefore run the
  // loop.
  EXPECT_TRUE(service->mplsMapperSm()->synchronous());
  EXPECT_FALSE(service->mplsTunnelConfigSm()->synchronous());
  EXPECT_EQ(service->mplsTunnelConfigSm()->priority(), 3);
  // The mapper reads the encapsulation status kept in the local status, not one of the three on
  // the mount.
  EXPECT_EQ(service->mplsMapperSm()->mvpnEncap(), ls->afStatus(Nivo::AddressFamily::ipv4)->mplsTunnelEncapStatus());
  EXPECT_EQ(service->mplsMapperSm()->mvpnMap(), ls->mvpnMapper());
  EXPECT_EQ(service->mplsTunnelCounterMapSm()->vrfNameToIdMap(), ids);
  EXPECT_EQ(service->mplsTunnelCounterMapSm()->scheduler(), ls->schedulerRoot());
  auto const mapper = service->mplsMapperSm();
  // Passes the present machine's own three inputs with a default control block, and the present
  // machine still comes back.
  EXPECT_EQ(service->mplsMapperSmIs(mapper->mvpnEncap(), rib, ls->mvpnMapper(), Quorx::SmControl()), mapper)
      << "the same inputs keep the machine";
  service->notificationActiveIs(false);
  EXPECT_FALSE(mapper->notificationActive());
  // Removal returns the machine that was taken out; the service then holds none.
  EXPECT_EQ(service->mplsMapperSmDel(), mapper);
  EXPECT_EQ(service->mplsMapperSm(), nullptr);
}

TEST_F(MplsServiceTest, AMachineWhoseInputTheCatalogueLacksIsNotBuilt) {
  // The RIB is an input of the mapper and the directory one of the config machine, so two machines
  // are left out and the drop count is 2.
  mount->mcastTunnelRibIs(nullptr);
  mount->mvpnTunnelConfigDirIs(nullptr);
  auto service = MplsService::MplsServiceIs(mount, ls);
  EXPECT_EQ(service->mplsMapperSm(), nullptr);
  EXPECT_EQ(service->mplsTunnelConfigSm(), nullptr);
  EXPECT_TRUE(service->mplsMiraUnderlaySm()) << "it copes with an absent directory: it marks nothing";
  EXPECT_EQ(service->drops(), 2u);
}

// The whole chain: a new status version of a tunnel marks the VRFs whose routes use it, and only those.
TEST_F(MplsServiceTest, ANewTunnelVersionMarksExactlyTheVrfsThatUseTheTunnel) {
  // Red reaches tunnel 10 through TX and an mvpn route, blue reaches tunnel 20 through TY and an
  // oism route, so the two VRFs share neither a tunnel nor a source of routes.
  rib->entryIs(MulticastTreeId("TX"), TableId(10));
  rib->entryIs(MulticastTreeId("TY"), TableId(20));
  route(mvpn, 1, "239.1.1.1", "TX");
  route(oism, 2, "239.1.1.2", "TY");
  intfIs(1);
  intfIs(2);
  auto service = MplsService::MplsServiceIs(mount, ls);
  // The config machine is not synchronous; its directory entries appear only when the loop runs.
  runUntilIdle();
  ASSERT_TRUE(ls->mvpnMapper()->ready());
  // Marking needs both a ready mapper and a configured tunnel, so the test stops here if either is
  // absent.
  ASSERT_TRUE(configDir->mcastTunnelConfig(mpls(10)) && configDir->mcastTunnelConfig(mpls(20)));
  // Tunnel 20 leads to TY, from there to VRF 2 and so to blue. Tunnel 10 gets no status, and red
  // must stay unmarked.
  statusDir->tunnelStatusIs(mpls(20))->versionIs(1);
  EXPECT_TRUE(marks.at("red")->tunnels.empty());
  EXPECT_EQ(marks.at("blue")->tunnels, std::vector<TunnelId>{mpls(20)});
}

TEST_F(MplsServiceTest, ASecondServiceKeepsTheMapperObjectAndRebuildsTheBindings) {
  auto service = MplsService::MplsServiceIs(mount, ls);
  auto const mapper = ls->mvpnMapper();
  ASSERT_TRUE(mapper);
  // Planted after the first service has started, so its emptying of the table cannot remove it.
  binding->counterKeyMapEntryIs({FlexCounters::CounterIndex(5), Routing::Hardware::PlatformIndependentCounterKey(9)});
  // The old service has to go before the new one is made; it leaves the mapper object in the local
  // status, but not ready.
  service = nullptr;
  EXPECT_EQ(binding->counterKeyMapEntryCount(), 1u) << "dropping the service leaves the bindings";
  EXPECT_FALSE(mapper->ready());
  auto again = MplsService::MplsServiceIs(mount, ls);
  EXPECT_EQ(ls->mvpnMapper(), mapper);
  EXPECT_EQ(binding->counterKeyMapEntryCount(), 0u) << "the new binding machine empties the table first";
  EXPECT_TRUE(mapper->ready());
}

// A mapper machine built on other inputs replaces the present one: the old one's teardown (which leaves `ready` false)
// comes before the new one's start, whose reconciliation ends ready.
TEST_F(MplsServiceTest, AReplacedMapperMachineLeavesTheMapperReady) {
  rib->entryIs(MulticastTreeId("TX"), TableId(10));
  route(mvpn, 1, "239.1.1.1", "TX");
  auto service = MplsService::MplsServiceIs(mount, ls);
  auto const encap = service->mplsMapperSm()->mvpnEncap();
  ASSERT_TRUE(ls->mvpnMapper()->ready());
  auto other = Vorn::make<::Tunnel::TunnelTable::MulticastTunnelRib>("rib2");
  // The same tree has tunnel 11 in this RIB and 10 in the first, so a leftover entry of the old
  // machine would show under 10.
  other->entryIs(MulticastTreeId("TX"), TableId(11));
  Quorx::SmControl c;
  // Synchronous, so the reconciliation is finished when the call below returns and no loop run is
  // needed before the checks.
  c.synchronous = Quorx::SmControl::synchronousMode;
  auto const fresh = service->mplsMapperSmIs(encap, other, ls->mvpnMapper(), c);
  EXPECT_EQ(fresh->mvpnRib(), other);
  EXPECT_TRUE(ls->mvpnMapper()->ready());
  EXPECT_NE(ls->mvpnMapper()->tunnelIdToTreeIdColl(TableId(11)), nullptr);
  EXPECT_EQ(ls->mvpnMapper()->tunnelIdToTreeIdColl(TableId(10)), nullptr) << "the stale tunnel entry was reconciled";
}
