// The Pelgar route computation end to end, from the MFIB intake through the review's
// doRefreshPortVlanSet to the published route: members, to-CPU, fix-up stamps, side sets, FRR
// marks, fastdrop sets and filter coverage of one rich route; the version and the recomputation
// counts; the incremental path against the full one; and the mended readings (noRpf interface
// without a VLAN, iterator error, whole-value comparison, fallback to the full start, GRE tunnels).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PvSetFixture.h"
#include "RouteComputationWorld.h"
#include "pvset/MiraRootView.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;
using Fanorel::DirtyInfo;
using Fanorel::Mroute;

// These tests write MFIB entries and VLAN state into one simulated world, run its queued work
// until idle, then read back what the computation left on the route. Interface maps are keyed by
// output interface index and hold flag bits, so fwd and acc can be combined on one interface. A
// test that needs a second computation changes an input or marks the route dirty and runs the
// world again. Counters and versions are therefore read beforehand and compared as differences.
constexpr std::uint8_t fwd = IntfFlag::forward;
constexpr std::uint8_t acc = IntfFlag::accept;

// Renders each member as "port:outLif", for example "Ethernet2:20", into a sorted set, so
// iteration order does not matter. Flags and FRR marks are left out: two sets that differ only in
// to-CPU give equal results here, which is why flags are checked separately.
std::set<std::string> members(Fanorel::PortVlanSet const &s) {
  std::set<std::string> out;
  for (PortVlan const &m : s) out.insert(fmt::format("{}:{}", m.port.stringValue(), m.outLif));
  return out;
}
// A null set reads as empty, so a comparison with an empty result cannot tell a missing set from
// one without members. Assert the pointer first where that matters.
std::set<std::string> members(Vorn::PtrConst<Fanorel::OifSet> const &s) {
  return s ? members(s->pvSet()) : std::set<std::string>{};
}
// ORs the filter bits of several VLANs into one word. With 64 bits for up to 4094 VLAN ids some
// VLANs must share a bit, so a set bit shows that a VLAN may be covered, not that it alone is.
std::uint64_t vlanBits(std::initializer_list<std::uint16_t> vlans) {
  std::uint64_t bits = 0;
  for (auto v : vlans) bits |= DirtyInfo::vlanBit(Bridging::VlanIdOrNone(v));
  return bits;
}

// A GRE tunnel builder: every GRE tunnel contributes one out-LIF member and a version.
class GreBuilder : public Fanorel::TunnelBuilderBase {
 public:
  GreBuilder() : Fanorel::TunnelBuilderBase(Multicast::Tunnel::TunnelType::gre) {}
  // The version 7 and the member Ethernet9:5000 are the marks the GRE tests look for on the route,
  // in its tunnel versions and its tunnel set. Changing either value here means changing those
  // expectations too.
  void expand(Vorn::Ptr<Fanorel::MiraPvDirector> const &d, Fanorel::L2TunnelVlan const &t) override {
    d->tunnelVersionIs(t.tunnel, 7);
    d->mergePvSet(pvSet({PortVlan(intf("Ethernet9"), 5000)}), true);
  }
};

// A switch whose VLANs 10 (accepting, one port), 20 and 30 (snooped, with router ports) and
// 40 to 90 each have ports; one VRF "red" of the Pelgar form.
class RouteComputationTest : public PvSetFixture {
 protected:
  // VLAN 20 shows the snooping rule: Ethernet2 is a snooped member and Ethernet3 a router port, so
  // both are expected in output sets. Ethernet4 is neither and must not appear.
  void SetUp() override {
    PvSetFixture::SetUp();
    w.vlanIs(10, {"Ethernet1"});
    w.vlanIs(20, {"Ethernet2", "Ethernet3", "Ethernet4"});
    w.vlanIs(30, {"Ethernet5", "Ethernet6"});
    // Snooping is not turned on for these VLANs, so both ports of each are expected as members
    // without any group state, such as Ethernet11:40 and Ethernet12:40.
    for (std::uint16_t v : {40, 50, 60, 70, 80}) w.vlanIs(v, {"Ethernet11", "Ethernet12"});
    w.snoopingIs(20, true);
    w.snoopedMemberIs(20, RouteComputationWorld::groupMac(key), intf("Ethernet2"), true);
    w.routerPortIs(20, intf("Ethernet3"), true);
    w.snoopingIs(30, true);
    w.snoopedMemberIs(30, RouteComputationWorld::groupMac(key), intf("Ethernet5"), true);
    // Index i stands for VLAN i * 10, so an entry {3, fwd} in the tests means that Vlan30
    // forwards. The cast is needed because the product is an int.
    for (std::uint16_t i = 1; i <= 9; ++i) w.oifIndexIs(i, vlanIntf(static_cast<std::uint16_t>(i * 10)));
  }

