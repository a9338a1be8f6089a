#pragma once
// Multicast tunnel interfaces (interface-type id 113, "McastTunnel<n>"): the interface that
// stands for one multicast tunnel in a VLAN's membership. Each carries its multicast tunnel type,
// an enumeration of its own (not Multicast::Tunnel::TunnelType): 1 VXLAN ingress replication to
// one remote VTEP, 2 PIM-VXLAN into an underlay group, 4 MPLS.
//
//   auto intf = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.1.1.1");
//   McastTunnelIntfId::tunnelType(intf);  // pimVxlan

#include <cstdint>
#include <string>
#include <string_view>

#include "nivo/IntfId.h"
#include "zel/Enum.h"

namespace Multicast::Tunnel {

enum class McastTunnelType : std::uint8_t { none = 0, vxlanIR = 1, pimVxlan = 2, mpls = 4 };
ZEL_ENUM(McastTunnelType, "Multicast::Tunnel::McastTunnelType", none, vxlanIR, pimVxlan, mpls);

class McastTunnelIntfId {
 public:
  static bool isMcastTunnelIntfId(Nivo::IntfId intf) noexcept {
    return intf.typeId() == Nivo::IntfIdTypeId::mcastTunnel;
  }
  // The interface of the tunnel of that type and key (the remote VTEP, the underlay group, the
  // MPLS tunnel, as text), the same id for the same pair.
  static Nivo::IntfId intfId(McastTunnelType type, std::string_view key) {
    std::string payload(1, static_cast<char>(type));
    payload += key;
    return Nivo::IntfId::intern(Nivo::IntfIdTypeId::mcastTunnel, payload);
  }
  // none for an interface of another kind or one not made by intfId.
  static McastTunnelType tunnelType(Nivo::IntfId intf) {
    if (!isMcastTunnelIntfId(intf)) return McastTunnelType::none;
    std::string const &payload = intf.internedPayload();
    return payload.empty() ? McastTunnelType::none : static_cast<McastTunnelType>(payload[0]);
  }
  // The key given to intfId; empty for other interfaces.
  static std::string key(Nivo::IntfId intf) {
    if (!isMcastTunnelIntfId(intf)) return {};
    std::string const &payload = intf.internedPayload();
    return payload.empty() ? std::string() : payload.substr(1);
  }
};

}  // namespace Multicast::Tunnel
