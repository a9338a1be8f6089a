// The fix-up resolver: which builds carry the accepting VLAN, the fastdrop flag and kind of the
// context, the platform's feature flag from a hook that sees the stamped set, the saved hash, and
// a family whose hook object is gone.

#include <gtest/gtest.h>

#include "PvSetFixture.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/PortVlanSetFixup.h"
#include "state/local/MiraConfig.h"

namespace PvSetTest {
namespace {

using Fanorel::MiraRouteDirector;
using HwStatus = Routing::Multicast::Fib::Hardware::Status;

// Answers the member count plus 0x100 and records the set it was shown.
class FlagHelper : public Fanorel::MiraHelper {
 public:
  std::uint32_t doGetMiraFeatureFlag(L3::VrfName const &vrf, RouteKey const &rk, PortVlanSet const &s) override {
    seenVrf = vrf;
    seenKey = rk;
    seen = s;
    return 0x100 | s.memberCount();
  }
  L3::VrfName seenVrf;
  RouteKey seenKey;
  PortVlanSet seen;
};

class PortVlanSetFixupTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    config->miraHelperIs(Nivo::AddressFamily::ipv4, helper);
    director->pvDirectorIs(Fanorel::miraPvDirectorFactory());
    director->portVlanSetResolverIs(fixup);
  }
  // Builds members Ethernet1 and Ethernet2 in VLAN 10 under ctx; the built set.
  PortVlanSet build(Vorn::Ptr<Fanorel::MrouteBuilderContext> const &ctx) {
    director->routeCtxIs(ctx);
    director->addLegacyPvSet(pvSet({pv("Ethernet1", 10), pv("Ethernet2", 10)}), false);
    director->build();
    return director->pvDirector()->scratchpad().portVlanSet();
  }

  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<HwStatus> hwStatus = Vorn::make<HwStatus>("status");
  Vorn::Ptr<FlagHelper> helper = Vorn::make<FlagHelper>();
  Vorn::Ptr<Fanorel::PortVlanSetFixup> fixup =
      Fanorel::portVlanSetFixupFactory(Nivo::AddressFamily::ipv4, config, hwStatus);
  Vorn::Ptr<MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
};

TEST_F(PortVlanSetFixupTest, AcceptingVlanByRouteKindConfigurationAndHardwareStatus) {
  struct Case {
    char const *what;
    RouteKey key;
    char const *iif;
    bool ignoreVlanForL2Groups;
    bool acceptingVlanRequired;
    std::uint16_t expected;
  };
  RouteKey const floodset = RouteKey::makeRouteKeyVlanFloodset(vid(10));
  RouteKey const group = RouteKey::makeRouteKeyEthGroup(vid(10), Nivo::EthAddr("01:00:5e:01:01:01"));
  Case const cases[] = {
      {"L2 flood set keeps its VLAN", floodset, "Vlan10", false, false, 10},
      {"L2 group keeps its VLAN", group, "Vlan10", false, false, 10},
      {"L2 with ignoreVlanForL2Groups has none", floodset, "Vlan10", true, true, 0},
      {"route on a VLAN interface, required", sgKey(), "Vlan10", false, true, 10},
      {"route on a VLAN interface, not required", sgKey(), "Vlan10", false, false, 0},
      {"route on another interface", sgKey(), "Ethernet5", false, true, 0},
      {"route without an interface", sgKey(), "", true, true, 0},
  };
  for (auto const &c : cases) {
    config->ignoreVlanForL2GroupsIs(c.ignoreVlanForL2Groups);
    hwStatus->acceptingVlanRequiredIs(c.acceptingVlanRequired);
    auto const ctx = context(c.key, 10, c.iif);
    EXPECT_EQ(fixup->needAcceptingVlanId(ctx), c.expected != 0) << c.what;
    EXPECT_EQ(build(ctx).acceptingVlanId(), c.expected) << c.what;
  }
  // An L2 key whose context has no accepting VLAN stays without one.
  EXPECT_EQ(build(context(floodset, 0, "")).acceptingVlanId(), 0);
}

TEST_F(PortVlanSetFixupTest, StampsKindFastdropAndTheHookSeesTheFinishedSet) {
  hwStatus->acceptingVlanRequiredIs(true);
  auto const ctx = context(sgKey(), 10, "Vlan10");
  ctx->vrfNameIs(L3::VrfName("red"));
  ctx->fastdropIs(true);
  PortVlanSet const built = build(ctx);
  EXPECT_TRUE(built.fastdrop());
  EXPECT_EQ(built.type(), static_cast<std::uint32_t>(Kind::mroute));
  EXPECT_EQ(built.featureFlag(), 0x102u);
  EXPECT_TRUE(built.hashSaved());
  // The hook saw every member and the stamped fields, with the context's VRF and key.
  EXPECT_EQ(helper->seenVrf, L3::VrfName("red"));
  EXPECT_EQ(helper->seenKey, sgKey());
  EXPECT_EQ(helper->seen.size(), 2u);
  EXPECT_EQ(helper->seen.acceptingVlanId(), 10);
  EXPECT_TRUE(helper->seen.fastdrop());
  EXPECT_EQ(helper->seen.type(), static_cast<std::uint32_t>(Kind::mroute));
  // The tunnel set is not stamped.
  EXPECT_EQ(director->pvDirector()->scratchpad().tunnelPortVlanSet(), PortVlanSet());
}

TEST_F(PortVlanSetFixupTest, AnAlreadyFinishedSetIsUnchangedButHashed) {
  auto const ctx = context();
  director->routeCtxIs(ctx);
  auto &pad = director->pvDirector()->scratchpad();
  pad.portVlanSetIs(pvSet({pv("Ethernet1", 10)}));
  pad.typeIs(static_cast<std::uint32_t>(Kind::mroute));
  pad.featureFlagIs(0x101);
  PortVlanSet const before = pad.portVlanSet();
  director->build();
  EXPECT_EQ(pad.portVlanSet(), before);
  EXPECT_TRUE(pad.portVlanSet().hashSaved());
}

// The hook object can be removed from the configuration at runtime: the resolver answers with
// the default hook (feature flag 0) instead of failing its assertion.
TEST_F(PortVlanSetFixupTest, AMissingHookObjectGivesTheDefaultAnswers) {
  traceOn("Mira:Res:Fixup", 1);
  config->miraHelperDel(Nivo::AddressFamily::ipv4);
  PortVlanSet const built = build(context());
  EXPECT_EQ(built.featureFlag(), 0u);
  EXPECT_TRUE(built.hashSaved());
  EXPECT_TRUE(traced("no hook object"));
  EXPECT_EQ(&fixup->miraHelper(), &Fanorel::defaultMiraHelper());

  config->miraHelperIs(Nivo::AddressFamily::ipv4, Fanorel::miraHelperFactory(nullptr));
  EXPECT_EQ(build(context()).featureFlag(), 0u);
}

}  // namespace
}  // namespace PvSetTest