  // With optimize set the route may be computed incrementally from its last result. The name lets
  // one test hold several VRFs with the same route key side by side.
  World::Vrf &vrf(bool optimize = false, char const *name = "red") {
    return w.vrfIs(name, World::Form::pelgar, optimize);
  }
  // Vlan10 is passed as the accepting interface whatever the map holds, and the maps in these
  // tests also give index 1 the accept flag to match.
  void entryIs(World::Vrf &v, std::map<std::uint16_t, std::uint8_t> const &intfs) {
    World::entryIs(v, w, key, intfs, vlanIntf(10));
  }
  // Looks up an existing route and does not create one, so entryIs must have run for this VRF
  // first. The reference is to the live entry: a change made through it is an input to the next
  // computation.
  Pelgar::Multicast::Fib::Route &pelgar(World::Vrf &v) { return *v.pelgarRoutes.at(key); }
  // Marks the route dirty and lets the review recompute it.
  void recompute(World::Vrf &v) {
    // The mark has to come before the kick, as it gives the review something to compute when no
    // input has changed. The route must already exist in this VRF.
    v.mira->markMrouteDirty(v.route(key));
    v.mira->doKickReview();
    w.runUntilIdle();
  }

  RouteKey const key = sgKey("10.0.0.1", "239.1.1.1");
  // LAGs are expanded here, so a port channel in a VLAN shows up in the output set as its member
  // ports, each with that VLAN.
  World w{Fanorel::LagOperation::expandLag};
};

