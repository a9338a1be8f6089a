/*
 * Turns a multicast tunnel interface found on a VLAN into a tunnel collected by the port/tunnel
 * director. McastTunnelPortBuilder::expand applies the checks common to all tunnel types, then
 * calls the sub-builder registered for the interface's type. That sub-builder runs its own
 * tunnelAllowed, derives a tunnel id from an underlay group, an MVPN tree or a remote VTEP, and
 * passes it to addTunnel with the pair's VLAN. Route type, accepting VLAN and SBD VLAN come from
 * the builder context held by the director, so the context must be set before expand runs. A
 * refusal or a failed lookup adds no tunnel and shows up only in the trace.
 */
#include "pvset/McastTunnelPortBuilder.h"

#include "log/Toggle.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/PvSetTrace.h"
#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
// Read on every tunnel interface expanded.
Toggle::Cached const toggleVxlanIgmpSnooping("VxlanIgmpSnooping", "Gmp.json");
Toggle::Cached const toggleOismGateway("OismGateway", "McastVpnLib.json");
}  // namespace

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
using Routing::Multicast::UnderlayRoute;
using Multicast::Tunnel::TunnelId;

Vorn::DebugHandle *th() { return PvSetTrace::mcast(); }

// A null status counts as no VLAN being proxied: the proxy-based refusal then never fires, and the
// PIM lookups use the flood group.
bool inProxy(Irb::Multicast::IgmpProxyStatus const *proxy, Bridging::VlanId vlan) {
  return proxy && ZelSharedMem::contains(proxy->igmpProxyVlanColl(), vlan);
}

// The rules every sub-builder shares after its own first ones: a tunnel on the incoming VLAN
// unless that is the SBD VLAN, a tunnel out of the SBD VLAN, nothing else.
bool allowedOnVlan(MrouteBuilderContext const &ctx, Bridging::VlanId vlan) {
  // With accepting VLAN 10 and SBD VLAN 20, VLANs 10 and 20 pass and VLAN 30 fails. With both
  // equal to 10, VLAN 10 is refused by the first test. That test has to return at once, because
  // the SBD test below would let the same VLAN through.
  Bridging::VlanIdOrNone const acc = ctx.acceptingVlanId();
  Bridging::VlanIdOrNone const sbd = ctx.sbdVlanId();
  if (acc && acc.value() == vlan.value()) {
    DTRACE(th(), 9, "Tunnel allowed in IIF expect when SBD VLAN");
    return sbd != acc;
  }
  if (sbd && sbd.value() == vlan.value()) {
    DTRACE(th(), 9, "Tunnels ok in OIF if SBD vlan");
    return true;
  }
  return false;
}

// Rule a: out of another VLAN while the incoming VLAN is refused by `blocked`.
template <class Blocked>
bool refusedOutOfOtherVlan(MrouteBuilderContext const &ctx, Bridging::VlanId vlan, Blocked &&blocked) {
  // True means refuse. Without an accepting VLAN, or for a pair on the accepting VLAN itself, this
  // rule does not apply and the caller's later checks decide. The predicate is asked about the
  // accepting VLAN, not about the pair's VLAN.
  Bridging::VlanIdOrNone const acc = ctx.acceptingVlanId();
  if (!acc || acc.value() == vlan.value() || !blocked(Bridging::VlanId(acc.value()))) return false;
  DTRACE(th(), 9, "Tunnels not allowed in OIF if IIF is Vxlan enabled");
  return true;
}

// Null when the director has no context, and callers must test for it. The result is a plain
// pointer that holds no reference, so it is good only while the context is kept alive elsewhere.
MrouteBuilderContext const *contextOf(MiraPvDirector const &director) {
  auto const &ctx = director.routeCtx();
  if (!ctx) DTRACE(th(), 1, "no builder context: tunnel interface not expanded");
  return ctx.get();
}

}  // namespace

// A null policy allows no VLAN. Since expand asks only about the accepting VLAN, a builder without
// a policy still passes pairs on other VLANs to the sub-builders.
bool ingressTunnelAllowed(Irb::Multicast::McastTunnelPolicy const *policy, Bridging::VlanId vlan) {
  return policy && policy->ingressVlanAllowed().has(Bridging::ExtendedVlanId(vlan));
}

// Starts with an empty sub-builder table, so expand adds nothing for a tunnel type until
// portBuilderIs has registered a builder for it.
McastTunnelPortBuilder::McastTunnelPortBuilder(Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> policy)
    : PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel), policy_(std::move(policy)) {}

