/*
 * Registers the VRF id table and the two name-to-id entities.
 */
#include "pkg/ip/VrfIdMap.h"

ZEL_REGISTER_TYPE(Vrf::VrfIdMap::Status);
ZEL_REGISTER_TYPE(Vrf::VrfIdMap::NameToIdMap);
ZEL_REGISTER_TYPE(Vrf::VrfIdMap::NameToIdMapWrapper);
