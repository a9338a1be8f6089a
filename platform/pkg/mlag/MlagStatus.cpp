/*
 * Makes the MLAG status entity known to Zel by its type name.
 */
#include "pkg/mlag/MlagStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Mlag::Status);
