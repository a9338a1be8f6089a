// The VXLAN route builders and the VXLAN multicast, head-end-replication and MPLS tunnel builders
// through whole builds of the directors: a route director with its two route builders and the LAG
// resolver, a port/tunnel director with the multicast tunnel port builder (PIM-VXLAN, MPLS and
// head-end-replication sub-builders) and the three tunnel builders, over one set of statuses and a
// platform that answers each tunnel from a table. Each case installs a context, builds once and
// reads what the director then holds: pairs, PV set, tunnel PV set, tunnel use and filter.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PvSetFixture.h"
#include "pvset/LagResolver.h"
#include "pvset/McastTunnelPortBuilder.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MplsTunnelBuilder.h"
#include "pvset/VxlanMcastHerTunnelBuilder.h"
#include "pvset/VxlanMcastRouteBuilders.h"
#include "pvset/VxlanMcastTunnelBuilder.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/MiraConfig.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "zel/Construct.h"
#include "zel/Exception.h"

namespace PvSetTest {
namespace {

using Fanorel::MrouteFilter;
using Fanorel::TunnelPortVlanSet;
using Multicast::Tunnel::McastTunnelIntfId;
using Multicast::Tunnel::McastTunnelType;
using Multicast::Tunnel::TunnelId;
using Routing::Multicast::UnderlayRoute;

// A short form that lets the tables and expectations below name addresses as plain strings.
Nivo::IpGenAddr ip(char const *a) { return Nivo::IpGenAddr(a); }
// Renders each pair as port and output LIF, such as "Ethernet8:70001", in sorted order. The CPU
// flag is not part of the text, so tests that care about it check toCpu separately.
std::set<std::string> members(PortVlanSet const &s) {
  std::set<std::string> out;
  for (PortVlan const &m : s) out.insert(fmt::format("{}:{}", m.port.stringValue(), m.outLif));
  return out;
}
// The interface id is derived from the tunnel type and a name. The flood builder's port must come
// out as exactly this id, or collectedPort would not find it.
Nivo::IntfId pimIntf() { return McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "local"); }
Nivo::IntfId mplsIntf() { return McastTunnelIntfId::intfId(McastTunnelType::mpls, "tree"); }

// Answers every tunnel from one table and records what it was asked.
class RecordingHook : public Fanorel::MiraHelper {
 public:
  RecordingHook() : Fanorel::MiraHelper(nullptr) {}
  struct Asked {
    TunnelId tunnel;
    std::uint16_t vlan;  // the VLAN asked for (the second VLAN for VXLAN multicast)
  };
  std::map<TunnelId, TunnelPortVlanSet> encap;
  mutable std::vector<Asked> asked;

  // The question is recorded before the lookup, so a tunnel without an entry still counts as
  // asked. Its answer is then a default-constructed set.
  TunnelPortVlanSet answer(TunnelId const &t, std::uint16_t vlan) const {
    asked.push_back({t, vlan});
    auto const it = encap.find(t);
    return it == encap.end() ? TunnelPortVlanSet() : it->second;
  }
  // The first VLAN is left unnamed and is not recorded; the tests look at the second, which they
  // expect to be the VLAN of the collected pair.
  TunnelPortVlanSet doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr const &group, Bridging::VlanId, Bridging::VlanId vlan,
                                              RouteKeyType) const override {
    return answer(TunnelId::fromVxlanMcast(group), vlan.value());
  }
  TunnelPortVlanSet doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &vtep, Bridging::VlanId vlan,
                                                 RouteKeyType) const override {
    return answer(TunnelId::fromVxlanIR(vtep), vlan.value());
  }
  // An MPLS question carries no VLAN, so 0 is recorded in its place.
  TunnelPortVlanSet doGetMcastTunnelEncapInfo(TunnelId const &t) const override { return answer(t, 0); }
};

RouteKey keyOf(Kind kind, std::uint16_t vlan, char const *group) {
  switch (kind) {
    case Kind::vlanFloodset: return RouteKey::makeRouteKeyVlanFloodset(vid(vlan));
    case Kind::multicastFloodset: return RouteKey::makeRouteKeyMulticastFloodset(vid(vlan));
    case Kind::ethGroup: return RouteKey::makeRouteKeyEthGroup(vid(vlan), ip(group).mcastEtherAddress());
    case Kind::mcastGroup: return RouteKey::makeRouteKeyMcastGroup(Multicast::Group::GroupKey(7, 1));
    case Kind::vxlanCoreSideFloodset: return RouteKey::makeRouteKeyVxlanCoreSideFloodset(vid(vlan));
    case Kind::evpnMultihomeFloodset: return RouteKey::makeRouteKeyEvpnMultihomeFloodset(vid(vlan), ip("10.0.0.2"));
    case Kind::multicastV6Floodset: return RouteKey::makeRouteKeyMulticastV6Floodset(vid(vlan));
    default: return sgKey(ip(group).af() == Nivo::AddressFamily::ipv6 ? "2001::1" : "10.0.0.1", group);
  }
}
// The flag defaults to true. With version 0 and no members it makes the "only the flag" answers,
// which the builders must tell apart from a default-constructed answer.
TunnelPortVlanSet answer(std::uint64_t version, std::initializer_list<PortVlan> m, bool flag = true) {
  return TunnelPortVlanSet(version, pvSet(m), flag);
}

