#pragma once
// The port/VLAN candidate filter: every (port, VLAN) pair the PV-set computation wants in a route's
// set passes through maybeAddPvToPvSet. It decides whether the candidate may carry the route,
// rewrites it into the stored form (parent port of a sub-interface, VLAN cleared for L2 groups,
// property bits), records the dirty-filter bit through which a later change of the (VLAN, port)
// pair finds the route again, turns the CPU port into the set's to-CPU decision, and inserts the
// result unless an equal member is there. maybeAddEvpnTunnelsToPvSet feeds the platform's EVPN
// tunnel flood set of a VLAN through the same filter.
//
//   maybeAddPvToPvSet(vlan, PortVlan(port, vlan), groupMac, kind, root, vlanStatus, true, pvSet,
//                     portStateSeen, vlanPortFilter, ulTunnelFilter, toCpu);
//
// A refused candidate leaves the set and the accumulators exactly as they were. Without the VLAN's
// status a candidate that needs a membership test is refused; without a hook object the default
// hook answers. Per candidate: interface-kind tests, a few keyed look-ups and one sorted insert.

#include <cstdint>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlan.h"
#include "state/pvset/PortVlanSet.h"
#include "trace/DebugHandle.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// Inserts the stored form of portVlan into pvSet when the filter admits it, ORs its (VLAN, port)
// bit into vlanPortFilter and, with checkPortState, ORs "its VLAN port state is 2" into
// portStateSeen. A CPU candidate is never a member: it writes toCpu instead. groupEthAddr and
// ulTunnelFilter are not consulted.
void maybeAddPvToPvSet(Bridging::VlanId vlanId, PortVlan const &portVlan, Nivo::EthAddr const &groupEthAddr,
                       Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
                       Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState, PortVlanSet &pvSet,
                       bool &portStateSeen, std::uint64_t &vlanPortFilter, std::uint64_t &ulTunnelFilter, bool &toCpu);

// Stores member in pvSet unless it or its MLAG twin (the member with the MLAG bit) is there; true
// when it was new. The filter's last step, and how a kept VLAN expansion is replayed.
// (Inline: a replay stores every member of the VLANs it replays through it.)
inline bool storeMember(PortVlanSet &pvSet, PortVlan const &member) {
  // The twin orders at or after the member (same port and out-LIF, flags not below), so one
  // search finds either.
  PortVlan withMlag = member;
  withMlag.flags |= PortVlan::mlagPortFlag;
  return pvSet.portVlanIsUnless(member, withMlag);
}

// The same filter for the candidates of one VLAN of one route kind: what it reads of the root that
// does not depend on the port (the feature configuration, the property mask and what it needs, the
// L2-group VLAN rule, the bridging configuration of flood kinds) is read once, when it is made.
// Make one per VLAN expansion; add() then answers exactly as maybeAddPvToPvSet does.
class VlanPvFilter {
 public:
  VlanPvFilter(Bridging::VlanId vlanId, Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
               Bridging::VlanStatus const *vlanStatus);

  // With `portEntry`, the VLAN status's entry of portVlan.port (null when it has none) is in hand
  // already: a caller walking the VLAN's ports in order finds it by a cursor, not a look-up per port.
  void add(PortVlan const &portVlan, bool checkPortState, PortVlanSet &pvSet, bool &portStateSeen,
           std::uint64_t &vlanPortFilter, bool &toCpu,
           Bridging::VlanPortStatus const *const *portEntry = nullptr) const;

 private:
  Bridging::VlanId vlanId_;
  Routing::Multicast::Fib::RouteKeyType kind_;
  PvSetRoot const &root_;
  Vorn::DebugHandle const *th_;
  Bridging::VlanStatus const *status_;
  Bridging::Config const *floodConfig_ = nullptr;  // flood kinds only
  MacSecEnabledIntf const *macSec_ = nullptr;
  std::uint8_t propertyMask_ = 0;
  bool floodKind_ = false;
  bool lagMembersInOifSet_ = false;
  bool clearL2Vlan_ = false;  // an L2-group kind whose members drop their VLAN
};

// For kinds 1, 2, 3 and 7 with a hook object: the hook's EVPN tunnel flood set of the VLAN, each
// member through maybeAddPvToPvSet.
void maybeAddEvpnTunnelsToPvSet(Bridging::VlanId vlanId, Nivo::EthAddr const &groupEthAddr,
                                Routing::Multicast::Fib::RouteKeyType routeKeyType, PvSetRoot const &root,
                                Vorn::PtrConst<Bridging::VlanStatus> const &vlanStatus, bool checkPortState,
                                PortVlanSet &pvSet, bool &portStateSeen, std::uint64_t &vlanPortFilter,
                                std::uint64_t &ulTunnelFilter, bool &toCpu);

}  // namespace Fanorel
