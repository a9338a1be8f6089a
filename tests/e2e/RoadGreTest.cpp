// Routes replicating into a GRE tunnel through the joined host, with the GRE multicast service and
// the glue service's configuration review running: a new encapsulation version of the tunnel
// recomputes the routes (the chips follow the tunnel's new port) and moves the configuration's
// active version; the configuration stays while a route uses the tunnel and goes with the last.

#include "RoadFixture.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/GreEncapDirs.h"
#include "tunnel/TunConfigReviewSm.h"

namespace E2e {
namespace {

using Multicast::Tunnel::TunnelId;

// A platform whose GRE tunnel leaves by Ethernet2 at odd encapsulation versions and by Ethernet3
// at even ones, both in VLAN 20; a tunnel without status has no encapsulation.
class GreHook : public Fanorel::MiraHelper {
 public:
  Fanorel::TunnelPortVlanSet doGetMcastGreEncapInfo(
      Nivo::IntfId, Vorn::PtrConst<Fanorel::GreEncapStatus> const &status) const override {
    if (!status) return {};
    Fanorel::PortVlanSet set;
    set.portVlanIs(Fanorel::PortVlan(Nivo::IntfId(status->version() % 2 ? "Ethernet2" : "Ethernet3"), 20));
    return Fanorel::TunnelPortVlanSet(status->version(), set);
  }
};

class RoadGreTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    in->routedIntfIs("default", "Tunnel1", 101);
    startDefault(4096, [](Fanorel::MiraConfig &c) { c.greMcastSupportedIs(true); });
    host->config()->miraHelperIs(Nivo::AddressFamily::ipv4, Vorn::make<GreHook>());
    greStatus = host->db()->entityIs<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status");
    greConfig = host->db()->entityIs<Fanorel::GreEncapActiveConfigInfo>("routing/multicast/gre/config");
    // The tunnel's owner publishes its encapsulation and its configuration.
    versionIs(1);
    greConfig->tunnelConfigIs(tunnel);
    settle();
  }
  // A new encapsulation, in both of the tunnel's status collections.
  void versionIs(std::uint64_t v) {
    greStatus->greEncapStatusIs(tunnel)->versionIs(v);
    greStatus->tunnelStatusIs(tunnel)->versionIs(v);
  }
  bool uses(IpGenRouteKey const &key, std::uint64_t version) const {
    auto const r = route(key);
    return r && r->tunVersionInit() && r->tunVersionInit()->has(tunnel, version);
  }
  void expectChipsAgree(char const *where) const {
    auto const m = roadMismatches();
    EXPECT_TRUE(m.empty()) << where << "\n" << fmt::format("{}", fmt::join(m, "\n"));
  }

  TunnelId const tunnel = TunnelId::fromGreIntf(Nivo::IntfId("Tunnel1"));
  Vorn::Ptr<Fanorel::GreEncapStatusInfo> greStatus;
  Vorn::Ptr<Fanorel::GreEncapActiveConfigInfo> greConfig;
};