// Holds a route director and a PV director wired to real builders over shared statuses. A route
// builder adds ports, the port builder turns tunnel ports into tunnels, and a tunnel builder turns
// those into members through the hook. Tests either let the route builders start that chain or put
// a tunnel into the PV director by hand to exercise one tunnel builder.
class VxlanMplsBuildersTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    namespace Sub = Fanorel::McastTunnelIntfBuilder;
    // VLAN 10 is the VLAN the policy allows as ingress, and it is the accepting VLAN in the cases
    // that expect a multicast tunnel port to be expanded.
    policy->ingressVlanAllowedIs(Bridging::ExtendedVlanId(10));
    auto const port = Fanorel::mcastTunnelPortBuilderFactory(policy);
    // One sub-builder is registered for each tunnel type, over the same status objects the tunnel
    // builders read, so a change to a status in a test reaches both stages.
    port->portBuilderIs(McastTunnelType::pimVxlan, Sub::pimVxlanSubBuilderFactory(floodGroups, forwarding, nullptr, proxy));
    port->portBuilderIs(McastTunnelType::mpls, Sub::mplsTunnelPortBuilderFactory(proxy, mvpnEncap, rib));
    port->portBuilderIs(McastTunnelType::vxlanIR, Sub::vxlanHerTunnelSubBuilderFactory(proxy, enabled));
    pvd->portBuilderIs(port);
    pvd->tunnelBuilderIs(vxlanMcastBuilder);
    pvd->tunnelBuilderIs(herBuilder);
    pvd->tunnelBuilderIs(mplsBuilder);
    director->pvDirectorIs(pvd);
    // Both route builders run in each build. A test of one therefore keeps the other quiet by
    // leaving its tables without a matching entry.
    director->routeBuilderIs(Fanorel::vxlanMcastFloodRouteBuilderFactory(enabled, proxy, floodGroups));
    director->routeBuilderIs(Fanorel::vxlanMcastIRBRouteBuilderFactory(snooping, irb));
    director->portVlanSetResolverIs(Fanorel::lagResolverFactory(config, nullptr, nullptr, nullptr,
                                                                Nivo::AddressFamily::ipv4, nullptr, nullptr));
  }

  // A context of the kind: (S,G) keys with this group, the others their VLAN's key.
  Vorn::Ptr<Fanorel::MrouteBuilderContext> ctxOf(Kind kind, std::uint16_t accepting, std::uint16_t sbd = 0,
                                                 char const *group = "239.1.1.1") {
    // An accepting VLAN of 0 stands for none. The key then uses VLAN 1 so that it remains well
    // formed, while the context itself keeps the 0 that the builders look at.
    auto const c = context(keyOf(kind, accepting ? accepting : 1, group), accepting);
    // The group is set apart from the key because kinds such as the flood sets carry no group in
    // their key, and the cases still need to show that a group in the context is handled as the
    // kind demands.
    c->groupIs(ip(group));
    c->sbdVlanIdIs(Bridging::VlanIdOrNone(sbd));
    // Name and id must agree with the MVPN statuses, which are stored under VRF 5, and with the
    // refusal traces, which print "red 5".
    c->vrfNameIs(L3::VrfName("red"));
    c->vrfIdIs(L3::VrfId(5));
    return c;
  }
  // Clears the recorded questions first, so asked() speaks of this build alone. Tests that add a
  // tunnel by hand install the same context on the PV director beforehand; they rely on a new
  // context starting from nothing and on the repeated installation here keeping what was added.
  void build(Vorn::Ptr<Fanorel::MrouteBuilderContext> const &c) {
    hook->asked.clear();
    director->routeCtxIs(c);
    director->build();
  }
  // Looks for the exact pair, so a port collected in a different VLAN does not count.
  bool collectedPort(Nivo::IntfId port, std::uint16_t vlan) const { return pvd->portHas({port, vid(vlan)}); }
  bool tunnelUsed(TunnelId const &t, std::uint64_t version) const {
    // The list can be null, which reads as the tunnel not being used.
    return pvd->tvList() && pvd->tvList()->entries().count({t, version});
  }
  bool asked(TunnelId const &t) const {
    return std::any_of(hook->asked.begin(), hook->asked.end(), [&](auto const &a) { return a.tunnel == t; });
  }

  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabled");
  Vorn::Ptr<Irb::Multicast::IgmpProxyStatus> proxy = Vorn::make<Irb::Multicast::IgmpProxyStatus>("proxy");
  Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupStatus> floodGroups =
      Vorn::make<Routing::Multicast::IpTunnelVlanGroupStatus>("floodGroups");
  Vorn::Ptr<Routing::Multicast::IpTunnelForwardingStatus> forwarding =
      Vorn::make<Routing::Multicast::IpTunnelForwardingStatus>("forwarding");
  Vorn::Ptr<Bridging::IgmpSnooping::Status> snooping = Vorn::make<Bridging::IgmpSnooping::Status>("snooping");
  Vorn::Ptr<Irb::Multicast::McastIrbStatus> irb = Vorn::make<Irb::Multicast::McastIrbStatus>("irb");
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> mvpnIntf = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf");
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> mvpnEncap =
      Vorn::make<Routing::Multicast::MvpnTunnelEncapStatus>("mvpnEncap");
  Vorn::Ptr<Tunnel::TunnelTable::MulticastTunnelRib> rib = Vorn::make<Tunnel::TunnelTable::MulticastTunnelRib>("rib");
  Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> mplsConfigs =
      Vorn::make<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("mpls");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> vxlanConfigs =
      Vorn::make<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlanMcast");
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> herConfigs =
      Vorn::make<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("her");
  Vorn::Ptr<Routing::Multicast::Evpn::OismFloodSet> oism = Vorn::make<Routing::Multicast::Evpn::OismFloodSet>("oism");
  Vorn::Ptr<Irb::Multicast::McastTunnelPolicy> policy = Vorn::make<Irb::Multicast::McastTunnelPolicy>();
  Vorn::Ptr<Fanorel::MiraConfig> config = Fanorel::miraConfigFactory();
  Vorn::Ptr<RecordingHook> hook = Vorn::make<RecordingHook>();
  // Fields are initialized in the order they are declared, so the hook, the configuration
  // directories and the statuses must stay above the builders that take them here.
  Vorn::Ptr<Fanorel::VxlanMcastTunnelBuilder> vxlanMcastBuilder =
      Fanorel::vxlanMcastTunnelBuilderFactory(hook, vxlanConfigs);
  Vorn::Ptr<Fanorel::VxlanMcastHerTunnelBuilder> herBuilder =
      Fanorel::vxlanMcastHerTunnelBuilderFactory(hook, herConfigs, oism);
  // Kept as a field, like the other tunnel builders, because a test reads its mismatch counter
  // after the build.
  Vorn::Ptr<Fanorel::MplsTunnelBuilder> mplsBuilder =
      Fanorel::mplsTunnelBuilderFactory(proxy, enabled, mvpnIntf, mvpnEncap, mplsConfigs, hook);
  Vorn::Ptr<Fanorel::MiraPvDirector> pvd = Fanorel::miraPvDirectorFactory();
  Vorn::Ptr<Fanorel::MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
};

// --- VXLAN flood route builder ---

struct FloodCase {
  char const *name;
  Kind kind;
  // Zero means the route has no accepting VLAN.
  std::uint16_t accepting;
  std::optional<std::uint32_t> vni;  // none: no entry
  // When false, the VLAN still has an entry, but one without a group. The case therefore covers an
  // empty entry, not a missing one.
  bool floodGroup;
  bool proxied;
  // Whether the PIM-VXLAN port is expected in VLAN 10.
  bool port;
};

