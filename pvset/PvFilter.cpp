#include "pvset/PvFilter.h"

#include "nivo/IntfIdKinds.h"
#include "pvset/PvSetTrace.h"
#include "state/dirty/DirtyInfo.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

constexpr std::uint32_t keptCandidateFlags = PortVlan::nonDfFlag | PortVlan::fromCandidateFlag;
constexpr std::uint8_t vlanPortStateProperty = 0x02;
constexpr std::uint8_t macSecProperty = 0x08;
constexpr std::uint8_t logicalPortProperty = 0x10;
constexpr std::uint8_t forwardingPortState = 2;

bool floodKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset ||
         k == RouteKeyType::vxlanCoreSideFloodset || k == RouteKeyType::evpnMultihomeFloodset ||
         k == RouteKeyType::multicastV6Floodset;
}

bool l2GroupKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset || k == RouteKeyType::ethGroup ||
         k == RouteKeyType::multicastV6Floodset;
}

// The port's entry in the VLAN's status (null without a status or an entry), looked up once per
// port: the membership test, the property bit and the port state all ask for it.
class PortEntry {
 public:
  explicit PortEntry(Bridging::VlanStatus const *status) : status_(status) {}
  Bridging::VlanStatus const *status() const noexcept { return status_; }
  Bridging::VlanPortStatus const *of(Nivo::IntfId port) {
    if (!looked_ || port != port_) {
      port_ = port;
      entry_ = status_ ? status_->vlanPortStatus(port) : nullptr;
      looked_ = true;
    }
    return entry_;
  }

 private:
  Bridging::VlanStatus const *status_;
  Nivo::IntfId port_;
  Bridging::VlanPortStatus const *entry_ = nullptr;
  bool looked_ = false;
};

// Steps 3 and 4: flooding disabled for a flood kind; membership of the VLAN. The exemption (a
// port-channel with configured LAG members) is returned through exempt.
bool admittedByBridging(Bridging::VlanId vlanId, PortVlan const &pv, RouteKeyType kind, PvSetRoot const &root,
                        PortEntry &entry, bool &exempt) {
  auto *const th = PvSetTrace::root();
  if (floodKind(kind)) {
    Bridging::Config const *brConfig = root.brConfig();
    auto const intfConfig = brConfig ? brConfig->switchIntfConfig(pv.port) : nullptr;
    if (intfConfig && !intfConfig->floods()) {
      DTRACE(th, 7, "Flooding is disabled for port {}", pv.port);
      return false;
    }
  }
  MiraConfig const *config = root.config();
  exempt = config && config->configuredLagMembersInOifSet() && Nivo::PortChannelIntfId::isPortChannelIntfId(pv.port);
  if (exempt || pv.isOutLif()) return true;
  if (entry.of(pv.port) || Nivo::VxlanTunnelIntfId::isVxlanTunnelIntfId(pv.port)) return true;
  if (!entry.status()) DTRACE(th, 1, "vlan {} has no Bridging::VlanStatus: port {} dropped", vlanId, pv.port);
  DTRACE(th, 7, "Port {} outLif {} not in Bridging::VlanStatus", pv.port, pv.outLif);
  return false;
}

// Step 7: the CPU decision of the kind.
bool cpuDecision(Bridging::VlanId vlanId, RouteKeyType kind, PvSetRoot const &root) {
  auto *const th = PvSetTrace::root();
  if (kind == RouteKeyType::vxlanCoreSideFloodset) {
    DTRACE(th, 7, "maybeAddPvToPvSet adding CPU in core side floodset ");
    MiraHelper const *h = root.miraHelper();
    return h && h->addCpuInVxlanCoreSideFloodset();
  }
  if (kind == RouteKeyType::multicastFloodset || kind == RouteKeyType::multicastV6Floodset) return false;
  DTRACE(th, 7, "maybeAddPvToPvSet(), adding CPU to Vlan: {} PvSet of forwardingType: {}", vlanId, kind);
  return true;
}

// Step 10: the property bits of the stored member, in the order 0x02, 0x10, 0x08.
std::uint32_t storedFlags(PortVlan const &pv, Nivo::IntfId port, PvSetRoot const &root, PortEntry &entry) {
  std::uint32_t flags = pv.flags & keptCandidateFlags;
  std::uint8_t const mask = root.portPropertyMask().value();
  if (mask & vlanPortStateProperty) {
    auto const *s = entry.of(port);
    if (s && s->state == forwardingPortState) flags |= PortVlan::vlanPortState2Flag;
  }
  if (mask & logicalPortProperty) {
    flags |= static_cast<std::uint32_t>(root.miraHelperOrDefault().doGetLogicalPortInfo(port))
             << PortVlan::logicalPortIdShift;
  }
  if (mask & macSecProperty) {
    MacSecEnabledIntf const *macSec = root.macSecEnabledIntf();
    bool const on = macSec && macSec->intfIdHas(port);
    DTRACE(PvSetTrace::root(), 9, "setMacSecLoopbackProperty {} {}", port, on ? "true" : "false");
    if (on) flags |= PortVlan::macSecPortFlag;
  }
  return flags;
}

}  // namespace

