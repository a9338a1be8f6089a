// The root's view of VXLAN: which VLANs are VXLAN VLANs, and the VTI status reactors.

#include "mira/MiraRoot.h"

namespace Fanorel {

bool MiraRoot::isVxlanVlan(Bridging::VlanId) const {
  // Answered from the VTI status of "Vxlan1" once the VXLAN status reactors exist.
  return false;
}
// The PIM-over-VXLAN interfaces are followed with the PIM-VXLAN interface handling.
bool MiraRoot::pimVxlanIntfPresent() const { return false; }
// Applies the decapsulation flood-set CPU exclusion once the VXLAN status reactors exist.
void MiraRoot::handleDecapFloodsetExcludeCpu() {}

}  // namespace Fanorel
