// The tunnel parts of a PV-set build, each on its own over the tunnel inputs of a small switch:
// the underlay set of a VXLAN multicast tunnel and the underlay skip rule, the multicast tunnel
// port builder's admission, the PV set of one multicast tunnel, the VXLAN flood sets, the removal
// of MVPN tunnel members, the GRE tunnel builder and the pseudowire versions of a route.

#include <gtest/gtest.h>

#include <tuple>

#include "PvSetFixture.h"
#include "RouteComputationWorld.h"
#include "pkg/mcastgroup/GroupKey.h"
#include "pvset/McastTunnelPvSet.h"
#include "pvset/McastTunnelRoutePvSet.h"
#include "pvset/MvpnTunnelPvSet.h"
#include "pvset/UnderlayPvSet.h"
#include "pvset/VplsPwMembers.h"
#include "pvset/VxlanFloodSet.h"
#include "state/dirty/DirtyInfo.h"

namespace PvSetTest {
namespace {

using Fanorel::DirtyInfo;
using Fanorel::L2PortVlan;
using Fanorel::L2TunnelVlan;
using Fanorel::TunnelPortVlanSet;
using Fanorel::TVList;
using Multicast::Tunnel::McastTunnelIntfId;
using Multicast::Tunnel::McastTunnelType;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::UnderlayRoute;
using RouteComputationWorld::TunnelHook;
using RouteComputationWorld::vlanIntf;
using RouteComputationWorld::World;
using Routing::Multicast::MvpnRouteIntfKey;
using Routing::Multicast::MvpnRouteKey;

Nivo::IpGenAddr ip(char const *a) { return Nivo::IpGenAddr(a); }
UnderlayRoute underlay(char const *s, char const *g) { return UnderlayRoute(ip(s), ip(g)); }
// An encapsulated member: a port and an out-LIF (above the VLAN range).
PortVlan encap(char const *port, std::uint32_t outLif) { return pv(port, outLif); }
// The forwarding status maps the overlay group on the VLAN to the underlay route.
void groupMappingIs(Routing::Multicast::IpTunnelForwardingStatus &status, std::uint16_t vlan, char const *group,
                    UnderlayRoute const &u) {
  // The overlay source is a default-constructed address, so the entry belongs to the group and
  // names no sender. The tests below expect this one entry to serve both an (S,G) route and an
  // Ethernet group key for 239.1.1.1.
  Routing::Multicast::OverlayRoute const overlay(Nivo::IpGenAddr(), ip(group));
  status.vlanStatusIs(vid(vlan))->overlayToUnderlayIs(overlay, Routing::Multicast::IpTunnelMapping(overlay, u));
}
// What the platform hook hands back for a tunnel. The version given here is the number a test
// later looks up with versionOf, so answer(7, ...) must turn up as 7 in the build's list unless a
// status object supplies another one.
TunnelPortVlanSet answer(std::uint64_t version, std::initializer_list<PortVlan> members) {
  return TunnelPortVlanSet(version, pvSet(members), true);
}
// A linear search that stops at the first entry for the tunnel. An unlisted tunnel gives the
// largest 64-bit value rather than 0, so an absent entry can't pass for a version the tests use.
// The list is dereferenced, so it must not be null.
std::uint64_t versionOf(Vorn::Ptr<TVList> const &l, TunnelId const &t) {
  for (auto const &[tunnel, v] : l->entries())
    if (tunnel == t) return v;
  return ~0ull;
}

// VLANs 10, 20 (VXLAN-mapped) and 30 with ports, the tunnel inputs on the root, the local VTEP
// 1.1.1.1.
class TunnelPartsTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    // VLAN 30 gets a port here but no VNI below. Many cases depend on that difference: 10 and 20
    // are the VXLAN-mapped VLANs and 30 is the one without VXLAN.
    w.vlanIs(10, {"Ethernet1", "Ethernet2"});
    w.vlanIs(20, {"Ethernet3"});
    w.vlanIs(30, {"Ethernet4"});
    // The tunnel inputs have to be set up before t() is used, because the lines after this one
    // write into them.
    w.tunnelsIs();
    t().enabled->vtepAddrV4Is(Nivo::IpAddr("1.1.1.1"));
    t().enabled->vlanToVniMapIs(vid(10), 10010);
    t().enabled->vlanToVniMapIs(vid(20), 10020);
  }
  // Shorthand for the world's tunnel inputs. Tests change them in place between calls, so an entry
  // made for one case stays until something deletes it.
  World::Tunnels &t() { return w.tunnels(); }
  TunnelHook &hook() { return *t().hook; }
  Fanorel::PvSetRoot const &root() const { return *w.root; }

  // The underlay route (S,G) in the default VRF's table with this output set.
  void underlayRouteIs(char const *s, char const *g, PortVlanSet set) {
    // Makes the default VRF's table as well as the route. A test about the missing table must
    // therefore not call this helper.
    auto const table = w.coll->vrfMrouteTableIs(L3::VrfName("default"));
    auto const route = table->mrouteIs(RouteKey(ip(s), ip(g)));
    // The route is given the set that the table collection returns for these members, not the
    // local copy passed in.
    route->oifSetIs(w.coll->getOifSet(set));
  }

  World w;
};

// --- Underlay set of a VXLAN multicast tunnel ---

