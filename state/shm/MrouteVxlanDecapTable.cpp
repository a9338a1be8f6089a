/*
 * Registers the decapsulation table's type and gives its mount path, chosen by address family from
 * two fixed paths.
 */
#include "state/shm/MrouteVxlanDecapTable.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Fanorel::MrouteVxlanDecapTable);

namespace Fanorel {
std::string MrouteVxlanDecapTable::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/vxlanDecap/table", "routing6/multicast/vxlanDecap/table");
}

}  // namespace Fanorel
