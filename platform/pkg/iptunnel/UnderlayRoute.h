#pragma once
// The underlay of an IP tunnel: Routing::Multicast::UnderlayAddr (an address of either family),
// Routing::Multicast::TunnelType (one byte) and Routing::Multicast::UnderlayRoute, the underlay
// (S,G) with a leading 32-bit and a trailing one-byte field whose meaning the routing package
// sets (the overlay builds its keys with 0 and 1). Values are equal, hashed and ordered over all
// five fields.
//
//   Routing::Multicast::UnderlayRoute u(source, group);                     // leading 0, type 0, trailing 0
//   Routing::Multicast::UnderlayRoute v(0, source, group, TunnelType::vxlan, 1);

#include <cstdint>

#include "nivo/IpGenAddr.h"
#include "zel/Enum.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

using UnderlayAddr = Nivo::IpGenAddr;

enum class TunnelType : std::uint8_t { none = 0, vxlan = 1 };
ZEL_ENUM(TunnelType, "Routing::Multicast::TunnelType", none, vxlan);

struct UnderlayRoute {
  std::uint32_t leading = 0;
  UnderlayAddr source;
  UnderlayAddr group;
  TunnelType tunnelType = TunnelType::none;
  std::uint8_t trailing = 0;

  UnderlayRoute() = default;
  UnderlayRoute(UnderlayAddr s, UnderlayAddr g) : source(s), group(g) {}
  UnderlayRoute(std::uint32_t l, UnderlayAddr s, UnderlayAddr g, TunnelType t, std::uint8_t tr)
      : leading(l), source(s), group(g), tunnelType(t), trailing(tr) {}
  // The (*,G) form: the unspecified source of the group's family, the other fields kept.
  UnderlayRoute wcRoute() const {
    UnderlayRoute wc = *this;
    wc.source = group.af() == Nivo::AddressFamily::ipv6 ? UnderlayAddr(Nivo::Ip6Addr()) : UnderlayAddr(Nivo::IpAddr());
    return wc;
  }
  ZEL_VALUE_FIELDS(UnderlayRoute, "Routing::Multicast::UnderlayRoute", leading, source, group, tunnelType, trailing);
};

}  // namespace Routing::Multicast