TEST_F(TunnelPartsTest, UnderlaySetGoesToTheCpuUntilTheUnderlayRouteExistsThenCarriesTheTunnel) {
  auto const u = underlay("1.1.1.1", "239.0.0.1");
  auto const tunnel = TunnelId::fromVxlanMcast(ip("239.0.0.1"));
  hook().encap[tunnel] = answer(7, {encap("Ethernet9", 70000)});
  auto const list = Vorn::make<TVList>();

  // The table is there but holds no route yet. This is a different case from a missing table: here
  // the set asks for the CPU, while without the table it is empty, has no CPU flag and counts as
  // skipped.
  w.coll->vrfMrouteTableIs(L3::VrfName("default"));
  PortVlanSet const before = Fanorel::computeUnderlayPvSet(vid(10), vid(10), u, root(), Kind::mroute, list);
  EXPECT_TRUE(before.empty());
  EXPECT_TRUE(before.toCpu());
  EXPECT_FALSE(t().vxlanMcast->tunnelConfigHas(tunnel));

  // Ethernet5 is a member of the underlay route and must not appear in the overlay's result. It is
  // kept in the tunnel's configuration, and the result carries the encapsulated Ethernet9 member
  // together with this set's CPU flag.
  PortVlanSet underlaySet = pvSet({pv("Ethernet5", 100)});
  underlaySet.toCpuIs(true);
  underlayRouteIs("1.1.1.1", "239.0.0.1", underlaySet);
  // The two VLAN arguments differ on purpose. The check for VLAN 20 in the tunnel's VLAN list
  // shows that the second one is entered there.
  PortVlanSet const after = Fanorel::computeUnderlayPvSet(vid(10), vid(20), u, root(), Kind::mroute, list);
  EXPECT_EQ(after, [] {
    PortVlanSet s = pvSet({encap("Ethernet9", 70000)});
    s.toCpuIs(true);  // the underlay route's flag, not the platform's
    return s;
  }());
  auto const config = t().vxlanMcast->vxlanMcastTunnelConfig(tunnel);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->underlayPvSet(), underlaySet);
  EXPECT_EQ(config->srcIp(), ip("1.1.1.1"));
  // The version from the platform's answer is written to the list that was handed in, next to the
  // tunnel it belongs to.
  EXPECT_EQ(versionOf(list, tunnel), 7u);

  // A second overlay VLAN on the same group shares the entry.
  Fanorel::computeUnderlayPvSet(vid(30), vid(30), u, root(), Kind::mroute, list);
  EXPECT_EQ(t().vxlanMcast->tunnelConfigCount(), 1u);
  // The entry fetched before the second call also shows VLAN 30, so the call extended the existing
  // object instead of replacing it.
  EXPECT_TRUE(config->vlanListHas(vid(20)) && config->vlanListHas(vid(30)));
}

TEST_F(TunnelPartsTest, UnderlaySetWithoutTheDefaultVrfTableIsSkippedNotDereferenced) {
  // The counter is read first because the test checks its growth by one, not its absolute value.
  std::uint64_t const skipped = root().skippedContributions();
  auto const list = Vorn::make<TVList>();
  PortVlanSet const s =
      Fanorel::computeUnderlayPvSet(vid(10), vid(10), underlay("1.1.1.1", "239.0.0.1"), root(), Kind::mroute, list);
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.toCpu());
  EXPECT_EQ(root().skippedContributions(), skipped + 1);
  EXPECT_TRUE(list->empty());
}

struct SkipCase {
  char const *name;
  char const *source;
  bool decap;
  bool budPlatform;
  char const *peer;  // "" none
  std::uint16_t accepting;
  std::uint16_t vlan;
  bool skipped;
};

