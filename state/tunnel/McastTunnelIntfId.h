#pragma once
// Multicast tunnel interfaces (interface-type id 113, "McastTunnel<n>"): the interface that
// stands for one multicast tunnel in a VLAN's membership. Each carries its multicast tunnel type,
// an enumeration of its own (not Multicast::Tunnel::TunnelType): 1 VXLAN ingress replication to
// one remote VTEP, 2 PIM-VXLAN into an underlay group, 4 MPLS.
//
//   auto intf = McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, "239.1.1.1");
//   McastTunnelIntfId::tunnelType(intf);  // pimVxlan
//
// The key of a head-end-replication interface is its remote VTEP's IPv4 address
// (IrVxlanIpv4TunnelId::vtepIp); a PIM-VXLAN interface keyed "remote" reaches the remote domain
// of a gateway, any other key the local one (PimVxlanTunnel).

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "nivo/IntfId.h"
#include "nivo/IpAddr.h"
#include "pkg/irb/Domain.h"
#include "zel/Enum.h"
#include "zel/Exception.h"

namespace Multicast::Tunnel {

enum class McastTunnelType : std::uint8_t { none = 0, vxlanIR = 1, pimVxlan = 2, mpls = 4 };
ZEL_ENUM(McastTunnelType, "Multicast::Tunnel::McastTunnelType", none, vxlanIR, pimVxlan, mpls);

// One multicast tunnel, named by its interface: its type and the interface.
class McastTunnelId {
 public:
  McastTunnelId() = default;
  McastTunnelId(McastTunnelType type, Nivo::IntfId intf) noexcept : type_(type), intf_(intf) {}
  McastTunnelType tunnelType() const noexcept { return type_; }
  Nivo::IntfId intfId() const noexcept { return intf_; }
  bool operator==(McastTunnelId const &) const = default;
  std::strong_ordering operator<=>(McastTunnelId const &) const = default;
  // "<type>:<interface>"
  std::string stringValue() const { return Zel::enumText(type_) + ":" + intf_.stringValue(); }
  friend std::ostream &operator<<(std::ostream &os, McastTunnelId const &t) { return os << t.stringValue(); }

 private:
  McastTunnelType type_ = McastTunnelType::none;
  Nivo::IntfId intf_;
};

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
  // The tunnel the interface stands for.
  static McastTunnelId tunnelId(Nivo::IntfId intf) { return McastTunnelId(tunnelType(intf), intf); }
};

// Head-end-replication tunnel interfaces.
class IrVxlanIpv4TunnelId {
 public:
  // The remote VTEP; the zero address when the key is no IPv4 address.
  static Nivo::IpAddr vtepIp(Nivo::IntfId intf) {
    try {
      return Nivo::IpAddr(McastTunnelIntfId::key(intf));
    } catch (Zel::Exception const &) {
      return Nivo::IpAddr();
    }
  }
};

// PIM-VXLAN tunnel interfaces.
class PimVxlanTunnel {
 public:
  enum class PimTunnelType : std::uint8_t { local = 1, remote = 2 };
  static PimTunnelType makePimTunnelType(Nivo::IntfId intf) {
    return McastTunnelIntfId::key(intf) == "remote" ? PimTunnelType::remote : PimTunnelType::local;
  }
  static Irb::Multicast::Domain getDomain(PimTunnelType t) noexcept {
    return t == PimTunnelType::remote ? Irb::Multicast::Domain::remote : Irb::Multicast::Domain::local;
  }
  // The PIM-VXLAN tunnel of that type: the interface keyed "local" or "remote".
  static McastTunnelId makeTunnel(PimTunnelType t) {
    return McastTunnelIntfId::tunnelId(
        McastTunnelIntfId::intfId(McastTunnelType::pimVxlan, t == PimTunnelType::remote ? "remote" : "local"));
  }
};

}  // namespace Multicast::Tunnel
