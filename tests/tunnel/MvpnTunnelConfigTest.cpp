/*
 * Checks how the configuration machine turns the mapper's maps and the VRFs' interfaces into
 * tunnel configurations and their deletion marks. A tunnel is in use when one of its trees belongs
 * to a VRF with an MVPN interface; it then gets an unmarked configuration, while an existing
 * configuration of an unused tunnel is marked and kept. Most cases write the mapper directly, with
 * no mapper machine running, so one map can change at a time. The last case joins mapper, marking
 * and review into the full chain.
 */
#include <gtest/gtest.h>

#include "MvpnFixture.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "tunnel/MvpnMapperSm.h"
#include "tunnel/MvpnTunnelConfigSm.h"
#include "tunnel/TunnelConfigReviewSm.h"

using namespace MvpnTest;
using Fanorel::MvpnTunnelConfigSm;
using Multicast::Tunnel::TunnelTable::McastTunnelConfigDir;

namespace {

Multicast::Tunnel::TunnelId mpls(std::uint64_t v) { return Multicast::Tunnel::TunnelId::fromMpls(TableId(v)); }

// Every value written to one configuration's markedForDeletion.
class MarkWatch : public Zel::NotifieeConst {
 public:
  // Records each notified value, so a mark that is set and taken back still shows, which a look at
  // the final state would miss.
  explicit MarkWatch(Multicast::Tunnel::Config const *c) : Zel::NotifieeConst(c) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    if (a == Multicast::Tunnel::Config::attrMarkedForDeletion_)
      marks.push_back(static_cast<Multicast::Tunnel::Config const *>(notifier())->markedForDeletion());
  }
  std::vector<bool> marks;
};

class MvpnTunnelConfigTest : public MvpnWorld {
 public:
  // The mapper's maps, written as the mapper machine would.
  void treeOf(std::uint64_t tunnel, char const *t) {
    mapper->tunnelIdToTreeIdCollIs(TableId(tunnel))->keyCollIs(tree(t));
  }
  // Drops the tunnel's entry along with its last tree, keeping the mapper's rule that no empty set
  // stays. The tunnel must have an entry when this is called.
  void treeGone(std::uint64_t tunnel, char const *t) {
    auto c = mapper->tunnelIdToTreeIdColl(TableId(tunnel));
    c->keyCollDel(tree(t));
    if (c->keyCollCount() == 0) mapper->tunnelIdToTreeIdCollDel(TableId(tunnel));
  }
  void vrfOf(char const *t, int vrf) { mapper->treeIdToVrfIdIs(tree(t), VrfId(vrf)); }
  // The VRF number doubles as the VLAN number, which gives each VRF an interface of its own.
  void intfIs(int vrf) {
    intfStatus->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(
        VrfId(vrf), Nivo::VlanIntfId::vlanIdToIntfId(static_cast<std::uint16_t>(vrf))));
  }
  void intfDel(int vrf) { intfStatus->vrfIntfIdDel(VrfId(vrf)); }

  Vorn::Ptr<MvpnTunnelConfigSm> start(Quorx::SmControl const &c) {
    return MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(mapper, intfStatus, configDir, c);
  }
  Vorn::Ptr<MvpnTunnelConfigSm> startSync() { return start(sync()); }
  Vorn::Ptr<Multicast::Tunnel::Config> config(std::uint64_t t) const { return configDir->mcastTunnelConfig(mpls(t)); }
  // Needs an existing configuration; tests check for one first where its creation is in question.
  bool marked(std::uint64_t t) const { return config(t)->markedForDeletion(); }

  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intfStatus = Vorn::make<Routing::Multicast::MvpnIntfStatus>("intf");
  Vorn::Ptr<McastTunnelConfigDir> configDir = Vorn::make<McastTunnelConfigDir>("vpn");
};

}  // namespace