TEST_F(RouteComputationTest, OneRouteEndToEnd) {
  // A LAG of two members snooped on VLAN 30; router port Ethernet6 there.
  w.lagIs(intf("Port-Channel1"), {"Ethernet7", "Ethernet8"});
  w.portIs(30, intf("Port-Channel1"), true);
  w.snoopedMemberIs(30, RouteComputationWorld::groupMac(key), intf("Port-Channel1"), true);
  // Ethernet6 is not snooped for the group, so its place in the expected set comes from being a
  // router port.
  w.routerPortIs(30, intf("Ethernet6"), true);
  w.hwStatus->acceptingVlanRequiredIs(true);  // the fix-up stamps the accepting VLAN
  auto &red = vrf();
  // Vlan10 accepts (and forwards: its only port is pruned), Vlan20/30 forward, Vlan60 notifies,
  // Vlan70 is the persistent-fastdrop interface, Vlan80 the FRR one.
  entryIs(red, {{1, fwd | acc},
                {2, fwd},
                {3, fwd},
                {6, IntfFlag::notify},
                {7, IntfFlag::persistentFastdrop},
                {8, IntfFlag::frr}});
  pelgar(red).notifyIs(vlanIntf(60));
  pelgar(red).fastdropIs(vlanIntf(70));
  pelgar(red).routeFlagsIs(Routing::Multicast::Fib::RouteFlag::toCpu);
  // The first run creates the route object that the fastdrop VLANs are then added to, so it cannot
  // be left out.
  w.runUntilIdle();
  auto const route = red.route(key);
  ASSERT_TRUE(route);
  // Two fastdrop VLANs, then the route is computed again.
  route->fastdropIs(Bridging::VlanId(40), nullptr);
  // The VLAN is registered with a null set. The recomputation below has to fill it, which the
  // fastdrop checks near the end confirm.
  route->fastdropIs(Bridging::VlanId(50), nullptr);
  std::uint32_t const versionBefore = route->version();
  recompute(red);

  // Members: snooped and router ports of 20 and 30, the LAG expanded, VLAN 10 pruned.
  ASSERT_TRUE(route->oifSet());
  Fanorel::PortVlanSet const &set = route->oifSet()->pvSet();
  EXPECT_EQ(members(set), (std::set<std::string>{"Ethernet2:20", "Ethernet3:20", "Ethernet5:30", "Ethernet6:30",
                                                 "Ethernet7:30", "Ethernet8:30"}));
  EXPECT_TRUE(set.toCpu());
  EXPECT_EQ(set.acceptingVlanId(), 10);
  EXPECT_EQ(set.type(), static_cast<std::uint32_t>(Kind::mroute));
  EXPECT_FALSE(set.fastdrop());
  // The published set has to carry its hash already, computed after the last change to its members
  // and flags.
  EXPECT_TRUE(set.hashSaved());
  EXPECT_EQ(route->acceptingVlanIdValue(), 10);
  EXPECT_EQ(route->acceptingIntfId(), vlanIntf(10));
  EXPECT_EQ(route->version(), versionBefore + 1);
  EXPECT_FALSE(route->dirty());

  // Side sets: notify, static fastdrop, FRR with its marks outside VLAN 10.
  EXPECT_EQ(route->notifyingVlanIdValue(), 60);
  ASSERT_TRUE(route->notifyOifSet());
  EXPECT_EQ(members(route->notifyOifSet()), (std::set<std::string>{"Ethernet11:60", "Ethernet12:60"}));
  EXPECT_EQ(route->staticFastdropVlanIdValue(), 70);
  EXPECT_EQ(members(route->staticFastdropOifSet()), (std::set<std::string>{"Ethernet11:70", "Ethernet12:70"}));
  EXPECT_EQ(route->frrVlanIdValue(), 80);
  ASSERT_TRUE(route->frrOifSet());
  auto const &frr = route->frrOifSet()->pvSet();
  // Equal counts, together with the check of each output member on the next line, prove that the
  // marked members are exactly the six output members. VLAN 80's own ports may be in the set but
  // must carry no mark.
  EXPECT_EQ(frr.frrMembers().size(), set.size());
  for (PortVlan const &m : set) EXPECT_TRUE(frr.portVlanFrr(m)) << m.port;

  // Fastdrop sets of VLANs 40 and 50, built as accepting VLANs of their own.
  EXPECT_EQ(members(route->fastdrop(Bridging::VlanId(40))), (std::set<std::string>{"Ethernet11:40", "Ethernet12:40"}));
  EXPECT_EQ(members(route->fastdrop(Bridging::VlanId(50))), (std::set<std::string>{"Ethernet11:50", "Ethernet12:50"}));

  // The filter covers every VLAN the route used, its member ports and the LAG.
  EXPECT_EQ(route->vlanFilter() & vlanBits({10, 20, 30, 40, 50, 60, 70, 80}),
            vlanBits({10, 20, 30, 40, 50, 60, 70, 80}));
  for (auto const &[vlan, port] : std::initializer_list<std::pair<std::uint16_t, char const *>>{
           {20, "Ethernet2"}, {20, "Ethernet3"}, {30, "Ethernet5"}, {30, "Port-Channel1"}, {60, "Ethernet11"}}) {
    std::uint64_t const bit = DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone(vlan), intf(port));
    EXPECT_EQ(route->vlanPortFilter() & bit, bit) << vlan << " " << port;
  }
  EXPECT_NE(route->lagFilter() & DirtyInfo::lagBit(intf("Port-Channel1")), 0u);
  // The table's word must contain all bits of the route's word. A VLAN looked up in the table's
  // filter is then found whenever this route depends on it.
  EXPECT_EQ(red.table->vrfVlanFilter() & route->vlanFilter(), route->vlanFilter());
}