TEST_F(TunnelPartsTest, UnderlayRoutesLeaveOutVxlanVlansAndBudNodesThePeersVlans) {
  SkipCase const cases[] = {
      {"underlay route, VXLAN VLAN", "1.1.1.1", false, false, "", 30, 10, true},
      {"underlay route, VLAN without VNI", "1.1.1.1", false, false, "", 30, 30, false},
      {"neither underlay nor decapsulated", "9.9.9.9", false, true, "2.2.2.2", 10, 30, false},
      {"decapsulated, VXLAN VLAN", "9.9.9.9", true, false, "", 30, 20, true},
      {"decapsulated, platform does not re-encapsulate", "2.2.2.2", true, false, "2.2.2.2", 10, 30, false},
      {"decapsulated bud, accepting VLAN", "2.2.2.2", true, true, "2.2.2.2", 30, 30, false},
      {"decapsulated bud, no peer", "2.2.2.2", true, true, "", 10, 30, false},
      {"decapsulated bud, other source", "3.3.3.3", true, true, "2.2.2.2", 10, 30, false},
      {"decapsulated bud, sourced at the peer", "2.2.2.2", true, true, "2.2.2.2", 10, 30, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // The world is shared by the rows, so the decapsulation route, the platform flag and the peer
    // address are each set anew, and a row does not depend on its place in the table.
    t().decap->decapRouteDelAll();
    if (c.decap)
      t().decap->decapRouteIs(Routing::Multicast::IpTunnelDecapRoute(underlay("0.0.0.0", "239.5.5.5")));
    hook().budReencap = c.budPlatform;
    // Deleted first because an empty peer string means that no address may be present, not that
    // one with an empty value is added.
    t().vxlanMlag->vtepTypeAddrDel(Vxlan::MlagVtepType::mlagVtepTypeDefault());
    if (*c.peer) t().vxlanMlag->vtepTypeAddrIs(Vxlan::VtepTypeAddr(Vxlan::MlagVtepType::mlagVtepTypeDefault(), ip(c.peer)));
    auto const ctx = context(sgKey(c.source, "239.5.5.5"), c.accepting);
    EXPECT_EQ(Fanorel::skipPvSetForUnderlayRoute(root(), ctx->routeKey(), *ctx, vid(c.vlan)), c.skipped);
  }
}

// --- Multicast tunnel port builder ---

struct AdmissionCase {
  char const *name;
  McastTunnelType type;
  Kind kind;
  // Zero stands for a route without an accepting VLAN; the policy and proxy tables then get no
  // entry for the row.
  std::uint16_t accepting;
  std::uint16_t sbd;
  std::uint16_t vlan;
  bool fastdrop;
  bool policyAllows;  // the accepting VLAN for ingress tunnels
  bool proxyOnAccepting;
  bool added;
};

// The pair reaches the director as a tunnel exactly when the builder and its sub-builder admit it.
TEST_F(TunnelPartsTest, TunnelPortsAreAdmittedByFastdropPolicyAndTheSubBuildersRules) {
  // VLAN 10 is the accepting VLAN below, 20 the SBD VLAN, 30 another output VLAN.
  auto const pim = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local");
  auto const mpls = McastTunnelIntfId::intfId(McastTunnelType::mpls, "tree");
  // The interface name of a head-end replication tunnel carries the remote VTEP's address, whereas
  // the other two names here are plain labels.
  auto const her = McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.9.9.9");
  // All three VLANs get both a flood group and a group mapping, so a PIM tunnel that is refused
  // below is refused by a rule and not for want of an underlay route.
  for (std::uint16_t v : {10, 20, 30}) {
    t().vlanGroups->vlanToFloodGroupIs(vid(v))->floodGroupIs(underlay("1.1.1.1", "239.0.0.1"));
    groupMappingIs(*t().forwarding, v, "239.1.1.1", underlay("1.1.1.1", "239.0.0.2"));
  }
  t().mvpnEncap->vrfStatusIs(L3::VrfId(5))
      ->encapIntfTunnelIs(MvpnRouteIntfKey(MvpnRouteKey(ip("10.0.0.1"), ip("239.1.1.1")), vlanIntf(10)),
                          Routing::Multicast::MvpnEncapIntfTunnel(Routing::Multicast::MulticastTreeId("tree10")));
  t().mvpnEncap->vrfStatusIs(L3::VrfId(5))
      ->encapIntfTunnelIs(MvpnRouteIntfKey(MvpnRouteKey(ip("10.0.0.1"), ip("239.1.1.1")), vlanIntf(20)),
                          Routing::Multicast::MvpnEncapIntfTunnel(Routing::Multicast::MulticastTreeId("tree20")));
  t().rib->entryIs(Routing::Multicast::MulticastTreeId("tree10"), Tunnel::TunnelTable::TunnelId(110));
  t().rib->entryIs(Routing::Multicast::MulticastTreeId("tree20"), Tunnel::TunnelTable::TunnelId(120));
  auto const intfOf = [&](McastTunnelType type) { return type == McastTunnelType::pimVxlan ? pim
                                                         : type == McastTunnelType::mpls  ? mpls
                                                                                           : her; };
  AdmissionCase const cases[] = {
      {"fastdrop build", McastTunnelType::vxlanIR, Kind::mroute, 10, 20, 10, true, true, false, false},
      {"accepting VLAN refused by policy", McastTunnelType::pimVxlan, Kind::mroute, 10, 20, 10, false, false, false,
       false},
      {"accepting VLAN allowed by policy", McastTunnelType::pimVxlan, Kind::mroute, 10, 20, 10, false, true, false,
       true},
      {"accepting VLAN that is the SBD VLAN", McastTunnelType::pimVxlan, Kind::mroute, 20, 20, 20, false, true, false,
       false},
      {"policy not asked for an output VLAN", McastTunnelType::mpls, Kind::mroute, 10, 20, 20, false, false, false,
       true},
      {"SBD VLAN out of a proxy VLAN (rule a before e)", McastTunnelType::pimVxlan, Kind::mroute, 10, 20, 20, false,
       true, true, false},
      {"no accepting VLAN, SBD VLAN", McastTunnelType::mpls, Kind::mroute, 0, 20, 20, false, true, false, true},
      {"no accepting VLAN, other VLAN", McastTunnelType::mpls, Kind::mroute, 0, 20, 30, false, true, false, false},
      {"MPLS for a multicast group route", McastTunnelType::mpls, Kind::mcastGroup, 0, 20, 20, false, true, false,
       false},
      {"head-end replication out of a VXLAN-mapped VLAN", McastTunnelType::vxlanIR, Kind::mroute, 10, 20, 20, false,
       true, false, false},
      {"head-end replication out of the SBD VLAN of an unmapped VLAN", McastTunnelType::vxlanIR, Kind::mroute, 30, 20,
       20, false, true, true, true},
  };
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // The permission for the row's accepting VLAN is removed before it may be granted again, so a
    // refusal does not depend on which rows ran earlier.
    t().policy->ingressVlanAllowedDel(Bridging::ExtendedVlanId(c.accepting));
    if (c.policyAllows && c.accepting) t().policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(c.accepting));
    t().proxy->igmpProxyVlanDelAll();
    // The proxy entry goes on the accepting VLAN, not on the output VLAN. In the proxy row this is
    // VLAN 10, and it is the copy into SBD VLAN 20 that is refused.
    if (c.proxyOnAccepting && c.accepting) t().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(c.accepting)));
    auto const ctx = context(c.kind == Kind::mcastGroup
                                 ? RouteKey::makeRouteKeyMcastGroup(Multicast::Group::GroupKey(7, 1))
                                 : sgKey(),
                             c.accepting);
    ctx->sbdVlanIdIs(Bridging::VlanIdOrNone(c.sbd));
    ctx->vrfIdIs(L3::VrfId(5));
    ctx->groupIs(ip("239.1.1.1"));
    ctx->fastdropIs(c.fastdrop);
    // The context has to be in place before the build, since port builders read it from the
    // director. The director is reused for every row, and the expected size of 0 or 1 also shows
    // that a row's pair does not carry over to the next.
    director.routeCtxIs(ctx);
    director.addPort(intfOf(c.type), vid(c.vlan));
    director.build();
    EXPECT_EQ(director.tunnel().size(), c.added ? 1u : 0u);
  }
}