// The checks run in order: sub-builder present, context present, not a fastdrop build, policy. The
// first that fails ends the expansion of this pair without an error to the caller.
void McastTunnelPortBuilder::expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) {
  DTRACE(th(), 8, "expand {}", portVlan);
  McastTunnelType const type = Multicast::Tunnel::McastTunnelIntfId::tunnelType(portVlan.port);
  Vorn::Ptr<PortBuilderBase> const sub = portBuilder(type);
  if (!sub) {
    DTRACE(th(), 8, "expand No Builder {} found.", type);
    return;
  }
  // A null director ends up on the same path as a missing context, so a sub-builder called from
  // here gets a director that has one.
  MrouteBuilderContext const *ctx = director ? contextOf(*director) : nullptr;
  if (!ctx) return;
  if (ctx->fastdrop()) {
    DTRACE(th(), 9, "No tunnels in fastdrop");
    return;
  }
  // The policy governs ingress only. With accepting VLAN 10, a pair on VLAN 10 needs the policy's
  // consent, while a pair on VLAN 20 goes on to the sub-builder without asking it.
  Bridging::VlanIdOrNone const acc = ctx->acceptingVlanId();
  if (acc && acc.value() == portVlan.vlanId.value() && !ingressTunnelAllowed(policy_.get(), portVlan.vlanId)) {
    DTRACE(th(), 8, "Tunnels not allowed in {} vlan by policy", portVlan.vlanId);
    return;
  }
  sub->expand(director, portVlan);
}

namespace McastTunnelIntfBuilder {

// --- PIM VXLAN ---

PimVxlanSubBuilder::PimVxlanSubBuilder(
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> mcastStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> mcastRemoteDomainStatus,
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus)
    : PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel),
      floodStatus_(std::move(floodStatus)),
      mcastStatus_(std::move(mcastStatus)),
      mcastRemoteDomainStatus_(std::move(mcastRemoteDomainStatus)),
      gmpProxyStatus_(std::move(gmpProxyStatus)) {}

bool PimVxlanSubBuilder::inProxyTable(Bridging::VlanId vlan) const { return inProxy(gmpProxyStatus_.get(), vlan); }

// The refusal based on the accepting VLAN must come first: allowedOnVlan would accept a pair on
// the SBD VLAN even when the accepting VLAN is proxied.
bool PimVxlanSubBuilder::tunnelAllowed(MiraPvDirector const &director, L2PortVlan const &portVlan) const {
  MrouteBuilderContext const *ctx = contextOf(director);
  if (!ctx) return false;
  if (refusedOutOfOtherVlan(*ctx, portVlan.vlanId, [&](Bridging::VlanId acc) { return inProxyTable(acc); }))
    return false;
  return allowedOnVlan(*ctx, portVlan.vlanId);
}

Routing::Multicast::IpTunnelForwardingStatus const *PimVxlanSubBuilder::forwardingStatus(
    Irb::Multicast::Domain domain) const {
  // With the toggle off, a remote-domain tunnel uses the local domain's status. Either pointer may
  // be null, which the two callers turn into an empty route.
  if (domain == Irb::Multicast::Domain::remote && toggleOismGateway()) return mcastRemoteDomainStatus_.get();
  return mcastStatus_.get();
}

UnderlayRoute PimVxlanSubBuilder::getUnderlayFloodGroup(Bridging::VlanId vlan) const {
  auto const entry = floodStatus_ ? floodStatus_->vlanToFloodGroup(vlan) : nullptr;
  // Covers a null status, a VLAN without an entry and an entry without groups. The emptiness test
  // must precede the dereference of begin below. When several groups are listed, only the first in
  // the collection's order is used.
  if (!entry || entry->floodGroup().empty()) return UnderlayRoute();
  return *entry->floodGroup().begin();
}

UnderlayRoute PimVxlanSubBuilder::getDefaultUnderlayGroup(Bridging::VlanId vlan, Irb::Multicast::Domain domain) const {
  // A VLAN outside the proxy table takes its flood group, whatever the domain.
  if (!inProxyTable(vlan)) return getUnderlayFloodGroup(vlan);
  auto const *status = forwardingStatus(domain);
  return status ? status->lookupDefaultGroup(vlan) : UnderlayRoute();
}

