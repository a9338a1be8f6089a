/*
 * Registers the status directory of the multicast GRE tunnel interfaces as a type.
 */
#include "state/tunnel/McastGreTunnelIntfStatus.h"

ZEL_REGISTER_TYPE(Fanorel::McastGreTunnelIntfStatusDir);
