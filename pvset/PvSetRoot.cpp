/*
 * Answers questions that builders put to the root: whether a route's source is the local VTEP,
 * which director serves a context, and whether a port may carry a VLAN for a route. It also counts
 * the contributions that had to be left out.
 */
#include "pvset/PvSetRoot.h"

#include "nivo/IntfIdKinds.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetTrace.h"

namespace Fanorel {

bool PvSetRoot::isUnderlayRoute(Routing::Multicast::Fib::IpGenRouteKey const &key) const {
  Vxlan::EnabledStatus const *enabled = enabledStatus();
  if (!enabled) return false;
  Nivo::IpGenAddr const source = key.sourceAddr();
  Nivo::IpGenAddr const vtep = enabled->vtepAddr(source.af());
  Nivo::IpGenAddr::Bytes const zero{};
  return vtep && vtep.bytes() != zero && vtep == source;
}

void PvSetRoot::contributionSkipped(std::string_view what) const {
  ++skippedContributions_;
  DTRACE(PvSetTrace::root(), 1, "{}: contribution skipped, the route stays dirty", what);
}

MiraPvDirector *PvSetRoot::pvDirectorFor(MrouteBuilderContext const &ctx) const {
  // A side build gets its own director, apart from the one that serves the route's forwarding set.
  return ctx.fastdrop() ? secondaryPvDirector() : pvDirector();
}

bool PvSetRoot::validPort(MrouteBuilderContext const &ctx, Bridging::VlanId vlan, Nivo::IntfId port) const {
  auto *const th = PvSetTrace::root();
  DTRACE(th, 9, "validPort({}, {})", vlan, port);
  bool allowed = false;
  Bridging::Topology::Config const *topoConfig = brTopo();
  auto const topo = topoConfig ? topoConfig->vidToTopoMap(vlan) : nullptr;
  // A port without a topology entry is not refused here, but allowed stays false, and then only
  // the port-channel rule at the end can admit it.
  if (auto const *portConfig = topo ? topo->topoPortConfig(port) : nullptr) {
    if (portConfig->state != Bridging::Topology::PortState::forwarding) {
      DTRACE(th, 9, "Port disallowed by Topology");
      return false;
    }
    allowed = true;
  }
  if (ctx.forwardingType() == Routing::Multicast::Fib::RouteKeyType::mroute) {
    Bridging::VlanIdOrNone const accepting = ctx.acceptingVlanId();
    // An accepting VLAN mapped to VXLAN skips the DF check; with no accepting VLAN the check
    // applies.
    bool const vxlanAccepting = accepting && isVxlanVlan(Bridging::VlanId(accepting.value()));
    if (!vxlanAccepting && !checkEvpnDfPorts(vlan, port)) {
      DTRACE(th, 9, "Port disallowed because the route sources from external network");
      return false;
    }
  }
  MiraConfig const *c = config();
  // Has to stay last: it stands in for a missing topology entry, but must not overrule a refusal
  // by the topology or the DF check.
  if (c && c->configuredLagMembersInOifSet() && Nivo::PortChannelIntfId::isPortChannelIntfId(port)) {
    DTRACE(th, 9, "Port allowed because it is a lag member");
    return true;
  }
  return allowed;
}

}  // namespace Fanorel
