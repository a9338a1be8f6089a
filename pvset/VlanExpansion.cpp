/*
 * Picks the source of one VLAN's members by running down an ordered list of tests, where the first
 * match ends the walk. Number range, GRE tunnel VLAN, VLAN status and disabled flooding come
 * first, then the support for the route kind, and last the snooping state. The chosen collector
 * writes into the caller's outputs, so calls for several VLANs add up in one set. Along the way
 * the code tells the active VlanExpansionRecorder what the result depended on, and these calls
 * decide whether the expansion may be replayed for another route.
 */
#include "pvset/VlanExpansion.h"

#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/PvFilter.h"
#include "pvset/VlanExpansionCache.h"
#include "pvset/VlanMemberCollectors.h"
#include "trace/BlockTimer.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

bool l2FloodKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset ||
         k == RouteKeyType::vxlanCoreSideFloodset || k == RouteKeyType::evpnMultihomeFloodset ||
         k == RouteKeyType::multicastV6Floodset;
}

// The GRE tunnel interface's member, unless GRE multicast goes through the tunnel builder.
void addLegacyGreMember(Nivo::IntfId intf, PvSetRoot const &root, PortVlanSet &pvSet) {
  auto *const th = MiraTrace::mira();
  // Marked ahead of the early returns, so an expansion that adds nothing here is not kept either:
  // the encapsulation may become ready later.
  VlanExpansionRecorder::reached();  // the tunnel's encapsulation, not bridging state
  MiraConfig const *config = root.config();
  if (config && config->greMcastSupported()) return;
  std::uint32_t const value = root.miraHelperOrDefault().doGetMcastGreTunnelEncapInfo(intf);
  if (value == 0) {
    DTRACE(th, 2, "GRE-tun: HW tunnel encap for {} is not ready yet, version 0 ", intf);
    return;
  }
  PortVlan const member(intf, value);
  // Both forms are looked up, with and without mlagPortFlag, so a member stored in either form
  // stops the insert.
  PortVlan withMlag = member;
  withMlag.flags |= PortVlan::mlagPortFlag;
  if (pvSet.portVlanHas(member) || pvSet.portVlanHas(withMlag)) {
    DTRACE(th, 2, "GRE-tun: PortVlan {} has already existed in the pvset", member);
    return;
  }
  pvSet.portVlanIs(member);
  DUOTRACE(th, MiraTrace::miraRing(), 2, "addVlanToPortVlanSet GRE-tun: add pvSet ( {}, {} ) ", intf, value);
}

// The family has to match the table's: in an IPv4 table an IPv6 multicast MAC answers false, and
// its ethGroup route is then served from the static FDB group.
bool ipMcastMacOfFamily(Nivo::EthAddr const &mac, Nivo::AddressFamily af) {
  return (af == Nivo::AddressFamily::ipv4 && mac.isIpv4McastMac()) ||
         (af == Nivo::AddressFamily::ipv6 && mac.isIpv6McastMac());
}

}  // namespace

void doAddFdbConfigEthGroupPorts(Bridging::VlanId vlanId, Nivo::EthAddr const &ethAddr, MrouteBuilderContext const &ctx,
                                 PvSetRoot const &root, VlanMemberOutputs &out) {
  DTRACE(MiraTrace::mira(), 9, "Mira::doAddFdbConfigEthGroupPorts()");
  Flitlog::BlockTimer const timer(MiraTrace::miraRing(), "Mira::doAddFdbConfigEthGroupPorts()");
  // Marked before the lookup, because finding no group is also an answer about this one MAC and
  // must not be replayed for another.
  VlanExpansionRecorder::groupRead();
  Bridging::VlanStatusDir const *dir = root.vlanStatusDir();
  Vorn::PtrConst<Bridging::VlanStatus> const vlanStatus = dir ? dir->vlanStatus(vlanId) : nullptr;
  Bridging::Config const *brConfig = root.brConfig();
  auto const fdb = brConfig ? brConfig->fdbConfig(vlanId) : nullptr;
  auto const group = fdb ? fdb->ethGroup(ethAddr) : nullptr;
  if (!group) return;
  bool portStateSeen = false;
  for (Nivo::IntfId const i : group->intf()) {
    if (!root.validPort(ctx, vlanId, i)) continue;
    // The member carries the VLAN number itself as its out value; the hook object that Candidates
    // asks for an out-LIF is not consulted on this path. portStateSeen is only there to take the
    // filter's answer and is not read.
    maybeAddPvToPvSet(vlanId, PortVlan(i, vlanId), ethAddr, ctx.forwardingType(), root, vlanStatus, false, out.pvSet,
                      portStateSeen, out.vlanPortFilter, out.ulTunnelFilter, out.toCpu);
  }
}

