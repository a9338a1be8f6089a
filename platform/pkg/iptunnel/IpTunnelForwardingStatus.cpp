#include "pkg/iptunnel/IpTunnelForwardingStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::IpTunnelForwardingStatus);

namespace Routing::Multicast {
std::string IpTunnelForwardingStatus::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/forwardingStatus",
                         "routing6/multicast/iptunnel/forwardingStatus");
}

std::string IpTunnelForwardingStatus::remoteDomainMountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/forwardingStatusRemoteDomain",
                         "routing6/multicast/iptunnel/forwardingStatusRemoteDomain");
}

}  // namespace Routing::Multicast