// Proxying in the VLAN drops the port for (S,G) routes and IPv6 unknown multicast, but not for the
// VLAN flood set. The later rows each take away one precondition (accepting VLAN, VNI, flood
// group) and expect no port.
TEST_F(VxlanMplsBuildersTest, FloodBuilderAddsThePimVxlanPortOfAVxlanVlanWithAFloodGroupByKind) {
  FloodCase const cases[] = {
      {"VLAN flood set, even when proxied", Kind::vlanFloodset, 10, 10010, true, true, true},
      {"(S,G) route", Kind::mroute, 10, 10010, true, false, true},
      {"(S,G) route in a proxied VLAN", Kind::mroute, 10, 10010, true, true, false},
      {"unknown multicast", Kind::multicastFloodset, 10, 10010, true, false, true},
      {"IPv6 unknown multicast", Kind::multicastV6Floodset, 10, 10010, true, false, true},
      {"IPv6 unknown multicast, proxied", Kind::multicastV6Floodset, 10, 10010, true, true, false},
      {"Ethernet group", Kind::ethGroup, 10, 10010, true, false, true},
      {"multicast group", Kind::mcastGroup, 10, 10010, true, false, false},
      {"VXLAN core-side flood set", Kind::vxlanCoreSideFloodset, 10, 10010, true, false, false},
      {"EVPN multihome flood set", Kind::evpnMultihomeFloodset, 10, 10010, true, false, false},
      {"no accepting VLAN", Kind::mroute, 0, 10010, true, false, false},
      {"no VNI entry", Kind::mroute, 10, std::nullopt, true, false, false},
      {"the none VNI", Kind::vlanFloodset, 10, Vxlan::EnabledStatus::noVni, true, false, false},
      {"no flood group", Kind::vlanFloodset, 10, 10010, false, false, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Each table is emptied before it is filled, so no case can pass on an entry that an earlier
    // one left behind.
    enabled->vlanToVniMapDel(vid(10));
    if (c.vni) enabled->vlanToVniMapIs(vid(10), *c.vni);
    floodGroups->vlanToFloodGroupDel(vid(10));
    auto const entry = floodGroups->vlanToFloodGroupIs(vid(10));  // an empty entry unless the case has a group
    if (c.floodGroup) entry->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
    proxy->igmpProxyVlanDelAll();
    if (c.proxied) proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(10)));
    build(ctxOf(c.kind, c.accepting));
    EXPECT_EQ(collectedPort(pimIntf(), 10), c.port);
    // The total is checked too, so an extra port or the right port in a wrong VLAN fails the case.
    // The IRB builder adds nothing here because no SBD mapping exists.
    EXPECT_EQ(pvd->port().size(), c.port ? 1u : 0u);
  }
}

// The port the builder adds becomes the VLAN's underlay VXLAN multicast tunnel and its members in
// the same build; a second run adds nothing new.
TEST_F(VxlanMplsBuildersTest, FloodBuildersPortIsExpandedIntoTheUnderlayTunnelInTheSameBuild) {
  enabled->vlanToVniMapIs(vid(10), 10010);
  floodGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  auto const group = TunnelId::fromVxlanMcast(ip("239.0.0.1"));
  // The configuration entry is there because an (S,G) route over an unconfigured tunnel also goes
  // to the CPU, as the table of the tunnel builder's test shows.
  vxlanConfigs->vxlanMcastTunnelConfigIs(group);
  hook->encap[group] = answer(4, {pv("Ethernet8", 70001)});
  auto const c = ctxOf(Kind::mroute, 10);
  build(c);
  EXPECT_TRUE(pvd->complete());
  EXPECT_EQ(members(pvd->portVlanSet()), (std::set<std::string>{"Ethernet8:70001"}));
  EXPECT_EQ(members(pvd->tunnelPortVlanSet()), (std::set<std::string>{"Ethernet8:70001"}));
  EXPECT_TRUE(tunnelUsed(group, 4));
  EXPECT_TRUE(pvd->filter().ulTunnelFilter & Fanorel::DirtyInfo::ulTunnelBit(ip("239.0.0.1")));
  // Run by hand on the same context, the builder adds the pair it added before, and the collection
  // keeps one copy.
  director->routeBuilder("VxlanMcastFlood")->buildRoute(director, c);
  EXPECT_EQ(pvd->port().size(), 1u);
}

// --- VXLAN IRB route builder ---

struct IrbCase {
  char const *name;
  Kind kind;
  std::uint16_t accepting;
  char const *group;
  // The SBD VLAN comes from the IRB table and not from the context, whose own SBD VLAN stays unset
  // in this test.
  std::optional<std::uint16_t> sbd;  // the entry of VLAN 10 (none: no entry)
  std::set<std::string> ports;       // collected, each in VLAN 10
  // A piece of the expected trace text, or null when the case checks none. It separates the
  // reasons for an empty result, which the port list cannot do.
  char const *trace;
};

