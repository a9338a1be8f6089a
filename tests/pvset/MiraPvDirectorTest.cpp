// The port/tunnel director: collected pairs expanded once per context through the builder of
// their type, lazily at the first result, ports before tunnels; pairs collected after an
// expansion expanded by the next one; resets only on a different context; registration, the
// support predicate, direct contributions and clones.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PvSetFixture.h"
#include "pvset/MiraPvDirector.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "zel/Exception.h"

namespace PvSetTest {
namespace {

using Fanorel::L2PortVlan;
using Fanorel::L2TunnelVlan;
using Fanorel::MiraPvDirector;
using Multicast::Tunnel::McastTunnelIntfId;
using Multicast::Tunnel::McastTunnelType;
using Multicast::Tunnel::TunnelId;
using Multicast::Tunnel::TunnelType;

// A port builder of multicast tunnel interfaces that records its calls and runs a hook.
class TestPortBuilder : public Fanorel::PortBuilderBase {
 public:
  TestPortBuilder() : Fanorel::PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel) {}
  void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2PortVlan const &l2) override {
    calls.push_back(l2);
    if (onExpand) onExpand(*ctx, l2);
  }
  std::vector<L2PortVlan> calls;
  std::function<void(MiraPvDirector &, L2PortVlan const &)> onExpand;
};

// A GRE tunnel builder: one member per tunnel (the tunnel's interface in its VLAN) and its version.
class TestTunnelBuilder : public Fanorel::TunnelBuilderBase {
 public:
  TestTunnelBuilder() : Fanorel::TunnelBuilderBase(TunnelType::gre) {}
  void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) override {
    calls.push_back(l2);
    ctx->append(PortVlan(l2.tunnel.greIntf(), l2.vlanId), true);
    ctx->tunnelVersionIs(l2.tunnel, 7);
    ctx->filterTunnel(l2.tunnel);
  }
  std::vector<L2TunnelVlan> calls;
};

class MiraPvDirectorTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    director = Fanorel::miraPvDirectorFactory();
    director->portBuilderIs(portBuilder);
    director->tunnelBuilderIs(tunnelBuilder);
    // A multicast tunnel port expands into the GRE tunnel of the same number.
    portBuilder->onExpand = [](MiraPvDirector &d, L2PortVlan const &l2) {
      d.addTunnel(TunnelId::fromGreIntf(intf("Tunnel1")), l2.vlanId);
    };
    director->routeCtxIs(ctx);
  }

  Vorn::Ptr<TestPortBuilder> portBuilder = Vorn::make<TestPortBuilder>();
  Vorn::Ptr<TestTunnelBuilder> tunnelBuilder = Vorn::make<TestTunnelBuilder>();
  Vorn::Ptr<MiraPvDirector> director;
  Vorn::Ptr<Fanorel::MrouteBuilderContext> ctx = context();
  Nivo::IntfId const pimTunnel = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.1.1.1");
  TunnelId const gre1 = TunnelId::fromGreIntf(intf("Tunnel1"));
  TunnelId const gre2 = TunnelId::fromGreIntf(intf("Tunnel2"));
};

TEST_F(MiraPvDirectorTest, ExpandsOncePerContextAtTheFirstResultPortsBeforeTunnels) {
  director->addPort(pimTunnel, vid(10));
  director->addPort(pimTunnel, vid(10));  // collected once
  EXPECT_TRUE(portBuilder->calls.empty());
  EXPECT_FALSE(director->complete());

  PortVlanSet const first = director->getPvSet();
  // The port builder's tunnel was expanded by the same build.
  EXPECT_EQ(portBuilder->calls.size(), 1u);
  EXPECT_EQ(tunnelBuilder->calls.size(), 1u);
  EXPECT_EQ(first, pvSet({pv("Tunnel1", 10)}));
  EXPECT_TRUE(director->complete());

  EXPECT_EQ(director->getPvSet(), first);
  EXPECT_EQ(director->getTunnelPvSet(), pvSet({pv("Tunnel1", 10)}));
  auto const use = director->getTunnelUse();
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->size(), 1u);
  EXPECT_NE(director->getFilter().ulTunnelFilter, 0u);
  EXPECT_EQ(portBuilder->calls.size(), 1u);
  EXPECT_EQ(tunnelBuilder->calls.size(), 1u);
}

