#include "pkg/bridging/VlanStatusDir.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::VlanStatusDir);
