/*
 * Registers EncapGroupStatusIs with Zel as the way to construct an EncapGroupStatus.
 */
#include "state/local/EncapGroupStatus.h"

#include "zel/Construct.h"

namespace Fanorel {

ZEL_REGISTER_CONSTRUCT(Fanorel::EncapGroupStatus, &Fanorel::EncapGroupStatus::EncapGroupStatusIs);

}  // namespace Fanorel