UnderlayRoute PimVxlanSubBuilder::getUnderlayMcastGroup(Bridging::VlanId vlan, Nivo::IpGenAddr const &group,
                                                        Bridging::VlanIdOrNone sbdVlan,
                                                        Irb::Multicast::Domain domain) const {
  // As for the default group, the route's own group matters only on a proxied VLAN; elsewhere
  // every group shares the VLAN's flood group.
  if (!inProxyTable(vlan)) return getUnderlayFloodGroup(vlan);
  auto const *status = forwardingStatus(domain);
  return status ? status->lookupVlanGroup(vlan, group, sbdVlan) : UnderlayRoute();
}

UnderlayRoute PimVxlanSubBuilder::getUnderlayRoute(MiraPvDirector const &director, L2PortVlan const &portVlan) const {
  using Multicast::Tunnel::PimVxlanTunnel;
  MrouteBuilderContext const *ctx = contextOf(director);
  if (!ctx) return UnderlayRoute();
  // The domain is read out of the interface id, so two tunnel interfaces on the same VLAN can
  // resolve through different statuses.
  Irb::Multicast::Domain const domain = PimVxlanTunnel::getDomain(PimVxlanTunnel::makePimTunnelType(portVlan.port));
  // Flooding a whole VLAN uses the flood group, the multicast flood sets and ethGroup use the
  // default group, and only mroute looks up its own group. Another route type gets the empty
  // route, which makes expand add nothing.
  switch (ctx->forwardingType()) {
    case RouteKeyType::vlanFloodset: return getUnderlayFloodGroup(portVlan.vlanId);
    case RouteKeyType::multicastFloodset:
    case RouteKeyType::ethGroup:
    case RouteKeyType::multicastV6Floodset: return getDefaultUnderlayGroup(portVlan.vlanId, domain);
    case RouteKeyType::mroute:
      return getUnderlayMcastGroup(portVlan.vlanId, ctx->group(), ctx->sbdVlanId(), domain);
    default: return UnderlayRoute();
  }
}

void PimVxlanSubBuilder::expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) {
  DTRACE(th(), 8, "expand {}", portVlan);
  if (!director || !tunnelAllowed(*director, portVlan)) {
    DTRACE(th(), 9, "Tunnel not allowed by policy");
    return;
  }
  UnderlayRoute const underlay = getUnderlayRoute(*director, portVlan);
  DTRACE(th(), 9, "Underlay route{}", underlay);
  if (!underlay) return;
  // Only the group of the underlay route goes into the tunnel id, so underlay routes that differ
  // in another field give the same id.
  director->addTunnel(TunnelId::fromVxlanMcast(underlay.group), portVlan.vlanId);
}

// --- MPLS ---

MplsTunnelPortBuilder::MplsTunnelPortBuilder(
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
    Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatus,
    Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRib)
    : PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel),
      gmpProxyStatus_(std::move(gmpProxyStatus)),
      mplsTunnelEncapStatus_(std::move(mplsTunnelEncapStatus)),
      mcastTunnelRib_(std::move(mcastTunnelRib)) {}

bool MplsTunnelPortBuilder::tunnelAllowed(MiraPvDirector const &director, L2PortVlan const &portVlan) const {
  MrouteBuilderContext const *ctx = contextOf(director);
  if (!ctx) return false;
  if (refusedOutOfOtherVlan(*ctx, portVlan.vlanId,
                            [&](Bridging::VlanId acc) { return inProxy(gmpProxyStatus_.get(), acc); }))
    return false;
  // This test also protects expand, which dereferences the encap status without checking it again.
  if (!mplsTunnelEncapStatus_ || !mplsTunnelEncapStatus_->vrfStatusHas(ctx->vrfId())) {
    DTRACE(th(), 9, "tunnelAllowed Encap Status not found for VRF {} {}", ctx->vrfName(), ctx->vrfId());
    return false;
  }
  // Lists the route types that may use an MPLS tunnel; a new type is refused until it is added
  // here.
  switch (ctx->forwardingType()) {
    case RouteKeyType::vlanFloodset:
    case RouteKeyType::multicastFloodset:
    case RouteKeyType::ethGroup:
    case RouteKeyType::multicastV6Floodset:
    case RouteKeyType::mroute: break;
    default: DTRACE(th(), 9, "tunnelAllowed Unsupported forwarding type{}", ctx->forwardingType()); return false;
  }
  return allowedOnVlan(*ctx, portVlan.vlanId);
}

