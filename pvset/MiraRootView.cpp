/*
 * Answers the view's questions that take two steps: fetch an object from the routing root, then
 * the member wanted from it, with null when the intermediate object is absent. The installer at
 * the end passes one such view to both the route and the L2 flood-set computations.
 */
#include "pvset/MiraRootView.h"

#include "mira/MiraOifSet.h"
#include "pvset/L2Floodset.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/RouteComputation.h"

namespace Fanorel {

MacSecEnabledIntf const *MiraRootView::macSecEnabledIntf() const {
  auto const &config = root_->config();
  return config ? config->macSecEnabledIntf().get() : nullptr;
}

Vorn::PtrConst<OifSet> MiraRootView::getOifSet(PortVlanSet const &pvSet) const {
  // The qualifier is needed: inside the class, this member's name hides the namespace function
  // that takes the root.
  return Fanorel::getOifSet(*root_, pvSet);
}

MiraPvDirector *MiraRootView::secondaryPvDirector() const {
  auto const secondary = root_->secondaryRouteDirector();
  return secondary ? secondary->pvDirector().get() : nullptr;
}

Routing::Multicast::IpTunnelForwardingStatus const *MiraRootView::tunnelForwardingStatus() const {
  auto const &info = root_->info();
  return info ? info->tunnelForwardingStatus().get() : nullptr;
}

Vxlan::MlagStatus const *MiraRootView::vxlanMlagStatus() const {
  auto const &info = root_->info();
  return info ? info->vxlanMlagStatus().get() : nullptr;
}

DedupTVPairTable *MiraRootView::mvpnDedupTable() const {
  auto const &coll = root_->mrouteTableColl();
  return coll ? coll->mvpnDedupTable().get() : nullptr;
}

void installRouteComputation(MiraRoot &root) {
  // Allocated as shared because the installed computations outlive this call.
  auto const view = std::make_shared<MiraRootView>(root);
  root.pvSetComputationsIs(routeComputations(view));
  root.l2FloodsetComputationsIs(l2FloodsetComputations(view, root));
}

}  // namespace Fanorel
