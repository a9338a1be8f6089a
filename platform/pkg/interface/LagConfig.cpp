#include "pkg/interface/LagConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Lag::Config);
