/*
 * Registers the configuration and status directories of the MPLS tunnel kind.
 */
#include "state/tunnel/McastTunnelTableDirs.h"

ZEL_REGISTER_TYPE(Multicast::Tunnel::TunnelTable::McastTunnelConfigDir);
ZEL_REGISTER_TYPE(Multicast::Tunnel::TunnelTable::McastTunnelStatusDir);
