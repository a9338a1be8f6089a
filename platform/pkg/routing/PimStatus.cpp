/*
 * Registers the PIM status type and picks its mount path by address family.
 */
#include "pkg/routing/PimStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Pim::Status);

namespace Routing::Multicast::Pim {
std::string Status::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/pim/status", "routing6/multicast/pim/status");
}

}  // namespace Routing::Multicast::Pim