TEST_F(MvpnTunnelConfigTest, AConfigurationIsCreatedOnlyForATunnelInUse) {
  treeOf(10, "T1");
  vrfOf("T1", 1);  // VRF 1 has no MVPN interface
  auto sm = startSync();
  EXPECT_TRUE(sm->ready());
  EXPECT_EQ(config(10), nullptr) << "never created only to be marked";
  // The interface was the last missing link from tunnel 10 over T1 to VRF 1, so the configuration
  // appears now.
  intfIs(1);
  ASSERT_NE(config(10), nullptr);
  EXPECT_FALSE(marked(10));
  intfDel(1);
  EXPECT_TRUE(marked(10));
  intfIs(1);  // the interface back: unmarked again
  EXPECT_FALSE(marked(10));
}

// Tunnel 10 has a tree but no interface, tunnel 77 has no tree at all; the start has to go over
// the configuration directory as well as the mapper to catch both.
TEST_F(MvpnTunnelConfigTest, AnExistingConfigurationOfATunnelOutOfUseIsMarkedAtStart) {
  treeOf(10, "T1");
  vrfOf("T1", 1);
  configDir->mcastTunnelConfigIs(mpls(10));
  configDir->mcastTunnelConfigIs(mpls(77));  // a tunnel the mapper never held
  auto sm = startSync();
  EXPECT_TRUE(marked(10));
  EXPECT_TRUE(marked(77));
}

TEST_F(MvpnTunnelConfigTest, ATunnelStaysUnmarkedUntilItsLastTreeInUseGoes) {
  intfIs(1);
  intfIs(2);
  treeOf(10, "T1");
  treeOf(10, "T2");
  vrfOf("T1", 1);
  vrfOf("T2", 2);
  auto sm = startSync();
  ASSERT_FALSE(marked(10));
  MarkWatch watch(config(10).get());
  // T1 drops out of use here, but T2 in VRF 2 still holds the tunnel, so no mark may be written.
  mapper->treeIdToVrfIdIs(tree("T1"), VrfId(3));  // T1 moves to a VRF without interface
  EXPECT_FALSE(marked(10));
  treeGone(10, "T2");  // T2 leaves the tunnel
  EXPECT_TRUE(marked(10));
  EXPECT_EQ(watch.marks, std::vector<bool>{true}) << "one change: the last tree in use went";
}

// The tunnel's use is decided from all its trees: the first tree evaluated (not in use) does not mark it.
TEST_F(MvpnTunnelConfigTest, OneTreeInUseKeepsTheMarkOffWhateverTreeAnEventNames) {
  intfIs(2);
  treeOf(10, "A-unused");
  treeOf(10, "B-used");
  vrfOf("A-unused", 1);
  vrfOf("B-used", 2);
  // Created before any machine starts, so the watch can follow both starts from their first step.
  auto const cfg = configDir->mcastTunnelConfigIs(mpls(10));
  MarkWatch watch(cfg.get());
  // First a synchronous start, then a yielding one. The comma expression sets the yield policy
  // before the machine is made, and each machine ends with its turn of the loop.
  for (auto const mode : {0, 1}) {
    auto sm = mode ? (yieldAlways(), start(async())) : startSync();
    runUntilIdle();
    EXPECT_TRUE(sm->ready());
    mapper->treeIdToVrfIdIs(tree("A-unused"), VrfId(4));  // an event naming the unused tree
    // VRF 7 never had an interface; deleting it must leave the mark alone.
    intfDel(7);
    EXPECT_FALSE(cfg->markedForDeletion());
  }
  EXPECT_TRUE(watch.marks.empty()) << "markedForDeletion was never written true";
  auto const sm = startSync();
  ASSERT_EQ(sm->groupByAttr0().count(TableId(10)), 1u);
  // The group kept for a tunnel holds its trees in use only, so the unused tree is missing
  // although the mapper lists both.
  EXPECT_EQ(sm->groupByAttr0().at(TableId(10)).coll, std::set<MulticastTreeId>{tree("B-used")});
}

TEST_F(MvpnTunnelConfigTest, ATunnelEntryThatGoesReplaysItsTreesAndEndsMarked) {
  intfIs(1);
  treeOf(10, "T1");
  treeOf(10, "T2");
  vrfOf("T1", 1);
  vrfOf("T2", 1);
  auto sm = startSync();
  ASSERT_FALSE(marked(10));
  // The whole entry goes at once, with no event per tree. The machine has to withdraw T1 and T2
  // itself, or its group would keep them and the tunnel would seem in use.
  mapper->tunnelIdToTreeIdCollDel(TableId(10));
  EXPECT_TRUE(marked(10));
  EXPECT_TRUE(sm->groupByAttr0().empty());
}

