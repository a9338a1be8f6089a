#include "pkg/irb/GatewayEsStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Irb::Multicast::GatewayEsStatus);
