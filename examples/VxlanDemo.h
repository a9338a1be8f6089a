#pragma once
// The demo's VXLAN service: a local VTEP, two VLANs whose OISM flood sets list the remote VTEPs A
// and B, a local-domain underlay group with the default VRF's underlay route from the local VTEP,
// and a decap route. The demo prints the HER and BUM tunnel configurations, the VXLAN multicast
// tunnel configuration and the decapsulation table; then B leaves both VLANs and the decap route
// goes, and it prints what changed and the marks handed to the route review.

namespace Example {

// Returns 0 when the overlay followed the inputs as expected.
int runVxlanDemo();

}  // namespace Example
