#include "pkg/interface/EthLagIntfStatusDir.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Interface::EthLagIntfStatusDir);
