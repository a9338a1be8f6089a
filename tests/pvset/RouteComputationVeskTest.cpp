// The Vesk route computation end to end, from the MFIB intake through the review: the first
// computation and an unchanged entry are full; added and removed forwarding interfaces are applied
// incrementally through the OIF-index cache; removed side and accepting interfaces, flag changes
// and silently re-assigned indexes fall back to the full start; the entry-less shortcut; the
// iterator error; the static-fastdrop build's filter; GRE tunnel interfaces.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PvSetFixture.h"
#include "RouteComputationWorld.h"
#include "pvset/RouteComputationVesk.h"
#include "state/dirty/DirtyInfo.h"
#include "trace/Flitlog.h"

namespace PvSetTest {
namespace {

using Fanorel::DirtyInfo;
using Fanorel::Mroute;
using RouteComputationWorld::OifIndex;
using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

constexpr std::uint8_t fwd = IntfFlag::forward;
constexpr std::uint8_t acc = IntfFlag::accept;

std::set<std::string> members(Vorn::PtrConst<Fanorel::OifSet> const &s) {
  std::set<std::string> out;
  if (s)
    for (PortVlan const &m : s->pvSet()) out.insert(fmt::format("{}:{}", m.port.stringValue(), m.outLif));
  return out;
}
std::uint64_t vlanBits(std::initializer_list<std::uint16_t> vlans) {
  std::uint64_t bits = 0;
  for (auto v : vlans) bits |= DirtyInfo::vlanBit(Bridging::VlanIdOrNone(v));
  return bits;
}

class GreBuilder : public Fanorel::TunnelBuilderBase {
 public:
  GreBuilder() : Fanorel::TunnelBuilderBase(Multicast::Tunnel::TunnelType::gre) {}
  void expand(Vorn::Ptr<Fanorel::MiraPvDirector> const &d, Fanorel::L2TunnelVlan const &t) override {
    tunnels.push_back(t.tunnel);
    d->mergePvSet(pvSet({PortVlan(intf("Ethernet9"), 5000)}), true);
  }
  std::vector<Multicast::Tunnel::TunnelId> tunnels;
};

// VLAN 10 (accepting, one port), 20, 30 and 40 with ports, behind OIF indexes 1 to 4; VLAN 50
// without an index. One VRF "red" of the Vesk form computing incrementally.
class RouteComputationVeskTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    w.vlanIs(10, {"Ethernet1"});
    w.vlanIs(20, {"Ethernet2", "Ethernet3"});
    w.vlanIs(30, {"Ethernet4", "Ethernet5"});
    w.vlanIs(40, {"Ethernet6", "Port-Channel1"});
    w.vlanIs(50, {"Ethernet7"});
    w.lagIs(intf("Port-Channel1"), {"Ethernet11", "Ethernet12"});
    for (OifIndex i = 1; i <= 4; ++i) w.oifIndexIs(i, vlanIntf(static_cast<std::uint16_t>(10 * i)));
    traceOn("Mira::MrouteTableReview", 9);
  }

  World::Vrf &red() { return redVrf ? *redVrf : *(redVrf = &w.vrfIs("red", World::Form::vesk, true)); }
  Vorn::Ptr<Mroute> publish(std::map<OifIndex, std::uint8_t> const &intfs) {
    traces.clear();
    w.entryIs(red(), key, intfs);
    w.runUntilIdle();
    return red().route(key);
  }
  // An entry through the tunnel interfaces Tunnel1 (VLAN 90), Tunnel2 (no VLAN) and its incoming
  // Tunnel3 (VLAN 91), besides VLAN 20.
  Vorn::Ptr<Mroute> publishGreEntry() {
    w.intfVlanIdTable->internalVlanIdIs(intf("Tunnel1"), Bridging::VlanIdOrNone(90));
    w.intfVlanIdTable->internalVlanIdIs(intf("Tunnel3"), Bridging::VlanIdOrNone(91));
    w.oifIndexIs(5, intf("Tunnel1"));
    w.oifIndexIs(6, intf("Tunnel2"));
    w.oifIndexIs(7, intf("Tunnel3"));
    return publish({{7, acc}, {2, fwd}, {5, fwd}, {6, fwd}});
  }
  std::size_t tracedCount(std::string const &text) const {
    return static_cast<std::size_t>(
        std::count_if(traces.begin(), traces.end(), [&](std::string const &t) { return t.find(text) != t.npos; }));
  }
  // Interfaces the walk visited in the last run.
  std::size_t walked() const { return tracedCount("VRF: red Interface: "); }

