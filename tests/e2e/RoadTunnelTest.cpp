// EVPN routes with tunnel members on the whole road: VRF default's SBD VLAN 20 holds a remote VTEP
// (a head-end-replication tunnel interface) among its router ports, and VLAN 10 is mapped to it by
// the multicast IRB status. A route forwarding into the SBD VLAN gets the tunnel's members from the
// head-end-replication tunnel builder; a route on VLAN 10 gets them through the IRB route builder.
// The platform's hook object arrives after the routes were computed: registering the builders
// that follow it recomputes them, and the simulated chips end up holding the tunnel members.

#include "RoadFixture.h"

#include "pkg/irb/McastIrbStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/McastTunnelIntfId.h"

namespace E2e {
namespace {

// The remote VTEP 10.0.0.30 is reached out of Ethernet8 in the VLAN it is asked for, plus 100.
class HerHook : public Fanorel::MiraHelper {
 public:
  HerHook() : Fanorel::MiraHelper(nullptr) {}
  Fanorel::TunnelPortVlanSet doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &vtep, Bridging::VlanId vlan,
                                                          RouteKeyType) const override {
    if (vtep != Nivo::IpGenAddr("10.0.0.30")) return {};
    Fanorel::PortVlanSet set;
    set.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet8"), vlan.value() + 100u));
    return Fanorel::TunnelPortVlanSet(3, set, true);
  }
};

class RoadTunnelTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    auto const enabled = host->db()->entityIs<Vxlan::EnabledStatus>("vxlan/enabledStatus");
    enabled->vrfToSBDVlanIs(L3::VrfName("default"), 20);
    enabled->sbdVlanToVrfIs(20, L3::VrfName("default"));
    auto const irbPath = Irb::Multicast::McastIrbStatus::mountPath(Nivo::AddressFamily::ipv4,
                                                                   Irb::Multicast::App::Client(3));
    irb = Vorn::ptrCast<Irb::Multicast::McastIrbStatus>(host->shm()->entityIs(irbPath, "Irb::Multicast::McastIrbStatus"));
    irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(Bridging::VlanId(10), Bridging::VlanId(20)));
    in->mrouterPortIs(20, vtepIntf.stringValue(), true);
    startDefault();
    // The tunnel policy as its machine keeps it where VLAN 10 has edge ports; this host runs no
    // policy machine.
    host->localStatus()->mcastTunnelPolicy()->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
    settle();
  }

  Nivo::IntfId const vtepIntf =
      Multicast::Tunnel::McastTunnelIntfId::intfId(Multicast::Tunnel::McastTunnelType::vxlanIR, "10.0.0.30");
  Vorn::Ptr<Irb::Multicast::McastIrbStatus> irb;
};

TEST_F(RoadTunnelTest, EvpnAndIrbRoutesReachTheChipsWithTheirHeadEndReplicationMembers) {
  auto const intoSbd = sg("10.0.0.1", "239.1.1.1");
  auto const onIrbVlan = sg("10.0.0.2", "239.1.1.2");
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, intoSbd, 10, {20, 30});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, onIrbVlan, 10, {30});
  settle();
  ASSERT_TRUE(computed(intoSbd) && computed(onIrbVlan));
  EXPECT_FALSE(oifs(intoSbd).count("Ethernet8.120")) << "the default hook answers no tunnel";

  host->config()->miraHelperIs(Nivo::AddressFamily::ipv4, Vorn::make<HerHook>());
  settle();
  // Into the SBD VLAN: the VTEP is reached in the SBD VLAN.
  EXPECT_TRUE(oifs(intoSbd).count("Ethernet8.120")) << fmt::format("{}", fmt::join(oifs(intoSbd), " "));
  EXPECT_TRUE(members(route(intoSbd)->tunnelPvSet()).count("Ethernet8.120"));
  // On VLAN 10: the IRB builder brings the SBD VLAN's router port into VLAN 10, and the VTEP, not
  // in VLAN 10's OISM flood set, is reached in the SBD VLAN as well.
  EXPECT_TRUE(oifs(onIrbVlan).count("Ethernet8.120")) << fmt::format("{}", fmt::join(oifs(onIrbVlan), " "));
  // The chips hold what the tables say, the tunnel members included (Ethernet8 is on Chip2).
  EXPECT_EQ(roadMismatches(), std::vector<std::string>{});
  bool onChip2 = false;
  for (auto const &[k, r] : held(*chips[2], intoSbd)) onChip2 = onChip2 || r.members.count("Ethernet8.120");
  EXPECT_TRUE(onChip2);

  // The hook goes: the builders that followed it go, and the routes lose the tunnel members.
  host->config()->miraHelperIs(Nivo::AddressFamily::ipv4, Fanorel::MiraHelper::MiraHelperIs(nullptr));
  settle();
  EXPECT_FALSE(oifs(intoSbd).count("Ethernet8.120"));
  EXPECT_FALSE(oifs(onIrbVlan).count("Ethernet8.120"));
  EXPECT_EQ(roadMismatches(), std::vector<std::string>{});
}

}  // namespace
}  // namespace E2e
