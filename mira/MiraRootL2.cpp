// The root's L2 routes and its L2 review object.

#include "mira/MiraRoot.h"

namespace Fanorel {

using Routing::Multicast::Fib::IpGenRouteKey;

// Adds the L2 route once the L2 routes exist.
void MiraRoot::doMaybeAddL2Route(Bridging::VlanId, IpGenRouteKey const &) {}
// Removes the L2 route once the L2 routes exist.
void MiraRoot::l2RouteDel(IpGenRouteKey const &) {}
// The platform's unknown-multicast flood-set kind (2 or 7) is chosen with the L2 routes.
IpGenRouteKey MiraRoot::getRouteKeyMulticastFloodset(Bridging::VlanId vid) const {
  return Routing::Multicast::Fib::makeRouteKeyMulticastFloodset(vid);
}
// Marks the VLAN's unknown-multicast flood set once the L2 review object exists.
void MiraRoot::doMarkMulticastFloodsetDirty(Bridging::VlanId) {}
// Creates the L2 flood-set table "MiraL2" and its review object once the L2 review exists.
void MiraRoot::doCreateMiraL2() {}
// Adds the VRF's L2 routes once the L2 route reactors exist.
void MiraRoot::doMaybeInitializeL2Routes() {}

}  // namespace Fanorel
