/*
 * Each call of either creator makes a new, empty collection; the free factory only forwards to the
 * static one.
 */
#include "programmer/async/RouteHandleCollection.h"

namespace Fanorel {

Vorn::Ptr<RouteHandleCollection> RouteHandleCollection::RouteHandleCollectionIs() {
  return Vorn::make<RouteHandleCollection>();
}

Vorn::Ptr<RouteHandleCollection> routeHandleCollectionFactory() {
  return RouteHandleCollection::RouteHandleCollectionIs();
}

}  // namespace Fanorel
