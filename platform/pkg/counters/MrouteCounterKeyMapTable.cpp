/*
 * Registers the key map table type and picks its mount path by address family, so IPv4 and IPv6
 * routes have separate tables.
 */
#include "pkg/counters/MrouteCounterKeyMapTable.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::MrouteCounterKeyMapTable);

namespace Routing::Multicast {
std::string MrouteCounterKeyMapTable::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "hardware/counter/ipv4Mcast/mrouteCounterKeyMap",
                         "hardware/counter/ipv6Mcast/mrouteCounterKeyMap");
}

}  // namespace Routing::Multicast