TEST_F(TunnelPartsTest, PimVxlanTunnelOfAVlanFloodSetIsItsFirstFloodGroupAndOfARouteTheGroupsMapping) {
  // The cast is needed because getUnderlayRoute and forwardingStatus are called on the PIM
  // sub-builder itself, not through the general port builder.
  auto const &sub = *Vorn::ptrCast<Fanorel::McastTunnelIntfBuilder::PimVxlanSubBuilder>(
      t().portBuilder->portBuilder(McastTunnelType::pimVxlan));
  auto const flood = t().vlanGroups->vlanToFloodGroupIs(vid(10));
  flood->floodGroupIs(underlay("1.1.1.1", "239.0.0.9"));
  flood->floodGroupIs(underlay("1.1.1.1", "239.0.0.3"));
  // This third group differs from both flood groups, so the returned route tells which table it
  // was read from.
  groupMappingIs(*t().forwarding, 10, "239.1.1.1", underlay("1.1.1.1", "239.0.0.5"));
  t().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(10)));
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  L2PortVlan const pair(McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"), vid(10));
  // Both contexts get the same accepting VLAN and group, which leaves the kind of the route key as
  // the difference between the two answers.
  auto routeOf = [&](Vorn::Ptr<Fanorel::MrouteBuilderContext> const &ctx) {
    ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(10));
    ctx->groupIs(ip("239.1.1.1"));
    director.routeCtxIs(ctx);
    return sub.getUnderlayRoute(director, pair);
  };
  // Kind 1: the first flood group in order, whatever the proxy says.
  auto const kind1 = context(RouteKey::makeRouteKeyVlanFloodset(vid(10)));
  EXPECT_EQ(routeOf(kind1), underlay("1.1.1.1", "239.0.0.3"));
  // Kind 8 on a proxy VLAN: the forwarding status's group mapping.
  EXPECT_EQ(routeOf(context()), underlay("1.1.1.1", "239.0.0.5"));
  // The remote domain's status while "OismGateway" is on.
  EXPECT_EQ(sub.forwardingStatus(Irb::Multicast::Domain::remote), t().forwardingRemote.get());
  // With the toggle off the remote domain falls back to the same status object as the local one;
  // the check compares addresses, not contents.
  Toggle::overrideIs("OismGateway", false);
  EXPECT_EQ(sub.forwardingStatus(Irb::Multicast::Domain::remote), t().forwarding.get());
}

TEST_F(TunnelPartsTest, HeadEndReplicationUsesTheProxyTableWithoutVxlanIgmpSnooping) {
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  auto const her = McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.9.9.9");
  // Runs one pair, the tunnel on SBD VLAN 20 for a route accepted on VLAN 10. The three calls
  // differ just in the toggle and the proxy table, so each change of result comes from the input
  // changed right before it.
  auto run = [&] {
    auto const ctx = context(sgKey(), 10);
    ctx->sbdVlanIdIs(Bridging::VlanIdOrNone(20));
    director.routeCtxIs(ctx);
    director.addPort(her, vid(20));
    director.build();
    return director.tunnelHas(L2TunnelVlan(TunnelId::fromVxlanIR(ip("10.9.9.9")), vid(20)));
  };
  EXPECT_FALSE(run());  // VLAN 10 is VXLAN-mapped
  // From here on the VNI mapping of VLAN 10 no longer refuses the tunnel and the proxy table
  // decides: no entry admits it, an entry refuses it.
  Toggle::overrideIs("VxlanIgmpSnooping", false);
  EXPECT_TRUE(run());  // and has no proxy entry
  t().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(10)));
  EXPECT_FALSE(run());
}

// --- PV set of one multicast tunnel ---

