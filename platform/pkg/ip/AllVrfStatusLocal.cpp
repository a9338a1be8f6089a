#include "pkg/ip/AllVrfStatusLocal.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Ip::AllVrfStatusLocal);
