#include "pkg/interface/SubIntfConfigDir.h"

ZEL_REGISTER_TYPE(Interface::SubIntfConfigDir);
