/*
 * Registers the entity type and picks its mount path by address family, so IPv4 and IPv6 keep
 * separate sets.
 */
#include "pkg/routing/VrfEnabledStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::VrfEnabledStatus);

namespace Routing::Multicast::Fib {
std::string VrfEnabledStatus::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/vrfEnabledStatus", "routing6/multicast/vrfEnabledStatus");
}

}  // namespace Routing::Multicast::Fib
