#include "state/shm/L3MrouteConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::L3MrouteConfig);

namespace Pelgar::Multicast {
std::string L3MrouteConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/l3mroute/config", "routing6/multicast/l3mroute/config");
}

}  // namespace Pelgar::Multicast