TEST_F(TunnelPartsTest, PimVxlanTunnelSetIsExpandedForGroupKindsOnly) {
  auto const tunnel = McastTunnelIntfId::tunnelId(McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"));
  // The underlay route, the platform's answer and the group mapping must all exist for the tunnel
  // to have members. With them in place, an empty set below can be put down to the kind of the
  // key.
  underlayRouteIs("1.1.1.1", "239.0.0.2", pvSet({pv("Ethernet5", 100)}));
  hook().encap[TunnelId::fromVxlanMcast(ip("239.0.0.2"))] = answer(3, {encap("Ethernet9", 70000)});
  groupMappingIs(*t().forwarding, 10, "239.1.1.1", underlay("1.1.1.1", "239.0.0.2"));
  struct {
    char const *name;
    Routing::Multicast::Fib::IpGenRouteKey key;
    bool expanded;
  } const cases[] = {
      {"Ethernet group", RouteKey::makeRouteKeyEthGroup(vid(10), Nivo::EthAddr("01:00:5e:01:01:01")), true},
      {"(S,G) route", sgKey(), true},
      {"VLAN flood set", RouteKey::makeRouteKeyVlanFloodset(vid(10)), false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const ctx = context(c.key, 10);
    ctx->groupIs(ip("239.1.1.1"));
    // The word starts at zero for each row, so a bit found afterwards was set by this one call. A
    // row that isn't expanded must leave it at zero too.
    std::uint64_t ul = 0;
    auto const list = Vorn::make<TVList>();
    PortVlanSet const s = Fanorel::computeMcastTunnelPortVlanSet(root(), vid(10), *ctx, tunnel, list, ul);
    EXPECT_EQ(!s.empty(), c.expanded);
    EXPECT_EQ(ul, c.expanded ? DirtyInfo::ulTunnelBit(ip("239.0.0.2")) : 0u);
  }
  // Unknown multicast only while the platform adds underlay groups to it.
  struct NoUnderlayGroups : TunnelHook {
    bool addUnderlayGroupsToMcastFloodSet() const override { return false; }
  };
  auto const ctx = context(w.miraRoot->getRouteKeyMulticastFloodset(vid(10)), 10);
  ctx->groupIs(ip("239.1.1.1"));
  std::uint64_t ul = 0;
  EXPECT_FALSE(Fanorel::computeMcastTunnelPortVlanSet(root(), vid(10), *ctx, tunnel, Vorn::make<TVList>(), ul).empty());
  auto const refusing = Vorn::make<NoUnderlayGroups>();
  // The encapsulation answers are copied over so that the platform still knows the tunnel.
  // Otherwise an empty set could simply mean that it had no answer.
  refusing->encap = hook().encap;
  w.root->miraHelperIs(refusing);
  EXPECT_TRUE(Fanorel::computeMcastTunnelPortVlanSet(root(), vid(10), *ctx, tunnel, Vorn::make<TVList>(), ul).empty());
}

TEST_F(TunnelPartsTest, HeadEndReplicationTunnelIsEncapsulatedInTheVlanWhoseOismFloodSetListsItsVtep) {
  auto const tunnel = McastTunnelIntfId::tunnelId(McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.9.9.9"));
  auto const herId = TunnelId::fromVxlanIR(ip("10.9.9.9"));
  hook().encap[herId] = answer(4, {encap("Ethernet9", 80000)});
  auto const ctx = context(sgKey(), 10);
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  director.routeCtxIs(ctx);
  // Runs the build with or without the VTEP in VLAN 10's flood set and returns the tunnel's
  // configuration entry. The members and the underlay bit must be the same either way; what
  // changes is the VLAN written into the entry.
  auto encapVlanOf = [&](bool listed) {
    if (listed)
      t().oism->floodSetIs(vid(10))->vtepIs(ip("10.9.9.9"));
    else
      t().oism->floodSetDel(vid(10));
    PortVlanSet out;
    std::uint64_t vp = 0, ul = 0;
    bool seen = false, toCpu = false;
    Fanorel::computePvSetForUnderlayTunnel(root(), tunnel, *ctx, vid(30), vid(10), Bridging::VlanIdOrNone(20), nullptr,
                                           Nivo::EthAddr(), vp, ul, seen, Kind::mroute, Vorn::make<TVList>(), out,
                                           toCpu);
    EXPECT_EQ(ul, DirtyInfo::ulTunnelBit(ip("10.9.9.9")));
    EXPECT_EQ(out, pvSet({encap("Ethernet9", 80000)}));
    return t().her->vxlanMcastHerTunnelConfig(herId);
  };
  auto const listed = encapVlanOf(true);
  ASSERT_TRUE(listed);
  // These checks come before the second run, since that run works on the entry of the same tunnel
  // ID. Listed in VLAN 10's flood set, the tunnel is encapsulated in VLAN 10; unlisted, it falls
  // back to the SBD VLAN 20.
  EXPECT_TRUE(listed->vlanListHas(vid(10)) && !listed->vlanListHas(vid(20)));
  EXPECT_TRUE(listed->smetPresent());
  auto const unlisted = encapVlanOf(false);
  EXPECT_TRUE(unlisted->vlanListHas(vid(20)));  // the SBD VLAN
  // The version goes to the main director's scratchpad, not to the list handed in.
  EXPECT_EQ(versionOf(director.scratchpad().tvList(), herId), 4u);
  // The underlay bit is recorded even without the configuration directory.
  w.root->vxlanMcastHerTunnelConfigDirIs(nullptr);
  // A fresh word, so the bit checked next comes from this call and not from the earlier runs.
  std::uint64_t ul = 0;
  EXPECT_TRUE(Fanorel::computeMcastTunnelPortVlanSet(root(), vid(10), *ctx, tunnel, Vorn::make<TVList>(), ul).empty());
  EXPECT_EQ(ul, DirtyInfo::ulTunnelBit(ip("10.9.9.9")));
}

// A build without the VLAN a tunnel needs, or a tunnel interface naming no VTEP, adds nothing
// instead of failing with the VLAN type's range error.
TEST_F(TunnelPartsTest, BuildsLackingTheVlanATunnelNeedsAddNoMembersInsteadOfFailing) {
  // Everything the PIM tunnel needs is present except the accepting VLAN, so the empty result
  // below has a single cause.
  underlayRouteIs("1.1.1.1", "239.0.0.2", pvSet({pv("Ethernet5", 100)}));
  hook().encap[TunnelId::fromVxlanMcast(ip("239.0.0.2"))] = answer(3, {encap("Ethernet9", 70000)});
  groupMappingIs(*t().forwarding, 10, "239.1.1.1", underlay("1.1.1.1", "239.0.0.2"));
  auto const pim = McastTunnelIntfId::tunnelId(McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"));
  // The name "remote" is not an address, so no VTEP can be taken from this interface.
  auto const noVtep = McastTunnelIntfId::tunnelId(McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "remote"));
  std::uint64_t ul = 0;
  auto const noAccepting = context(sgKey(), 0);
  noAccepting->groupIs(ip("239.1.1.1"));
  EXPECT_TRUE(Fanorel::computeMcastTunnelPortVlanSet(root(), vid(10), *noAccepting, pim, Vorn::make<TVList>(), ul).empty());
  auto const accepting = context(sgKey(), 10);
  EXPECT_TRUE(Fanorel::computeMcastTunnelPortVlanSet(root(), vid(10), *accepting, noVtep, Vorn::make<TVList>(), ul).empty());
  // A refused tunnel must not leave a configuration entry behind either.
  EXPECT_EQ(t().her->tunnelConfigCount(), 0u);

  auto &vrf = w.vrfIs("red", World::Form::vesk, true);
  // Gives VLAN 20 a head-end replication interface as its router port, so the route computation
  // below has a tunnel to look at before it finds a VLAN missing.
  w.routerPortIs(20, McastTunnelIntfId::intfId(McastTunnelType::vxlanIR, "10.9.9.9"), true);
  std::uint64_t vp = 0;
  // The first pair has an SBD VLAN but no accepting one, the second the reverse; a
  // default-constructed VlanIdOrNone is the absent VLAN. The names bind to tuples in a temporary
  // list that lives as long as the loop.
  for (auto const &[name, ctx, sbd] :
       {std::tuple{"no accepting VLAN", noAccepting, Bridging::VlanIdOrNone(20)},
        std::tuple{"no SBD VLAN", accepting, Bridging::VlanIdOrNone()}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Fanorel::computeMcastTunnelPvSetForMroute(root(), *ctx, sbd, *vrf.mira, Nivo::EthAddr(), vp, ul,
                                                          Vorn::make<TVList>())
                    .empty());
  }
}

// --- VXLAN flood sets ---

TEST_F(TunnelPartsTest, VxlanFloodSetEntersBySetKindAndIgmpProxy) {
  // Just VLAN 10 gets a flood group, and its tunnel has members. Rows that add nothing for VLAN 10
  // are therefore refused by set kind, proxy or PIM, not by missing data.
  underlayRouteIs("1.1.1.1", "239.0.0.1", pvSet({pv("Ethernet5", 100)}));
  hook().encap[TunnelId::fromVxlanMcast(ip("239.0.0.1"))] = answer(2, {encap("Ethernet9", 70000)});
  t().vlanGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(underlay("1.1.1.1", "239.0.0.1"));
  struct {
    char const *name;
    std::uint16_t vlan;
    Kind kind;
    bool proxy;
    bool pimOverVxlan;
    bool added;
  } const cases[] = {
      {"VLAN without VXLAN", 30, Kind::vlanFloodset, false, false, false},
      {"VLAN flood set", 10, Kind::vlanFloodset, true, false, true},
      {"Ethernet group, proxy off", 10, Kind::ethGroup, false, false, true},
      {"Ethernet group, proxy on", 10, Kind::ethGroup, true, false, false},
      {"unknown multicast, VXLAN-PIM VLAN", 10, Kind::multicastFloodset, false, true, false},
      {"unknown multicast, proxy off", 10, Kind::multicastFloodset, false, false, true},
      {"(S,G) route", 10, Kind::mroute, false, false, false},
      {"EVPN multihome flood set", 10, Kind::evpnMultihomeFloodset, false, false, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // The proxy table and the PIM flag of the VLAN's interface are rewritten for each row. The
    // flood set row keeps the proxy on to show that it matters for the Ethernet group but not for
    // this kind.
    t().proxy->igmpProxyVlanDelAll();
    if (c.proxy) t().proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(c.vlan)));
    t().pimVxlan->vxlanIntfIs(vlanIntf(c.vlan), c.pimOverVxlan);
    PortVlanSet out;
    std::uint64_t vp = 0, ul = 0;
    bool seen = false, toCpu = false;
    auto const list = Vorn::make<TVList>();
    Fanorel::maybeAddVxlanVlanFloodSetToPvSet(vid(c.vlan), Nivo::EthAddr(), c.kind, root(), nullptr, false, out, seen,
                                              vp, ul, toCpu, list);
    EXPECT_EQ(out == pvSet({encap("Ethernet9", 70000)}), c.added);
    // The members, the underlay bit and the version entry must come together or not at all.
    EXPECT_EQ(ul != 0, c.added);
    EXPECT_EQ(list->size(), c.added ? 1u : 0u);
  }
}

TEST_F(TunnelPartsTest, RoutesFloodingToAllVtepsGetVxlan1OnTheVlan) {
  // An (S,G) route gets nothing from the flood set in the table above. When the platform floods to
  // all VTEPs it gets the Vxlan1 port tagged with VLAN 10 itself, without any platform answer for
  // a tunnel.
  hook().floodAllVteps = true;
  PortVlanSet out;
  std::uint64_t vp = 0, ul = 0;
  bool seen = false, toCpu = false;
  Fanorel::maybeAddVxlanVlanFloodSetToPvSet(vid(10), Nivo::EthAddr(), Kind::mroute, root(), nullptr, false, out, seen,
                                            vp, ul, toCpu, Vorn::make<TVList>());
  EXPECT_EQ(out, pvSet({pv("Vxlan1", 10)}));
}

TEST_F(TunnelPartsTest, CoreSideFloodSetBuiltHereHasOneBumTunnelPerVtep) {
  // Both flags are needed for this path: the first selects the core-side set, the second has it
  // built here from the OISM flood set.
  hook().coreSide = true;
  hook().coreSideInLibrary = true;
  auto const flood = t().oism->floodSetIs(vid(10));
  flood->vtepIs(ip("10.0.0.2"));
  flood->vtepIs(ip("10.0.0.3"));
  hook().encap[TunnelId::fromVxlanBum(ip("10.0.0.2"))] = answer(5, {encap("Ethernet9", 90002)});
  hook().encap[TunnelId::fromVxlanBum(ip("10.0.0.3"))] = answer(6, {encap("Ethernet9", 90003)});
  PortVlanSet out;
  std::uint64_t vp = 0, ul = 0;
  bool seen = false, toCpu = false;
  auto const list = Vorn::make<TVList>();
  // Called directly, without the admission checks of maybeAddVxlanVlanFloodSetToPvSet, because the
  // contents of the set are what matters here.
  Fanorel::addVxlanVlanFloodSetToPvSet(vid(10), Nivo::EthAddr(), Kind::vlanFloodset, root(), nullptr, false, out, seen,
                                       vp, ul, toCpu, list);
  // Both members use Ethernet9 and differ in their out-LIF, 90002 and 90003, so they must stay two
  // entries.
  EXPECT_EQ(out, pvSet({encap("Ethernet9", 90002), encap("Ethernet9", 90003)}));
  EXPECT_EQ(t().bum->tunnelConfigCount(), 2u);
  EXPECT_EQ(versionOf(list, TunnelId::fromVxlanBum(ip("10.0.0.2"))), 5u);
  EXPECT_EQ(versionOf(list, TunnelId::fromVxlanBum(ip("10.0.0.3"))), 6u);
  // The word collects one bit for each VTEP by OR, which is why both addresses are needed to form
  // the expected value.
  EXPECT_EQ(ul, DirtyInfo::ulTunnelBit(ip("10.0.0.2")) | DirtyInfo::ulTunnelBit(ip("10.0.0.3")));
  // A platform asking for the set built here on a root without OISM flood sets is a misassembled
  // root, not outside input.
  w.root->oismFloodSetIs(nullptr);
  // The assertion arrives as an exception whose text is the failed expression. The explicit
  // failure after the call catches the case where nothing is thrown.
  try {
    Fanorel::computeVxlanCoreSideFloodset(root(), vid(10), Kind::vlanFloodset, ul, list);
    ADD_FAILURE() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "mira->oismFloodSet()");
  }
}

// --- MVPN tunnel members ---

struct MvpnDelCase {
  // The recorded set is what the route remembers as its MVPN members, the held set is the one
  // being edited, and the last is what must remain of it.
  char const *name;
  PortVlanSet recorded;
  PortVlanSet held;
  PortVlanSet left;
};

// A recorded port-channel entry leaves in both MLAG-bit forms, and a LAG resolved into members
// loses every member entry carrying its out-LIF.
TEST_F(TunnelPartsTest, RemovingMvpnMembersRemovesEveryFormOfALagEntry) {
  // The LAG must be known with its members, because a recorded Port-Channel1 entry may be held as
  // Ethernet11 or Ethernet12.
  w.lagIs(intf("Port-Channel1"), {"Ethernet11", "Ethernet12"});
  constexpr std::uint32_t mlag = PortVlan::mlagPortFlag;
  PortVlan const other = pv("Ethernet5", 100);
  // In the expanded row, the record Port-Channel1 with out-LIF 60000 removes Ethernet11/60000 and
  // Ethernet12/60000 even though the latter has the MLAG bit. Ethernet12/60001 stays: it sits on a
  // LAG member but has another out-LIF. With nothing recorded, even Ethernet1/60000 stays.
  MvpnDelCase const cases[] = {
      {"plain port", pvSet({encap("Ethernet1", 60000)}), pvSet({encap("Ethernet1", 60000), other}), pvSet({other})},
      {"LAG kept with its MLAG bit", pvSet({encap("Port-Channel1", 60000)}),
       pvSet({encap("Port-Channel1", 60000), pv("Port-Channel1", 60000, mlag), other}), pvSet({other})},
      {"LAG expanded into its members", pvSet({encap("Port-Channel1", 60000)}),
       pvSet({encap("Ethernet11", 60000), pv("Ethernet12", 60000, mlag), pv("Ethernet12", 60001), other}),
       pvSet({pv("Ethernet12", 60001), other})},
      {"LAG hashed onto one member with the MLAG bit", pvSet({encap("Port-Channel1", 60000)}),
       pvSet({pv("Ethernet12", 60000, mlag), other}), pvSet({other})},
      {"nothing recorded", PortVlanSet(), pvSet({encap("Ethernet1", 60000), other}),
       pvSet({encap("Ethernet1", 60000), other})},
  };
  auto const pairs = Vorn::make<Fanorel::DedupTVPairTable>(nullptr);
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const route = Vorn::make<Fanorel::Mroute>(sgKey());
    // Both the record and the version are filled in so that the final checks have something to
    // clear. In the last row the version must go although no members were recorded.
    route->mvpnTunnelPvSetIs(c.recorded);
    route->mvpnVersionInitIs(pairs->dedup(TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(7)), 3));
    // The removal edits the set in place, so it works on a copy of the row.
    PortVlanSet set = c.held;
    Fanorel::doDelMvpnTunnelPvSet(root(), *route, set);
    EXPECT_EQ(set, c.left);
    EXPECT_TRUE(route->mvpnTunnelPvSet().empty());
    EXPECT_FALSE(route->mvpnVersionInit());
  }
}

