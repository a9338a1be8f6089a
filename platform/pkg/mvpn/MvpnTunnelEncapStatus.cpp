/*
 * Registers the outer and the per-VRF status types and builds the former's mount path.
 */
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"

#include "pkg/MountPath.h"

ZEL_REGISTER_TYPE(Routing::Multicast::MvpnTunnelEncapStatus);
ZEL_REGISTER_TYPE(Routing::Multicast::MvpnVrfTunnelEncapStatus);

namespace Routing::Multicast {

std::string MvpnTunnelEncapStatus::mountPath(Nivo::AddressFamily af, MvpnClient client) {
  // The scoped enum needs the cast: client 2 is passed as the number 2.
  return Pkg::familyPath(af, "routing/multicast/mvpn/tunnelEncapStatus", "routing6/multicast/mvpn/tunnelEncapStatus",
                         "client", static_cast<unsigned>(client));
}

}  // namespace Routing::Multicast
