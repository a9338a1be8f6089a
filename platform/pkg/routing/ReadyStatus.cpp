/*
 * Registers the ready status type and builds its mount path from the family's base and the
 * application, as in "routing/multicast/readyStatus/static".
 */
#include "pkg/routing/ReadyStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::ReadyStatus);

namespace Routing::Multicast::Fib {
std::string ReadyStatus::mountPath(Nivo::AddressFamily af, std::string const &app) {
  return Pkg::familyPath(af, "routing/multicast/readyStatus", "routing6/multicast/readyStatus") + "/" + app;
}

}  // namespace Routing::Multicast::Fib
