#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::IpTunnelVlanGroupStatus);

namespace Routing::Multicast {
std::string IpTunnelVlanGroupStatus::mountPath(Nivo::AddressFamily af, GroupStatusType type) {
  return Pkg::familyPath(af, "routing/multicast/iptunnel/vlanGroupStatus",
                         "routing6/multicast/iptunnel/vlanGroupStatus", "type", static_cast<unsigned>(type));
}

}  // namespace Routing::Multicast
