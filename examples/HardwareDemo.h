#pragma once
// The hardware side of the demo agent: a route-table collection built by hand, a fabric of two
// simulated chips and the synchronous programmer; one chip is short of route entries, so a route
// fails, the resource message is raised, and the route is programmed once room frees. Then a
// route with notify and FRR side routes, a boundary route's per-VLAN fastdrops, and the side
// routes leaving every chip with their route.

namespace Example {

// Returns 0 on success.
int runHardwareDemo();

}  // namespace Example