// For a route accepted in VLAN 10 that maps to SBD VLAN 20, the ports come from the snooping state
// of VLAN 20 but are collected in VLAN 10. Router ports are added for each supported kind, and
// group members only when the route has a group with snooping state.
TEST_F(VxlanMplsBuildersTest, IrbBuilderAddsTheSbdVlansRouterPortsAndGroupMembersInTheAcceptingVlan) {
  traceOn("MiraRouteDirector::Irb");
  auto const sbd20 = snooping->vlanStatusIs(vid(20));
  sbd20->routerIntfIs(intf("Ethernet1"));
  sbd20->routerIntfIs(intf("Ethernet2"));
  // Ethernet2 is reached both as router port and as member. The results list it once, so the
  // overlap must do no harm.
  sbd20->ethGroupIs(ip("239.1.1.1").mcastEtherAddress())->intfIs(intf("Ethernet2"));  // also a router port
  sbd20->ethGroupIs(ip("239.1.1.1").mcastEtherAddress())->intfIs(intf("Ethernet3"));
  sbd20->ethGroupIs(ip("ff0e::1").mcastEtherAddress())->intfIs(intf("Ethernet4"));
  std::set<std::string> const routers{"Ethernet1", "Ethernet2"};
  IrbCase const cases[] = {
      {"(S,G) IPv4", Kind::mroute, 10, "239.1.1.1", 20, {"Ethernet1", "Ethernet2", "Ethernet3"}, "Mapped to SBD VLAN20"},
      {"(S,G) IPv6", Kind::mroute, 10, "ff0e::1", 20, {"Ethernet1", "Ethernet2", "Ethernet4"}, nullptr},
      {"group without Ethernet group", Kind::mroute, 10, "239.9.9.9", 20, routers, nullptr},
      {"unknown multicast, any group", Kind::multicastFloodset, 10, "0.0.0.0", 20, routers, nullptr},
      {"IPv6 unknown multicast, unspecified", Kind::multicastV6Floodset, 10, "::", 20, routers, nullptr},
      {"Ethernet group", Kind::ethGroup, 10, "239.1.1.1", 20, {"Ethernet1", "Ethernet2", "Ethernet3"}, nullptr},
      {"VLAN flood set", Kind::vlanFloodset, 10, "239.1.1.1", 20, {}, "supportedRouteType: False"},
      {"multicast group", Kind::mcastGroup, 10, "239.1.1.1", 20, {}, "Not supported route type"},
      {"core-side flood set", Kind::vxlanCoreSideFloodset, 10, "239.1.1.1", 20, {}, "Not supported route type"},
      {"multihome flood set", Kind::evpnMultihomeFloodset, 10, "239.1.1.1", 20, {}, "Not supported route type"},
      {"no accepting VLAN", Kind::mroute, 0, "239.1.1.1", 20, {}, "No AcceptingVlanId"},
      {"no SBD entry", Kind::mroute, 10, "239.1.1.1", std::nullopt, {}, "No corresponding SBD VLAN"},
      {"SBD VLAN without snooping state", Kind::mroute, 10, "239.1.1.1", 30, {}, "No snoopingVlanStatus30"},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    irb->vlanToSbdDelAll();
    if (c.sbd) irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(vid(10), vid(*c.sbd)));
    // Old traces are dropped, so a message from an earlier case cannot satisfy this one.
    traces.clear();
    build(ctxOf(c.kind, c.accepting, 0, c.group));
    std::set<std::string> got;
    for (auto const &p : pvd->port()) {
      // The VLAN must be the accepting one, not the SBD VLAN whose snooping state supplied the
      // port.
      EXPECT_EQ(p.vlanId, vid(10)) << p.port;
      got.insert(p.port.stringValue());
    }
    EXPECT_EQ(got, c.ports);
    if (c.trace) {
      EXPECT_TRUE(traced(c.trace)) << c.trace;
    }
  }
  // A real entry mapping VLAN 1 to SBD VLAN 1 reads as the table's default.
  snooping->vlanStatusIs(vid(1))->routerIntfIs(intf("Ethernet1"));
  // The entry does exist and VLAN 1 even has a router port, yet the builder treats the mapping as
  // missing and adds nothing.
  irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(vid(1), vid(1)));
  traces.clear();
  build(ctxOf(Kind::mroute, 1));
  EXPECT_EQ(pvd->port().size(), 0u);
  EXPECT_TRUE(traced("No corresponding SBD VLAN"));
}

// Shared-memory tables that report a corruption: the read is counted by the table's handler and
// the build goes on as if the entry were absent.
TEST_F(VxlanMplsBuildersTest, UnreadableSharedTablesReadAsAbsentAndAreCounted) {
  // The injection is armed on one table at a time, after its entries are written, and cleared
  // before the next part. Corruption counts are compared with "greater than", so the test does not
  // depend on how many lookups a build makes.
  ZelSharedMem::CorruptionInjection const onLookup{true, false, std::nullopt, false};
  // The proxy table: the flood builder adds the port, as for a VLAN without proxy.
  enabled->vlanToVniMapIs(vid(10), 10010);
  floodGroups->vlanToFloodGroupIs(vid(10))->floodGroupIs(UnderlayRoute(ip("1.1.1.1"), ip("239.0.0.1")));
  proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(10)));
  proxy->igmpProxyVlanColl().corruptionInjectIs(onLookup);
  std::uint64_t corruptions = proxy->igmpProxyVlanColl().corruptionCount();
  build(ctxOf(Kind::mroute, 10));
  // VLAN 10 is proxied, which would keep the port out for an (S,G) route. Seeing the port shows
  // that the unreadable entry was taken as absent.
  EXPECT_TRUE(collectedPort(pimIntf(), 10));
  EXPECT_GT(proxy->igmpProxyVlanColl().corruptionCount(), corruptions);
  proxy->igmpProxyVlanColl().corruptionInjectIs({});
  // Without a VNI the flood builder stays quiet, so the empty port list checked in the IRB part
  // can be put down to that table alone.
  enabled->vlanToVniMapDel(vid(10));
  // The IRB table: no SBD mapping.
  snooping->vlanStatusIs(vid(20))->routerIntfIs(intf("Ethernet1"));
  // A readable entry would bring Ethernet1 in from VLAN 20.
  irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(vid(10), vid(20)));
  irb->vlanToSbdColl().corruptionInjectIs(onLookup);
  corruptions = irb->vlanToSbdColl().corruptionCount();
  build(ctxOf(Kind::mroute, 10));
  EXPECT_EQ(pvd->port().size(), 0u);
  EXPECT_GT(irb->vlanToSbdColl().corruptionCount(), corruptions);
  irb->vlanToSbdColl().corruptionInjectIs({});
  // The OISM flood sets: the VTEP counts as not listed, so the SBD VLAN is asked for.
  auto const her = TunnelId::fromVxlanIR(ip("10.0.0.9"));
  // The VTEP really is listed for VLAN 30, so a readable table would have led to a question in
  // VLAN 30 and not in SBD VLAN 20.
  oism->floodSetIs(vid(30))->vtepIs(ip("10.0.0.9"));
  oism->floodSetColl().corruptionInjectIs(onLookup);
  corruptions = oism->floodSetColl().corruptionCount();
  hook->encap[her] = answer(6, {pv("Ethernet7", 80009)});
  auto ctx = ctxOf(Kind::mroute, 10, 20);
  // The context goes in before the tunnel, since installing a new one afterwards would start the
  // collection over.
  pvd->routeCtxIs(ctx);
  pvd->addTunnel(her, vid(30));
  build(ctx);
  ASSERT_TRUE(asked(her));
  EXPECT_EQ(hook->asked.back().vlan, 20);
  EXPECT_GT(oism->floodSetColl().corruptionCount(), corruptions);
  oism->floodSetColl().corruptionInjectIs({});
  // The MVPN interface status: the MVPN tunnel is refused.
  auto const mpls = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(77));
  // Both MVPN entries are present, so the unreadable interface table is what makes the builder
  // refuse the tunnel.
  mvpnIntf->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(L3::VrfId(5), intf("Vlan90")));
  mvpnEncap->vrfStatusIs(L3::VrfId(5));
  hook->encap[mpls] = answer(3, {pv("Ethernet6", 60000)});
  mvpnIntf->vrfIntfIdColl().corruptionInjectIs(onLookup);
  corruptions = mvpnIntf->vrfIntfIdColl().corruptionCount();
  ctx = ctxOf(Kind::mroute, 10);
  pvd->routeCtxIs(ctx);
  pvd->addTunnel(mpls, vid(90));
  build(ctx);
  // A refused tunnel is not even put to the platform, hence no question is recorded.
  EXPECT_FALSE(asked(mpls));
  EXPECT_GT(mvpnIntf->vrfIntfIdColl().corruptionCount(), corruptions);
}

