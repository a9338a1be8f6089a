#include "pkg/vxlan/VtiStatusDir.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Vxlan::VtiStatusDir);
