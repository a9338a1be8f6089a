#include "state/tunnel/McastTunnel.h"

namespace Multicast::Tunnel {

std::string TunnelId::stringValue() const {
  switch (type_) {
    case TunnelType::none: return "none";
    case TunnelType::vxlanMcast:
    case TunnelType::vxlanIR:
    case TunnelType::vxlanBum: return Zel::enumText(type_) + ":" + addr_.stringValue();
    case TunnelType::mpls: return Zel::enumText(type_) + ":" + mpls_.stringValue();
    default: return Zel::enumText(type_) + ":" + intf_.stringValue();
  }
}

void TunnelId::zelHashMix(Zel::Hash &h) const noexcept {
  h.hashMix(static_cast<std::uint8_t>(type_));
  switch (type_) {
    case TunnelType::none: break;
    case TunnelType::vxlanMcast:
    case TunnelType::vxlanIR:
    case TunnelType::vxlanBum: addr_.zelHashMix(h); break;
    case TunnelType::mpls: mpls_.zelHashMix(h); break;
    default: h.hashMix(intf_.hash()); break;
  }
}

}  // namespace Multicast::Tunnel
