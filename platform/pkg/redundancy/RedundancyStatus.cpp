/*
 * Registers the redundancy status type; its accessors are inline in the header.
 */
#include "pkg/redundancy/RedundancyStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Redundancy::RedundancyStatus);