TEST_F(RoadGreTest, TunnelVersionRecomputesItsRoutesAndTheConfigurationFollowsTheirUse) {
  auto const a = sg("10.0.0.1", "239.1.1.1");
  auto const b = sg("10.0.0.2", "239.1.2.1");
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, a, 10, {30}, {"Tunnel1"});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, b, 10, {}, {"Tunnel1"});
  settle();
  ASSERT_TRUE(computed(a) && computed(b));
  EXPECT_EQ(oifs(a), (std::set<std::string>{"Ethernet2.20", "Ethernet7.30", "Ethernet8.30"}));
  EXPECT_EQ(oifs(b), (std::set<std::string>{"Ethernet2.20"}));
  EXPECT_TRUE(uses(a, 1) && uses(b, 1));
  ASSERT_TRUE(greConfig->tunnelConfigHas(tunnel));
  EXPECT_EQ(greConfig->tunnelConfig(tunnel)->activeVersion(), 1u);
  expectChipsAgree("routes into the tunnel");

  // The encapsulation moves on: both routes are recomputed without any MFIB change.
  std::uint32_t const versionA = route(a)->version();
  versionIs(2);
  settle();
  EXPECT_GT(route(a)->version(), versionA);
  EXPECT_EQ(oifs(a), (std::set<std::string>{"Ethernet3.20", "Ethernet7.30", "Ethernet8.30"}));
  EXPECT_EQ(oifs(b), (std::set<std::string>{"Ethernet3.20"}));
  EXPECT_TRUE(uses(a, 2) && uses(b, 2));
  EXPECT_FALSE(uses(a, 1) || uses(b, 1));
  EXPECT_EQ(greConfig->tunnelConfig(tunnel)->activeVersion(), 2u);
  expectChipsAgree("after the new encapsulation");

  // One route goes: the other still uses the tunnel.
  in->mfibRouteDel("default", MfibAppType::sparsemode, a);
  settle();
  ASSERT_TRUE(greConfig->tunnelConfigHas(tunnel));
  EXPECT_EQ(greConfig->tunnelConfig(tunnel)->activeVersion(), 2u);

  // The last one goes, and so does the configuration.
  in->mfibRouteDel("default", MfibAppType::sparsemode, b);
  settle();
  EXPECT_FALSE(route(b));
  EXPECT_FALSE(greConfig->tunnelConfigHas(tunnel));
  expectChipsAgree("after the routes went");
}

// The root's own reviewer, over the root's own route tables, version lists and configuration
// directories, sees the routes' use of the tunnel: its full pass keeps the configuration and sets
// the active version in use, and the configuration goes only with the last route.
TEST_F(RoadGreTest, TheRootsReviewerOverItsOwnInputsKeepsAUsedTunnelsConfiguration) {
  auto const a = sg("10.0.0.1", "239.1.1.1");
  auto const b = sg("10.0.0.2", "239.1.2.1");
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, a, 10, {}, {"Tunnel1"});
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, b, 10, {}, {"Tunnel1"});
  settle();
  ASSERT_TRUE(uses(a, 1) && uses(b, 1));
  auto const root = host->miraRoot();
  ASSERT_TRUE(root && root->tunnelVersionListDirColl());
  // Created over initialised tables, the reviewer makes its full pass at once.
  auto const reviewer =
      root->tunConfigReviewSmIs(root->mrouteTableColl(), root->tunnelVersionListDirColl(), root->tunnelConfigDirColl());
  ASSERT_TRUE(reviewer);
  ASSERT_TRUE(greConfig->tunnelConfigHas(tunnel)) << "the first full pass removed a used tunnel's configuration";
  // Whatever the walk did before, the reviewer's own pass sets the version the routes use.
  auto const passWith = [&](std::uint64_t stale) {
    greConfig->tunnelConfig(tunnel)->activeVersionIs(stale);
    reviewer->doMaybeReconcileTunnelConfig();
    return greConfig->tunnelConfigHas(tunnel) ? static_cast<std::int64_t>(greConfig->tunnelConfig(tunnel)->activeVersion())
                                              : -1;
  };
  EXPECT_EQ(passWith(0), 1);

  versionIs(2);
  settle();
  ASSERT_TRUE(uses(a, 2) && uses(b, 2));
  ASSERT_TRUE(greConfig->tunnelConfigHas(tunnel));
  EXPECT_EQ(greConfig->tunnelConfig(tunnel)->activeVersion(), 2u);
  EXPECT_EQ(passWith(0), 2);

  in->mfibRouteDel("default", MfibAppType::sparsemode, a);
  settle();
  ASSERT_TRUE(greConfig->tunnelConfigHas(tunnel)) << "route " << b.pretty() << " still uses the tunnel";
  EXPECT_EQ(passWith(0), 2);

  in->mfibRouteDel("default", MfibAppType::sparsemode, b);
  settle();
  EXPECT_FALSE(route(b));
  EXPECT_FALSE(greConfig->tunnelConfigHas(tunnel));
  EXPECT_EQ(root->tunConfigReviewSm(), reviewer);
}

}  // namespace
}  // namespace E2e
