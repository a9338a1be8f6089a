#pragma once
// The DF port property update: brings the non-designated-forwarder marks of the edge ports in a
// route's current output set (PortVlan bit 2), and the out-LIF and overlay VLAN that go with them,
// up to date without recomputing the route's PV set. When a mark changed, the route gets the
// shared output set of the updated set and a new DF version (or version), so the programmers
// reprogram it. The L2 flood-set review calls it when only DF marks concern a flood-set route;
// the route recomputation calls it after every computation.
//
//   bool changed = doUpdateDfPortProperty(root, route);
//
// One copy of the route's set per call; the shared set is looked up only when a mark changed.

#include "pvset/PvSetRoot.h"
#include "state/route/Mroute.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// True when the route's output set was replaced. Nothing changes without an output set, without
// a hook object or without a table collection to intern the updated set in.
bool doUpdateDfPortProperty(PvSetRoot const &root, Vorn::Ptr<Mroute> const &mroute);

}  // namespace Fanorel