void maybeAddPvToPvSet(Bridging::VlanId vlanId, PortVlan const &portVlan, Nivo::EthAddr const &,
                       RouteKeyType routeKeyType, PvSetRoot const &root,
                       Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatusPtr, bool checkPortState,
                       PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter, std::uint64_t &,
                       bool &toCpu) {
  auto *const th = PvSetTrace::root();
  PortEntry entry(vlanStatusPtr.get());
  Nivo::IntfId port = portVlan.port;
  DTRACE(th, 7, "maybeAddPvToPvSet port {} outLif {} overlay vlan {} nonDfPort: {}", port, portVlan.outLif,
         portVlan.overlayVlan, portVlan.isNonDf());

  // 2. A non-DF port of a single-active EVPN segment.
  if (portVlan.isNonDf() && root.isSingleActiveEvpnPort(vlanId, port)) {
    DTRACE(th, 7, "Port {} excluded from PVS (non-DF port for single-active EVPN)", port);
    return;
  }
  // 3, 4. Flooding and VLAN membership.
  bool exempt = false;
  if (!admittedByBridging(vlanId, portVlan, routeKeyType, root, entry, exempt)) return;
  // 5. VXLAN tunnel interfaces only for routes flooding to all VTEPs.
  if (Nivo::VxlanTunnelIntfId::isVxlanTunnelIntfId(port)) {
    MiraHelper const *h = root.miraHelper();
    if (routeKeyType != RouteKeyType::mroute || !h || !h->floodToAllVteps()) {
      DTRACE(th, 7, "Ignoring vxlan interface {}", port);
      return;
    }
  }
  // 6. MLAG peer interfaces.
  if (Nivo::PeerEthIntfId::isPeerEthIntfId(port) || Nivo::PeerPortChannelIntfId::isPeerPortChannelIntfId(port)) {
    DTRACE(th, 7, "Port {} is peer port", port);
    return;
  }
  // 7. The CPU is a flag of the set, never a member.
  if (Nivo::CpuIntfId::isCpuIntfId(port)) {
    DTRACE(th, 7, "Port {} is cpu port", port);
    toCpu = cpuDecision(vlanId, routeKeyType, root);
    return;
  }
  // 8. Sub-interfaces are stored under their parent.
  if (Nivo::SubIntfId::isSubIntfId(port)) {
    if (portVlan.outLif == 0) {
      DTRACE(th, 7, "Ignoring subintf {} without outLif", port);
      return;
    }
    if (portVlan.isOutLif() && !exempt && !entry.of(port)) {
      DTRACE(th, 9, "Ignoring l2 subintf {} not in current vlan", port);
      return;
    }
    port = Nivo::SubIntfId::parentIntfId(port);
  }
  // 9. The dirty bit of the pair.
  if (!port.isEmpty()) vlanPortFilter |= DirtyInfo::vlanPortBit(vlanId, port);

  // 10. The stored member.
  DTRACE(th, 2, "adding port {} from vid {}", port, vlanId);
  std::uint32_t const outLif =
      l2GroupKind(routeKeyType) && !portVlan.isOutLif() && root.ignoreVlanForL2Groups() ? 0 : portVlan.outLif;
  PortVlan const member(port, outLif, storedFlags(portVlan, port, root, entry), portVlan.overlayVlan);

  // 11. Once, also when another part of the build stored it with its MLAG bit.
  PortVlan withMlag = member;
  withMlag.flags |= PortVlan::mlagPortFlag;
  if (pvSet.portVlanHas(withMlag) || !pvSet.portVlanIs(member))
    DTRACE(th, 2, "PortVlan {} has already existed in the pvset", member);

  // 12. The port state, whether or not the member was new.
  if (checkPortState) {
    if (auto const *s = entry.of(port)) portStateSeen |= s->state == forwardingPortState;
  }
}

void maybeAddEvpnTunnelsToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr, RouteKeyType routeKeyType,
                                PvSetRoot const &root, Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                bool checkPortState, PortVlanSet &pvSet, bool &portStateSeen,
                                std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter, bool &toCpu) {
  MiraHelper const *h = root.miraHelper();
  if (!h || !l2GroupKind(routeKeyType)) return;
  auto *const th = PvSetTrace::root();
  PortVlanSet const tunnels = h->doGetEvpnTunnelFloodsetPortOutLifSet(vlanId);
  DTRACE(th, 9, "Tunnel Floodset: {}", tunnels.pretty());
  for (PortVlan const &member : tunnels) {
    DTRACE(th, 9, "Tunnel path: ( port: {} outLif: {} )", member.port, member.outLif);
    maybeAddPvToPvSet(vlanId, member, groupEthAddr, routeKeyType, root, vlanStatus, checkPortState, pvSet,
                      portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
  }
}

}  // namespace Fanorel
