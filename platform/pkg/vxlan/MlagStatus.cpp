/*
 * Registers the type and gives one mount path for both address families.
 */
#include "pkg/vxlan/MlagStatus.h"

#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Vxlan::MlagStatus);

namespace Vxlan {
std::string MlagStatus::mountPath() { return "vxlan/mlag/status"; }

}  // namespace Vxlan
