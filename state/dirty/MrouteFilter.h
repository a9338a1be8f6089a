#pragma once
// Fanorel::MrouteFilter: the dependencies one route build records, as DirtyInfo bits: the VLANs,
// the (VLAN, port) pairs, the multicast tunnels and underlay tunnel addresses (one word), the MVPN
// and pseudowire tunnels, the LAGs and the member ports it used. A later mark that meets a bit
// makes the route's review recompute it. Keys may share a bit; a filter never misses a key it
// recorded. Empty (every word zero) when new.
//
//   MrouteFilter f;
//   f.filterLag(lag);  f.filterPort(member);
//   route->lagFilterIs(f.lagFilter);

#include <cstdint>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "state/dirty/DirtyInfo.h"
#include "state/tunnel/McastTunnel.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct MrouteFilter {
  std::uint64_t vlanFilter = 0;
  std::uint64_t vlanPortFilter = 0;
  // Multicast tunnels (filterTunnel) and underlay tunnel addresses (filterIpTunnel).
  std::uint64_t ulTunnelFilter = 0;
  std::uint64_t mvpnTunnelFilter = 0;
  std::uint64_t vplsPwFilter = 0;
  std::uint32_t lagFilter = 0;
  std::uint32_t portFilter = 0;

  MrouteFilter() = default;

  void filterVlan(Bridging::VlanIdOrNone vlan) noexcept { vlanFilter |= DirtyInfo::vlanBit(vlan); }
  void filterVlanPort(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) noexcept {
    vlanPortFilter |= DirtyInfo::vlanPortBit(vlan, port);
  }
  void filterTunnel(Multicast::Tunnel::TunnelId const &tunnel) noexcept {
    ulTunnelFilter |= DirtyInfo::mcastTunnelBit(tunnel);
  }
  void filterIpTunnel(Nivo::IpGenAddr const &address) noexcept { ulTunnelFilter |= DirtyInfo::ulTunnelBit(address); }
  void filterLag(Nivo::IntfId lag) noexcept { lagFilter |= DirtyInfo::lagBit(lag); }
  void filterPort(Nivo::IntfId port) noexcept { portFilter |= DirtyInfo::lagBit(port); }
  // ORs every word of other into this one.
  void mergeFilter(MrouteFilter const &other) noexcept {
    vlanFilter |= other.vlanFilter;
    vlanPortFilter |= other.vlanPortFilter;
    ulTunnelFilter |= other.ulTunnelFilter;
    mvpnTunnelFilter |= other.mvpnTunnelFilter;
    vplsPwFilter |= other.vplsPwFilter;
    lagFilter |= other.lagFilter;
    portFilter |= other.portFilter;
  }
  bool isEq(MrouteFilter const &o) const { return *this == o; }

  ZEL_VALUE_FIELDS(MrouteFilter, "Fanorel::MrouteFilter", vlanFilter, vlanPortFilter, ulTunnelFilter, mvpnTunnelFilter,
                   vplsPwFilter, lagFilter, portFilter);
};

}  // namespace Fanorel
