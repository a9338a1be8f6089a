// The VXLAN service: which machines exist while it runs, decided from the merged group set, the default-VRF route
// tables, the core-side flood-set switch and the HER flags, and how it switches and releases them.

#include <map>

#include "OverlayFixture.h"
#include "log/Toggle.h"
#include "overlay/VxlanTunnelService.h"
#include "state/tunnel/VxlanTunnelDirs.h"

namespace {

using Fanorel::ErasedRef;
using Fanorel::VxlanTunnelService;
using Irb::Multicast::Domain;
using Nivo::AddressFamily;
using OverlayTest::addr;

// What the service builds in place of the machines of other folders: records its switch state and the table.
struct FakeSm : Vorn::Node {
  explicit FakeSm(std::string k) : kind(std::move(k)) {}
  void hasNotificationActiveIs(bool o) { on = o; }
  std::string kind;
  bool on = false;
  Fanorel::MrouteTable const *table = nullptr;
};

ErasedRef fake(std::string kind, Fanorel::MrouteTable const *table = nullptr) {
  auto sm = Vorn::make<FakeSm>(std::move(kind));
  sm->table = table;
  sm->hasNotificationActiveIs(true);
  ErasedRef r;
  r.is(sm);
  return r;
}
FakeSm *of(ErasedRef const &r) { return r.get<FakeSm>().get(); }

class VxlanService : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    Toggle::reset();
    VxlanTunnelService::Creators c;
    c.pimTunnelConfigSm = [this](auto const &, auto const &table, auto const &, auto const &, auto const &,
                                 AddressFamily af) {
      ++built["pim" + std::string(af == AddressFamily::ipv6 ? "6" : "4")];
      return fake("pim", table.get());
    };
    c.vxlanStatusChangeSm = [this](auto const &, auto const &, auto const &) {
      ++built["status"];
      return fake("status");
    };
    c.miraBumVtepSm = [this](auto const &, auto const &, auto const &, auto const &) {
      ++built["bum"];
      return fake("bum");
    };
    c.herTunnelConfigSm = [this](auto const &, auto const &, auto const &) {
      ++built["her"];
      return fake("her");
    };
    saved = VxlanTunnelService::creatorsIs(c);
    mount->vxlanEnabledStatusIs(enabled);
    mount->bridgingHwCapabilitiesIs(caps);
    mount->oismGatewayStatusIs(Vorn::make<Irb::Multicast::GatewayEsStatus>("gw"));
    for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) {
      auto m = mount->afMount(af);
      m->mcastEvpnStatusIs(evpn[af == AddressFamily::ipv6]);
    }
    mount->afMount(AddressFamily::ipv4)->vxlanSnoopingConfigIs(snooping);
    localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(true);
  }
  void TearDown() override {
    service = nullptr;
    VxlanTunnelService::creatorsIs(saved);
    Toggle::reset();
    OverlayTest::OverlayTest::TearDown();
  }
  Vorn::Ptr<Fanorel::MrouteTable> table(AddressFamily af, char const *vrf = "default", bool init = true) {
    auto t = localStatus->afStatus(af)->mrouteTableColl()->vrfMrouteTableIs(L3::VrfName(vrf));
    t->mroutesInitializedIs(init);
    return t;
  }
  void start() {
    service = VxlanTunnelService::VxlanTunnelServiceIs(mount, localStatus);
    Tumo::eventLoop().runUntilIdle();
  }
  std::string pims() const {
    return std::string(service->pimTunnelConfigSm() ? "4" : "-") + (service->pimTunnelConfigV6Sm() ? "6" : "-");
  }
  Fanorel::EncapGroupStatus &merged() { return *localStatus->encapGroupStatus(); }
  // A group the IPv4 overlay uses, reaching the merged set through the resolver.
  void use(char const *g) {
    localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse()->groupIs(addr(g), Domain::local);
    Tumo::eventLoop().runUntilIdle();
  }
  void unuse(char const *g) {
    localStatus->afStatus(AddressFamily::ipv4)->overlayEncapGroupUse()->groupDel(addr(g));
    Tumo::eventLoop().runUntilIdle();
  }

  std::map<std::string, int> built;
  VxlanTunnelService::Creators saved;
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> localStatus = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Bridging::HwCapabilities> caps = Vorn::make<Bridging::HwCapabilities>("caps");
  Vorn::Ptr<Routing::Multicast::McastEvpnStatus> evpn[2] = {Vorn::make<Routing::Multicast::McastEvpnStatus>("e4"),
                                                            Vorn::make<Routing::Multicast::McastEvpnStatus>("e6")};
  Vorn::Ptr<Bridging::Gmp::VxlanGmpSnoopingConfig> snooping =
      Vorn::make<Bridging::Gmp::VxlanGmpSnoopingConfig>("snooping");
  Vorn::Ptr<VxlanTunnelService> service;
};

