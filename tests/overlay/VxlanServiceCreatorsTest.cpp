// The VXLAN service with the creators overlay/ installs: the BUM VTEP counter and the HER
// configuration machine it decides on are the real ones over the mounted inputs, and dropping the
// HER machine marks the directory.

#include "log/Toggle.h"
#include "overlay/HerTunnelConfigSm.h"
#include "overlay/MiraBumVtepSm.h"
#include "overlay/VxlanServiceCreators.h"
#include "overlay/VxlanTunnelService.h"
#include "tests/overlay/OverlayFixture.h"

namespace {

using Fanorel::VxlanTunnelService;
using Multicast::Tunnel::TunnelId;
using ::OverlayTest::addr;

class VxlanServiceCreatorsTest : public OverlayTest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::OverlayTest::SetUp();
    Toggle::reset();
    // The creators belong to the service class and outlive the fixture, so the earlier ones are
    // saved before the real ones are installed and put back in TearDown.
    saved = VxlanTunnelService::creators();
    Fanorel::installVxlanServiceCreators();
    mount->vxlanEnabledStatusIs(Vorn::make<Vxlan::EnabledStatus>("enabledStatus"));
    mount->bridgingHwCapabilitiesIs(caps);
    mount->afMount(Nivo::AddressFamily::ipv4)->mcastEvpnStatusIs(evpn);
    mount->oismFloodSetIs(floodSets);
    mount->vxlanHerTunnelConfigDirIs(herDir);
    mount->vxlanBumTunnelConfigDirIs(bumDir);
    mount->vxlanBumTunnelStatusDirIs(Vorn::make<Multicast::Vxlan::VxlanBumTunnelStatusDir>("bumStatus"));
    floodSets->floodSetIs(Bridging::VlanId(10))->vtepIs(addr("10.0.0.1"));
    bumDir->tunnelConfigIs(TunnelId::fromVxlanBum(addr("10.0.0.1")));
    bumDir->tunnelConfigIs(TunnelId::fromVxlanBum(addr("10.0.0.2")));
  }
  void TearDown() override {
    // The service goes first, so its machines are released while the creators, the toggles and the
    // base fixture are still in place.
    service = nullptr;
    VxlanTunnelService::creatorsIs(saved);
    Toggle::reset();
    OverlayTest::OverlayTest::TearDown();
  }

  VxlanTunnelService::Creators saved;
  Vorn::Ptr<Fanorel::MiraMount> mount = Fanorel::MiraMount::MiraMountIs();
  Vorn::Ptr<Fanorel::LocalStatus> localStatus = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Bridging::HwCapabilities> caps = Vorn::make<Bridging::HwCapabilities>("caps");
  Vorn::Ptr<Routing::Multicast::McastEvpnStatus> evpn = Vorn::make<Routing::Multicast::McastEvpnStatus>("evpn");
  Vorn::Ptr<Routing::Multicast::Evpn::OismFloodSet> floodSets =
      Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oismFloodSet");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> herDir =
      Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
  Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> bumDir =
      Vorn::make<Multicast::Vxlan::VxlanBumTunnelConfigDir>("bum");
  Vorn::Ptr<VxlanTunnelService> service;
};

TEST_F(VxlanServiceCreatorsTest, TheServiceBuildsTheRealBumCounterAndHerMachine) {
  service = VxlanTunnelService::VxlanTunnelServiceIs(mount, localStatus);
  // Set while the service is running: the change of the switch builds the counter, with no need to
  // run the event loop before it is fetched.
  localStatus->config()->vxlanCoreSideFloodsetIs(true);
  auto const bum = service->miraBumVtepSm().get<Fanorel::MiraBumVtepSm>();
  ASSERT_NE(bum, nullptr);
  // One flood set, that of VLAN 10, names this VTEP, hence a count of 1.
  EXPECT_EQ(bum->refCount(addr("10.0.0.1")), 1u);
  EXPECT_FALSE(bumDir->tunnelConfigHas(TunnelId::fromVxlanBum(addr("10.0.0.2"))));  // the start's deletion

  // The capability is set ahead of the flag because the service does not watch it; the change of
  // the flag is what makes the service decide.
  caps->herSupportedIs(true);
  evpn->herEnabledIs(true);
  // This reference outlasts the service's own. It lets the end of the test see the machine
  // switched off, but it also keeps the machine alive, so the marking on destruction is checked in
  // the next test.
  auto const her = service->herTunnelConfigSm().get<Fanorel::HerTunnelConfigSm>();
  ASSERT_NE(her, nullptr);
  EXPECT_FALSE(her->synchronous());  // the type's own mode: its scans run in tasks
  Tumo::eventLoop().runUntilIdle();
  EXPECT_TRUE(her->ready());
  auto const config = herDir->tunnelConfig(TunnelId::fromVxlanIR(addr("10.0.0.1")));
  ASSERT_NE(config, nullptr);
  EXPECT_FALSE(config->markedForDeletion());

  evpn->herEnabledIs(false);  // head-end replication no longer in use: the machine goes
  EXPECT_FALSE(service->herTunnelConfigSm());
  EXPECT_FALSE(her->notificationActive());
}

TEST_F(VxlanServiceCreatorsTest, DroppingTheHerMachineMarksTheDirectoryAndMissingInputsBuildNothing) {
  // Both conditions hold before the service exists, so here the machine comes from the decision
  // made at the start and not from a later change.
  caps->herSupportedIs(true);
  evpn->herEnabledIs(true);
  service = VxlanTunnelService::VxlanTunnelServiceIs(mount, localStatus);
  Tumo::eventLoop().runUntilIdle();
  // Only the directory entry is held, not the machine. A reference to the machine would keep it
  // alive past the flag's change, and the entry would not be marked at that point.
  auto const config = herDir->tunnelConfig(TunnelId::fromVxlanIR(addr("10.0.0.1")));
  ASSERT_NE(config, nullptr);
  evpn->herEnabledIs(false);
  EXPECT_TRUE(config->markedForDeletion());  // the service held the last reference

  auto const &make = VxlanTunnelService::creators();
  // The creators are called directly, past the service's own decisions, to show that a null input
  // yields an empty reference and no machine.
  EXPECT_FALSE(make.herTunnelConfigSm(nullptr, herDir, VxlanTunnelService::defaultControl()));
  EXPECT_FALSE(make.miraBumVtepSm(nullptr, bumDir, nullptr, floodSets));
  // Compares presence only, because the callables themselves cannot be compared with each other.
  EXPECT_EQ(bool(make.pimTunnelConfigSm), bool(saved.pimTunnelConfigSm));  // the others untouched
}

}  // namespace
