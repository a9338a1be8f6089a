/*
 * Registers the GRE encapsulation configuration and status types with Zel's type system.
 */
#include "state/tunnel/GreEncapDirs.h"

ZEL_REGISTER_TYPE(Fanorel::GreEncapActiveConfigInfo);
ZEL_REGISTER_TYPE(Fanorel::GreEncapStatusInfo);
