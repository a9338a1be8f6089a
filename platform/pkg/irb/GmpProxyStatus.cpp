#include "pkg/irb/GmpProxyStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Irb::Multicast::GmpProxyStatus);
