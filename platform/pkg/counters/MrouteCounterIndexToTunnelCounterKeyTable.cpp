/*
 * Registers the table type and gives its one fixed mount path, which does not depend on address
 * family.
 */
#include "pkg/counters/MrouteCounterIndexToTunnelCounterKeyTable.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::MrouteCounterIndexToTunnelCounterKeyTable);

namespace Routing::Multicast {
std::string MrouteCounterIndexToTunnelCounterKeyTable::mountPath() {
  return "hardware/counter/mvpnTunnel/mrouteToTunnelCounterKeyTable";
}

}  // namespace Routing::Multicast