TEST_F(VxlanService, AlwaysPresentMachinesAreBuiltOnceAndSwitchedWithTheService) {
  start();
  EXPECT_TRUE(service->initialized());
  EXPECT_EQ(service->name(), "Vxlan");
  for (auto af : {AddressFamily::ipv4, AddressFamily::ipv6}) ASSERT_TRUE(service->overlaySm(af));
  ASSERT_TRUE(service->encapGroupResolverSm());
  ASSERT_TRUE(service->gatewayChangeSm());
  ASSERT_TRUE(of(service->vxlanStatusChangeSm()));
  EXPECT_EQ(built["status"], 1);
  // The resolver merges what the families' group derivations write.
  localStatus->afStatus(AddressFamily::ipv6)->overlayEncapGroupUse()->groupIs(addr("ff0e::1"), Domain::remote);
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(merged().groupHas(addr("ff0e::1")));

  FakeSm *status = of(service->vxlanStatusChangeSm());
  service->hasNotificationActiveIs(false);
  EXPECT_FALSE(status->on);
  EXPECT_FALSE(service->encapGroupResolverSm()->notificationActive());
  service->hasNotificationActiveIs(true);
  EXPECT_TRUE(status->on);
  auto keep = service->vxlanStatusChangeSm().get<FakeSm>();
  service = nullptr;
  EXPECT_FALSE(keep->on);
}

TEST_F(VxlanService, PimMachinesFollowTheFirstAndLastGroupOnceTheDefaultTablesAreInitialised) {
  auto const t4 = table(AddressFamily::ipv4);
  table(AddressFamily::ipv6);
  start();
  EXPECT_EQ(pims(), "--");  // no group yet
  use("239.1.1.1");
  EXPECT_EQ(pims(), "46");
  EXPECT_EQ(of(service->pimTunnelConfigSm())->table, t4.get());
  use("239.2.2.2");  // the machine follows the set itself
  EXPECT_EQ(built["pim4"], 1);
  EXPECT_EQ(built["pim6"], 1);
  auto v4 = service->pimTunnelConfigSm().get<FakeSm>();
  unuse("239.1.1.1");
  EXPECT_EQ(pims(), "46");
  unuse("239.2.2.2");
  EXPECT_EQ(pims(), "--");
  EXPECT_FALSE(v4->on);
}

TEST_F(VxlanService, PimMachineWaitsForTheDefaultTableAndIgnoresOtherVrfs) {
  use("239.1.1.1");  // present before the service: decided by the table calls
  start();
  EXPECT_EQ(pims(), "--");
  auto const red = table(AddressFamily::ipv4, "red");
  EXPECT_EQ(pims(), "--");
  auto const t4 = table(AddressFamily::ipv4, "default", false);
  EXPECT_EQ(pims(), "--");
  t4->mroutesInitializedIs(true);
  EXPECT_EQ(pims(), "4-");
  red->mroutesInitializedIs(false);
  localStatus->afStatus(AddressFamily::ipv4)->mrouteTableColl()->vrfMrouteTableDel(L3::VrfName("red"));
  EXPECT_EQ(pims(), "4-");
  EXPECT_EQ(built["pim4"], 1);
  t4->mroutesInitializedIs(false);
  EXPECT_EQ(pims(), "--");
  table(AddressFamily::ipv6);
  EXPECT_EQ(pims(), "-6");
}

TEST_F(VxlanService, Ipv6PimMachineNeedsItsToggleAndTheUnderlaySwitch) {
  struct Case {
    bool toggle, supported;
    char const *want;
  } const cases[] = {{true, true, "46"}, {false, true, "4-"}, {true, false, "4-"}, {false, false, "4-"}};
  for (auto const &c : cases) {
    SCOPED_TRACE(std::to_string(c.toggle) + std::to_string(c.supported));
    Toggle::overrideIs("McastVpnUnderlayMulticastV6", c.toggle);
    localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(c.supported);
    table(AddressFamily::ipv4);
    table(AddressFamily::ipv6);
    use("239.1.1.1");
    start();
    EXPECT_EQ(pims(), c.want);
    service = nullptr;
    unuse("239.1.1.1");
  }
  // A running IPv6 machine goes the next time its family is decided.
  Toggle::reset();
  use("239.1.1.1");
  localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(true);
  start();
  EXPECT_EQ(pims(), "46");
  localStatus->config()->vxlanMcastIpv6UnderlaySupportedIs(false);
  service->setupPimTunnelConfigSm(AddressFamily::ipv6);
  EXPECT_EQ(pims(), "4-");
}