TEST_F(RouteComputationTest, VersionWrapsToOneAndAnUnchangedRerunCountsAsNoChange) {
  auto &red = vrf();
  entryIs(red, {{1, acc}, {2, fwd}});
  w.runUntilIdle();
  auto const route = red.route(key);
  ASSERT_TRUE(route && route->oifSet());
  auto const set = route->oifSet();
  std::uint64_t const total = red.table->recomputations();
  std::uint64_t const unchanged = red.table->noChangeRecomputations();

  // The largest 32-bit version is followed by 1, so 0 is skipped on the wrap.
  route->versionIs(0xFFFFFFFFu);
  recompute(red);
  EXPECT_EQ(route->version(), 1u);
  EXPECT_EQ(route->oifSet(), set);  // the same shared set
  EXPECT_EQ(red.table->recomputations(), total + 1);
  EXPECT_EQ(red.table->noChangeRecomputations(), unchanged + 1);
  // Called directly, the computation returns false for an unchanged result, yet the version still
  // moves from 1 to 2. The return value and the version therefore say different things.
  EXPECT_FALSE(red.mira->computePortVlanSetMroute(route, true));
  EXPECT_EQ(route->version(), 2u);
}

TEST_F(RouteComputationTest, OnlyADfVlanDirtyUpdatesTheDfPortPropertiesUnlessTheLastWordIsSet) {
  struct Case {
    char const *name;
    bool lag;
    bool recomputed;
  };
  // Without a LAG the route's LAG filter is zero and a DF change is handled by updating port
  // properties, which keeps the version. With Port-Channel1 in VLAN 20 the filter is non-zero, so
  // the route is computed again and the version goes up by one.
  for (Case const c : {Case{"no LAG", false, false}, Case{"LAG member", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.lag) {
      w.lagIs(intf("Port-Channel1"), {"Ethernet7"});
      w.portIs(20, intf("Port-Channel1"), true);
      w.snoopedMemberIs(20, RouteComputationWorld::groupMac(key), intf("Port-Channel1"), true);
    }
    // Each case gets a VRF of its own, so the second starts with a new route and not with the
    // version and filters of the first.
    auto &red = vrf(false, c.name);
    entryIs(red, {{1, acc}, {2, fwd}});
    w.runUntilIdle();
    auto const route = red.route(key);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->lagFilter() != 0, c.lag);
    std::uint32_t const version = route->version();
    std::uint64_t const total = red.table->recomputations();
    // The route itself is not marked dirty, so the DF VLAN is the one reason the review has to
    // visit it.
    red.mira->doMarkDfVlanDirty(Bridging::VlanIdOrNone(20));
    red.mira->doKickReview();
    w.runUntilIdle();
    // The DF update finds no DF mark to change (no EVPN state) and leaves the version alone.
    EXPECT_EQ(route->version(), c.recomputed ? version + 1 : version);
    // The counter rises by one on both paths, so it shows that the route was handled but not how.
    // The version check above tells the two apart.
    EXPECT_EQ(red.table->recomputations(), total + 1);
    EXPECT_FALSE(route->dirty());
  }
}

