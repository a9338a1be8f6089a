/*
 * Registers the entity type and gives each address family its own mount path, which keeps their
 * tables apart.
 */
#include "state/shm/L2MrouteConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Vesk::Multicast::L2MrouteConfig);

namespace Vesk::Multicast {
std::string L2MrouteConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/l2mroute/config", "routing6/multicast/l2mroute/config");
}

}  // namespace Vesk::Multicast
