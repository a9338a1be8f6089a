/*
 * Registers the VRF table's type and builds its mount path from address family and client, the
 * latter passed as a number.
 */
#include "pkg/mvpn/MvpnVrfStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::MvpnVrfStatus);

namespace Routing::Multicast {
std::string MvpnVrfStatus::mountPath(Nivo::AddressFamily af, MvpnClient client) {
  return Pkg::familyPath(af, "routing/multicast/mvpn/vrfStatus", "routing6/multicast/mvpn/vrfStatus", "client",
                         static_cast<unsigned>(client));
}

}  // namespace Routing::Multicast
