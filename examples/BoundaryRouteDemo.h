#pragma once
// Boundary fastdrops end to end in one process: an interface on VLAN 10 (three ports) gets the
// boundary 239.0.0.0/8 on a card without TCAM boundaries, and a kernel upcall arrives through the
// endpoint's seam. The record, the route side's boundary route with its VLAN 10 entry and each
// simulated chip's drop are printed; then a port joins VLAN 10 (the entry and the chips follow),
// the prefix goes (everything clears), and a flow whose poll time never moves ages out in virtual
// time.

namespace Example {

// Returns 0 on success.
int runBoundaryRouteDemo();

}  // namespace Example
