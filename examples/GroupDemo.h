#pragma once
// The L2 multicast group programmer in the joined host: two client agents request groups on VLAN
// 10 ports and a port-channel; the group routes are programmed into the simulated chips and
// answered by the synchronous programmer. Then one client withdraws a key both requested (the
// route stays) and a port-channel member leaves (only the routes using it are rebuilt).

namespace Example {

// Returns 0 on success.
int runGroupDemo();

// The same with the asynchronous programmer: two clients' kind-21 requests on out-LIFs are
// answered from its L2 status, and the out-LIF table in shared memory shows which groups each
// out-LIF serves. One group's output set changes (only the out-LIF that left loses the group);
// then the agent stops as if its process died (testKill), a client withdraws meanwhile, and the
// restarted agent reconciles the table (the withdrawn group's index goes).
int runAsyncGroupDemo();

}  // namespace Example
