#include "pkg/interface/EthIntfStatusDir.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Interface::EthIntfStatusDir);
