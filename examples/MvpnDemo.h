#pragma once
// The demo of the MPLS service: two VRFs with MVPN interfaces whose routes ride the trees of two MPLS tunnels; the
// MVPN maps, the tunnel configurations and the counter bindings, then a tunnel's new status version, a VRF losing its
// interface and a tree moving to the other tunnel.

namespace Example {

// Returns 0 when every step showed what it should.
int runMvpnDemo();

}  // namespace Example
