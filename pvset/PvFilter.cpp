/*
 * Decides for each port of a VLAN whether it joins a route's set, and in which form. VlanPvFilter
 * reads the settings that do not depend on the port once, then add takes a candidate through
 * numbered steps: tests first, then the dirty bit, the property bits and the insert.
 * VlanExpansionRecorder is told of the bit and the member along the way. The free functions run
 * through the same steps, one for a single candidate and one for a VLAN's EVPN tunnels.
 */
#include "pvset/PvFilter.h"

#include "nivo/IntfIdKinds.h"
#include "pvset/PvSetTrace.h"
#include "pvset/VlanExpansionCache.h"
#include "state/dirty/DirtyInfo.h"

namespace Fanorel {

namespace {

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

// The only flags a candidate brings into its stored form; the property bits are worked out afresh
// in step 10.
constexpr std::uint32_t keptCandidateFlags = PortVlan::nonDfFlag | PortVlan::fromCandidateFlag;
// These are bits of the root's port property mask, each turning on one part of step 10. They are
// not the flag bits stored in the member.
constexpr std::uint8_t vlanPortStateProperty = 0x02;
constexpr std::uint8_t macSecProperty = 0x08;
constexpr std::uint8_t logicalPortProperty = 0x10;
constexpr std::uint8_t forwardingPortState = 2;

// The kinds for which a port's own flooding setting can refuse it in step 3.
bool floodKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset ||
         k == RouteKeyType::vxlanCoreSideFloodset || k == RouteKeyType::evpnMultihomeFloodset ||
         k == RouteKeyType::multicastV6Floodset;
}

// Not a subset of the flood kinds: ethGroup appears only here, while the VXLAN core-side and EVPN
// multihome flood sets appear only there. It governs both the clearing of the VLAN and the EVPN
// tunnel members.
bool l2GroupKind(RouteKeyType k) {
  return k == RouteKeyType::vlanFloodset || k == RouteKeyType::multicastFloodset || k == RouteKeyType::ethGroup ||
         k == RouteKeyType::multicastV6Floodset;
}

// The port's entry in the VLAN's status (null without a status or an entry), looked up once per
// port: the membership test, the property bit and the port state all ask for it.
class PortEntry {
 public:
  // With `known`, the entry of `port` is known already (null: the status has none).
  PortEntry(Bridging::VlanStatus const *status, Nivo::IntfId port, Bridging::VlanPortStatus const *const *known)
      : status_(status), port_(port), entry_(known && status ? *known : nullptr), looked_(known != nullptr) {}
  Bridging::VlanStatus const *status() const noexcept { return status_; }
  Bridging::VlanPortStatus const *of(Nivo::IntfId port) {
    // A null entry is a valid answer, so looked_ and not entry_ tells whether the look-up was
    // made. Step 8 swaps a sub-interface for its parent, and the changed port forces a new
    // look-up: Ethernet1.100 may be asked for membership, then Ethernet1 for its state.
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

}  // namespace

// The filter keeps a reference to the root and a bare pointer to the VLAN status, so both have to
// outlive it.
VlanPvFilter::VlanPvFilter(Bridging::VlanId vlanId, RouteKeyType routeKeyType, PvSetRoot const &root,
                           Bridging::VlanStatus const *vlanStatus)
    : vlanId_(vlanId), kind_(routeKeyType), root_(root), th_(PvSetTrace::root()), status_(vlanStatus) {
  floodKind_ = floodKind(routeKeyType);
  if (floodKind_) floodConfig_ = root.brConfig();
  MiraConfig const *config = root.config();
  lagMembersInOifSet_ = config && config->configuredLagMembersInOifSet();
  clearL2Vlan_ = l2GroupKind(routeKeyType) && root.ignoreVlanForL2Groups();
  propertyMask_ = root.portPropertyMask().value();
  // Fetched only when the mask asks for it; step 10 tests the same bit before it uses the pointer.
  if (propertyMask_ & macSecProperty) macSec_ = root.macSecEnabledIntf();
}

void VlanPvFilter::add(PortVlan const &portVlan, bool checkPortState, PortVlanSet &pvSet, bool &portStateSeen,
                       std::uint64_t &vlanPortFilter, bool &toCpu, Bridging::VlanPortStatus const *const *portEntry) const {
  auto *const th = th_;
  PortEntry entry(status_, portVlan.port, portEntry);
  Nivo::IntfId port = portVlan.port;
  DTRACE(th, 7, "maybeAddPvToPvSet port {} outLif {} overlay vlan {} nonDfPort: {}", port, portVlan.outLif,
         portVlan.overlayVlan, portVlan.isNonDf());

  // 2. A non-DF port of a single-active EVPN segment.
  if (portVlan.isNonDf() && root_.isSingleActiveEvpnPort(vlanId_, port)) {
    DTRACE(th, 7, "Port {} excluded from PVS (non-DF port for single-active EVPN)", port);
    return;
  }
  // 3. Flooding disabled on the port for a flood kind.
  if (floodKind_) {
    auto const intfConfig = floodConfig_ ? floodConfig_->switchIntfConfig(port) : nullptr;
    // A port without a configuration entry counts as flooding; only an explicit setting refuses
    // it.
    if (intfConfig && !intfConfig->floods()) {
      DTRACE(th, 7, "Flooding is disabled for port {}", port);
      return;
    }
  }
  // 4. Membership of the VLAN, unless a port-channel with configured LAG members is exempt.
  bool const exempt = lagMembersInOifSet_ && Nivo::PortChannelIntfId::isPortChannelIntfId(port);
  // A plain candidate for VLAN 10 is refused when that VLAN's status has no entry for its port.
  // Out-LIF candidates pass here, and those on sub-interfaces are tested in step 8; VXLAN tunnel
  // interfaces are left to step 5.
  if (!exempt && !portVlan.isOutLif() && !entry.of(port) && !Nivo::VxlanTunnelIntfId::isVxlanTunnelIntfId(port)) {
    if (!entry.status()) DTRACE(th, 1, "vlan {} has no Bridging::VlanStatus: port {} dropped", vlanId_, port);
    DTRACE(th, 7, "Port {} outLif {} not in Bridging::VlanStatus", port, portVlan.outLif);
    return;
  }
  // 5. VXLAN tunnel interfaces only for routes flooding to all VTEPs.
  if (Nivo::VxlanTunnelIntfId::isVxlanTunnelIntfId(port)) {
    MiraHelper const *h = root_.miraHelper();
    if (kind_ != RouteKeyType::mroute || !h || !h->floodToAllVteps()) {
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
    // Assigned rather than ORed, so the answer replaces whatever toCpu held before.
    toCpu = cpuDecision(vlanId_, kind_, root_);
    return;
  }
  // 8. Sub-interfaces are stored under their parent.
  if (Nivo::SubIntfId::isSubIntfId(port)) {
    if (portVlan.outLif == 0) {
      DTRACE(th, 7, "Ignoring subintf {} without outLif", port);
      return;
    }
    // Step 4 let out-LIF candidates through, so their membership is tested here. This has to
    // happen while port is still the sub-interface and not its parent.
    if (portVlan.isOutLif() && !exempt && !entry.of(port)) {
      DTRACE(th, 9, "Ignoring l2 subintf {} not in current vlan", port);
      return;
    }
    // From here on the dirty bit, the properties, the stored member and the port state all concern
    // the parent.
    port = Nivo::SubIntfId::parentIntfId(port);
  }
  // 9. The dirty bit of the pair.
  if (!port.isEmpty()) {
    std::uint64_t const bit = DirtyInfo::vlanPortBit(vlanId_, port);
    vlanPortFilter |= bit;
    VlanExpansionRecorder::bits(pvSet, bit);
  }

  // 10. The stored member, its property bits in the order 0x02, 0x10, 0x08.
  DTRACE(th, 2, "adding port {} from vid {}", port, vlanId_);
  // Only a plain VLAN is cleared; a real out-LIF is kept. With clearing on, Ethernet1 from VLAN 10
  // and from VLAN 20 both become (Ethernet1, 0), which is one member if the flags and overlay VLAN
  // agree.
  std::uint32_t const outLif = clearL2Vlan_ && !portVlan.isOutLif() ? 0 : portVlan.outLif;
  std::uint32_t flags = portVlan.flags & keptCandidateFlags;
  if (propertyMask_ & vlanPortStateProperty) {
    // A port without an entry in the VLAN's status leaves the bit clear, just as a port in another
    // state does.
    auto const *s = entry.of(port);
    if (s && s->state == forwardingPortState) flags |= PortVlan::vlanPortState2Flag;
  }
  if (propertyMask_ & logicalPortProperty) {
    flags |= static_cast<std::uint32_t>(root_.miraHelperOrDefault().doGetLogicalPortInfo(port))
             << PortVlan::logicalPortIdShift;
  }
  if (propertyMask_ & macSecProperty) {
    bool const on = macSec_ && macSec_->intfIdHas(port);
    DTRACE(th, 9, "setMacSecLoopbackProperty {} {}", port, on ? "true" : "false");
    if (on) flags |= PortVlan::macSecPortFlag;
  }
  PortVlan const member(port, outLif, flags, portVlan.overlayVlan);

  // 11. Once, also when another part of the build stored it with its MLAG bit.
  bool const inserted = storeMember(pvSet, member);
  // The recorder hears of a duplicate too, with inserted false.
  VlanExpansionRecorder::member(pvSet, member, inserted);
  if (!inserted) DTRACE(th, 2, "PortVlan {} has already existed in the pvset", member);

  // 12. The port state, whether or not the member was new.
  if (checkPortState) {
    // ORed, so one port in state 2 is enough and later ports cannot take it back.
    if (auto const *s = entry.of(port)) portStateSeen |= s->state == forwardingPortState;
  }
}

void maybeAddPvToPvSet(Bridging::VlanId vlanId, PortVlan const &portVlan, Nivo::EthAddr const &,
                       RouteKeyType routeKeyType, PvSetRoot const &root,
                       Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatusPtr, bool checkPortState,
                       PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter, std::uint64_t &,
                       bool &toCpu) {
  // The filter lives for this one call, during which the caller's pointer keeps the status alive.
  VlanPvFilter(vlanId, routeKeyType, root, vlanStatusPtr.get())
      .add(portVlan, checkPortState, pvSet, portStateSeen, vlanPortFilter, toCpu);
}

void maybeAddEvpnTunnelsToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr, RouteKeyType routeKeyType,
                                PvSetRoot const &root, Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus,
                                bool checkPortState, PortVlanSet &pvSet, bool &portStateSeen,
                                std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter, bool &toCpu) {
  MiraHelper const *h = root.miraHelper();
  // Without a hook object there are no tunnels to add; the default hook is not asked here.
  if (!h || !l2GroupKind(routeKeyType)) return;
  auto *const th = PvSetTrace::root();
  PortVlanSet const tunnels = h->doGetEvpnTunnelFloodsetPortOutLifSet(vlanId);
  if (!tunnels.empty()) VlanExpansionRecorder::reached();
  DTRACE(th, 9, "Tunnel Floodset: {}", tunnels.pretty());
  // Tunnels get no exemption from the filter. As none of these kinds is mroute, step 5 drops a
  // VXLAN tunnel interface found in the set.
  for (PortVlan const &member : tunnels) {
    DTRACE(th, 9, "Tunnel path: ( port: {} outLif: {} )", member.port, member.outLif);
    maybeAddPvToPvSet(vlanId, member, groupEthAddr, routeKeyType, root, vlanStatus, checkPortState, pvSet,
                      portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
  }
}

}  // namespace Fanorel
