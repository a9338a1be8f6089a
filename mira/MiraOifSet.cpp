/*
 * Decides whether a route's incoming VLAN can be left out of its output set, and turns finished
 * sets and tunnel lists into shared ones. Pruning runs from maybePruneFromOif() through the port
 * count of fwdPortsInIif() to pruneIifVlan(), which edits the caller's set in place and so has to
 * come before getOifSet(). The forms that take the root merely fetch the bridging state and pass
 * it on. Missing bridging state gives a count of 0, which leaves the set unpruned.
 */
#include "mira/MiraOifSet.h"

#include <fmt/format.h>

#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "state/dirty/DirtyInfo.h"
#include "trace/BlockTimer.h"
#include "zel/Assert.h"

namespace Fanorel {

Vorn::PtrConst<OifSet> getOifSet(MiraRoot const &root, PortVlanSet const &pvSet) {
  Flitlog::BlockTimer const timer(MiraTrace::miraRing(), "Mira::getOifSet()");
  auto const &coll = root.mrouteTableColl();
  return coll ? coll->getOifSet(pvSet) : nullptr;
}

std::int32_t fwdPortsInIif(MiraRoot const &root, Bridging::VlanId vlan) {
  return fwdPortsInIif(root.brTopo().get(), root.vlanStatusDir().get(), root.brConfig().get(), vlan);
}

// The result is a verdict more than a count, since the pruning acts on exactly 1. Take three
// forwarding ports, one of them the CPU and one with a default VLAN status: the count is 1 and
// lastPort names the remaining port, whose filtering then decides between 1 and 0.
std::int32_t fwdPortsInIif(Bridging::Topology::Config const *brTopo, Bridging::VlanStatusDir const *vlanStatusDir,
                           Bridging::Config const *brConfig, Bridging::VlanId vlan) {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "Mira::fwdPortsInIif() Vlan: {}", vlan);
  auto const topo = brTopo ? brTopo->vidToTopoMap(vlan) : nullptr;
  auto const vlanStatus = vlanStatusDir ? vlanStatusDir->vlanStatus(vlan) : nullptr;
  if (!topo || !vlanStatus) return 0;

  std::int32_t count = 0;
  Nivo::IntfId lastPort;
  for (auto const &[port, portConfig] : topo->topoPortConfig()) {
    DTRACE(th, 4, "IntfId: {}Vid: {} State: {}", port, vlan, portConfig.state);
    if (portConfig.state != Bridging::Topology::PortState::forwarding || Nivo::CpuIntfId::isCpuIntfId(port)) continue;
    auto const *portStatus = vlanStatus->vlanPortStatus(port);
    // A missing entry and a default one are treated alike: the topology lists the port, but the
    // VLAN does not have it.
    if (!portStatus || *portStatus == Bridging::VlanPortStatus()) {
      DTRACE(th, 2, "Port {} not in VlanStatus", port);
      continue;
    }
    ++count;
    lastPort = port;
  }
  if (count != 1) return count;

  auto const intfConfig = brConfig ? brConfig->switchIntfConfig(lastPort) : nullptr;
  // A port without configuration counts as filtering. With filtering off, a packet may leave by
  // the port it came in on, so the VLAN has to stay in the output set.
  if (!intfConfig || intfConfig->sourcePortFiltering() == Bridging::SwitchIntfConfig::sourcePortFilteringOn) return 1;
  DTRACE(th, 2, "Port: {} Vlan: {} has source-port filtering disabled, cannot prune IIF", lastPort, vlan);
  return 0;
}

void maybePruneFromOif(MiraRoot const &root, PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan) {
  maybePruneFromOif(root.brTopo().get(), root.vlanStatusDir().get(), root.brConfig().get(), pvSet, iifVlan);
}

void maybePruneFromOif(Bridging::Topology::Config const *brTopo, Bridging::VlanStatusDir const *vlanStatusDir,
                       Bridging::Config const *brConfig, PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan) {
  // Tested before the conversion to VlanId below, which is meant for a real VLAN.
  if (iifVlan.value() == Bridging::VlanIdOrNone::none()) return;
  if (fwdPortsInIif(brTopo, vlanStatusDir, brConfig, Bridging::VlanId(iifVlan.value())) != 1) return;
  pruneIifVlan(pvSet, iifVlan);
}

// Makes no check of its own; whether pruning is allowed is for the caller to settle. With incoming
// VLAN 10, a port member in VLAN 10 goes, while an out-LIF in VLAN 10 and a port member in VLAN 20
// stay.
void pruneIifVlan(PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan) {
  auto const *th = MiraTrace::mira();
  for (auto it = pvSet.begin(); it != pvSet.end();) {
    if (!it->isOutLif() && it->vlanId() == iifVlan) {
      DTRACE(th, 3, "removing IIF vid: {} port: {} from pvSet", iifVlan, it->port);
      // The deletion returns the iterator to go on from, so only the other branch advances; a
      // further step here would skip a member.
      it = pvSet.portVlanDel(it);
    } else {
      ++it;
    }
  }
}

void updateTunnelVersionSet(MiraRoot const &root, Mroute &route, Vorn::PtrConst<TVList> const &tvList) {
  DTRACE(MiraTrace::mira(), 9, "updateTunnelVersionSet {} {}", route.key().pretty(),
         tvList ? tvList->pretty() : std::string("None"));
  auto const table = root.mcastTunnelDedupTable();
  if (!tvList || tvList->empty() || !table) {
    // Stores null rather than returning at once, so that a list from an earlier computation does
    // not linger on the route.
    route.tunVersionInitIs(nullptr);
    return;
  }
  route.tunVersionInitIs(table->dedup(tvList->entries()));
}

// The mapping is not reversible: IPv4 groups have 28 variable bits and 23 are kept, so 32 groups
// share each MAC.
Nivo::EthAddr ethAddrFromIpAddr(Nivo::IpGenAddr const &group) {
  ZEL_ASSERT_TEXT(group.af() == Nivo::AddressFamily::ipv4 || group.af() == Nivo::AddressFamily::ipv6,
                  "0 && \"Unknown Address family\"");
  return DirtyInfo::groupEthAddr(group);
}

bool isOrphanPeerIntf(Nivo::IntfId intf, Mlag::Status const *mlagStatus) {
  if (Nivo::PeerEthIntfId::isPeerEthIntfId(intf) || Nivo::PeerPortChannelIntfId::isPeerPortChannelIntfId(intf))
    return true;
  Mlag::IntfStatus const s = mlagStatus ? mlagStatus->intfStatus(intf) : Mlag::IntfStatus();
  // Tested first because it overrides the link state: peerState 2 with peerLinkState 2 gives
  // false, while any other peerState with peerLinkState 2 gives true. Without an MLAG status, the
  // default values decide.
  if (s.peerState == 2) return false;
  return s.peerLinkState == 2;
}

}  // namespace Fanorel
