/*
 * Gathers the member ports of one VLAN in three ways: snooped group ports, router ports, or the
 * ports that flooding reaches. Each walk sorts interfaces by type, sending some to the director,
 * the pseudowire code or the multicast tunnel code, and the rest through Candidates and
 * VlanPvFilter into the caller's set. The snooped walk ends by calling the router-port walk and
 * passes it the tunnels already added. VXLAN and EVPN flood members are added by the router-port
 * and flooding walks. Sources that cannot be replayed mark the active VlanExpansionRecorder as
 * they are reached.
 */
#include "pvset/VlanMemberCollectors.h"

#include <algorithm>
#include <vector>

#include "log/Toggle.h"
#include "mira/MiraOifSet.h"
#include "mira/MiraTrace.h"
#include "mira/VlanPortEntries.h"
#include "nivo/IntfIdKinds.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/PvFilter.h"
#include "pvset/VlanExpansionCache.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "trace/BlockTimer.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleVplsPwSnooping("VplsPwSnooping", "Mroute.json");
}  // namespace

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
using Bridging::Topology::PortState;
using Multicast::Tunnel::McastTunnelIntfId;

bool vplsPwSnooping() { return toggleVplsPwSnooping(); }

// Used for the peer-link rule in doAddVlanPorts: a kind outside this list gets the peer link
// whatever MAC learning and orphan ports say.
bool l2FloodKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset ||
         k == RouteKeyType::vxlanCoreSideFloodset || k == RouteKeyType::multicastV6Floodset;
}

// The raw pointer returned is backed by keep, so the caller has to hold keep for as long as it
// uses the pointer. Null means there is no snooping state for the VLAN.
Bridging::IgmpSnooping::VlanStatus const *snoopingOf(PvSetRoot const &root, Bridging::VlanId vlan,
                                                     Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> &keep) {
  Bridging::IgmpSnooping::Status const *s = root.snoopingStatus();
  keep = s ? Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus>(s->vlanStatus(vlan)) : nullptr;
  return keep.get();
}

// The candidates of one VLAN: out-LIF and overlay VLAN from the hook object (the VLAN and 0
// without one), the non-DF flag when asked and the port is not the VLAN's EVPN DF. The hook, the
// kind and the accepting VLAN are read once per VLAN; the hook is asked per port.
class Candidates {
 public:
  Candidates(Bridging::VlanId vlan, MrouteBuilderContext const &ctx, PvSetRoot const &root)
      : vlan_(vlan), kind_(ctx.forwardingType()), accepting_(ctx.acceptingVlanId()), root_(root),
        helper_(root.miraHelper()) {}

  // (Inline: once per candidate port, and the flood walk's loop would otherwise call it.)
  [[gnu::always_inline]] PortVlan of(Nivo::IntfId port, bool withOverlay, bool dfCheck) const {
    // Without a hook object, a port of VLAN 10 becomes a member with out-LIF 10 and overlay VLAN
    // 0.
    std::uint32_t const outLif = helper_ ? helper_->doGetOutLifValue(vlan_, port, kind_) : vlan_.value();
    std::uint16_t const overlay =
        withOverlay && helper_ ? helper_->doGetOverlayVlanId(vlan_, port, kind_, accepting_, Nivo::IntfId()).value() : 0;
    // A port that is not the designated forwarder stays a candidate and is flagged, not dropped.
    // With dfCheck false the root is not asked and the flag stays clear.
    std::uint32_t const flags = dfCheck && !root_.checkEvpnDfPorts(vlan_, port) ? PortVlan::nonDfFlag : 0;
    return PortVlan(port, outLif, flags, overlay);
  }

 private:
  Bridging::VlanId vlan_;
  RouteKeyType kind_;
  Bridging::VlanIdOrNone accepting_;
  PvSetRoot const &root_;
  MiraHelper const *helper_;
};

// A candidate through the VLAN's filter, without the port-state test; `portEntry` as there.
void admit(VlanPvFilter const &filter, PortVlan const &member, VlanMemberOutputs &out, bool &toCpu,
           Bridging::VlanPortStatus const *const *portEntry = nullptr) {
  bool portStateSeen = false;
  filter.add(member, false, out.pvSet, portStateSeen, out.vlanPortFilter, toCpu, portEntry);
}

