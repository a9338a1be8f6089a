#pragma once
// Fanorel::RouteHandleCollection: a set of chip route handles (each kept with a bool, true when
// added by the verification of the asynchronous programmer). A caller that checks a chip creates
// one, has AsyncMrouteSm::doVerify add the handles the routes hold, and compares them with the
// handles the chip has allocated.
//
//   auto handles = routeHandleCollectionFactory();
//   sm->doVerify(key, handles);                  // adds the handles of the key's first chip state
//   handles->routeHandle(h);                     // true when collected

#include <cstddef>

#include "chip/RouteHandle.h"
#include "zel/Attr.h"
#include "zel/Notifier.h"

namespace Fanorel {

class RouteHandleCollection : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrRouteHandle_, "routeHandle");
  using RouteHandles = Zel::MapAttr<RouteHandle, bool>;

  static Vorn::Ptr<RouteHandleCollection> RouteHandleCollectionIs();

  RouteHandles const &routeHandle() const noexcept { return routeHandle_; }
  // The handle's value, false when absent.
  bool routeHandle(RouteHandle h) const { return routeHandle_.get(h); }
  bool routeHandleHas(RouteHandle h) const { return routeHandle_.has(h); }
  std::size_t routeHandles() const noexcept { return routeHandle_.size(); }
  // Inserts the handle or overwrites its value.
  void routeHandleIs(RouteHandle h, bool value) { routeHandle_.set(h, value); }
  // The former value, false when absent.
  bool routeHandleDel(RouteHandle h) { return routeHandle_.del(h); }
  void routeHandleDelAll() { routeHandle_.delAll(); }

 private:
  RouteHandles routeHandle_{this, attrRouteHandle_};
};

Vorn::Ptr<RouteHandleCollection> routeHandleCollectionFactory();

}  // namespace Fanorel
