// The root's read-only port and VLAN questions of the route computation: whether a port may carry
// a route at all, whether the EVPN designated-forwarder state lets it flood, whether IGMP proxy
// is off on a VLAN, and whether a port is on a single-active Ethernet segment. They are asked per
// port of every route computation: each is a fixed number of keyed look-ups with no allocation,
// and a trace whose level is off formats nothing.

#include "mira/MiraRoot.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraRootTrace.h"
#include "mira/MiraTrace.h"
#include "nivo/IntfIdKinds.h"
#include "zel/Exception.h"

namespace Fanorel {

bool MiraRoot::isSingleActiveEvpnPort(Bridging::VlanId, Nivo::IntfId port) const {
  Evpn::EvpnStatus const *evpn = in_.info ? in_.info->evpnStatus().get() : nullptr;
  if (!evpn) return false;
  Evpn::EthernetSegmentStatus const *segment = evpn->segmentStatus(port);
  return segment && segment->singleActive();
}

bool MiraRoot::igmpProxyDisabled(Bridging::VlanId vlan) const {
  Irb::Multicast::IgmpProxyStatus const *proxy = in_.info ? in_.info->igmpProxyStatus().get() : nullptr;
  bool disabled = true;
  if (proxy) {
    try {
      disabled = !proxy->igmpProxyVlanHas(vlan);
    } catch (Vorn::CorruptionDetectedException const &e) {
      // A corrupt read counts as no proxy entry; the table's handler records it.
      proxy->igmpProxyVlanColl().reportCorruption(e.what());
    }
  }
  DTRACE(MiraRootTrace::root(), 9, "igmpProxyDisabled({}) => {}", vlan, MiraRootTrace::tf(disabled));
  return disabled;
}

bool MiraRoot::checkEvpnDfPorts(Bridging::VlanId vlan, Nivo::IntfId port) const {
  Evpn::EvpnStatus const *evpn = in_.info ? in_.info->evpnStatus().get() : nullptr;
  if (!evpn) return true;
  auto const *flood = evpn->vlanFloodStatus().find(vlan);
  if (!flood || !*flood) return true;
  // Without IGMP proxy on the VLAN every port floods, unless the configuration ignores the proxy.
  bool const ignoreProxy = config_ && config_->ignoreIgmpProxyStatusForDFness();
  if (!ignoreProxy && igmpProxyDisabled(vlan)) return true;
  bool const *filtered = (*flood)->floodFilter(port);
  return !filtered || !*filtered;
}

bool MiraRoot::validPort(Routing::Multicast::Fib::RouteKeyType kind, Bridging::VlanIdOrNone acceptingVlan,
                         Bridging::VlanId vlan, Nivo::IntfId port) const {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 9, "validPort({}, {})", vlan, port);

  bool allowed = false;
  Bridging::Topology::Config const *topoConfig = zelBrTopo_ ? zelBrTopo_->config() : nullptr;
  auto const *topo = topoConfig ? topoConfig->vidToTopoMap().find(vlan) : nullptr;
  if (auto const *portConfig = topo && *topo ? (*topo)->topoPortConfig(port) : nullptr) {
    if (portConfig->state != Bridging::Topology::PortState::forwarding) {
      DTRACE(th, 9, "Port disallowed by Topology");
      return false;
    }
    allowed = true;
  }

  // An IP route sourced outside (not accepted on a VXLAN VLAN) floods only where this switch is
  // the EVPN designated forwarder.
  if (kind == Routing::Multicast::Fib::RouteKeyType::mroute) {
    bool const vxlanAccepting = !acceptingVlan.isNone() && isVxlanVlan(Bridging::VlanId(acceptingVlan.value()));
    if (!vxlanAccepting && !checkEvpnDfPorts(vlan, port)) {
      DTRACE(th, 9, "Port disallowed because the route sources from external network");
      return false;
    }
  }

  if (config_ && config_->configuredLagMembersInOifSet() && Nivo::PortChannelIntfId::isPortChannelIntfId(port)) {
    DTRACE(th, 9, "Port allowed because it is a lag member");
    return true;
  }
  return allowed;
}

}  // namespace Fanorel
