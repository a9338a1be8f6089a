/*
 * Registers the VXLAN snooping configuration type and picks its mount path by address family, IGMP
 * or MLD.
 */
#include "pkg/bridging/VxlanGmpSnoopingConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::Gmp::VxlanGmpSnoopingConfig);

namespace Bridging::Gmp {
std::string VxlanGmpSnoopingConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "bridging/igmpsnooping/vxlan/config", "bridging/mldsnooping/vxlan/config");
}

}  // namespace Bridging::Gmp
