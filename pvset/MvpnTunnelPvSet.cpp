/*
 * Adds the entries of a route's MVPN provider tunnel to the set being built and later takes them
 * out again. A toggle picks between two sources, the port/tunnel director and the platform hook,
 * and either one leaves the entries it added as a record on the route. Deletion works from that
 * record alone, so it has to run before the record is replaced.
 */
#include "pvset/MvpnTunnelPvSet.h"

#include <vector>

#include "log/Toggle.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/MiraPvDirector.h"

namespace Fanorel {

namespace {
// Read on every MVPN route computed.
Toggle::Cached const toggleMvpnMiraRefactor("MvpnMiraRefactor", "MvpnLib.json");
}  // namespace

namespace {

Vorn::DebugHandle *th() { return MiraTrace::review(); }
Flitlog::TraceHandle *fh() { return MiraTrace::reviewRing(); }

void viaDirector(PvSetRoot const &root, Bridging::VlanIdOrNone vlan, Multicast::Tunnel::TunnelId const &tunnelId,
                 Mroute &route, PortVlanSet &pvSet) {
  // Converted ahead of the director test, so a VLAN of none is refused even when the root has no
  // director.
  Bridging::VlanId const pmsiVlan(vlan.value());
  MiraPvDirector *const director = root.pvDirector();
  if (!director) {
    root.contributionSkipped("doMaybeAddMvpnTunnelPvSet without a port/tunnel director");
    return;
  }
  director->addTunnel(tunnelId, pmsiVlan);
  // The build has to run before the tunnel set is read; the set is then used through a reference,
  // so nothing may rebuild the director in between.
  director->build();
  PortVlanSet const &tunnelSet = director->tunnelPortVlanSet();  // getTunnelPvSet without its copy
  // An MPLS value of 0 means there is no tunnel to use: pvSet and the route's record stay as they
  // were, and the director receives only a filter carrying the route's underlay tunnel bits.
  if (tunnelId.mpls().value() != 0) {
    route.mvpnTunnelPvSetIs(tunnelSet);
    pvSet.merge(tunnelSet);
    return;
  }
  DUOTRACE(th(), fh(), 6, "deleting tunnel PvSet since tunnel is no longer valid");
  MrouteFilter f;
  f.ulTunnelFilter = route.ulTunnelFilter();
  director->mergeFilter(f);
}

void viaHook(PvSetRoot const &root, Multicast::Tunnel::TunnelId const &tunnelId, Mroute &route, PortVlanSet &pvSet) {
  TunnelPortVlanSet const info = root.miraHelperOrDefault().doGetMcastTunnelEncapInfo(tunnelId);
  // Without the flag nothing is touched, neither the scratchpad's tunnel version nor an earlier
  // record on the route.
  if (!info.flag) return;
  // A missing director costs only the version: the skip is counted and the entries are still added
  // below.
  if (MiraPvDirector *const director = root.pvDirector())
    director->scratchpad().tunnelVersionIs(tunnelId, info.version);
  else
    root.contributionSkipped("doMaybeAddMvpnTunnelPvSet: tunnel version without a port/tunnel director");
  for (PortVlan const &m : info.pvSet) {
    DUOTRACE(th(), fh(), 7, "doMaybeAddMvpnTunnelPvSet, adding port {}, encap: {}", m.port, m.outLif);
    pvSet.portVlanIs(m);
  }
  // Records the hook's set as it was given, not just what pvSet gained from it.
  route.mvpnTunnelPvSetIs(info.pvSet);
}

void removed(PortVlan const &m) {
  DTRACE(th(), 6, "deleting pmsiVlan PvSet outlifId: {} port: {}", m.outLif, m.port);
}

// The entries of pvSet for one of the ports with the out-LIF, any property word.
void removeWithOutLif(PortVlanSet &pvSet, std::uint32_t outLif, auto &&portMatches) {
  // portVlanDel hands back the iterator to go on from, so only the branch that keeps an entry
  // advances it.
  for (auto it = pvSet.begin(); it != pvSet.end();) {
    if (it->outLif == outLif && portMatches(it->port)) {
      removed(*it);
      it = pvSet.portVlanDel(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void doMaybeAddMvpnTunnelPvSet(PvSetRoot const &root, Bridging::VlanIdOrNone vlan,
                               Multicast::Tunnel::TunnelId const &tunnelId, Mroute &route, PortVlanSet &pvSet) {
  // Deletion does not ask this toggle, since both paths leave the same kind of record.
  if (toggleMvpnMiraRefactor())
    viaDirector(root, vlan, tunnelId, route, pvSet);
  else
    viaHook(root, tunnelId, route, pvSet);
}

void doDelMvpnTunnelPvSet(PvSetRoot const &root, Mroute &route, PortVlanSet &pvSet) {
  PortVlanSet const recorded = route.mvpnTunnelPvSet();
  for (PortVlan const &e : recorded) {
    DUOTRACE(th(), fh(), 7, "deleting pmsiVlan PvSet oitlifId: {} port: {}", e.outLif, e.port);
    if (!Nivo::PortChannelIntfId::isPortChannelIntfId(e.port)) {
      if (pvSet.portVlanDel(e)) removed(e);
      continue;
    }
    // The port-channel entry in either MLAG-bit form, or, once the LAG resolver replaced it,
    // every member entry carrying its out-LIF.
    PortVlan plain = e;
    // Both forms differ from the recorded entry in the MLAG bit alone, so its other flags must
    // still match what the set holds.
    plain.flags &= ~PortVlan::mlagPortFlag;
    PortVlan mlag = e;
    mlag.flags |= PortVlan::mlagPortFlag;
    bool const plainHeld = pvSet.portVlanHas(plain);
    bool const mlagHeld = pvSet.portVlanHas(mlag);
    if (plainHeld || mlagHeld) {
      if (plainHeld && pvSet.portVlanDel(plain)) removed(plain);
      if (mlagHeld && pvSet.portVlanDel(mlag)) removed(mlag);
      continue;
    }
    Interface::EthLagIntfStatusDir const *lags = root.lagStatusDir();
    auto const lag = lags ? lags->intfStatus(e.port) : nullptr;
    if (!lag) continue;
    // For example, a recorded port-channel with out-LIF 500 and members Ethernet1 and Ethernet2
    // takes out (Ethernet1, 500) and (Ethernet2, 500), while (Ethernet1, 600) stays.
    removeWithOutLif(pvSet, e.outLif, [&](Nivo::IntfId port) { return lag->memberHas(port); });
  }
  // Cleared even when some entries were not found, so a second call has nothing left to take out.
  route.mvpnTunnelPvSetIs(PortVlanSet());
  route.mvpnVersionInitIs(nullptr);
}

// The root's MVPN tunnel members.
void PvSetRoot::doMaybeAddMvpnTunnelPvSet(Bridging::VlanIdOrNone pmsiVlan, Multicast::Tunnel::TunnelId const &tunnel,
                                          Mroute &route, PortVlanSet &pvSet) const {
  // The qualified name is needed: inside the class the plain name finds this member, which hides
  // the free function.
  Fanorel::doMaybeAddMvpnTunnelPvSet(*this, pmsiVlan, tunnel, route, pvSet);
}

void PvSetRoot::doDelMvpnTunnelPvSet(Mroute &route, PortVlanSet &pvSet) const {
  Fanorel::doDelMvpnTunnelPvSet(*this, route, pvSet);
}

}  // namespace Fanorel
