#include "pkg/iptunnel/VxlanStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Vxlan::Status);

namespace Routing::Multicast::Vxlan {
std::string Status::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/vxlan/status", "routing6/multicast/vxlan/status");
}

}  // namespace Routing::Multicast::Vxlan