TEST_F(RouteComputationTest, IncrementalEqualsFullForOneInterfaceAddedAndRemoved) {
  // Both VRFs get the same key and the same interfaces at each step and differ in the optimize
  // setting alone, so a difference in the result comes from the incremental path.
  auto &inc = vrf(true, "inc");
  auto &full = vrf(false, "full");
  struct Step {
    char const *name;
    std::map<std::uint16_t, std::uint8_t> intfs;
  };
  // The steps build on each other, each starting from the result of the one before. The removal
  // passes index 3 with flags 0 instead of leaving it out of the map.
  Step const steps[] = {
      {"start", {{1, acc}, {2, fwd}}},
      {"add Vlan30", {{1, acc}, {2, fwd}, {3, fwd}}},
      {"add Vlan40", {{1, acc}, {2, fwd}, {3, fwd}, {4, fwd}}},
      {"remove Vlan30", {{1, acc}, {2, fwd}, {3, 0}, {4, fwd}}},
  };
  for (Step const &s : steps) {
    SCOPED_TRACE(s.name);
    entryIs(inc, s.intfs);
    entryIs(full, s.intfs);
    w.runUntilIdle();
    auto const a = inc.route(key);
    auto const b = full.route(key);
    ASSERT_TRUE(a && b && a->oifSet() && b->oifSet());
    EXPECT_EQ(a->oifSet()->pvSet(), b->oifSet()->pvSet()) << a->oifSet()->pretty() << " / " << b->oifSet()->pretty();
    // The filters have to match after the removal as well. An incremental result with the right
    // members but different filter words would react to other VLAN changes than the full one.
    EXPECT_EQ(a->vlanFilter(), b->vlanFilter());
    EXPECT_EQ(a->vlanPortFilter(), b->vlanPortFilter());
    EXPECT_EQ(a->ulTunnelFilter(), b->ulTunnelFilter());
    EXPECT_EQ(a->acceptingVlanIdValue(), b->acceptingVlanIdValue());
    EXPECT_EQ(a->optimizeStatus(), std::string(s.name) != "start");  // the change record was used
    EXPECT_FALSE(b->optimizeStatus());
    // The change record must be gone after it has been used, or the next computation could apply
    // the same change again.
    EXPECT_FALSE(a->l3RouteChangeInfo());
  }
  // After the last step the ports of VLAN 30 are gone again, while those of VLANs 20 and 40
  // remain.
  EXPECT_EQ(members(inc.route(key)->oifSet()),
            (std::set<std::string>{"Ethernet2:20", "Ethernet3:20", "Ethernet11:40", "Ethernet12:40"}));
}

TEST_F(RouteComputationTest, AddingAnInterfaceWalksOnlyItAndKeepsTheRoutesWords) {
  auto &red = vrf(true);
  entryIs(red, {{1, acc}, {2, fwd}});
  w.runUntilIdle();
  auto const route = red.route(key);
  std::uint64_t const before = route->vlanFilter();
  // Tracing starts after the first build and the collected lines are cleared, so the trace checks
  // below see the second computation alone.
  traceOn("Mira::MrouteTableReview", 3);
  traces.clear();
  entryIs(red, {{1, acc}, {2, fwd}, {3, fwd}});
  w.runUntilIdle();
  EXPECT_TRUE(route->optimizeStatus());
  EXPECT_EQ(route->vlanFilter() & before, before);
  EXPECT_NE(route->vlanFilter() & vlanBits({30}), 0u);
  EXPECT_TRUE(traced("Interface: Vlan30"));
  // Vlan20 still forwards and its members stay in the set, but they come from the previous result,
  // so its interface is not walked again.
  EXPECT_FALSE(traced("Interface: Vlan20"));
}

TEST_F(RouteComputationTest, RouteWithSideOrTunnelSetsIsComputedFully) {
  struct Case {
    char const *name;
    bool notify;
    bool gre;
  };
  for (Case const c : {Case{"notify set", true, false}, Case{"tunnel PV set", false, true}}) {
    SCOPED_TRACE(c.name);
    auto &red = vrf(true, c.name);
    // The world is shared by both cases, so the setting is given for each one and switched off
    // again at the end of the loop body.
    w.config->greMcastSupportedIs(c.gre);
    if (c.gre) {
      w.root->pvDirector()->tunnelBuilderIs(Vorn::make<GreBuilder>());
      w.intfVlanIdTable->internalVlanIdIs(intf("Tunnel1"), Bridging::VlanIdOrNone(90));
    }
    std::map<std::uint16_t, std::uint8_t> intfs{{1, acc}, {2, fwd}};
    if (c.notify) intfs[6] = IntfFlag::notify;
    entryIs(red, intfs);
    // This has to follow entryIs, because pelgar finds the route that entryIs created.
    if (c.gre) pelgar(red).intfIs(intf("Tunnel1"), fwd);
    w.runUntilIdle();
    auto const route = red.route(key);
    ASSERT_TRUE(route);
    // Confirms that the route really has the side or tunnel set before Vlan30 is added. Without
    // it, the missing optimize status below would prove nothing about the fallback.
    EXPECT_TRUE(c.notify ? bool(route->notifyOifSet()) : !route->tunnelPvSet().empty());
    intfs[3] = fwd;
    entryIs(red, intfs);
    w.runUntilIdle();
    EXPECT_FALSE(route->optimizeStatus());
    EXPECT_NE(route->vlanFilter() & vlanBits({30}), 0u);
    w.config->greMcastSupportedIs(false);
  }
}

