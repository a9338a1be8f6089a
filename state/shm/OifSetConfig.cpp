/*
 * Registers the output-interface set table's entity type with Zel's type system.
 */
#include "state/shm/OifSetConfig.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::OifSetConfig);
