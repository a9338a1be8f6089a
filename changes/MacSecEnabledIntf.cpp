/*
 * Registers the MacSecEnabledIntf type with Zel through its registration macro.
 */
#include "changes/MacSecEnabledIntf.h"

ZEL_REGISTER_TYPE(Fanorel::MacSecEnabledIntf);
