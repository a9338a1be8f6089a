#include "pkg/routing/VrfConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::VrfConfig);

namespace Routing::Multicast::Fib {
std::string VrfConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/vrfConfig", "routing6/multicast/vrfConfig");
}

}  // namespace Routing::Multicast::Fib