void MplsTunnelPortBuilder::expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) {
  DTRACE(th(), 8, "expand {}", portVlan);
  if (!director || !tunnelAllowed(*director, portVlan)) {
    DTRACE(th(), 9, "Tunnel not allowed by policy");
    return;
  }
  // Both dereferences here rely on tunnelAllowed having returned true, which requires a context
  // and an encap status.
  MrouteBuilderContext const &ctx = *director->routeCtx();
  auto const vrf = mplsTunnelEncapStatus_->vrfStatus(ctx.vrfId());
  // The encap lookup is keyed by source, group and the VLAN's own interface, not by the tunnel
  // interface in the pair.
  Nivo::IntfId const vlanIntf = Nivo::VlanIntfId::vlanIdToIntfId(portVlan.vlanId.value());
  auto const &rk = ctx.routeKey();
  Routing::Multicast::MvpnRouteIntfKey const key(Routing::Multicast::MvpnRouteKey(rk.sourceAddr(), rk.groupAddr()),
                                                 vlanIntf);
  // Misses are carried on as default values: no VRF status or no encap entry gives a default tree
  // id, and no RIB gives a default entry. The single test after them then decides and traces the
  // outcome.
  auto const *encap = vrf ? vrf->lookupEncapIntfTunnel(key) : nullptr;
  Routing::Multicast::MulticastTreeId const tree = encap ? encap->encapTunnel : Routing::Multicast::MulticastTreeId();
  Tunnel::TunnelTable::MulticastTunnelTableEntry const entry =
      mcastTunnelRib_ ? mcastTunnelRib_->entry(tree) : Tunnel::TunnelTable::MulticastTunnelTableEntry();
  // The empty entry, or one saying the tree has no tunnel, adds nothing.
  if (!entry || !entry.hasTunnel()) {
    DTRACE(th(), 9, "expand: Rib entry not found rk: {} Intf: {} treeId: {}", rk, vlanIntf, tree);
    return;
  }
  director->addTunnel(TunnelId::fromMpls(entry.tunnelId), portVlan.vlanId);
}

// --- VXLAN head-end replication ---

VxlanHerTunnelSubBuilder::VxlanHerTunnelSubBuilder(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                                                   Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus)
    : PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel),
      gmpProxyStatus_(std::move(gmpProxyStatus)),
      vxlanEnabledStatus_(std::move(vxlanEnabledStatus)) {}

// The toggle chooses what blocks the accepting VLAN: being mapped to a VNI when it is on, being an
// IGMP-proxy VLAN when it is off. If the status consulted is null, nothing is blocked and only
// allowedOnVlan decides.
bool VxlanHerTunnelSubBuilder::tunnelAllowed(MiraPvDirector const &director, L2PortVlan const &portVlan) const {
  MrouteBuilderContext const *ctx = contextOf(director);
  if (!ctx) return false;
  bool const refused =
      toggleVxlanIgmpSnooping()
          ? refusedOutOfOtherVlan(
                *ctx, portVlan.vlanId,
                [&](Bridging::VlanId acc) { return vxlanEnabledStatus_ && vxlanEnabledStatus_->vlanToVniMapped(acc); })
          : refusedOutOfOtherVlan(*ctx, portVlan.vlanId,
                                  [&](Bridging::VlanId acc) { return inProxy(gmpProxyStatus_.get(), acc); });
  if (refused) return false;
  return allowedOnVlan(*ctx, portVlan.vlanId);
}

void VxlanHerTunnelSubBuilder::expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) {
  DTRACE(th(), 8, "expand {}", portVlan);
  if (!director || !tunnelAllowed(*director, portVlan)) {
    DTRACE(th(), 9, "Tunnel not allowed by policy");
    return;
  }
  // The remote VTEP is encoded in the interface id, so this type needs no status lookup to find
  // its tunnel. An id without an address is dropped here, before it can become a tunnel to
  // nowhere.
  Nivo::IpAddr const vtep = Multicast::Tunnel::IrVxlanIpv4TunnelId::vtepIp(portVlan.port);
  if (!vtep) {
    DTRACE(th(), 1, "expand: {} names no remote VTEP, not expanded", portVlan.port);
    return;
  }
  director->addTunnel(TunnelId::fromVxlanIR(Nivo::IpGenAddr(vtep)), portVlan.vlanId);
}

}  // namespace McastTunnelIntfBuilder

}  // namespace Fanorel
