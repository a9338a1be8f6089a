/*
 * Registers the two label-keyed MPLS decapsulation tables, configuration and status.
 */
#include "state/tunnel/MplsDecapTables.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Vesk::Multicast::Tunnel::DecapConfig);
ZEL_REGISTER_TYPE(Vesk::Multicast::Tunnel::DecapStatus);