// --- VXLAN multicast tunnel builder ---

enum class Config : std::uint8_t { none, marked, plain, underlayToCpu };

struct VxlanMcastCase {
  char const *name;
  Kind kind;
  std::uint16_t accepting;
  std::uint16_t sbd;
  // With none there is no configuration entry for the tunnel. The other values create one that is
  // marked for deletion, ordinary, or ordinary with an underlay set that goes to the CPU.
  Config config;
  // No value means the hook has no entry for the tunnel and returns a default-constructed answer.
  std::optional<TunnelPortVlanSet> answer;
  bool toCpu;
  // Kept apart from merged because an empty answer means the hook was asked and nothing was
  // recorded.
  bool hookAsked;
  bool merged;  // version and members recorded
};

// Two decisions are checked side by side. A marked tunnel is not put to the hook, and the CPU flag
// depends on the kind of route: (S,G) and unknown multicast need the CPU while the tunnel has no
// usable configuration, an Ethernet group follows the underlay set, and the VLAN flood set stays
// off the CPU.
TEST_F(VxlanMplsBuildersTest, VxlanMcastTunnelBuilderFiltersSendsToCpuAndMergesTheEncapsulation) {
  auto const group = TunnelId::fromVxlanMcast(ip("239.0.0.7"));
  auto const full = answer(9, {pv("Ethernet8", 70007)});
  auto const flagOnly = answer(0, {}, true);
  VxlanMcastCase const cases[] = {
      {"(S,G), configured", Kind::mroute, 10, 0, Config::plain, full, false, true, true},
      {"(S,G) with SBD VLAN", Kind::mroute, 10, 20, Config::plain, full, false, true, true},
      {"(S,G), no configuration yet", Kind::mroute, 10, 0, Config::none, full, true, true, true},
      {"unknown multicast, marked for deletion", Kind::multicastFloodset, 10, 20, Config::marked, full, true, false,
       false},
      {"Ethernet group, underlay to the CPU", Kind::ethGroup, 10, 0, Config::underlayToCpu, full, true, true, true},
      {"Ethernet group, underlay not to the CPU", Kind::ethGroup, 10, 0, Config::plain, full, false, true, true},
      {"VLAN flood set, no configuration: never the CPU", Kind::vlanFloodset, 10, 0, Config::none, full, false, true,
       true},
      {"VLAN flood set, marked", Kind::vlanFloodset, 10, 0, Config::marked, full, false, false, false},
      {"(S,G), empty answer", Kind::mroute, 10, 0, Config::plain, std::nullopt, false, true, false},
      {"(S,G), answer with only the flag", Kind::mroute, 10, 0, Config::plain, flagOnly, false, true, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    vxlanConfigs->tunnelConfigDel(group);
    if (c.config != Config::none) {
      auto const config = vxlanConfigs->vxlanMcastTunnelConfigIs(group);
      config->markedForDeletionIs(c.config == Config::marked);
      // The underlay pair on Ethernet5 must not show up among the route's members. What this set
      // contributes in the cases here is its CPU flag.
      PortVlanSet underlay = pvSet({pv("Ethernet5", 100)});
      underlay.toCpuIs(c.config == Config::underlayToCpu);
      config->underlayPvSetIs(underlay);
    }
    hook->encap.erase(group);
    if (c.answer) hook->encap[group] = *c.answer;
    auto const ctx = ctxOf(c.kind, c.accepting, c.sbd);
    pvd->routeCtxIs(ctx);
    // The tunnel is added in VLAN 30, which differs from accepting VLAN 10 and SBD VLAN 20, so the
    // filter and the recorded question show which VLAN was used where.
    pvd->addTunnel(group, vid(30));
    build(ctx);
    // The expected filter has the group address, the pair's VLAN and any SBD VLAN, whatever the
    // outcome. Even a case that merges nothing keeps these dependencies.
    MrouteFilter want;
    want.filterIpTunnel(ip("239.0.0.7"));
    want.filterVlan(Bridging::VlanIdOrNone(30));
    if (c.sbd) want.filterVlan(Bridging::VlanIdOrNone(c.sbd));
    EXPECT_EQ(pvd->filter(), want);
    EXPECT_EQ(pvd->portVlanSet().toCpu(), c.toCpu);
    EXPECT_EQ(pvd->tunnelPortVlanSet().toCpu(), c.toCpu);
    EXPECT_EQ(asked(group), c.hookAsked);
    if (c.hookAsked) {
      EXPECT_EQ(hook->asked.back().vlan, 30) << "the pair's VLAN";
    }
    // Without an answer this checks that version 0 was not recorded. An answer with only the flag
    // also has version 0, and there the record must exist.
    EXPECT_EQ(tunnelUsed(group, c.answer ? c.answer->version : 0), c.merged);
    EXPECT_EQ(members(pvd->tunnelPortVlanSet()), c.merged ? members(c.answer->pvSet) : std::set<std::string>{});
    EXPECT_EQ(members(pvd->portVlanSet()), members(pvd->tunnelPortVlanSet()));
  }
  // Without an accepting VLAN: nothing at all.
  vxlanConfigs->tunnelConfigDel(group);
  // An SBD VLAN is given on purpose: without an accepting VLAN not even that reaches the filter,
  // and the missing configuration does not send the route to the CPU.
  auto const ctx = ctxOf(Kind::mroute, 0, 20);
  pvd->routeCtxIs(ctx);
  pvd->addTunnel(group, vid(30));
  build(ctx);
  EXPECT_EQ(pvd->filter(), MrouteFilter());
  EXPECT_FALSE(pvd->portVlanSet().toCpu());
  EXPECT_FALSE(asked(group));
}

// The routing service's factories have twins by type name, with the same inputs.
TEST_F(VxlanMplsBuildersTest, TheVxlanTunnelBuildersAreCreatableByTypeName) {
  // The hook is held as a pointer to its base class, so the argument passed by type name has the
  // helper's declared type and not that of the test's subclass.
  Vorn::Ptr<Fanorel::MiraHelper> const h = hook;
  auto const mcast =
      Zel::construct<Fanorel::VxlanMcastTunnelBuilder>("Fanorel::VxlanMcastTunnelBuilder", {h, vxlanConfigs});
  ASSERT_TRUE(mcast);
  EXPECT_EQ(mcast->miraHelper(), hook);
  EXPECT_EQ(mcast->tunnelConfigDir(), vxlanConfigs);
  // An equal tunnel type is what lets the constructed builder take the place of the factory's one
  // when it is handed to the PV director further down.
  EXPECT_EQ(mcast->tunnelType(), vxlanMcastBuilder->tunnelType());
  auto const her =
      Zel::construct<Fanorel::VxlanMcastHerTunnelBuilder>("Fanorel::VxlanMcastHerTunnelBuilder", {h, herConfigs, oism});
  ASSERT_TRUE(her);
  EXPECT_EQ(her->tunnelConfigDir(), herConfigs);
  EXPECT_EQ(her->oismFloodSet(), oism);
  EXPECT_EQ(her->tunnelType(), herBuilder->tunnelType());
  // One input is missing here, and in the next check an input has the wrong type. Both must be
  // refused at construction and not surface later in a build.
  EXPECT_THROW(Zel::construct("Fanorel::VxlanMcastHerTunnelBuilder", {h, herConfigs}), Zel::ArgumentException);
  EXPECT_THROW(Zel::construct("Fanorel::VxlanMcastTunnelBuilder", {h, herConfigs}), Zel::ArgumentException)
      << "the configuration directory of the other builder";

  // In place of the factory's builder it expands the same tunnel the same way.
  pvd->tunnelBuilderIs(mcast);
  // The same steps as in the table test: an ordinary configuration, the tunnel added in VLAN 30,
  // and version 9 with its one member expected back.
  auto const group = TunnelId::fromVxlanMcast(ip("239.0.0.7"));
  vxlanConfigs->vxlanMcastTunnelConfigIs(group)->underlayPvSetIs(pvSet({pv("Ethernet5", 100)}));
  hook->encap[group] = answer(9, {pv("Ethernet8", 70007)});
  auto const ctx = ctxOf(Kind::mroute, 10);
  pvd->routeCtxIs(ctx);
  pvd->addTunnel(group, vid(30));
  build(ctx);
  EXPECT_TRUE(tunnelUsed(group, 9));
  EXPECT_EQ(members(pvd->tunnelPortVlanSet()), (std::set<std::string>{"Ethernet8:70007"}));
}

// --- VXLAN head-end-replication tunnel builder ---

struct HerCase {
  char const *name;
  std::uint16_t accepting;
  std::uint16_t sbd;
  Config config;
  // Decides the VLAN of the question: a listed VTEP is asked for in VLAN 30, an unlisted one in
  // the route's SBD VLAN.
  bool listed;  // the OISM flood set of the pair's VLAN 30 lists the VTEP
  std::optional<TunnelPortVlanSet> answer;
  std::uint16_t askedVlan;  // 0: not asked
  bool merged;
  // The expected smetPresent value of the configuration entry; it is false as well when there is
  // no entry.
  bool smet;
};

// SMET is marked present only where the tunnel contributes and already has a configuration entry.
// A tunnel without an entry is still merged, and one that is marked for deletion, or that has no
// VLAN to ask in, is left out before the hook is reached.
TEST_F(VxlanMplsBuildersTest, HerTunnelBuilderAsksInTheOismOrSbdVlanAndMarksSmetPresent) {
  auto const her = TunnelId::fromVxlanIR(ip("10.0.0.9"));
  auto const full = answer(6, {pv("Ethernet7", 80009)});
  auto const flagOnly = answer(0, {}, true);
  // In the first two rows the route and the answer are the same and the listing alone moves the
  // question from VLAN 30 to VLAN 20. The third row takes the SBD VLAN away, which leaves an
  // unlisted VTEP with no VLAN to ask in.
  HerCase const cases[] = {
      {"listed: the pair's VLAN, even with an SBD VLAN", 10, 20, Config::plain, true, full, 30, true, true},
      {"not listed: the SBD VLAN", 10, 20, Config::plain, false, full, 20, true, true},
      {"not listed, no SBD VLAN: filters only", 10, 0, Config::plain, false, full, 0, false, false},
      {"marked for deletion", 10, 20, Config::marked, true, full, 0, false, false},
      {"no configuration: merged, nothing written", 10, 20, Config::none, true, full, 30, true, false},
      {"empty answer", 10, 20, Config::plain, true, std::nullopt, 30, false, false},
      {"answer with only the flag", 10, 20, Config::plain, true, flagOnly, 30, true, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    herConfigs->tunnelConfigDel(her);
    if (c.config != Config::none) herConfigs->vxlanMcastHerTunnelConfigIs(her)->markedForDeletionIs(c.config == Config::marked);
    oism->floodSetDel(vid(30));
    // The flood set exists in each case. For an unlisted VTEP it holds another address, so the
    // lookup has to compare the VTEP and not just find the VLAN.
    oism->floodSetIs(vid(30))->vtepIs(ip(c.listed ? "10.0.0.9" : "10.0.0.8"));
    hook->encap.erase(her);
    if (c.answer) hook->encap[her] = *c.answer;
    auto const ctx = ctxOf(Kind::mroute, c.accepting, c.sbd);
    pvd->routeCtxIs(ctx);
    pvd->addTunnel(her, vid(30));
    build(ctx);
    MrouteFilter want;
    want.filterIpTunnel(ip("10.0.0.9"));
    want.filterVlan(Bridging::VlanIdOrNone(30));
    if (c.sbd) want.filterVlan(Bridging::VlanIdOrNone(c.sbd));
    // The filter is the same for merged and unmerged cases, built from the VTEP address, VLAN 30
    // and any SBD VLAN.
    EXPECT_EQ(pvd->filter(), want);
    EXPECT_EQ(asked(her), c.askedVlan != 0);
    if (c.askedVlan) {
      EXPECT_EQ(hook->asked.back().vlan, c.askedVlan);
    }
    EXPECT_EQ(tunnelUsed(her, c.answer ? c.answer->version : 0), c.merged);
    EXPECT_EQ(members(pvd->tunnelPortVlanSet()), c.merged ? members(c.answer->pvSet) : std::set<std::string>{});
    EXPECT_EQ(members(pvd->portVlanSet()), members(pvd->tunnelPortVlanSet()));
    // In contrast to the VXLAN multicast builder, a missing or marked configuration does not send
    // the route to the CPU here.
    EXPECT_FALSE(pvd->portVlanSet().toCpu());
    auto const config = herConfigs->vxlanMcastHerTunnelConfig(her);
    // A missing entry is null, which the expression turns into false before it is read.
    EXPECT_EQ(config && config->smetPresent(), c.smet);
    if (c.config == Config::none) {
      // The builder may update an entry but must not create one, since creating it would make an
      // unconfigured tunnel look configured.
      EXPECT_FALSE(herConfigs->tunnelConfigHas(her)) << "nothing written";
    }
  }
}

// SMET state stays present once set, also when the tunnel stops contributing; without an
// accepting VLAN the builder does nothing at all.
TEST_F(VxlanMplsBuildersTest, HerTunnelBuilderNeverClearsSmetPresent) {
  auto const her = TunnelId::fromVxlanIR(ip("10.0.0.9"));
  auto const config = herConfigs->vxlanMcastHerTunnelConfigIs(her);
  hook->encap[her] = answer(6, {pv("Ethernet7", 80009)});
  // The order matters: the first round sets the mark, and the second removes the hook's answer and
  // checks that the mark survives a build in which the tunnel adds nothing.
  for (bool contributes : {true, false}) {
    if (!contributes) hook->encap.erase(her);
    auto const ctx = ctxOf(Kind::mroute, 10, 20);
    pvd->routeCtxIs(ctx);
    pvd->addTunnel(her, vid(30));
    build(ctx);
    EXPECT_TRUE(config->smetPresent());
  }
  // No accepting VLAN: neither a filter bit nor a question to the hook may result, although the
  // SBD VLAN is set.
  auto const ctx = ctxOf(Kind::mroute, 0, 20);
  pvd->routeCtxIs(ctx);
  pvd->addTunnel(her, vid(30));
  build(ctx);
  EXPECT_EQ(pvd->filter(), MrouteFilter());
  EXPECT_FALSE(asked(her));
}

// --- MPLS tunnel builder ---

enum class Pair : std::uint8_t { mvpn, proxyVlan, sbdVlan };

// One row describes which kind of tunnel VLAN 90 stands for, which statuses exist, and whether the
// tunnel is admitted. A row starts from an admitted setup and changes what it is named for.
struct MplsCase {
  char const *name;
  Pair pair;  // VLAN 90 is the PMSI VLAN of VRF 5 (MVPN), or an OISM VLAN
  // When false, the pair carries an id built from MPLS tunnel id 0, which the builder refuses as
  // invalid.
  bool validTunnel;
  Kind kind;
  std::uint16_t accepting;
  std::uint16_t sbd;
  // The next two fields say whether VRF 5 has an MVPN interface and an MVPN encapsulation status.
  // An MVPN tunnel needs both, an OISM tunnel neither.
  bool intfEntry;
  bool encapEntry;
  // The interface recorded for VRF 5. Vlan90 agrees with the VLAN the tunnel is added in, and
  // Vlan91 does not.
  char const *pmsiIntf;
  Config config;
  bool answered;
  bool merged;
  // Set for the refused cases only. The case with an empty answer is admitted but adds nothing, so
  // it has no refusal text.
  char const *trace;
};

// An OISM tunnel needs an accepting VLAN, while an MVPN tunnel is admitted without one. MVPN has
// conditions of its own: an (S,G) route, both statuses for the VRF, an accepting VLAN other than
// the PMSI VLAN, and an interface that agrees with the tunnel's VLAN.
TEST_F(VxlanMplsBuildersTest, MplsTunnelBuilderAdmitsOismAndMvpnTunnelsAndMergesThePlatformsSet) {
  traceOn("Mira::Builder::MplsTunnelBuilder");
  auto const tunnel = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(77));
  MplsCase const cases[] = {
      {"MVPN, allowed", Pair::mvpn, true, Kind::mroute, 10, 0, true, true, "Vlan90", Config::plain, true, true, nullptr},
      {"MVPN, no accepting VLAN", Pair::mvpn, true, Kind::mroute, 0, 0, true, true, "Vlan90", Config::none, true, true,
       nullptr},
      {"MVPN, empty answer", Pair::mvpn, true, Kind::mroute, 10, 0, true, true, "Vlan90", Config::none, false, false,
       nullptr},
      {"no MPLS tunnel in the id", Pair::mvpn, false, Kind::mroute, 10, 0, true, true, "Vlan90", Config::none, true,
       false, "allowed Invalid tunnel"},
      {"MVPN, no MVPN interface", Pair::mvpn, true, Kind::mroute, 10, 0, false, true, "Vlan90", Config::none, true,
       false, "allowed MvpnIntfStatus not found for VRF red 5"},
      {"MVPN, no encap status", Pair::mvpn, true, Kind::mroute, 10, 0, true, false, "Vlan90", Config::none, true, false,
       "allowed Encap Status not found for VRF red 5"},
      {"MVPN, not an (S,G) route", Pair::mvpn, true, Kind::ethGroup, 10, 0, true, true, "Vlan90", Config::none, true,
       false, "allowed Unsupported forwarding typeethGroup"},
      {"MVPN, accepting on the PMSI", Pair::mvpn, true, Kind::mroute, 90, 0, true, true, "Vlan90", Config::none, true,
       false, "allowed Tunnels not allowed in OIF if IIF is PMSI"},
      {"MVPN, marked for deletion", Pair::mvpn, true, Kind::mroute, 10, 0, true, true, "Vlan90", Config::marked, true,
       false, "Tunnel marked for deletion. Dont allow expansion"},
      {"MVPN, the status names another PMSI VLAN", Pair::mvpn, true, Kind::mroute, 10, 0, true, true, "Vlan91",
       Config::none, true, false, "differs from the tunnel's VLAN 90"},
      {"OISM in a proxy VLAN", Pair::proxyVlan, true, Kind::ethGroup, 10, 20, false, false, "", Config::none, true, true,
       nullptr},
      {"OISM in an SBD VLAN, no SBD in the route", Pair::sbdVlan, true, Kind::mroute, 10, 0, false, false, "",
       Config::none, true, true, nullptr},
      {"OISM without accepting VLAN", Pair::proxyVlan, true, Kind::mroute, 0, 20, false, false, "", Config::none, true,
       false, "Need accepting VLAN ID to determine expansion"},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    TunnelId const t = c.validTunnel ? tunnel : TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(0));
    proxy->igmpProxyVlanDelAll();
    enabled->sbdVlanToVrfDel(90);
    // VLAN 90 counts as an OISM VLAN in either of two ways, as a proxied VLAN or as the SBD VLAN
    // of a VRF. Both tables are cleared above so that an MVPN case does not inherit this.
    if (c.pair == Pair::proxyVlan) proxy->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(vid(90)));
    if (c.pair == Pair::sbdVlan) enabled->sbdVlanToVrfIs(90, L3::VrfName("red"));
    mvpnIntf->vrfIntfIdDelAll();
    if (c.intfEntry) mvpnIntf->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(L3::VrfId(5), intf(c.pmsiIntf)));
    mvpnEncap->vrfStatusDel(L3::VrfId(5));
    if (c.encapEntry) mvpnEncap->vrfStatusIs(L3::VrfId(5));
    // The entry is removed under the valid tunnel id, also in the case that goes on to add the
    // invalid one.
    mplsConfigs->tunnelConfigDel(tunnel);
    if (c.config != Config::none) mplsConfigs->mcastTunnelConfigIs(tunnel)->markedForDeletionIs(c.config == Config::marked);
    hook->encap.clear();
    if (c.answered) hook->encap[t] = answer(3, {pv("Ethernet6", 60000)});
    // The counter runs on through the life of the builder, which all cases share, so the start
    // value is taken here and the difference is checked at the end.
    std::uint64_t const mismatches = mplsBuilder->pmsiVlanMismatches();
    traces.clear();
    auto const ctx = ctxOf(c.kind, c.accepting, c.sbd);
    pvd->routeCtxIs(ctx);
    pvd->addTunnel(t, vid(90));
    build(ctx);
    MrouteFilter want;
    // A valid tunnel id is in the filter even when the tunnel is refused; an invalid one leaves
    // the filter empty.
    if (c.validTunnel) want.filterTunnel(t);
    // VLAN bits are expected only for admitted OISM tunnels. Using merged for "admitted" works
    // because each OISM row has an answer from the platform; a row with an empty answer would need
    // a field of its own.
    bool const allowedOism = c.pair != Pair::mvpn && c.merged;
    if (allowedOism) {
      want.filterVlan(Bridging::VlanIdOrNone(90));
      if (c.sbd) want.filterVlan(Bridging::VlanIdOrNone(c.sbd));
    }
    EXPECT_EQ(pvd->filter(), want);
    EXPECT_EQ(tunnelUsed(t, 3), c.merged);
    EXPECT_EQ(members(pvd->tunnelPortVlanSet()), c.merged ? std::set<std::string>{"Ethernet6:60000"}
                                                         : std::set<std::string>{});
    EXPECT_EQ(members(pvd->portVlanSet()), members(pvd->tunnelPortVlanSet()));
    EXPECT_FALSE(pvd->portVlanSet().toCpu());
    if (c.trace) {
      EXPECT_TRUE(traced(c.trace)) << c.trace;
      // Each refusal leaves two traces, the specific reason and this general line.
      EXPECT_TRUE(traced("Tunnel not allowed by policy"));
    }
    // Only the Vlan91 row counts a mismatch, and by exactly one. The other refusals must leave the
    // counter alone.
    EXPECT_EQ(mplsBuilder->pmsiVlanMismatches() - mismatches, std::string(c.pmsiIntf) == "Vlan91" ? 1u : 0u);
  }
}

