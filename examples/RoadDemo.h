#pragma once
// The demo's main part: one hosting agent that runs both sides joined (host/JoinedHost.h). It
// publishes bridging state (VLANs with member ports, a LAG, a snooped group, an mrouter port) and
// the MFIB routes of two applications, brings the route computation and the synchronous
// programmer up on one route-table collection with three simulated chips, and prints per route
// the computed output set beside what each chip holds, and the shared-memory route and
// output-set tables the programmer service wrote. Then three changes (a port leaves forwarding,
// a snooped member leaves, the winning application withdraws) and what changed on the chips.

namespace Example {

// Returns 0 when every chip held what the route table said after each step.
int runRoadDemo();

}  // namespace Example
