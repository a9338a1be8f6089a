#pragma once
// Bidirectional PIM on the hardware side. First synchronous chips: the routing side enables
// bidirectional PIM in the VRF "default" with two group ranges and the designated-forwarder
// profiles of two interfaces; McastBidirRoot mounts the VRF's status table and programs the
// ranges into two group chips and the profiles, under the interfaces' internal VLANs 10 and 20,
// into two DF chips. An interface moves to another VLAN, and a DF table runs full while its
// working profiles stay. Then asynchronous DF chips (AsyncBidirDfRoot): every change is a chain
// of transactions, one per chip; the second chip fails one, the profile leaves both chips and
// the review puts it back a second later.

namespace Example {

// Returns 0 when every chip held what the status asked for after each step.
int runBidirDemo();

}  // namespace Example
