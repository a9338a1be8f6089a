/*
 * Registers the multicast leak configuration with Zel and picks the path it is mounted at, which
 * depends on the address family.
 */
#include "pkg/routing/McastVrfLeakConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::VrfLeak::McastVrfLeakConfig);

namespace Routing::Multicast::VrfLeak {
std::string McastVrfLeakConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/vrf/leakConfig", "routing6/multicast/vrf/leakConfig");
}

}  // namespace Routing::Multicast::VrfLeak
