#pragma once
// The demo's multicast tunnel policy: the route-computation side starts, its glue service builds
// the tunnel policy machine over the published VLAN, gateway, MLAG and VXLAN interface statuses,
// and the demo prints the VLANs the policy allows; then the MLAG peer link becomes a VLAN's only
// edge port, and the demo prints the change and the VLAN marked for the route review.

namespace Example {

// Returns 0 when the policy followed the inputs as expected.
int runOverlayDemo();

}  // namespace Example