// A pair collected after the first expansion of a context is expanded by the next request; the
// pairs already expanded are not run again and the results built so far stay.
TEST_F(MiraPvDirectorTest, PairsCollectedAfterAnExpansionAreExpandedByTheNextRequest) {
  director->addTunnel(gre1, vid(10));
  director->append(pv("Ethernet1", 10), false);
  EXPECT_EQ(director->getTunnelPvSet(), pvSet({pv("Tunnel1", 10)}));

  director->addTunnel(gre2, vid(20));
  PortVlanSet const set = director->getPvSet();
  EXPECT_EQ(set, pvSet({pv("Ethernet1", 10), pv("Tunnel1", 10), pv("Tunnel2", 20)}));
  EXPECT_EQ(tunnelBuilder->calls.size(), 2u);
  EXPECT_EQ(director->getTunnelUse()->size(), 2u);
}

TEST_F(MiraPvDirectorTest, OnlyAnotherContextObjectResets) {
  director->addTunnel(gre1, vid(10));
  director->getPvSet();
  director->routeCtxIs(ctx);  // the same object: nothing changes
  EXPECT_TRUE(director->complete());
  EXPECT_TRUE(director->tunnelHas(L2TunnelVlan(gre1, vid(10))));
  EXPECT_EQ(director->portVlanSet().size(), 1u);

  director->routeCtxIs(ctx->clone());  // an equal copy is another context
  EXPECT_FALSE(director->complete());
  EXPECT_TRUE(director->tunnel().empty());
  EXPECT_TRUE(director->portVlanSet().empty());
  EXPECT_EQ(director->getTunnelUse(), nullptr);
  EXPECT_TRUE(director->portBuilder(Nivo::IntfIdTypeId::mcastTunnel));  // builders stay
}

TEST_F(MiraPvDirectorTest, PairsWithoutABuilderAreSkippedAndTraced) {
  traceOn("Mira::Builder");
  director->addPort(intf("Ethernet1"), vid(10));
  director->addTunnel(TunnelId::fromVpls(intf("Pseudowire1")), vid(10));
  director->append(pv("Ethernet2", 10), false);
  EXPECT_EQ(director->getPvSet(), pvSet({pv("Ethernet2", 10)}));
  EXPECT_TRUE(director->complete());
  EXPECT_TRUE(traced("Type 1 support not added yet"));
  EXPECT_TRUE(traced("vpls builder not found."));
}

TEST_F(MiraPvDirectorTest, EmptyBuildCompletesWithWhatWasAppended) {
  director->append(pv("Ethernet1", 10), false);
  director->append(pv("Ethernet2", 10), true);
  director->remove(pv("Ethernet2", 10));  // from both sets
  director->remove(pv("Ethernet9", 1));   // absent: nothing
  EXPECT_EQ(director->getPvSet(), pvSet({pv("Ethernet1", 10)}));
  EXPECT_TRUE(director->getTunnelPvSet().empty());
  EXPECT_EQ(director->getTunnelUse(), nullptr);
}