void addVlanToPortVlanSet(std::uint32_t vlan, Nivo::EthAddr const &ethAddr, MrouteBuilderContext const &ctx,
                          PvSetRoot const &root, bool isPrefixGroup, VlanMemberOutputs &out) {
  auto *const th = MiraTrace::mira();
  DTRACE(th, 2, "Mira::addVlanToPortVlanSet()");
  RouteKeyType const kind = ctx.forwardingType();
  ZEL_ASSERT_TEXT(kind != RouteKeyType::evpnMultihomeFloodset,
                  "forwardingType != Routing::Multicast::Fib::evpnMultihomeFloodset_");
  // Tested on the raw 32-bit number, before a VlanId is made from it: 4095 is counted and dropped
  // here, 4094 goes on.
  if (vlan < Bridging::VlanId::min() || vlan > Bridging::VlanId::max()) {
    VlanExpansionRecorder::reached();  // a counter moved
    root.invalidVlanDropsInc();
    DTRACE(th, 1, "addVlanToPortVlanSet: vlan {} out of range, dropped", vlan);
    return;
  }
  Bridging::VlanId const vlanId(vlan);

  // 2. A VLAN that stands for a GRE tunnel interface.
  IntfVlanId::Table const *intfVlan = root.intfVlanIdTable();
  Nivo::IntfId const intf = intfVlan ? intfVlan->vlanIdToIntfId(vlanId) : Nivo::IntfId();
  // Comes before the status test, so a VLAN that stands for a tunnel needs no VLAN status to get
  // its member.
  if (Nivo::TunnelIntfId::isTunnelIntfId(intf)) {
    addLegacyGreMember(intf, root, out.pvSet);
    return;
  }
  // 3. No VLAN status: no members.
  // (Looked up once: the collectors below take it.)
  Bridging::VlanStatusDir const *dir = root.vlanStatusDir();
  Vorn::PtrConst<Bridging::VlanStatus> const vlanStatus = dir ? dir->vlanStatus(vlanId) : nullptr;
  if (!vlanStatus) {
    DTRACE(th, 2, "no vlan status for vid{} for intf {}", vlanId, intf);
    return;
  }
  // 4. L2 flooding disabled.
  if (root.disableL2Flooding() && l2FloodKind(kind)) {
    // The test looks at the route kind alone. An mroute or ethGroup route passes it and can still
    // end in doAddVlanPorts below, for example when snooping is not active.
    DTRACE(th, 2, "flooding is disabled");
    return;
  }
  ZEL_ASSERT_TEXT(!isPrefixGroup || kind == RouteKeyType::mroute,
                  "!isPrefixGroup || forwardingType == Routing::Multicast::Fib::mroute_");
  // 6. Kinds the table does not support flood.
  MrouteTableColl const *coll = root.mrouteTableColl();
  // No table collection counts as an unsupported kind. Past this test coll is not null, which the
  // coll->af() call below relies on.
  if (!coll || !coll->supportedRouteKeyTypesHas(kind)) {
    DTRACE(th, 2, "add flooding ports for route key type: {}", kind);
    doAddVlanPorts(vlanId, ctx, root, vlanStatus, out);
    return;
  }
  // 7. Snooping is active with snooping state that does not use the VLAN flood set.
  Bridging::IgmpSnooping::Status const *snoopingStatus = root.snoopingStatus();
  auto const snooping = snoopingStatus ? snoopingStatus->vlanStatus(vlanId) : nullptr;
  bool const snoopingActive = snooping && !snooping->useVlanFloodset();

  // 8. Kinds with their own members.
  if (kind == RouteKeyType::ethGroup) VlanExpansionRecorder::groupRead();
  // An ethGroup route with a non-IP multicast MAC gets static FDB ports and nothing else, even if
  // that group is empty. One whose MAC fits the table's family goes on to snooping.
  if (kind == RouteKeyType::ethGroup && !ipMcastMacOfFamily(ethAddr, coll->af())) {
    doAddFdbConfigEthGroupPorts(vlanId, ethAddr, ctx, root, out);
    return;
  }
  if (kind == RouteKeyType::multicastFloodset || kind == RouteKeyType::multicastV6Floodset) {
    PimEnabled const *pim = root.pimEnabled();
    bool const pimFloods = pim && pim->pimVlanEnabled(vlanId) && root.floodToVlanWithPim();
    // With snooping active and PIM off on the VLAN, the flood set shrinks to the router ports.
    // With PIM on and floodToVlanWithPim set, control falls through to step 9, where l2FloodKind
    // selects flooding.
    if (snoopingActive && !pimFloods) {
      // An SBD VLAN gets no members at all in this case, not even router ports.
      if (root.isSbdVlan(vlanId)) return;
      doAddMrouterPorts(vlanId, ctx, root, {}, vlanStatus, out);
      return;
    }
  }
  // 9. Snooped members and router ports, or flooding.
  if (!snoopingActive || isPrefixGroup || l2FloodKind(kind)) {
    // A prefix group floods even while snooping is active, and so does a vlanFloodset route. An
    // ordinary mroute on the same VLAN takes the snooped branch.
    doAddVlanPorts(vlanId, ctx, root, vlanStatus, out);
  } else {
    doAddSnoopingEthGroupPorts(vlanId, ethAddr, ctx, root, vlanStatus, out);
  }
}

}  // namespace Fanorel
