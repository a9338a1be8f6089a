/*
 * Registers the redundancy configuration type; its accessors are inline in the header.
 */
#include "pkg/redundancy/RedundancyConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Redundancy::RedundancyConfig);