// Hands the port to the port builder of the build's director.
void addToDirector(Bridging::VlanId vlan, Nivo::IntfId port, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                   VlanMemberOutputs &out) {
  // The port goes to the director instead of the filter, so the recorder has no member to store
  // and a replay would lose the port.
  VlanExpansionRecorder::reached();
  // A director supplied with the outputs wins over the one the root would choose for this build.
  MiraPvDirector *director = out.director ? out.director : root.pvDirectorFor(ctx);
  if (!director) {
    DTRACE(MiraTrace::mira(), 1, "no port/tunnel director: port {} of vlan {} dropped", port, vlan);
    return;
  }
  director->addPort(port, vlan);
}

void addPw(Bridging::VlanId vlan, Nivo::IntfId pw, MrouteBuilderContext const &ctx, PvSetRoot const &root,
           Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) {
  DTRACE(MiraTrace::mira(), 7, "Add pwIntf {} to vlan {} {}", pw, vlan, ctx.forwardingType());
  VlanExpansionRecorder::reached();
  root.addVplsPw(vlan, ctx, pw, vlanStatus, out);
}

// A multicast tunnel's members and the VLAN's VXLAN flood set come from per-route and tunnel
// state: an expansion that reaches them is not kept.
void addMcastTunnel(PvSetRoot const &root, Bridging::VlanId vlan, MrouteBuilderContext const &ctx,
                    Nivo::IntfId tunnelIntf, Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                    VlanMemberOutputs &out) {
  VlanExpansionRecorder::reached();
  root.addMcastTunnelMembers(vlan, ctx, tunnelIntf, vlanStatus, out);
}

// recording() is asked first, so the extra isVxlanVlan query is made only when a recorder can use
// the answer. The flood set itself is requested either way.
void addVxlanFloodSet(Bridging::VlanId vlan, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                      Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) {
  // (Without VXLAN on the VLAN the flood set adds nothing and reads nothing of the route.)
  if (VlanExpansionRecorder::recording() && root.isVxlanVlan(vlan)) VlanExpansionRecorder::reached();
  root.addVxlanVlanFloodSet(vlan, ctx, vlanStatus, out);
}

// Adds the VLAN's pseudowires without regard to the group. Each must be forwarding in the topology
// and have a port status in the VLAN; one that is forwarding but has no status yet is passed over.
void doAddVplsPwFloodset(Bridging::VlanId vlan, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                         Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) {
  auto *const th = MiraTrace::mira();
  DTRACE(th, 9, "Mira::doAddVplsPwFloodset()");
  Flitlog::BlockTimer const timer(MiraTrace::miraRing(), "Mira::doAddVplsPwFloodset()");
  Bridging::Topology::Config const *brTopo = root.brTopo();
  auto const topo = brTopo ? brTopo->vidToTopoMap(vlan) : nullptr;
  if (!topo) return;
  for (auto const &[port, portConfig] : topo->topoPortConfig()) {
    DTRACE(th, 6, "IntfId: {} Vid: {} State: {}", port, vlan, portConfig.state);
    if (portConfig.state == PortState::forwarding && Nivo::PseudowireIntfId::isPseudowireIntfId(port) && vlanStatus &&
        vlanStatus->vlanPortStatus(port))
      addPw(vlan, port, ctx, root, vlanStatus, out);
  }
}

}  // namespace

