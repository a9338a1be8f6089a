#pragma once
// Records the programmers keep per chip: one per-VLAN route (side, fastdrop or boundary fastdrop)
// and the saver of main-route handles a pass is replacing (make-before-break).

#include <utility>
#include <vector>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// One per-VLAN route on one chip.
class VlanRouteInfo : public Vorn::Node {
 public:
  VlanRouteInfo(Bridging::VlanId vlan, RouteHandle routeHandle) : vlan_(vlan), routeHandle_(routeHandle) {}
  Bridging::VlanId vlan() const noexcept { return vlan_; }
  RouteHandle routeHandle() const noexcept { return routeHandle_; }
  // The chip's output set the route forwards to; holding it keeps the set in the chip. Null until
  // the route's set is first set: the route is not activated yet.
  Vorn::Ptr<MtableOifSet> const &mtableOifSet() const noexcept { return mtableOifSet_; }
  void mtableOifSetIs(Vorn::Ptr<MtableOifSet> s) noexcept { mtableOifSet_ = std::move(s); }

 private:
  Bridging::VlanId const vlan_;
  RouteHandle const routeHandle_;
  Vorn::Ptr<MtableOifSet> mtableOifSet_;
};

// The handles a pass replaces, per chip record, until the new ones are in place.
template <class ChipInfo>
class RouteHandleSaver : public Vorn::Node {
 public:
  void routeHandleIs(ChipInfo *chipInfo, RouteHandle h) {
    for (auto &[ci, saved] : saved_) {
      if (ci.get() == chipInfo) {
        saved = h;
        return;
      }
    }
    saved_.emplace_back(chipInfo, h);
  }
  // The saved handle (null when none), removed.
  RouteHandle routeHandleDel(ChipInfo *chipInfo) {
    for (auto it = saved_.begin(); it != saved_.end(); ++it) {
      if (it->first.get() == chipInfo) {
        RouteHandle const h = it->second;
        saved_.erase(it);
        return h;
      }
    }
    return RouteHandle();
  }
  RouteHandle routeHandle(ChipInfo *chipInfo) const {
    for (auto const &[ci, saved] : saved_)
      if (ci.get() == chipInfo) return saved;
    return RouteHandle();
  }
  void routeHandleDelAll() { saved_.clear(); }
  std::vector<std::pair<Vorn::Ptr<ChipInfo>, RouteHandle>> const &routeHandleColl() const noexcept { return saved_; }

 private:
  std::vector<std::pair<Vorn::Ptr<ChipInfo>, RouteHandle>> saved_;
};

}  // namespace Fanorel
