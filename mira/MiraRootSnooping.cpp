// The root's reactors on the IGMP/MLD snooping status.

#include "mira/MiraRoot.h"

namespace Fanorel {

// Re-evaluates the VLAN's snooped Ethernet groups once the snooping reactors exist.
void MiraRoot::doEnableDisableVlanEthGroup(Bridging::VlanId) {}

}  // namespace Fanorel