// Takes the ports that joined the group, then the router ports. A group that is unknown to
// snooping adds no ports of its own, so its traffic still reaches the routers without being
// flooded to the hosts.
void doAddSnoopingEthGroupPorts(Bridging::VlanId vlanId, Nivo::EthAddr const &ethAddr, MrouteBuilderContext const &ctx,
                                PvSetRoot const &root, Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                VlanMemberOutputs &out) {
  DTRACE(MiraTrace::mira(), 9, "Mira::doAddSnoopingEthGroupPorts()");
  Flitlog::BlockTimer const timer(MiraTrace::miraRing(), "Mira::doAddSnoopingEthGroupPorts()");
  RouteKeyType const kind = ctx.forwardingType();
  Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> keep;
  auto const *snooping = snoopingOf(root, vlanId, keep);
  // Set whether or not the group exists, because its absence is also a fact about this MAC alone.
  VlanExpansionRecorder::groupRead();
  auto const group = snooping ? snooping->ethGroup(ethAddr) : nullptr;

  // Multicast tunnels added from the group; rarely more than one, so no storage until then.
  std::vector<Nivo::IntfId> addedTunnels;
  if (group) {
    bool const proxyOn = !root.igmpProxyDisabled(vlanId);
    Candidates const candidates(vlanId, ctx, root);
    VlanPvFilter const filter(vlanId, kind, root, vlanStatus.get());
    for (Nivo::IntfId const i : group->intf()) {
      // The order of these tests matters: a port the builder supports goes to the director even if
      // a later test would also match, and each special type leaves the loop body before the
      // ordinary path.
      if (MiraPvDirector::portBuilderSupport(i)) {
        addToDirector(vlanId, i, ctx, root, out);
        continue;
      }
      if (proxyOn && kind == RouteKeyType::ethGroup && McastTunnelIntfId::isMcastTunnelIntfId(i)) {
        addMcastTunnel(root, vlanId, ctx, i, vlanStatus, out);
        // Remembered so that doAddMrouterPorts skips it: a tunnel that is both a group member and
        // a router port is added once.
        addedTunnels.push_back(i);
        continue;
      }
      // With the toggle on, a pseudowire of the group takes the ordinary path below, and
      // doAddVplsPwFloodset later covers the VLAN's forwarding pseudowires.
      if (!vplsPwSnooping() && Nivo::PseudowireIntfId::isPseudowireIntfId(i)) {
        addPw(vlanId, i, ctx, root, vlanStatus, out);
        continue;
      }
      if (!root.validPort(ctx, vlanId, i)) continue;
      // Passing out.toCpu itself lets a group port send the route to the CPU, unlike a router port
      // in doAddMrouterPorts.
      admit(filter, candidates.of(i, true, true), out, out.toCpu);
    }
  }
  doAddMrouterPorts(vlanId, ctx, root, addedTunnels, vlanStatus, out);
  if (vplsPwSnooping()) doAddVplsPwFloodset(vlanId, ctx, root, vlanStatus, out);
}

// Also serves as the second half of the snooped walk. excludedTunnels names the multicast tunnels
// that the caller has already added; it is empty when there was no group walk before.
void doAddMrouterPorts(Bridging::VlanId vlanId, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                       std::span<Nivo::IntfId const> excludedTunnels,
                       Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) {
  DTRACE(MiraTrace::mira(), 9, "Mira::doAddMrouterPorts()");
  Flitlog::BlockTimer const timer(MiraTrace::miraRing(), "Mira::doAddMrouterPorts()");
  RouteKeyType const kind = ctx.forwardingType();
  Vorn::PtrConst<Bridging::IgmpSnooping::VlanStatus> keep;
  auto const *snooping = snoopingOf(root, vlanId, keep);

  // Both tunnel sources come before the snooping test, so a VLAN without snooping state still
  // receives its VXLAN and EVPN members.
  addVxlanFloodSet(vlanId, ctx, root, vlanStatus, out);
  bool unusedPortState = false;
  maybeAddEvpnTunnelsToPvSet(vlanId, Nivo::EthAddr(), kind, root, vlanStatus, false, out.pvSet, unusedPortState,
                             out.vlanPortFilter, out.ulTunnelFilter, out.toCpu);
  if (!snooping) return;

  // Router ports are checked for the designated forwarder on a narrower condition than group
  // ports: an mroute on a VXLAN VLAN checks them, a multicastFloodset on the same VLAN does not.
  bool const dfCheck = (kind == RouteKeyType::ethGroup || kind == RouteKeyType::mroute) && root.isVxlanVlan(vlanId);
  bool const tunnelKind = kind == RouteKeyType::multicastFloodset || kind == RouteKeyType::ethGroup;
  bool const proxyOn = !root.igmpProxyDisabled(vlanId);
  Candidates const candidates(vlanId, ctx, root);
  VlanPvFilter const filter(vlanId, kind, root, vlanStatus.get());
  for (Nivo::IntfId const i : snooping->routerIntf()) {
    if (MiraPvDirector::portBuilderSupport(i)) {
      addToDirector(vlanId, i, ctx, root, out);
      continue;
    }
    // An excluded tunnel also ends in continue. Without that it would drop to the ordinary path
    // and be offered to the filter as a plain port.
    if (proxyOn && tunnelKind && McastTunnelIntfId::isMcastTunnelIntfId(i)) {
      if (std::find(excludedTunnels.begin(), excludedTunnels.end(), i) == excludedTunnels.end())
        addMcastTunnel(root, vlanId, ctx, i, vlanStatus, out);
      continue;
    }
    // Unlike in the group walk, VplsPwSnooping plays no part here: a pseudowire that is a router
    // port goes to addPw in either setting.
    if (Nivo::PseudowireIntfId::isPseudowireIntfId(i)) {
      addPw(vlanId, i, ctx, root, vlanStatus, out);
      continue;
    }
    if (!root.validPort(ctx, vlanId, i)) continue;
    bool localToCpu = false;  // a CPU router port does not send the route to the CPU
    // Router ports are built without an overlay VLAN, so that field stays 0 even when a hook
    // object exists.
    admit(filter, candidates.of(i, false, dfCheck), out, localToCpu);
  }
}

