#include "pvset/MiraRootView.h"

#include "mira/MiraOifSet.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/RouteComputation.h"

namespace Fanorel {

MacSecEnabledIntf const *MiraRootView::macSecEnabledIntf() const {
  auto const &config = root_->config();
  return config ? config->macSecEnabledIntf().get() : nullptr;
}

Vorn::PtrConst<OifSet> MiraRootView::getOifSet(PortVlanSet const &pvSet) const {
  return Fanorel::getOifSet(*root_, pvSet);
}

MiraPvDirector *MiraRootView::secondaryPvDirector() const {
  auto const secondary = root_->secondaryRouteDirector();
  return secondary ? secondary->pvDirector().get() : nullptr;
}

void installRouteComputation(MiraRoot &root) {
  root.pvSetComputationsIs(routeComputations(std::make_shared<MiraRootView>(root)));
}

}  // namespace Fanorel
