#pragma once
// The keys of the pairs the port/tunnel director collects: Fanorel::L2PortVlan, a (port, VLAN)
// pair for a port builder, and Fanorel::L2TunnelVlan, a (tunnel, VLAN) pair for a tunnel builder.
// Both order by their first member, then by VLAN; the default VLAN is 1.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include <fmt/format.h>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "state/tunnel/McastTunnel.h"
#include "zel/Hash.h"
#include "zel/ValueFields.h"

namespace Fanorel {

struct L2PortVlan {
  Nivo::IntfId port;
  Bridging::VlanId vlanId;

  L2PortVlan() = default;
  L2PortVlan(Nivo::IntfId p, Bridging::VlanId v) noexcept : port(p), vlanId(v) {}

  ZEL_VALUE_FIELDS(L2PortVlan, "Fanorel::L2PortVlan", port, vlanId);
};

struct L2TunnelVlan {
  using ZelTextForm = void;

  Multicast::Tunnel::TunnelId tunnel;
  Bridging::VlanId vlanId;

  L2TunnelVlan() = default;
  L2TunnelVlan(Multicast::Tunnel::TunnelId const &t, Bridging::VlanId v) : tunnel(t), vlanId(v) {}

  bool operator==(L2TunnelVlan const &) const = default;
  std::strong_ordering operator<=>(L2TunnelVlan const &) const = default;
  // The tunnel's hash, then the VLAN's, from the seed.
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    h.hashMix(tunnel.hash());
    h.hashMix(vlanId.hash());
    return h.result();
  }
  std::string stringValue() const {
    return fmt::format("Fanorel::L2TunnelVlan(tunnel={}, vlanId={})", tunnel.stringValue(), vlanId.value());
  }
  friend std::ostream &operator<<(std::ostream &os, L2TunnelVlan const &v) { return os << v.stringValue(); }
};

}  // namespace Fanorel
