/*
 * Registers the configuration and status directory types of the three VXLAN kinds, kept out of the
 * header that others include.
 */
#include "state/tunnel/VxlanTunnelDirs.h"

ZEL_REGISTER_TYPE(Multicast::Vxlan::VxlanMcastTunnelConfigDir);
ZEL_REGISTER_TYPE(Multicast::Vxlan::VxlanMcastHerTunnelConfigDir);
ZEL_REGISTER_TYPE(Multicast::Vxlan::VxlanBumTunnelConfigDir);
ZEL_REGISTER_TYPE(Multicast::Vxlan::VxlanMcastTunnelStatusDir);
ZEL_REGISTER_TYPE(Multicast::Vxlan::VxlanMcastHerTunnelStatusDir);
ZEL_REGISTER_TYPE(Multicast::Vxlan::VxlanBumTunnelStatusDir);
