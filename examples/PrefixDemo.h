#pragma once
// Prefix multicast routes: a PIM interface with three addresses, two of them in one subnet. The
// route-computation side's prefix publisher files each connected subnet in the PIM interface
// status; the hardware side's synchronous prefix programmer gives each one TCAM route on every
// simulated chip. Then a chip runs full (PREFIX_MROUTE_HW_RESOURCE_FULL), gains room (the retry
// a tenth of a millisecond later, PREFIX_MROUTE_HW_RESOURCE_NORMAL), and the interface moves to
// another internal VLAN.

namespace Example {

// Returns 0 when every chip held one route per subnet after each step.
int runPrefixDemo();

}  // namespace Example