TEST_F(TunnelPartsTest, MvpnMembersOfAnInvalidTunnelLeaveTheSetAndTheRecordAsTheyWere) {
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  director.routeCtxIs(context(sgKey(), 10));
  auto const route = Vorn::make<Fanorel::Mroute>(sgKey());
  route->mvpnTunnelPvSetIs(pvSet({encap("Ethernet1", 60000)}));
  // These bits stand for what the route recorded earlier. Because its old members are kept, the
  // bits must reach the director's filter as well; the mask in the check lets other bits be
  // present.
  route->ulTunnelFilterIs(0x30);
  PortVlanSet set = pvSet({pv("Ethernet2", 10)});
  // MPLS tunnel ID 0 is the invalid tunnel here, while the tests with members use 7.
  Fanorel::doMaybeAddMvpnTunnelPvSet(root(), Bridging::VlanIdOrNone(90),
                                     TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(0)), *route, set);
  EXPECT_EQ(set, pvSet({pv("Ethernet2", 10)}));
  EXPECT_EQ(route->mvpnTunnelPvSet(), pvSet({encap("Ethernet1", 60000)}));
  EXPECT_EQ(director.getFilter().ulTunnelFilter & 0x30, 0x30u);
}

TEST_F(TunnelPartsTest, MvpnMembersFromThePlatformWithoutTheRefactorOnlyWhenItHasTheTunnel) {
  // With the toggle off the members come straight from the platform's answer for the tunnel. The
  // first call is made before such an answer exists, the second after.
  Toggle::overrideIs("MvpnMiraRefactor", false);
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  director.routeCtxIs(context(sgKey(), 10));
  auto const tunnel = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(7));
  auto const route = Vorn::make<Fanorel::Mroute>(sgKey());
  PortVlanSet set;
  Fanorel::doMaybeAddMvpnTunnelPvSet(root(), Bridging::VlanIdOrNone(90), tunnel, *route, set);
  EXPECT_TRUE(set.empty());
  // The scratchpad has no list at all until a version is recorded, so this checks for a null
  // pointer and not for an empty list.
  EXPECT_FALSE(director.scratchpad().tvList());
  hook().encap[tunnel] = answer(9, {encap("Ethernet1", 60000)});
  Fanorel::doMaybeAddMvpnTunnelPvSet(root(), Bridging::VlanIdOrNone(90), tunnel, *route, set);
  EXPECT_EQ(set, pvSet({encap("Ethernet1", 60000)}));
  // The members are also recorded on the route; doDelMvpnTunnelPvSet relies on this record to find
  // what to take out later.
  EXPECT_EQ(route->mvpnTunnelPvSet(), set);
  EXPECT_EQ(versionOf(director.scratchpad().tvList(), tunnel), 9u);
}

