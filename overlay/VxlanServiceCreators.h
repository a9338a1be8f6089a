#pragma once
// The VXLAN service's creators of the VXLAN status tracker, the head-end-replication configuration
// machine and the BUM VTEP counter. The service decides when each exists and holds it untyped; these build the machines
// over the inputs it hands them, switched on, or nothing when a required input is missing.
//
//   Fanorel::installVxlanServiceCreators();   // the VXLAN configlet, before it builds the service
//
// The service's other creators are left as they are.

namespace Fanorel {

void installVxlanServiceCreators();

}  // namespace Fanorel
