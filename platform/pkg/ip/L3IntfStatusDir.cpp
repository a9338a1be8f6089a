/*
 * Registers the L3 interface status directory, whose methods are inline.
 */
#include "pkg/ip/L3IntfStatusDir.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(L3::Intf::StatusDir);