TEST_F(VxlanService, BumTrackerFollowsTheCoreSideFloodSetSwitch) {
  start();
  EXPECT_FALSE(service->miraBumVtepSm());
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  ASSERT_TRUE(service->miraBumVtepSm());
  service->handleVxlanCoresideFloodset();
  EXPECT_EQ(built["bum"], 1);
  auto bum = service->miraBumVtepSm().get<FakeSm>();
  localStatus->config()->vxlanCoreSideFloodsetIs(false);
  EXPECT_FALSE(service->miraBumVtepSm());
  EXPECT_FALSE(bum->on);
}

TEST_F(VxlanService, BumTrackerCanExistBeforeInitialisation) {
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  start();
  EXPECT_TRUE(service->miraBumVtepSm());
  EXPECT_EQ(built["bum"], 1);  // the construction's tracker is reused by the initialisation
}

TEST_F(VxlanService, HerMachineExistsWhileAnyHerFlagIsSetAndTheCapabilityAllows) {
  caps->herSupportedIs(true);
  start();
  EXPECT_FALSE(service->herTunnelConfigSm());
  evpn[0]->herEnabledIs(true);
  EXPECT_TRUE(service->herTunnelConfigSm());
  evpn[1]->herEnabledIs(true);
  evpn[0]->herEnabledIs(false);
  EXPECT_TRUE(service->herTunnelConfigSm());
  EXPECT_EQ(built["her"], 1);
  evpn[1]->herEnabledIs(false);
  EXPECT_FALSE(service->herTunnelConfigSm());
  auto other = snooping->vtiConfigIs(Nivo::IntfId("Vxlan2"));
  other->herEnabledIs(true);  // another interface never decides
  EXPECT_FALSE(service->herTunnelConfigSm());
  auto vxlan1 = snooping->vtiConfigIs(Nivo::IntfId("Vxlan1"));
  EXPECT_FALSE(service->herTunnelConfigSm());
  vxlan1->herEnabledIs(true);
  EXPECT_TRUE(service->herTunnelConfigSm());
  snooping->vtiConfigDel(Nivo::IntfId("Vxlan1"));
  EXPECT_FALSE(service->herTunnelConfigSm());
}

TEST_F(VxlanService, HerMachineWithCapabilityClearOrToggleOffOrNoSnoopingConfig) {
  // Capability clear: nothing is created, and a machine present survives every re-evaluation.
  evpn[0]->herEnabledIs(true);
  start();
  EXPECT_FALSE(service->herTunnelConfigSm());
  caps->herSupportedIs(true);  // not watched: the next decision sees it
  service->handleHerTunnelConfigSm();
  ASSERT_TRUE(service->herTunnelConfigSm());
  caps->herSupportedIs(false);
  evpn[0]->herEnabledIs(false);
  EXPECT_TRUE(service->herTunnelConfigSm());
  service = nullptr;

  // An absent snooping configuration: the EVPN flags decide alone.
  caps->herSupportedIs(true);
  mount->afMount(AddressFamily::ipv4)->vxlanSnoopingConfigIs(nullptr);
  evpn[1]->herEnabledIs(true);
  start();
  EXPECT_TRUE(service->herTunnelConfigSm());
  evpn[1]->herEnabledIs(false);
  EXPECT_FALSE(service->herTunnelConfigSm());
  service = nullptr;

  Toggle::overrideIs("HERRefactor", false);
  evpn[1]->herEnabledIs(true);
  start();
  EXPECT_FALSE(service->herTunnelConfigSm());
  EXPECT_EQ(built["her"], 2);  // one per earlier service
}

TEST_F(VxlanService, NoGatewayTrackerWithOismGatewayOff) {
  Toggle::overrideIs("OismGateway", false);
  start();
  EXPECT_FALSE(service->gatewayChangeSm());
  EXPECT_TRUE(service->encapGroupResolverSm());
}

TEST_F(VxlanService, ZombieServiceIgnoresItsWatchedInputs) {
  table(AddressFamily::ipv4);
  start();
  service->zelDoZombieReactors(true);
  use("239.1.1.1");
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  EXPECT_EQ(pims(), "--");
  EXPECT_FALSE(service->miraBumVtepSm());
}

}  // namespace
