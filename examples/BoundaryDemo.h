#pragma once
// The hardware side's multicast boundaries: an interface's boundary prefixes become drop routes on
// three simulated chips, then one per connected prefix of its PIM status; a small chip refuses one
// (the resource-full message), a freed route lets the retry program it (the normal message, once),
// and the interface moves to another VLAN.

namespace Example {

// Returns 0 on success.
int runBoundaryDemo();

}  // namespace Example