// --- GRE tunnel builder ---

TEST_F(TunnelPartsTest, GreTunnelsAddThePlatformsMembersUnlessTheirConfigurationIsBeingDeleted) {
  Fanorel::MiraPvDirector &director = *w.root->pvDirector();
  auto const gre = TunnelId::fromGreIntf(intf("Tunnel1"));
  // One complete build with a new context. Adding the same tunnel on several VLANs before the
  // build tests the merging of their members.
  auto expand = [&](std::initializer_list<std::uint16_t> vlans) {
    director.routeCtxIs(context(sgKey(), 10));
    for (auto v : vlans) director.addTunnel(gre, vid(v));
    director.build();
  };
  // Nothing known of the tunnel: only the filter.
  expand({10});
  EXPECT_TRUE(director.tunnelPortVlanSet().empty());
  EXPECT_FALSE(director.scratchpad().tvList());
  EXPECT_EQ(director.filter().ulTunnelFilter, DirtyInfo::mcastTunnelBit(gre));
  // The platform's members, in both sets, with the status's version; two VLANs merge the same set.
  hook().encap[gre] = answer(1, {encap("Ethernet9", 50000)});
  // The answer has version 1 and the status version 12. The list must show 12, so the status takes
  // precedence where it exists.
  t().greStatus->greEncapStatusIs(gre)->versionIs(12);
  expand({10, 20});
  EXPECT_EQ(director.tunnelPortVlanSet(), pvSet({encap("Ethernet9", 50000)}));
  EXPECT_EQ(director.portVlanSet(), pvSet({encap("Ethernet9", 50000)}));
  EXPECT_EQ(versionOf(director.scratchpad().tvList(), gre), 12u);
  // A configuration marked for deletion: the filter only.
  t().greConfig->tunnelConfigIs(gre)->markedForDeletionIs(true);
  // The platform still has its answer for the tunnel, so it is the mark alone that empties the
  // set. The filter bit remains as in the other two builds.
  expand({10});
  EXPECT_TRUE(director.tunnelPortVlanSet().empty());
  EXPECT_EQ(director.filter().ulTunnelFilter, DirtyInfo::mcastTunnelBit(gre));
}

