/*
 * Registers both tunnel table entities by type name and fixes the path of the multicast tunnel
 * RIB.
 */
#include "pkg/mvpn/MulticastTunnelRib.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Tunnel::TunnelTable::MulticastTunnelRib);
ZEL_REGISTER_TYPE(Tunnel::TunnelTable::MplsMulticastTunnelTable);

namespace Tunnel::TunnelTable {
std::string MulticastTunnelRib::mountPath() { return "tunnel/tunnelTable/multicastTunnelRib"; }

}  // namespace Tunnel::TunnelTable
