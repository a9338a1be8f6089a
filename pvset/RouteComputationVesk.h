#pragma once
// The Vesk form of the route computation: the route's MFIB entry comes from the Vesk MFIB status
// of its application, a value whose forwarding interfaces are OIF indexes. The form decides on the
// incremental start itself, by diffing the entry against the one its last completed computation
// used (the route's lastSeenVeskRoute), and resolves the unchanged interfaces through the route's
// own OIF-index cache. Every other step is a stage of pvset/RouteComputation.h.
//
//   auto const result = computePortVlanSetMrouteVesk(mira, root, route, true);
//   if (result.changed) ...;   // result.failed: the walk failed, the route stays dirty
//
// Never: hand it a route whose key is not an (S,G) route (the caller asserts), or edit the route's
// OIF-index cache outside the computation (its entries must match lastSeenVeskRoute).

#include "pvset/RouteComputation.h"

namespace Fanorel {

RouteComputationResult computePortVlanSetMrouteVesk(Mira &mira, PvSetRoot const &root, Vorn::Ptr<Mroute> const &mroute,
                                                    bool enableMiraStats);

}  // namespace Fanorel