  World w;
  World::Vrf *redVrf = nullptr;
  RouteKey const key = sgKey();
};

TEST_F(RouteComputationVeskTest, FirstComputationAndAnUnchangedEntryAreFullAnAddedInterfaceIsWalkedAlone) {
  auto route = publish({{1, acc}, {2, fwd}});
  ASSERT_TRUE(route && route->oifSet());
  EXPECT_FALSE(route->optimizeStatus());
  EXPECT_TRUE(traced("(): Layer 2 likely dirty"));
  EXPECT_EQ(members(route->oifSet()), (std::set<std::string>{"Ethernet2:20", "Ethernet3:20"}));
  EXPECT_EQ(route->oifIndexIntfIdCache().size(), 2u);

  route = publish({{1, acc}, {2, fwd}, {3, fwd}});
  EXPECT_TRUE(route->optimizeStatus());
  EXPECT_EQ(walked(), 1u);  // Vlan30 only
  EXPECT_EQ(members(route->oifSet()),
            (std::set<std::string>{"Ethernet2:20", "Ethernet3:20", "Ethernet4:30", "Ethernet5:30"}));
  EXPECT_EQ(route->vlanFilter(), vlanBits({10, 20, 30}));
  // The VLAN-port word keeps the bits of the members it was seeded with.
  for (auto const &[vlan, port] : {std::pair{20, "Ethernet2"}, std::pair{30, "Ethernet4"}})
    EXPECT_TRUE(route->vlanPortFilter() & DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(vlan), intf(port))) << port;
  EXPECT_EQ(route->oifIndexIntfIdCache(3), vlanIntf(30));
  EXPECT_EQ(route->lastSeenVeskRoute(), red().vesk->route(key));

  // The same entry again (a VLAN change would bring it here): full.
  traces.clear();
  red().mira->markMrouteDirty(route);
  red().mira->doKickReview();
  w.runUntilIdle();
  EXPECT_FALSE(route->optimizeStatus());
  EXPECT_EQ(walked(), 3u);
}

TEST_F(RouteComputationVeskTest, ARemovedForwardingInterfacePrunesItsVlanThroughTheCache) {
  publish({{1, acc}, {2, fwd}, {3, fwd}});
  auto const route = publish({{1, acc}, {3, fwd}});
  EXPECT_TRUE(route->optimizeStatus());
  EXPECT_EQ(walked(), 0u);
  EXPECT_TRUE(traced("(): VRF: red delete oif Vlan20, vlanId 20"));
  EXPECT_EQ(members(route->oifSet()), (std::set<std::string>{"Ethernet4:30", "Ethernet5:30"}));
  EXPECT_FALSE(route->oifIndexIntfIdCache().has(2));
  EXPECT_EQ(route->vlanFilter(), vlanBits({10, 30}));
  for (char const *p : {"Ethernet4", "Ethernet5"})
    EXPECT_TRUE(route->vlanPortFilter() & DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(30), intf(p))) << p;
}

// The VLAN-port word of an incremental computation after a removal holds what a full one records:
// the bits of the members left, not those of the removed VLAN's members, so a later change of a
// removed member's VLAN port leaves the route alone.
TEST_F(RouteComputationVeskTest, ARemovedVlansMembersTakeTheirVlanPortBitsAlong) {
  auto const vlanPort = [](std::uint16_t v, char const *p) {
    return DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(v), intf(p));
  };
  publish({{1, acc}, {2, fwd}, {3, fwd}});
  auto const route = publish({{1, acc}, {3, fwd}});
  ASSERT_TRUE(route->optimizeStatus());
  std::uint64_t const left = vlanPort(30, "Ethernet4") | vlanPort(30, "Ethernet5");
  EXPECT_EQ(route->vlanPortFilter(), left);

  char const *const gone = (vlanPort(20, "Ethernet2") & left) ? "Ethernet3" : "Ethernet2";
  ASSERT_FALSE(vlanPort(20, gone) & left);
  std::uint32_t const version = route->version();
  red().mira->doMarkVlanPortDirty(Bridging::VlanIdOrNone(20), intf(gone));
  w.runUntilIdle();
  EXPECT_EQ(route->version(), version) << "recomputed for " << gone;
  red().mira->doMarkVlanPortDirty(Bridging::VlanIdOrNone(30), intf("Ethernet4"));
  w.runUntilIdle();
  EXPECT_EQ(route->version(), version + 1);
}

