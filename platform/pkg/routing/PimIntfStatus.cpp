#include "pkg/routing/PimIntfStatus.h"

#include "pkg/MountPath.h"

namespace Routing::Multicast::Fib::PimIntf {

std::string Status::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/fib/pimIntf/status", "routing6/multicast/fib/pimIntf/status");
}

}  // namespace Routing::Multicast::Fib::PimIntf

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::PimIntf::Status);
