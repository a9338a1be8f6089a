/*
 * Works out the port set for sending a VXLAN-encapsulated copy over an underlay multicast route,
 * and decides which outgoing VLANs a route must leave out because it is itself an underlay or
 * decapsulated route. computeUnderlayPvSet reads the underlay route's computed OIF set, records it
 * in the group's tunnel configuration and takes the encapsulation ports from the Mira helper. The
 * skip test runs on an UnderlayRouteInfo, which depends on the route alone and can therefore be
 * worked out once and reused for each VLAN.
 */
#include "pvset/UnderlayPvSet.h"

#include "mira/MiraTrace.h"
#include "state/route/MrouteTable.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {

using Routing::Multicast::UnderlayRoute;

Vorn::DebugHandle *th() { return MiraTrace::mira(); }
Flitlog::TraceHandle *fh() { return MiraTrace::miraRing(); }

// Treats an unset address and one whose bytes are all zero alike.
bool unspecified(Nivo::IpGenAddr const &a) {
  Nivo::IpGenAddr::Bytes const zero{};
  return !a || a.bytes() == zero;
}

// The (*,G) route of the group has an entry in the decapsulation configuration; a corrupt read
// (recorded by the table) counts as none.
bool decapsulated(PvSetRoot const &root, Nivo::IpGenAddr const &group) {
  Routing::Multicast::IpTunnelDecapConfig const *config = root.ipTunnelDecapConfig();
  if (!config) return false;
  // The source is left empty, so all sources of a group share one answer.
  UnderlayRoute const wc = UnderlayRoute(Nivo::IpGenAddr(), group).wcRoute();
  Routing::Multicast::IpTunnelDecapRoute const entry = ZelSharedMem::lookup(config->decapRouteColl(), wc);
  return bool(entry.route);
}

// The group's address family selects the IPv4 or IPv6 table. Without MLAG status or a matching
// entry the result is a default address of that family, which the caller must test before
// comparing.
Nivo::IpGenAddr mlagPeerVtep(PvSetRoot const &root, Nivo::IpGenAddr const &group) {
  Vxlan::MlagStatus const *mlag = root.vxlanMlagStatus();
  auto const type = Vxlan::MlagVtepType::mlagVtepTypeDefault();
  bool const v6 = group.af() == Nivo::AddressFamily::ipv6;
  Vxlan::VtepTypeAddr const *entry = mlag ? (v6 ? mlag->vtepTypeAddr6() : mlag->vtepTypeAddr()).find(type) : nullptr;
  if (entry) return entry->addr;
  return v6 ? Nivo::IpGenAddr(Nivo::Ip6Addr()) : Nivo::IpGenAddr(Nivo::IpAddr());
}

}  // namespace

