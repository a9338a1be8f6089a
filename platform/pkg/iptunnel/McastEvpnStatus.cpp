#include "pkg/iptunnel/McastEvpnStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::McastEvpnStatus);

namespace Routing::Multicast {
std::string McastEvpnStatus::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/evpn/status", "routing6/multicast/evpn/status");
}

}  // namespace Routing::Multicast