// The MPLS tunnel port of an SBD VLAN (an OISM MPLS tunnel) is collected by the port builder and
// expanded by the MPLS tunnel builder in the same build, with both VLANs in the filter.
TEST_F(VxlanMplsBuildersTest, OismMplsTunnelPortIsExpandedInTheSameBuild) {
  // The port is resolved in steps: the (S,G) route with interface Vlan20 gives tree "sbdTree" in
  // the encapsulation status of VRF 5, the RIB maps that tree to tunnel 55, and the hook answers
  // for tunnel 55 with version 4 and Ethernet6:60055.
  auto const tunnel = TunnelId::fromMpls(Tunnel::TunnelTable::TunnelId(55));
  // Makes VLAN 20 an SBD VLAN, which is what admits the tunnel as OISM; no MVPN interface is set
  // up in this test.
  enabled->sbdVlanToVrfIs(20, L3::VrfName("red"));
  snooping->vlanStatusIs(vid(20))->routerIntfIs(mplsIntf());
  irb->vlanToSbdIs(Irb::Multicast::VlanToSbd(vid(10), vid(20)));
  mvpnEncap->vrfStatusIs(L3::VrfId(5))->encapIntfTunnelIs(
      Routing::Multicast::MvpnRouteIntfKey(Routing::Multicast::MvpnRouteKey(ip("10.0.0.1"), ip("239.1.1.1")),
                                           Nivo::IntfId("Vlan20")),
      Routing::Multicast::MvpnEncapIntfTunnel(Routing::Multicast::MulticastTreeId("sbdTree")));
  rib->entryIs(Routing::Multicast::MulticastTreeId("sbdTree"), Tunnel::TunnelTable::TunnelId(55));
  hook->encap[tunnel] = answer(4, {pv("Ethernet6", 60055)});
  // The IRB builder brings the SBD VLAN's router port into VLAN 10; the route's own SBD port
  // arrives as the route computation adds it.
  auto const ctx = ctxOf(Kind::mroute, 10, 20);
  // The context is installed before the port is added, and build() then installs the same one
  // again without losing the port.
  pvd->routeCtxIs(ctx);
  pvd->addPort(mplsIntf(), vid(20));
  build(ctx);
  // The tunnel interface is collected in VLAN 10 through the IRB builder and in VLAN 20 by hand,
  // yet the result holds a single member.
  EXPECT_EQ(members(pvd->portVlanSet()), (std::set<std::string>{"Ethernet6:60055"}));
  EXPECT_TRUE(tunnelUsed(tunnel, 4));
  // Tests the one bit and not the whole filter, because the other builders in this build add bits
  // of their own.
  EXPECT_TRUE(pvd->filter().vlanFilter & Fanorel::DirtyInfo::vlanBit(Bridging::VlanIdOrNone(20)));
}

}  // namespace
}  // namespace PvSetTest
