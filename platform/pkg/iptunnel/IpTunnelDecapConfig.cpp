/*
 * Registers the decapsulation table's type and picks its mount path by address family, under
 * routing or routing6.
 */
#include "pkg/iptunnel/IpTunnelDecapConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::IpTunnelDecapConfig);

namespace Routing::Multicast {
std::string IpTunnelDecapConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/decapConfig", "routing6/multicast/iptunnel/decapConfig");
}

}  // namespace Routing::Multicast