TEST_F(RouteComputationTest, GreTunnelInterfaceOfAPelgarEntryReachesTheGreBuilder) {
  w.config->greMcastSupportedIs(true);
  w.root->pvDirector()->tunnelBuilderIs(Vorn::make<GreBuilder>());
  w.intfVlanIdTable->internalVlanIdIs(intf("Tunnel1"), Bridging::VlanIdOrNone(90));
  auto &red = vrf();
  entryIs(red, {{1, acc}, {2, fwd}});
  pelgar(red).intfIs(intf("Tunnel1"), fwd);
  pelgar(red).intfIs(intf("Tunnel2"), fwd);  // no VLAN: not handed over
  w.runUntilIdle();
  auto const route = red.route(key);
  ASSERT_TRUE(route && route->oifSet());
  // The builder's member is expected twice: merged with the VLAN members in the output set, and
  // alone in the route's tunnel set.
  EXPECT_EQ(members(route->oifSet()), (std::set<std::string>{"Ethernet2:20", "Ethernet3:20", "Ethernet9:5000"}));
  EXPECT_EQ(members(route->tunnelPvSet()), (std::set<std::string>{"Ethernet9:5000"}));
  ASSERT_TRUE(route->tunVersionInit());
  // The 7 is the version the builder recorded in expand, stored under the id derived from Tunnel1.
  EXPECT_TRUE(route->tunVersionInit()->has(Multicast::Tunnel::TunnelId::fromGreIntf(intf("Tunnel1")), 7));
}

TEST_F(RouteComputationTest, NoRpfInterfaceWithoutVlanIsDroppedAndTheRestIsBuilt) {
  auto &red = vrf();
  // Index 10 lies outside the range 1 to 9 filled in SetUp, so no other mapping is replaced.
  w.oifIndexIs(10, intf("Vlan999"));  // maps to no VLAN
  entryIs(red, {{1, acc}, {2, fwd}, {10, fwd | IntfFlag::noRpf}});
  EXPECT_NO_THROW(w.runUntilIdle());
  auto const route = red.route(key);
  ASSERT_TRUE(route && route->oifSet());
  EXPECT_EQ(members(route->oifSet()), (std::set<std::string>{"Ethernet2:20", "Ethernet3:20"}));
  EXPECT_EQ(w.root->intfDrops(), 1u);
}

TEST_F(RouteComputationTest, IteratorErrorLeavesTheRouteAsItWasAndDirtyForTheNextReview) {
  w.config->greMcastSupportedIs(true);
  w.root->pvDirector()->tunnelBuilderIs(Vorn::make<GreBuilder>());
  w.intfVlanIdTable->internalVlanIdIs(intf("Tunnel1"), Bridging::VlanIdOrNone(90));
  auto &red = vrf();
  entryIs(red, {{1, acc}, {2, fwd}});
  pelgar(red).intfIs(intf("Tunnel1"), fwd);
  w.runUntilIdle();
  auto const route = red.route(key);
  ASSERT_TRUE(route && route->oifSet() && route->tunVersionInit());
  // These are the values to compare with after the failed run. They are taken while the route is
  // complete, with a tunnel set and tunnel versions that a half-finished run could have replaced.
  auto const oifSet = route->oifSet();
  auto const tunnelPvSet = route->tunnelPvSet();
  auto const tunVersions = route->tunVersionInit();
  auto const pwVersions = route->vplsPwVersionInit();
  std::uint32_t const version = route->version();
  std::uint64_t const unchanged = red.table->noChangeRecomputations();

  ZelSharedMem::CorruptionInjection inj;
  inj.onAdvanceAfter = 0;
  // The injected error fires a single time, so the later review walks the same collection without
  // it and can finish.
  inj.once = true;
  pelgar(red).intfColl().corruptionInjectIs(inj);
  // Called directly and not through runUntilIdle, so the state left by the failure can be checked
  // before the next review repairs it.
  red.mira->doRefreshPortVlanSet(route);
  EXPECT_EQ(route->oifSet(), oifSet);
  EXPECT_EQ(route->tunnelPvSet(), tunnelPvSet);
  EXPECT_EQ(route->tunVersionInit(), tunVersions);
  EXPECT_EQ(route->vplsPwVersionInit(), pwVersions);
  EXPECT_EQ(route->version(), version);
  EXPECT_TRUE(route->dirty());
  // A failed run leaves the output set equal to the old one, but it must be counted as failed and
  // not as a run without change.
  EXPECT_EQ(red.table->noChangeRecomputations(), unchanged);
  EXPECT_EQ(red.table->failedRecomputations(), 1u);

  // The next review computes it again.
  w.runUntilIdle();
  EXPECT_FALSE(route->dirty());
  // One step in total across both runs: the failed attempt used up no version.
  EXPECT_EQ(route->version(), version + 1);
  EXPECT_EQ(route->tunVersionInit(), tunVersions);
}

