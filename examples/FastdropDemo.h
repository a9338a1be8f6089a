#pragma once
// Boundaries on hardware without TCAM boundaries: a fixed system whose card lacks the feature runs
// the boundary fastdrop root; the VRF "default" records the kernel upcalls that hit the boundary
// 239.0.0.0/8 of Vlan10 (a match, a miss, a type-2 and a short message), the prefix goes and its
// flows with it, in virtual time; then the card gains the feature and the TCAM machine takes over.

namespace Example {

// Returns 0 on success.
int runFastdropDemo();

}  // namespace Example