// The early exits differ: no table or no OIF set gives an empty set, a missing route gives a set
// with only the CPU flag, and a missing tunnel directory keeps the underlay's CPU flag but none of
// its ports.
PortVlanSet computeUnderlayPvSet(Bridging::VlanId iifVlan, Bridging::VlanId encapVlan,
                                 UnderlayRoute const &underlayRoute, PvSetRoot const &root,
                                 Routing::Multicast::Fib::RouteKeyType routeKeyType, Vorn::Ptr<TVList> const &tvList) {
  DTRACE(th(), 9, "Mira::computeUnderlayPvSet, underlay mroute: {}", underlayRoute);
  static L3::VrfName const defaultVrf("default");
  MrouteTableColl const *coll = root.mrouteTableColl();
  // The lookup uses the default VRF, whatever VRF the encapsulated route belongs to.
  auto const table = coll ? coll->vrfMrouteTable(defaultVrf) : nullptr;
  if (!table) {
    root.contributionSkipped("computeUnderlayPvSet without the default VRF's route table");
    return {};
  }
  Routing::Multicast::Fib::IpGenRouteKey const key(underlayRoute.source, underlayRoute.group);
  auto const route = table->mroute(key);
  if (!route) {
    DTRACE(th(), 7, "No underlay Mroute in mrouteTable: {}", key);
    FLTRACE(fh(), 7, ", no underlay Mroute in mrouteTable, source: %s group: %s", underlayRoute.source,
            underlayRoute.group);
    PortVlanSet toCpu;
    toCpu.toCpuIs(true);
    return toCpu;
  }
  auto const &oif = route->oifSet();
  if (!oif) {
    DTRACE(th(), 9, "underlay Mroute oifSet is nil");
    return {};
  }
  PortVlanSet const &underlay = oif->pvSet();
  auto *const dir = root.vxlanMcastTunnelConfigDir();
  if (!dir) {
    DTRACE(th(), 9, "vxlanMcasTunnelConfigDir is nil");
    PortVlanSet empty;
    empty.toCpuIs(underlay.toCpu());
    return empty;
  }
  auto const tunnelId = Multicast::Tunnel::TunnelId::fromVxlanMcast(underlayRoute.group);
  auto const config = dir->vxlanMcastTunnelConfigIs(tunnelId);
  // Written before the helper is asked. The helper call passes the group but neither the underlay
  // set nor the source, so these reach the tunnel through this entry.
  config->underlayPvSetIs(underlay);
  config->srcIpIs(underlayRoute.source);
  config->vlanListIs(encapVlan);
  DTRACE(th(), 9, "TunnelConfig entry added for group: {} encapVlan: {}srcIp: {} uPvSet: {}", underlayRoute.group,
         encapVlan, underlayRoute.source, underlay.pretty());
  TunnelPortVlanSet const info =
      root.miraHelperOrDefault().doGetVxlanTunnelEncapInfo(underlayRoute.group, iifVlan, encapVlan, routeKeyType);
  // The ports come from the helper, while the CPU flag is taken from the underlay route and
  // overrides the helper's.
  PortVlanSet result = info.pvSet;
  result.toCpuIs(underlay.toCpu());
  // Records which version of the tunnel this result was computed with; a null list is allowed and
  // skips the record.
  if (tvList) tvList->tVPairIs(TVPair{tunnelId, info.version});
  return result;
}

UnderlayRouteInfo underlayRouteInfo(PvSetRoot const &root, Routing::Multicast::Fib::IpGenRouteKey const &routeKey) {
  UnderlayRouteInfo info;
  info.decapsulated = decapsulated(root, routeKey.groupAddr());
  // Decapsulation wins, so the two flags are never both true.
  info.underlay = !info.decapsulated && root.isUnderlayRoute(routeKey);
  return info;
}

bool skipPvSetForUnderlayRoute(PvSetRoot const &root, Routing::Multicast::Fib::IpGenRouteKey const &routeKey,
                               MrouteBuilderContext const &builderContext, Bridging::VlanId vlanId) {
  // Repeats the route lookups on each call; a loop over VLANs should compute the info once and use
  // the other overload.
  return skipPvSetForUnderlayRoute(root, underlayRouteInfo(root, routeKey), routeKey, builderContext, vlanId);
}

bool skipPvSetForUnderlayRoute(PvSetRoot const &root, UnderlayRouteInfo const &info,
                               Routing::Multicast::Fib::IpGenRouteKey const &routeKey,
                               MrouteBuilderContext const &builderContext, Bridging::VlanId vlanId) {
  bool const decap = info.decapsulated;
  if (!decap && !info.underlay) return false;
  Vxlan::EnabledStatus const *enabled = root.enabledStatus();
  // A VLAN mapped to a VNI is skipped for both kinds of route. An unmapped one can be skipped only
  // for a decapsulated route, through the MLAG checks that follow.
  if (enabled && enabled->vlanToVniMapped(vlanId)) return true;
  if (!decap) return false;
  Nivo::IpGenAddr const group = routeKey.groupAddr();
  if (!root.miraHelperOrDefault().isBudAndMlagCorePortDownDecapReencap()) return false;
  Bridging::VlanIdOrNone const accepting = builderContext.acceptingVlanId();
  // With accepting VLAN 10, VLAN 10 is kept, while VLAN 30 goes on to the peer comparison. Having
  // no accepting VLAN does not end the test.
  if (accepting && accepting.value() == vlanId.value()) return false;
  Nivo::IpGenAddr const peer = mlagPeerVtep(root, group);
  // Needed before the comparison: a route without a source address could otherwise equal the
  // default returned for a missing peer.
  if (unspecified(peer)) return false;
  if (routeKey.sourceAddr() != peer) return false;
  DUOTRACE(th(), fh(), 6, "Mira::skipPvSetForUnderlayRoute(): {}, prune oif {} mlag peer ip and bud special case",
           routeKey, vlanId);
  return true;
}

}  // namespace Fanorel
