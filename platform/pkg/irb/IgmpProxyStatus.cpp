#include "pkg/irb/IgmpProxyStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Irb::Multicast::IgmpProxyStatus);

namespace Irb::Multicast {
std::string IgmpProxyStatus::mergedAfMountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "irb/multicast/igmpProxy/status/merged", "irb/multicast/mldProxy/status/merged");
}

std::string IgmpProxyStatus::afMountPath(Nivo::AddressFamily af, App::Client client) {
  return Pkg::familyPath(af, "irb/multicast/igmpProxy/status", "irb/multicast/mldProxy/status", "client",
                         static_cast<unsigned>(client));
}

}  // namespace Irb::Multicast
