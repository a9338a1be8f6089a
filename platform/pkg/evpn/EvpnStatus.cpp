#include "pkg/evpn/EvpnStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Evpn::EvpnStatus);
