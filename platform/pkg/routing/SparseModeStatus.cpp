/*
 * Registers the sparse-mode status type and picks its mount path by address family.
 */
#include "pkg/routing/SparseModeStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::SparseModeStatus);

namespace Routing::Multicast::Fib {
std::string SparseModeStatus::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/sparseModeStatus", "routing6/multicast/sparseModeStatus");
}

}  // namespace Routing::Multicast::Fib