// --- Pseudowire versions ---

TEST_F(TunnelPartsTest, PseudowireVersionsAreSharedAndClearedWithTheirWord) {
  auto const table = Vorn::make<Fanorel::DedupTVListTable>(nullptr);
  w.root->mcastTunnelDedupTableIs(table);
  auto const routePtr = Vorn::make<Fanorel::Mroute>(sgKey());
  Fanorel::Mroute &route = *routePtr;
  // Builds a new list object on each call. When two routes end up with the same pointer, the
  // sharing must come from the table and not from the argument.
  auto listOf = [](std::uint64_t version) {
    auto l = Vorn::make<TVList>();
    l->tVPairIs({TunnelId::fromVpls(intf("Pseudowire1")), version});
    return l;
  };
  Fanorel::updateVplsPwVersionSet(root(), route, listOf(3), 0x4);
  auto const shared = route.vplsPwVersionInit();
  ASSERT_TRUE(shared);
  EXPECT_EQ(route.vplsTunnelFilter(), 0x4u);
  auto const otherPtr = Vorn::make<Fanorel::Mroute>(sgKey("10.0.0.2"));
  Fanorel::Mroute &other = *otherPtr;
  Fanorel::updateVplsPwVersionSet(root(), other, listOf(3), 0x4);
  EXPECT_EQ(other.vplsPwVersionInit(), shared);  // one shared list for equal pairs
  // Repeating an update with equal pairs keeps the pointer, so an unchanged route does not move to
  // another list.
  Fanorel::updateVplsPwVersionSet(root(), route, listOf(3), 0x4);
  EXPECT_EQ(route.vplsPwVersionInit(), shared);
  // An empty list drops the shared list and also zeroes the filter, even though the call passes
  // 0x4 as the word.
  Fanorel::updateVplsPwVersionSet(root(), route, Vorn::make<TVList>(), 0x4);
  EXPECT_FALSE(route.vplsPwVersionInit());
  EXPECT_EQ(route.vplsTunnelFilter(), 0u);
  // Without the table nothing changes.
  w.root->mcastTunnelDedupTableIs(nullptr);
  // Even a null list with a zero word leaves the other route's shared list in place when the root
  // has no table.
  Fanorel::updateVplsPwVersionSet(root(), other, nullptr, 0);
  EXPECT_EQ(other.vplsPwVersionInit(), shared);
}

}  // namespace
}  // namespace PvSetTest
