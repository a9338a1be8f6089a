/*
 * Registers the multicast border router entity with Zel and picks its mount path by address
 * family.
 */
#include "pkg/routing/MbrIntf.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::MbrIntf);

namespace Routing::Multicast::Fib {
std::string MbrIntf::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/mbrIntf", "routing6/multicast/mbrIntf");
}

}  // namespace Routing::Multicast::Fib
