/*
 * Registers the snooping status type and picks its mount path by address family, IGMP or MLD.
 */
#include "pkg/bridging/IgmpSnoopingStatus.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::IgmpSnooping::Status);

namespace Bridging::IgmpSnooping {
std::string Status::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "bridging/igmpsnooping/status", "bridging/mldsnooping/status");
}

}  // namespace Bridging::IgmpSnooping