// Removing the accepting interface or one that holds a side set falls back to the full start,
// with the side state cleared first (and the FRR VLAN kept as the previous one).
TEST_F(RouteComputationVeskTest, ARemovedAcceptingOrSideInterfaceForcesTheFullStart) {
  struct Case {
    char const *name;
    std::map<OifIndex, std::uint8_t> before, after;
  } const cases[] = {
      {"accept", {{1, acc}, {2, fwd}, {3, acc}}, {{2, fwd}, {3, acc}}},
      {"notify only", {{1, acc}, {2, fwd}, {4, IntfFlag::notify}}, {{1, acc}, {2, fwd}}},
      {"static fastdrop", {{1, acc}, {2, fwd}, {4, IntfFlag::persistentFastdrop}}, {{1, acc}, {2, fwd}}},
      {"frr", {{1, acc}, {2, fwd}, {4, IntfFlag::frr}}, {{1, acc}, {2, fwd}}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    red().vesk->routeDel(key);
    w.runUntilIdle();
    publish(c.before);
    auto const route = publish(c.after);
    EXPECT_FALSE(route->optimizeStatus());
    EXPECT_TRUE(traced("Turning optimize off"));
    EXPECT_EQ(route->notifyingVlanIdValue(), 0);
    EXPECT_FALSE(route->notifyOifSet());
    EXPECT_EQ(route->staticFastdropVlanIdValue(), 0);
    EXPECT_FALSE(route->staticFastdropOifSet());
    EXPECT_EQ(route->frrVlanIdValue(), 0);
    EXPECT_FALSE(route->frrOifSet());
    if (std::string(c.name) == "frr") {
      EXPECT_EQ(route->prevFrrValue(), 40);
    }
  }
}

// The differences carry only changed flag bits: an interface that stays with other flags (here
// the accepting one gaining noRpf) is not applied incrementally.
TEST_F(RouteComputationVeskTest, AnInterfaceKeptWithOtherFlagsForcesTheFullStart) {
  publish({{1, acc}, {2, fwd}});
  auto const route = publish({{1, acc | IntfFlag::noRpf}, {2, fwd}});
  EXPECT_FALSE(route->optimizeStatus());
  EXPECT_TRUE(traced("(): interface flags changed"));
  EXPECT_TRUE(route->noRpf());
}

TEST_F(RouteComputationVeskTest, SilentlyReassignedIndexesForceTheFullStartTracedOnce) {
  publish({{1, acc}, {2, fwd}, {3, fwd}});
  w.vlanIs(60, {"Ethernet8"});
  w.oifIndexIs(2, vlanIntf(50));  // no route change tells
  w.oifIndexIs(3, vlanIntf(60));
  auto const route = publish({{1, acc}, {2, fwd}, {3, fwd}, {4, fwd}});
  EXPECT_FALSE(route->optimizeStatus());
  EXPECT_EQ(tracedCount("(): Detected silent mapping change"), 1u);
  EXPECT_EQ(members(route->oifSet()),
            (std::set<std::string>{"Ethernet6:40", "Port-Channel1:40", "Ethernet7:50", "Ethernet8:60"}));
  EXPECT_EQ(route->oifIndexIntfIdCache(2), vlanIntf(50));
}

// An accept-only interface re-assigned silently: the seeded accepting interface would be stale.
TEST_F(RouteComputationVeskTest, ASilentlyReassignedAcceptingIndexIsNoticedToo) {
  publish({{1, acc}, {2, fwd}});
  w.oifIndexIs(1, vlanIntf(50));
  auto const route = publish({{1, acc}, {2, fwd}, {3, fwd}});
  EXPECT_FALSE(route->optimizeStatus());
  EXPECT_EQ(route->acceptingIntfId(), vlanIntf(50));
  EXPECT_EQ(route->acceptingVlanIdValue(), 50);
}

TEST_F(RouteComputationVeskTest, ARouteWithoutEntryIsBuiltWithoutWalkKeepingItsCache) {
  red();
  auto const route = red().table->mrouteIs(key);
  route->oifIndexIntfIdCacheIs(7, vlanIntf(20));
  route->acceptingVlanIdValueIs(10);
  traces.clear();
  auto const result = Fanorel::computePortVlanSetMrouteVesk(*red().mira, *w.root, route, true);
  EXPECT_TRUE(result.changed);  // it had no output set
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(walked(), 0u);
  ASSERT_TRUE(route->oifSet());
  EXPECT_TRUE(route->oifSet()->pvSet().empty());
  EXPECT_EQ(route->acceptingVlanIdValue(), 0);
  EXPECT_EQ(route->oifIndexIntfIdCache(7), vlanIntf(20));
  EXPECT_EQ(route->lastSeenVeskRoute(), Vesk::Multicast::Fib::Route());
  EXPECT_TRUE(route->optimizeStatus());  // the reviewer's switch, untouched by any test
  EXPECT_EQ(route->version(), 1u);
}

// A failed walk leaves the route's output, tunnel state and version as they were, dirty, counted
// as a failed recomputation; the retry the review makes is full.
TEST_F(RouteComputationVeskTest, AnIteratorErrorLeavesTheRouteAsItWasAndTheRetryIsFull) {
  auto const route = publish({{1, acc}, {2, fwd}});
  auto const oifSet = route->oifSet();
  std::uint32_t const version = route->version();
  auto const &table = *red().table;
  std::uint64_t const unchanged = table.noChangeRecomputations();
  std::uint64_t const failed = table.failedRecomputations();

  w.entryIs(red(), key, {{1, acc}, {2, fwd}, {3, fwd}});
  red().vesk->iteratorErrorInjectIs(1);
  red().mira->doRefreshPortVlanSet(route);
  EXPECT_TRUE(traced("Iterator error inside add loop"));
  EXPECT_EQ(route->oifSet(), oifSet);
  EXPECT_TRUE(route->tunnelPvSet().empty());
  EXPECT_EQ(route->version(), version);
  EXPECT_TRUE(route->dirty());
  EXPECT_EQ(route->lastSeenVeskRoute(), Vesk::Multicast::Fib::Route());
  EXPECT_EQ(table.failedRecomputations(), failed + 1);
  EXPECT_EQ(table.noChangeRecomputations(), unchanged);

  traces.clear();
  w.runUntilIdle();
  EXPECT_FALSE(route->dirty());
  EXPECT_FALSE(route->optimizeStatus());
  EXPECT_EQ(walked(), 3u);
  EXPECT_EQ(members(route->oifSet()),
            (std::set<std::string>{"Ethernet2:20", "Ethernet3:20", "Ethernet4:30", "Ethernet5:30"}));
}

// The static-fastdrop build's own filter (here the LAG of its VLAN) joins the route's filter in
// this form; the Pelgar form keeps only the VLAN.
TEST_F(RouteComputationVeskTest, TheStaticFastdropBuildsFilterJoinsTheRoutesFilter) {
  std::map<OifIndex, std::uint8_t> const entry = {{1, acc}, {2, fwd}, {4, IntfFlag::persistentFastdrop}};
  auto const route = publish(entry);
  ASSERT_TRUE(route->staticFastdropOifSet());
  EXPECT_EQ(route->staticFastdropVlanIdValue(), 40);
  EXPECT_TRUE(route->lagFilter() & DirtyInfo::lagBit(intf("Port-Channel1")));

  auto &pelgar = w.vrfIs("blue", World::Form::pelgar, true);
  w.entryIs(pelgar, key, entry);
  w.runUntilIdle();
  auto const twin = pelgar.route(key);
  ASSERT_TRUE(twin && twin->staticFastdropOifSet());
  EXPECT_FALSE(twin->lagFilter() & DirtyInfo::lagBit(intf("Port-Channel1")));
}

TEST_F(RouteComputationVeskTest, GreTunnelInterfacesOtherThanTheIifReachTheDirector) {
  traceOn("Mira", 6);
  w.config->greMcastSupportedIs(true);
  auto const gre = Vorn::make<GreBuilder>();
  w.root->pvDirector()->tunnelBuilderIs(gre);
  // Every GRE tunnel interface but the incoming one is announced at level 6, before its VLAN is known.
  std::vector<std::pair<int, std::string>> greLines;
  Vorn::Platform::debugSinkIs([&](Vorn::DebugRecord const &r) {
    if (r.text.find("GreTunnelIntf") != std::string::npos) greLines.emplace_back(r.level, r.text);
  });
  Flitlog::clear();
  auto const route = publishGreEntry();
  EXPECT_EQ(gre->tunnels,
            std::vector<Multicast::Tunnel::TunnelId>{Multicast::Tunnel::TunnelId::fromGreIntf(intf("Tunnel1"))});
  ASSERT_EQ(greLines.size(), 3u);
  EXPECT_EQ(greLines[0], (std::pair<int, std::string>{6, " Adding GreTunnelIntf to pvSet: Tunnel1"}));
  EXPECT_EQ(greLines[1], (std::pair<int, std::string>{6, " Adding GreTunnelIntf to pvSet: Tunnel2"}));
  EXPECT_EQ(greLines[2].second, " GreTunnelIntf Not added to pvSet because vid is 0: Tunnel2");
  std::vector<std::pair<int, std::string>> ringLines;
  for (auto const &l : Flitlog::lines())
    if (l.text.find("GreTunnelIntf") != std::string::npos) ringLines.emplace_back(l.level, l.text);
  EXPECT_EQ(ringLines, (std::vector<std::pair<int, std::string>>{{6, " Adding GreTunnelIntf to pvSet: Tunnel1"},
                                                                 {6, " Adding GreTunnelIntf to pvSet: Tunnel2"}}));
  EXPECT_EQ(members(route->oifSet()), (std::set<std::string>{"Ethernet2:20", "Ethernet3:20", "Ethernet9:5000"}));
}

// The same step as the route state's own operation: the tunnels of the route's Vesk entry go to
// the root's PV director, the iif's never, one without internal VLAN only traced.
TEST_F(RouteComputationVeskTest, TheRouteStatesGreStepCollectsTheEntrysTunnelsInTheRootsDirector) {
  traceOn("Mira", 6);
  auto const route = publishGreEntry();
  auto const pvd = Fanorel::miraPvDirectorFactory();
  w.miraRoot->info()->pvDirectorIs(pvd);
  traces.clear();

  red().mira->doMaybeAddGreTunnelPvSet(w.miraRoot, route);
  std::vector<Fanorel::L2TunnelVlan> const collected(pvd->tunnel().begin(), pvd->tunnel().end());
  EXPECT_EQ(collected, (std::vector<Fanorel::L2TunnelVlan>{
                           {Multicast::Tunnel::TunnelId::fromGreIntf(intf("Tunnel1")), Bridging::VlanId(90)}}));
  EXPECT_EQ(traces, (std::vector<std::string>{"doMaybeAddGreTunnelPvSet", " Adding GreTunnelIntf to pvSet: Tunnel1",
                                              " Adding GreTunnelIntf to pvSet: Tunnel2",
                                              " GreTunnelIntf Not added to pvSet because vid is 0: Tunnel2"}));

  // A route the MFIB does not hold contributes no tunnel.
  pvd->tunnelDelAll();
  auto const stray = red().table->mrouteIs(RouteKey(Nivo::IpGenAddr("10.9.9.9"), Nivo::IpGenAddr("239.9.9.9")));
  red().mira->doMaybeAddGreTunnelPvSet(w.miraRoot, stray);
  EXPECT_EQ(pvd->tunnel().size(), 0u);
}

}  // namespace
}  // namespace PvSetTest