TEST_F(MiraPvDirectorTest, RegistrationReplacesRefusesNullAndDeletes) {
  auto second = Vorn::make<TestPortBuilder>();
  director->portBuilderIs(second);
  EXPECT_EQ(director->portBuilder(Nivo::IntfIdTypeId::mcastTunnel), second);
  EXPECT_THROW(director->portBuilderIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(director->tunnelBuilderIs(nullptr), Zel::NullArgumentException);
  EXPECT_EQ(director->portBuilder(Nivo::IntfIdTypeId::mcastTunnel), second);
  EXPECT_EQ(director->portBuilderDel(Nivo::IntfIdTypeId::ethernet), nullptr);
  EXPECT_EQ(director->tunnelBuilderDel(TunnelType::gre), tunnelBuilder);
  EXPECT_EQ(director->tunnelBuilder(TunnelType::gre), nullptr);
  director->portBuilderDelAll();
  EXPECT_EQ(director->portBuilder(Nivo::IntfIdTypeId::mcastTunnel), nullptr);
}

TEST_F(MiraPvDirectorTest, PortBuilderSupportFollowsTheTunnelTypeAndToggles) {
  auto const her = McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.0.0.9");
  auto const mpls = McastTunnelIntfId::intfId(McastTunnelType::mpls, "tunnel 5");
  EXPECT_TRUE(MiraPvDirector::portBuilderSupport(pimTunnel));
  EXPECT_TRUE(MiraPvDirector::portBuilderSupport(her));
  EXPECT_TRUE(MiraPvDirector::portBuilderSupport(mpls));
  EXPECT_FALSE(MiraPvDirector::portBuilderSupport(intf("Ethernet1")));
  EXPECT_FALSE(MiraPvDirector::portBuilderSupport(McastTunnelIntfId::intfId(McastTunnelType::none, "x")));
  Toggle::overrideIs("HERRefactor", false);
  Toggle::overrideIs("OismMplsTunnel", false);
  EXPECT_FALSE(MiraPvDirector::portBuilderSupport(her));
  EXPECT_FALSE(MiraPvDirector::portBuilderSupport(mpls));
  EXPECT_TRUE(MiraPvDirector::portBuilderSupport(pimTunnel));

  // Support is a property of the interface, not of the director: without a port builder the port
  // is collected and skipped by the build.
  auto bare = Fanorel::miraPvDirectorFactory();
  bare->routeCtxIs(ctx);
  bare->addPort(pimTunnel, vid(10));
  EXPECT_TRUE(bare->getPvSet().empty());
}

TEST_F(MiraPvDirectorTest, CloneSharesBuildersOnly) {
  director->addTunnel(gre1, vid(10));
  director->getPvSet();
  auto const clone = director->clone();
  EXPECT_EQ(clone->routeCtx(), nullptr);
  EXPECT_TRUE(clone->tunnel().empty());
  EXPECT_FALSE(clone->scratchpad());
  EXPECT_EQ(clone->portBuilder(Nivo::IntfIdTypeId::mcastTunnel), portBuilder);
  EXPECT_EQ(clone->tunnelBuilder(TunnelType::gre), tunnelBuilder);

  clone->routeCtxIs(context());
  clone->addTunnel(gre2, vid(20));
  EXPECT_EQ(clone->getPvSet(), pvSet({pv("Tunnel2", 20)}));
  EXPECT_EQ(director->getPvSet(), pvSet({pv("Tunnel1", 10)}));
  // Registering in the clone leaves the source alone.
  clone->tunnelBuilderDel(TunnelType::gre);
  EXPECT_EQ(director->tunnelBuilder(TunnelType::gre), tunnelBuilder);
}

TEST(L2PortVlanTest, OrderDefaultAndHash) {
  L2PortVlan const def;
  EXPECT_EQ(def.vlanId, vid(1));
  EXPECT_TRUE(def.port.isEmpty());
  EXPECT_LT(L2PortVlan(intf("Ethernet1"), vid(10)), L2PortVlan(intf("Ethernet1"), vid(20)));
  EXPECT_LT(L2PortVlan(intf("Ethernet1"), vid(20)), L2PortVlan(intf("Ethernet2"), vid(10)));
  EXPECT_EQ(L2PortVlan(intf("Ethernet1"), vid(10)).hash(), L2PortVlan(intf("Ethernet1"), vid(10)).hash());
  L2PortVlan const p(intf("Ethernet1"), vid(10));
  EXPECT_EQ(Zel::fromString<L2PortVlan>(p.stringValue()), p);

  L2TunnelVlan const t;
  EXPECT_EQ(t.vlanId, vid(1));
  EXPECT_EQ(t.tunnel.tunnelType(), TunnelType::none);
  auto const gre = TunnelId::fromGreIntf(intf("Tunnel1"));
  EXPECT_LT(L2TunnelVlan(gre, vid(10)), L2TunnelVlan(gre, vid(11)));
  EXPECT_NE(L2TunnelVlan(gre, vid(10)), L2TunnelVlan(TunnelId::fromVpls(intf("Tunnel1")), vid(10)));
}

// Many collected pairs switch the collection to its hash index; membership must hold throughout.
TEST(CollectedPairsTest, MembershipSurvivesTheSwitchToTheIndexAndRemovals) {
  Fanorel::CollectedPairs<L2PortVlan> pairs;
  for (std::uint16_t v = 1; v <= 40; ++v) EXPECT_TRUE(pairs.insert(L2PortVlan(intf("Ethernet1"), vid(v))));
  for (std::uint16_t v = 1; v <= 40; ++v) EXPECT_FALSE(pairs.insert(L2PortVlan(intf("Ethernet1"), vid(v))));
  EXPECT_EQ(pairs.size(), 40u);
  for (int i = 0; i < 10; ++i) pairs.nextPending();
  EXPECT_TRUE(pairs.erase(L2PortVlan(intf("Ethernet1"), vid(3))));  // before the mark
  EXPECT_FALSE(pairs.has(L2PortVlan(intf("Ethernet1"), vid(3))));
  unsigned left = 0;
  while (pairs.nextPending()) ++left;
  EXPECT_EQ(left, 30u);  // none skipped, none twice
  pairs.clear();
  EXPECT_FALSE(pairs.has(L2PortVlan(intf("Ethernet1"), vid(4))));
  EXPECT_TRUE(pairs.insert(L2PortVlan(intf("Ethernet1"), vid(4))));
}

}  // namespace
}  // namespace PvSetTest