TEST_F(RouteComputationTest, OnlyTheToCpuFlagChangingGivesANewOutputSet) {
  auto &red = vrf();
  entryIs(red, {{1, acc}, {2, fwd}});
  w.runUntilIdle();
  auto const route = red.route(key);
  auto const before = route->oifSet();
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->toCpu());
  std::uint64_t const unchanged = red.table->noChangeRecomputations();
  pelgar(red).routeFlagsIs(Routing::Multicast::Fib::RouteFlag::toCpu);
  w.runUntilIdle();
  ASSERT_TRUE(route->oifSet());
  // The members are the same, so a comparison of members alone would have kept the old set and
  // lost the to-CPU change. The whole value has to be compared before a set is reused.
  EXPECT_NE(route->oifSet(), before);
  EXPECT_TRUE(route->oifSet()->toCpu());
  EXPECT_EQ(members(route->oifSet()), members(before));
  EXPECT_EQ(red.table->noChangeRecomputations(), unchanged);
}

// Without its route director a route is built from its VLAN members only (the port channel
// unexpanded): the skipped build is counted and the route stays dirty; once the director is back
// the next review computes it, and in full, also when an interface was added meanwhile.
TEST_F(RouteComputationTest, WithoutTheRouteDirectorTheRouteStaysDirtyUntilAFullComputation) {
  w.lagIs(intf("Port-Channel10"), {"Ethernet7", "Ethernet8"});
  w.portIs(20, intf("Port-Channel10"), true);
  w.routerPortIs(20, intf("Port-Channel10"), true);
  traceOn("Mira::MiraRoot", 1);
  // Holds the director while the root's pointer is null, so that the same one can be put back
  // later in the loop.
  Vorn::Ptr<Fanorel::MiraRouteDirector> const director(w.root->routeDirector());
  for (World::Form const form : {World::Form::pelgar, World::Form::vesk}) {
    bool const pelgarForm = form == World::Form::pelgar;
    SCOPED_TRACE(pelgarForm ? "pelgar" : "vesk");
    w.root->routeDirectorIs(director);
    auto &v = w.vrfIs(pelgarForm ? "red" : "blue", form, true);
    entryIs(v, {{1, acc}, {2, fwd}, {3, fwd}});
    w.runUntilIdle();
    auto const route = v.route(key);
    ASSERT_TRUE(route);
    std::set<std::string> const built = members(route->oifSet());
    // Records the complete result with the port channel expanded. The checks after the director
    // returns compare against it.
    ASSERT_TRUE(built.count("Ethernet7:20") && built.count("Ethernet8:20"));

    w.root->routeDirectorIs(nullptr);
    std::uint64_t const skipped = w.root->skippedContributions();
    traces.clear();
    recompute(v);
    EXPECT_TRUE(members(route->oifSet()).count("Port-Channel10:20")) << "built from the VLAN members";
    EXPECT_TRUE(route->dirty());
    EXPECT_EQ(w.root->skippedContributions(), skipped + 1);
    EXPECT_TRUE(traced("no route director"));

    // The director back: a review that nothing marked computes the route.
    w.root->routeDirectorIs(director);
    // No route is marked here. The review finds work because the skipped build left the route
    // dirty.
    v.mira->doKickReview();
    w.runUntilIdle();
    EXPECT_FALSE(route->dirty());
    EXPECT_EQ(members(route->oifSet()), built);

    // Once more without it, then an interface added while it is back: computed in full.
    w.root->routeDirectorIs(nullptr);
    recompute(v);
    w.root->routeDirectorIs(director);
    entryIs(v, {{1, acc}, {2, fwd}, {3, fwd}, {4, fwd}});
    w.runUntilIdle();
    EXPECT_FALSE(route->dirty());
    // This VRF has optimize on and a single interface was added, which would normally allow an
    // incremental start. The stored set came from a skipped build, though, so starting from it
    // would keep Port-Channel10 unexpanded.
    EXPECT_FALSE(route->optimizeStatus());
    std::set<std::string> withVlan40 = built;
    withVlan40.insert({"Ethernet11:40", "Ethernet12:40"});
    EXPECT_EQ(members(route->oifSet()), withVlan40);
  }
}

