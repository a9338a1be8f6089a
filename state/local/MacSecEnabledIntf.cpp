/*
 * Registers the MACsec interface set with Zel; its members are inline.
 */
#include "state/local/MacSecEnabledIntf.h"

ZEL_REGISTER_TYPE(Fanorel::MacSecEnabledIntf);
