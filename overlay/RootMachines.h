#pragma once
// The routing root's overlay machines: installs the creators through which a root makes its VXLAN
// decapsulation-table machine and its head-end-replication underlay machine (mira/ holds them
// type-erased; MiraRoot::OverlayMachineCreators). Called by the routing configlet before it builds
// the routing services.

namespace Fanorel::Overlay {

void installRootMachines();

}  // namespace Fanorel::Overlay
