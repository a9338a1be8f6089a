#pragma once
// The L2 multicast group programmer in the joined host: two client agents request groups on VLAN
// 10 ports and a port-channel; the group routes are programmed into the simulated chips and
// answered by the synchronous programmer. Then one client withdraws a key both requested (the
// route stays) and a port-channel member leaves (only the routes using it are rebuilt).

namespace Example {

// Returns 0 on success.
int runGroupDemo();

}  // namespace Example