// Floods the VLAN from one of two port sources, depending on configuredLagMembersInOifSet. The
// peer link is held back during the walk and decided afterwards, because the rule depends on
// whether an orphan port turned up among the others. Tunnel members and the plain-flood-set answer
// come last.
void doAddVlanPorts(Bridging::VlanId vlanId, MrouteBuilderContext const &ctx, PvSetRoot const &root,
                    Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, VlanMemberOutputs &out) {
  auto *const th = MiraTrace::mira();
  DTRACE(th, 9, "Mira::doAddVlanPorts()");
  Flitlog::BlockTimer const timer(MiraTrace::miraRing(), "Mira::doAddVlanPorts()");
  RouteKeyType const kind = ctx.forwardingType();
  Bridging::Topology::Config const *brTopo = root.brTopo();
  auto const topo = brTopo ? brTopo->vidToTopoMap(vlanId) : nullptr;
  // Leaves before the tunnel sources and the plain-flood-set answer, so a VLAN without topology
  // adds nothing and keeps the set's flag as it was.
  if (!topo) return;

  Mlag::Status const *mlag = root.mlagStatus();
  if (!mlag) DTRACE(th, 1, "no Mlag::Status: flooding vlan {} without MLAG", vlanId);
  // Without MLAG state the peer link is the empty interface, which isPeerLink rejects, so the
  // ports are flooded without a peer-link exception.
  Nivo::IntfId const peerLink = mlag ? mlag->peerLink() : Nivo::IntfId();
  // The VLAN's configuration, looked up only where it is read: configured LAG members, the peer
  // link's rule and its trace.
  Bridging::Config const *brConfig = root.brConfig();
  Vorn::PtrConst<Bridging::VlanConfig> vlanConfig;
  bool vlanConfigRead = false;
  auto readVlanConfig = [&] {
    if (!vlanConfigRead && brConfig) vlanConfig = brConfig->vlanConfig(vlanId);
    // Set even when the lookup gave null, so a missing configuration is not looked up again.
    vlanConfigRead = true;
  };
  Candidates const candidates(vlanId, ctx, root);
  VlanPvFilter const filter(vlanId, kind, root, vlanStatus.get());
  bool peerLinkPresent = false;
  bool orphanPresent = false;
  bool pwFloodOk = true;

  // A test with a side effect: a match also records that the link is present. Both walks call it
  // after their validity or forwarding test, so a peer link that fails that test is neither noted
  // nor added later.
  auto isPeerLink = [&](Nivo::IntfId p) {
    if (peerLink.isEmpty() || p != peerLink) return false;
    peerLinkPresent = true;
    DTRACE(th, 6, "peerLink present {}", p);
    return true;
  };
  // Admits a port and then looks for the first orphan; once one is found the test is not repeated.
  // The orphan test does not depend on whether the filter accepted the port.
  auto admitFlooded = [&](Nivo::IntfId p, Bridging::VlanPortStatus const *const *portEntry) {
    admit(filter, candidates.of(p, true, true), out, out.toCpu, portEntry);
    // An orphan port matters only beside a peer link (and to the traces that show it).
    if (!orphanPresent && mlag && (!peerLink.isEmpty() || th->enabled(6))) {
      orphanPresent = isOrphanPeerIntf(p, mlag);
      if (orphanPresent) DTRACE(th, 6, "adding PeerLink due to orphan port {}", p);
    }
  };

  MiraConfig const *config = root.config();
  if (config && config->configuredLagMembersInOifSet()) {
    readVlanConfig();
    // In this mode a VLAN without configuration yields nothing, including no VXLAN or EVPN
    // members.
    if (!vlanConfig) return;
    auto visit = [&](Nivo::IntfId p) {
      DTRACE(th, 6, "IntfId: {}, Vid: {}", p, vlanId);
      if (!root.validPort(ctx, vlanId, p) || isPeerLink(p)) return;
      admitFlooded(p, nullptr);
    };
    for (Nivo::IntfId const p : vlanConfig->intf()) visit(p);
    if (vlanStatus) {
      // Skips ports the first loop has visited. With ports 1 and 2 configured and a status for 2
      // and 3, the visits are 1, 2, 3.
      for (auto const &[p, portStatus] : vlanStatus->vlanPortStatus())
        if (!vlanConfig->intf(p)) visit(p);
    }
  } else {
    VlanPortEntries entries(vlanStatus.get());
    for (auto const &[p, portConfig] : topo->topoPortConfig()) {
      DTRACE(th, 6, "IntfId: {} Vid: {} State: {}", p, vlanId, portConfig.state);
      if (portConfig.state != PortState::forwarding || isPeerLink(p)) continue;
      // A pseudowire without a port status is not taken here and goes on to admitFlooded like an
      // ordinary port.
      if (Nivo::PseudowireIntfId::isPseudowireIntfId(p) && vlanStatus && vlanStatus->vlanPortStatus(p)) {
        addPw(vlanId, p, ctx, root, vlanStatus, out);
        // Only the IPv6 flood set loses its plain answer to a pseudowire; a multicastFloodset with
        // the same pseudowire can still be plain.
        if (kind == RouteKeyType::multicastV6Floodset) pwFloodOk = false;
        continue;
      }
      Bridging::VlanPortStatus const *const entry = entries.at(p);
      admitFlooded(p, &entry);
    }
  }

  // Does no second lookup if the configured-members branch has already read the configuration.
  if (peerLinkPresent || th->enabled(6)) readVlanConfig();
  bool const macLearning = vlanConfig && vlanConfig->macLearning();
  DTRACE(th, 6, "forwardingType {} macLearning {} orphanPresent {} peerLinkPresent {}", kind, macLearning,
         orphanPresent, peerLinkPresent);
  if (peerLinkPresent) {
    // Example for a vlanFloodset route with MAC learning off: with no orphan port the peer link is
    // left out, and a single orphan port brings it back. A missing VLAN configuration also reads
    // as learning off, but the vlanConfig test then makes the link be added.
    if (!macLearning && !orphanPresent && vlanConfig && l2FloodKind(kind)) {
      DTRACE(th, 6, "not adding peerlink");
    } else {
      DTRACE(th, 6, "adding peer link {}", peerLink);
      // Built directly from the VLAN number and not through Candidates, so the peer link carries
      // no hook out-LIF, overlay VLAN or non-DF flag.
      admit(filter, PortVlan(peerLink, vlanId.value()), out, out.toCpu);
    }
  }

  addVxlanFloodSet(vlanId, ctx, root, vlanStatus, out);
  bool unusedPortState = false;
  maybeAddEvpnTunnelsToPvSet(vlanId, Nivo::EthAddr(), kind, root, vlanStatus, false, out.pvSet, unusedPortState,
                             out.vlanPortFilter, out.ulTunnelFilter, out.toCpu);
  if (kind == RouteKeyType::multicastFloodset || kind == RouteKeyType::multicastV6Floodset) {
    // Example: an IPv6 flood set that handed a pseudowire to addPw is not plain, and neither is
    // either multicast flood set on a VXLAN PIM VLAN.
    bool const plain = !root.isVxlanPimVlan(vlanId) && pwFloodOk;
    out.pvSet.plainVlanFloodsetIs(plain);
    // Reported together with the change to the set. VlanExpansionCache::keep compares the two and
    // refuses the record if the flag changed without a matching answer.
    VlanExpansionRecorder::plainFloodset(out.pvSet, plain);
  }
}

}  // namespace Fanorel
