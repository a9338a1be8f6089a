#pragma once
// The demo's main part: one hosting agent that runs both sides joined (host/JoinedHost.h), for
// IPv4 and IPv6. It publishes bridging state (VLANs with member ports, a LAG, a snooped group, an
// mrouter port) and the MFIB routes of two applications, brings the route computation and the
// synchronous programmers up on the families' route-table collections with three simulated chips,
// and prints per route the computed output set beside what each chip holds, the merged
// unknown-multicast flood sets of both families, and the shared-memory route and output-set
// tables the programmer service wrote. Then an IPv6 route, three changes (a port leaves
// forwarding, a snooped member leaves, the winning application withdraws) and what changed on the
// chips; then a PIM interface's connected subnets as prefix routes on the chips, and a
// bidirectional group range of each family and a designated-forwarder profile on their chips.

namespace Example {

// Returns 0 when every chip held what the route table said after each step.
int runRoadDemo();

}  // namespace Example
