#include "pkg/bridging/TopologyConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Bridging::Topology::Config);
