#pragma once
// The demo's routing roots: a hosting agent that starts the route-computation side with both
// address families configured and shows each family's root following the VRF configuration
// (a route state per VRF appearing and going) and running non-stop forwarding after the
// restart: closed early by the ready statuses for IPv4, by its 900 s timer for IPv6.

namespace Example {

// Returns 0 when the roots behaved as expected.
int runRoutingDemo();

}  // namespace Example
