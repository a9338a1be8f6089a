#include "pkg/bridging/BridgingConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::Config);