TEST_F(MvpnTunnelConfigTest, DestroyingTheMachineLeavesEveryMark) {
  intfIs(1);
  treeOf(10, "T1");
  vrfOf("T1", 1);
  // T2 has no VRF, so tunnel 20 is out of use and its configuration starts out marked, giving one
  // mark of each value to preserve.
  treeOf(20, "T2");
  configDir->mcastTunnelConfigIs(mpls(20));
  auto sm = startSync();
  ASSERT_FALSE(marked(10));
  ASSERT_TRUE(marked(20));
  sm = nullptr;
  // With no machine left, losing the interface must not mark tunnel 10.
  intfDel(1);
  EXPECT_FALSE(marked(10));
  EXPECT_TRUE(marked(20));
}

TEST_F(MvpnTunnelConfigTest, AYieldingStartMarksWhatASynchronousOneDoes) {
  // Tunnels 10, 11 and 12 get two trees each, one in VRF 1 and one in VRF 2: tunnel 10 has T0 in
  // VRF 2 and T3 in VRF 1. Configurations 50 to 55 belong to no tunnel of the mapper.
  for (int i = 0; i < 6; ++i) {
    auto const t = fmt::format("T{}", i);
    treeOf(10 + i % 3, t.c_str());
    vrfOf(t.c_str(), i % 2 ? 1 : 2);
    configDir->mcastTunnelConfigIs(mpls(50 + i));
  }
  intfIs(1);
  yieldAlways();
  auto sm = start(async());
  EXPECT_EQ(config(10), nullptr) << "the scans run in tasks";
  intfIs(2);  // during the first pass: no event, the second pass covers it
  runUntilIdle();
  EXPECT_TRUE(sm->ready());
  for (std::uint64_t t : {10, 11, 12}) EXPECT_FALSE(marked(t)) << t;
  for (std::uint64_t t = 50; t < 56; ++t) EXPECT_TRUE(marked(t)) << t;
}

TEST_F(MvpnTunnelConfigTest, ANullInputIsAnAssertion) {
  EXPECT_THROW(MvpnTunnelConfigSm::MvpnTunnelConfigSmIs(mapper, nullptr, configDir, sync()), Zel::AssertionFailure);
}

// The chain: the mapper fills the maps, the marking keeps the configuration, the review after reload removes an
// unused MPLS configuration only once it is marked.
TEST_F(MvpnTunnelConfigTest, ATunnelMvpnUsesBeforeAnyRouteKeepsItsConfigurationUntilMarked) {
  auto ls = Fanorel::LocalStatus::LocalStatusIs();
  auto configs = Vorn::make<Multicast::Tunnel::ConfigDirColl>();
  configs->tunnelConfigDirIs(configDir);
  auto statusDir = Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("vpnStatus");
  ribIs("T1", 10);
  route(1, "239.1.1.1", "T1");
  intfIs(1);
  // Started first, so the maps are already filled when the configuration machine makes its scan.
  auto mapperSm = Fanorel::MvpnMapperSm::MvpnMapperSmIs(encap, rib, mapper, sync());
  auto sm = startSync();
  ASSERT_NE(config(10), nullptr);
  auto review = Fanorel::Tunnel::TunnelConfigReviewSm::TunnelConfigReviewSmIs(ls, configs, statusDir, scheduler);
  // Reaching this stage lets the review begin; its work runs on the scheduler, hence the loop run
  // that follows.
  ls->reloadStatusIs()->stageIs(Fanorel::MrouteReloadStage::tablesInitialized);
  runUntilIdle();
  ASSERT_NE(config(10), nullptr) << "no route uses the tunnel yet, MVPN does: the configuration stays";
  EXPECT_FALSE(marked(10));
  // Losing the interface only marks the configuration; the review then removes it, as no route
  // uses it.
  intfDel(1);
  runUntilIdle();
  EXPECT_EQ(config(10), nullptr) << "marked and unused: removed";
}
