/*
 * Registers the multicast hardware configuration entity's type in one translation unit.
 */
#include "state/config/MulticastHardwareConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Fanorel::MulticastHardwareConfig);
