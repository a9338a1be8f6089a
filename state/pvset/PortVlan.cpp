/*
 * Range-checks outLif before converting it, because the VlanIdOrNone constructor throws above its
 * maximum.
 */
#include "state/pvset/PortVlan.h"

namespace Fanorel {

Bridging::VlanIdOrNone PortVlan::vlanId() const noexcept {
  if (outLif > Bridging::VlanIdOrNone::max()) return Bridging::VlanIdOrNone();
  return Bridging::VlanIdOrNone(outLif);
}

}  // namespace Fanorel
