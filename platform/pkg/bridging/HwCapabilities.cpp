#include "pkg/bridging/HwCapabilities.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::HwCapabilities);
