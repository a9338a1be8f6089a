/*
 * Holds the registrations of both directory types, outside the header.
 */
#include "state/tunnel/VplsPwEncapDirs.h"

ZEL_REGISTER_TYPE(Fanorel::VplsPwEncapConfigDir);
ZEL_REGISTER_TYPE(Fanorel::VplsPwEncapStatusDir);