// A side build without the secondary director is skipped the same way.
TEST_F(RouteComputationTest, WithoutTheSecondaryDirectorASideSetLeavesTheRouteDirty) {
  auto &red = vrf();
  entryIs(red, {{1, acc}, {2, fwd}, {6, IntfFlag::notify}});
  pelgar(red).notifyIs(vlanIntf(60));
  w.runUntilIdle();
  auto const route = red.route(key);
  ASSERT_TRUE(route && route->notifyOifSet());
  Vorn::Ptr<Fanorel::MiraRouteDirector> const secondary(w.root->secondaryRouteDirector());
  // The main director stays in place, so the one skipped contribution counted below is the notify
  // side set.
  w.root->secondaryRouteDirectorIs(nullptr);
  std::uint64_t const skipped = w.root->skippedContributions();
  recompute(red);
  EXPECT_TRUE(route->dirty());
  EXPECT_EQ(w.root->skippedContributions(), skipped + 1);
  w.root->secondaryRouteDirectorIs(secondary);
  red.mira->doKickReview();
  w.runUntilIdle();
  EXPECT_FALSE(route->dirty());
  ASSERT_TRUE(route->notifyOifSet());
  EXPECT_EQ(members(route->notifyOifSet()), (std::set<std::string>{"Ethernet11:60", "Ethernet12:60"}));
}

TEST_F(RouteComputationTest, InstalledInTheRootsMirasOverAViewThatAnswersFromTheRoot) {
  auto &red = vrf();
  // Clears the computations first, so that those found afterwards can only come from the install
  // call.
  red.mira->pvSetComputationsIs({});
  Fanorel::installRouteComputation(*w.miraRoot);
  // The VRF's object existed before the install, so this shows that installing reaches objects
  // already created as well as the root itself.
  auto const &installed = red.mira->pvSetComputations();
  EXPECT_TRUE(installed.pelgar && installed.vesk && installed.dfPortUpdate);
  EXPECT_TRUE(w.miraRoot->pvSetComputations().pelgar);

  Fanorel::MiraRootView const view(*w.miraRoot);
  EXPECT_EQ(view.mrouteTableColl(), w.coll.get());
  EXPECT_EQ(view.intfVlanIdTable(), w.intfVlanIdTable.get());
  EXPECT_EQ(view.config(), w.config.get());
  // Set after the view was built and still visible through it, so the view asks the root at each
  // call and keeps no copy. The bidir flag below is checked both before and after its change for
  // the same reason.
  w.miraRoot->vrfToSBDVlanIs(L3::VrfName("red"), Bridging::VlanIdOrNone(77));
  EXPECT_EQ(view.vrfToSBDVlan(L3::VrfName("red")), Bridging::VlanIdOrNone(77));
  EXPECT_FALSE(view.bidirInOifSet());
  w.miraRoot->bidirInOifSetIs(true);
  EXPECT_TRUE(view.bidirInOifSet());
}

}  // namespace
}  // namespace PvSetTest
