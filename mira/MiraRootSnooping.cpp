// The root's reactors on the IGMP/MLD snooping status.

#include "mira/MiraRoot.h"

namespace Fanorel {

// Re-evaluates the VLAN's snooped Ethernet groups once the snooping reactors exist.
void MiraRoot::doEnableDisableVlanEthGroup(Bridging::VlanId) {}
// Runs the snooping status reactor's VLAN handler once the snooping reactors exist.
void MiraRoot::handleSnoopingVlanStatus(Bridging::VlanId) {}
// Re-decides the static groups of the FDB configuration once the FDB reactors exist.
void MiraRoot::handleBrFdbEthGroup(Bridging::VlanId) {}

}  // namespace Fanorel
