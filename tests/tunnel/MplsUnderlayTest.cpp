/*
 * Tests the machine that turns a new version of a tunnel's status into dirty marks. It goes from
 * the tunnel to its trees in the mapper, from each tree to a VRF id, then to the VRF's name and
 * its change set; VLANs of the tunnel's route interfaces are marked in the local status's own
 * change set. A mark needs a ready mapper, a non-zero version and a configuration for the tunnel.
 * The mapper is no argument of the factory, so the fixture puts one in the local status before any
 * machine is made.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "log/Toggle.h"
#include "nivo/IntfIdKinds.h"
#include "state/local/LocalStatus.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "tumo/EventLoop.h"
#include "tunnel/MplsMiraUnderlaySm.h"
#include "zel/Assert.h"

using Fanorel::MplsMiraUnderlaySm;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::MulticastTreeId;
using TableId = ::Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

namespace {

TunnelId mpls(std::uint64_t v) { return TunnelId::fromMpls(TableId(v)); }

// The marks of one change set.
class Marks : public Fanorel::DirtyChangeHandler {
 public:
  // Marks arrive only after notification is switched on, so the recorder sees what is marked from
  // its construction onwards.
  explicit Marks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {
    notificationActiveIs(true);
  }
  void handleMcastTunnelDirty(L3::VrfName const &vrf, TunnelId const &t) override {
    // Keeps the VRF name with the tunnel, so a mark that carries the wrong name is noticed even in
    // the right change set.
    tunnels.emplace_back(vrf.stringValue(), t);
  }
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.push_back(v.value()); }
  std::vector<std::pair<std::string, TunnelId>> tunnels;
  std::vector<std::uint16_t> vlans;
};

class MplsUnderlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Toggle::reset();
    statusDirs->tunnelStatusDirIs(statusDir);
    // Creates the mapper in a state that is not ready; each test fills it and decides itself when
    // readiness comes.
    mapper = ls->mvpnMapperIs(nullptr, nullptr);
    vrfIs(1, "red");
    vrfIs(2, "blue");
  }
  void TearDown() override { Toggle::reset(); }

  // With changeSet false the id still resolves to a name, but no change set exists for that name
  // and no recorder is added.
  void vrfIs(int id, std::string const &name, bool changeSet = true) {
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(id), name));
    if (!changeSet) return;
    auto cs = Vorn::make<Fanorel::DirtyChangeSet>();
    ls->afStatus(Nivo::AddressFamily::ipv4)->dirtyChangeSetRootIs()->l3ChangeSetIs(L3::VrfName(name), cs);
    marks.emplace(name, Vorn::make<Marks>(cs));
  }
  // Tunnel t carries `tree`, which VRF `vrf` uses; the tunnel is configured.
  void treeIs(std::uint64_t t, char const *tree, int vrf) {
    // Trees add up: calling this again with the same t gives the tunnel a further tree and leaves
    // the earlier ones.
    mapper->tunnelIdToTreeIdCollIs(TableId(t))->keyCollIs(MulticastTreeId(tree));
    mapper->treeIdToVrfIdIs(MulticastTreeId(tree), VrfId(vrf));
    configDir->mcastTunnelConfigIs(mpls(t));
  }
  Vorn::Ptr<MplsMiraUnderlaySm> make() {
    return MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(statusDirs, configDir, names, ls);
  }
  // Returns the live list, so later marks show through it. For a VRF registered without a change
  // set, at() throws.
  std::vector<std::pair<std::string, TunnelId>> const &tunnelsOf(std::string const &vrf) {
    return marks.at(vrf)->tunnels;
  }

  Vorn::Ptr<Fanorel::LocalStatus> ls = Fanorel::LocalStatus::LocalStatusIs();
  Vorn::Ptr<Multicast::Tunnel::StatusDirColl> statusDirs = Vorn::make<Multicast::Tunnel::StatusDirColl>();
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> statusDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("vpnStatus");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> configDir =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("vpn");
  Vorn::Ptr<Vrf::VrfIdMap::Status> names = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Routing::Multicast::MvpnMapper> mapper;
  std::map<std::string, Vorn::Ptr<Marks>> marks;
};

}  // namespace

TEST_F(MplsUnderlayTest, NothingIsMarkedUntilTheMapperIsReadyThenEveryVersionedConfiguredTunnel) {
  treeIs(10, "T1", 1);
  treeIs(20, "T2", 2);
  statusDir->tunnelStatusIs(mpls(10))->versionIs(3);
  statusDir->tunnelStatusIs(mpls(20));  // version 0: just created
  // Tunnel 30 carries red's tree and has a version, so the missing configuration is the only thing
  // that can keep it from being marked.
  mapper->tunnelIdToTreeIdCollIs(TableId(30))->keyCollIs(MulticastTreeId("T1"));
  statusDir->tunnelStatusIs(mpls(30))->versionIs(1);  // no configuration
  auto sm = make();
  // Versions 3 and 4 both fall before readiness. The scan that readiness starts looks at the
  // present state, so tunnel 10 is marked once, not twice.
  statusDir->tunnelStatus(mpls(10))->versionIs(4);
  EXPECT_TRUE(tunnelsOf("red").empty()) << "the mapper is not ready";
  mapper->readyIs(true);
  EXPECT_EQ(tunnelsOf("red"), (std::vector<std::pair<std::string, TunnelId>>{{"red", mpls(10)}}));
  EXPECT_TRUE(tunnelsOf("blue").empty());
  statusDir->tunnelStatus(mpls(20))->versionIs(1);  // its first non-zero version
  EXPECT_EQ(tunnelsOf("blue").size(), 1u);
  configDir->tunnelConfigDel(mpls(10));
  statusDir->tunnelStatus(mpls(10))->versionIs(5);
  EXPECT_EQ(tunnelsOf("red").size(), 1u) << "without configuration no mark";
  mapper->readyIs(false);
  // Not marked now, but not lost either: the next rescan finds tunnel 20 with a non-zero version
  // and adds its second mark.
  statusDir->tunnelStatus(mpls(20))->versionIs(2);
  EXPECT_EQ(tunnelsOf("blue").size(), 1u);
  mapper->readyIs(true);  // each return to ready rescans
  EXPECT_EQ(tunnelsOf("blue").size(), 2u);
}

// A tunnel's trees in tree order; a tree whose VRF has no change set, or whose VRF name is longer than a VRF name
// may be, marks nothing, the other trees are still marked.
TEST_F(MplsUnderlayTest, EachTreesVrfIsMarkedOnceAndBadTreesAreSkipped) {
  vrfIs(3, "nochangeset", false);
  vrfIs(4, std::string(101, 'x'), false);
  // The two trees that cannot be marked, B and C, stand between blue's A and red's D, so red's
  // mark proves that the loop went on past them.
  treeIs(10, "A", 2);
  treeIs(10, "B", 3);
  treeIs(10, "C", 4);
  treeIs(10, "D", 1);
  // This tree has no VRF id at all and is passed over without being counted as a drop.
  mapper->tunnelIdToTreeIdCollIs(TableId(10))->keyCollIs(MulticastTreeId("E-unmapped"));
  mapper->readyIs(true);
  auto sm = make();
  statusDir->tunnelStatusIs(mpls(10))->versionIs(1);
  EXPECT_EQ(tunnelsOf("blue").size(), 1u);
  EXPECT_EQ(tunnelsOf("red").size(), 1u);
  // Only tree C adds to the count; the missing change set of B and the unmapped tree do not.
  EXPECT_EQ(sm->drops(), 1u) << "the 101-byte VRF name";
}

TEST_F(MplsUnderlayTest, VlansOfTheTunnelsRouteInterfacesAreMarkedPerTreeWithOism) {
  treeIs(10, "T1", 1);
  treeIs(10, "T2", 2);
  auto keys = mapper->tunnelIdToRouteIntfKeysIs(TableId(10));
  Routing::Multicast::MvpnRouteKey const rk(Nivo::IpGenAddr("10.0.0.1"), Nivo::IpGenAddr("239.1.1.1"));
  // One interface is VLAN 100, the other a routed port of the same route, so the expected VLANs
  // come from the first key alone.
  keys->keyCollIs({VrfId(1), Routing::Multicast::MvpnRouteIntfKey(rk, Nivo::VlanIntfId::vlanIdToIntfId(100))});
  keys->keyCollIs({VrfId(1), Routing::Multicast::MvpnRouteIntfKey(rk, Nivo::IntfId("Ethernet1"))});
  mapper->readyIs(true);
  // Listens to the local status's own change set, which is separate from the per-VRF sets that
  // receive the tunnel marks.
  Marks local(ls->dirtyChangeSet());
  auto sm = make();
  statusDir->tunnelStatusIs(mpls(10))->versionIs(1);
  // Two trees times one VLAN gives 100 twice; repeats are not merged.
  EXPECT_EQ(local.vlans, (std::vector<std::uint16_t>{100, 100})) << "once per tree; the routed port marks nothing";

  // Switched off while the machine is running: the toggle takes effect with the next version and
  // needs no new machine.
  Toggle::overrideIs("OismMplsTunnel", false);
  local.vlans.clear();
  statusDir->tunnelStatus(mpls(10))->versionIs(2);
  EXPECT_TRUE(local.vlans.empty());
  // One mark for version 1 and one for version 2.
  EXPECT_EQ(tunnelsOf("red").size(), 2u) << "tunnels are still marked";
}

TEST_F(MplsUnderlayTest, AbsentInputsMarkNothing) {
  treeIs(10, "T1", 1);
  // The mapper is ready and the tunnel has a version and a configuration, so an absent input is
  // all that can prevent a mark.
  mapper->readyIs(true);
  statusDir->tunnelStatusIs(mpls(10))->versionIs(1);
  auto sm = MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(statusDirs, nullptr, nullptr, ls);
  statusDir->tunnelStatus(mpls(10))->versionIs(2);
  // Here only the VRF names are absent: the tunnel passes the configuration check, but its VRF id
  // cannot be turned into a name.
  auto other = MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(statusDirs, configDir, nullptr, ls);
  statusDir->tunnelStatus(mpls(10))->versionIs(3);
  // Without a local status there is no mapper to take readiness from, so the machine stays
  // uninitialized.
  auto none = MplsMiraUnderlaySm::MplsMiraUnderlaySmIs(nullptr, configDir, names, nullptr);
  EXPECT_FALSE(none->initialized());
  EXPECT_TRUE(tunnelsOf("red").empty());
}

TEST_F(MplsUnderlayTest, ReadinessComesFromTheHeldMapperTheMarkingFromTheCurrentOne) {
  treeIs(10, "T1", 1);
  auto sm = make();
  auto fresh = Vorn::make<Routing::Multicast::MvpnMapper>(nullptr, nullptr);
  // The machine and the fixture still hold the first mapper; only the local status changes over.
  ls->mvpnMapperDel();
  ls->mvpnMapperIs(nullptr, names);  // the local status now holds another mapper
  // In the new mapper tunnel 10 leads through T9 to blue, in the held one through T1 to red, so
  // the VRF that gets marked tells which mapper was read.
  ls->mvpnMapper()->tunnelIdToTreeIdCollIs(TableId(10))->keyCollIs(MulticastTreeId("T9"));
  ls->mvpnMapper()->treeIdToVrfIdIs(MulticastTreeId("T9"), VrfId(2));
  statusDir->tunnelStatusIs(mpls(10))->versionIs(1);
  mapper->readyIs(true);  // the held one
  EXPECT_TRUE(tunnelsOf("red").empty());
  EXPECT_EQ(tunnelsOf("blue").size(), 1u) << "the current mapper's trees";
  // This third mapper is not the one in the local status; handing it to the machine changes only
  // where readiness comes from.
  sm->mvpnMapperIs(fresh);
  EXPECT_FALSE(sm->initialized()) << "another mapper: its readiness";
  fresh->readyIs(true);
  EXPECT_TRUE(sm->initialized());
  sm->mvpnMapperIs(nullptr);
  EXPECT_TRUE(sm->initialized()) << "no mapper: initialized keeps its value";
  EXPECT_EQ(sm->mvpnMapper(), nullptr);
}
