#pragma once
// The hardware side of the demo agent: a route-table collection built by hand, a fabric of two
// simulated chips and the synchronous programmer; one chip is short of route entries, so a route
// fails, the resource message is raised, and the route is programmed once room frees.

namespace Example {

// Returns 0 on success.
int runHardwareDemo();

}  // namespace Example
