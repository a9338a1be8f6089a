#pragma once
// Records the programmers keep per chip: one per-VLAN route (side, fastdrop or boundary fastdrop)
// and the saver of main-route handles a pass is replacing (make-before-break).

#include <array>
#include <cstddef>
#include <utility>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "pkg/bridging/VlanId.h"
#include "vorn/RecordPool.h"
#include "vorn/Ptr.h"
#include "zel/Assert.h"

namespace Fanorel {

// One per-VLAN route on one chip.
class VlanRouteInfo : public Vorn::Node {
 public:
  VlanRouteInfo(Bridging::VlanId vlan, RouteHandle routeHandle) : vlan_(vlan), routeHandle_(routeHandle) {}
  static void *operator new(std::size_t n) { return Vorn::RecordPool<VlanRouteInfo>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<VlanRouteInfo>::give(p, n); }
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

// The handles a pass replaces, per chip record, until the new ones are in place. At most one per
// chip of the pass, kept inline (no allocation per pass); only the slots in use are ever built,
// since a pass saves a handle on few chips or none and makes one saver per route.
template <class ChipInfo>
class RouteHandleSaver : public Vorn::Node {
 public:
  static constexpr std::size_t capacity = 16;
  using Entry = std::pair<Vorn::Ptr<ChipInfo>, RouteHandle>;

  RouteHandleSaver() noexcept {}
  RouteHandleSaver(RouteHandleSaver const &) = delete;
  RouteHandleSaver &operator=(RouteHandleSaver const &) = delete;
  // The records still held go last one first.
  ~RouteHandleSaver() override {
    while (count_ != 0) saved_[--count_].~Entry();
  }

  void routeHandleIs(ChipInfo *chipInfo, RouteHandle h) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (saved_[i].first.get() == chipInfo) {
        saved_[i].second = h;
        return;
      }
    }
    ZEL_ASSERT(count_ < capacity);
    ::new (static_cast<void *>(&saved_[count_])) Entry(Vorn::Ptr<ChipInfo>(chipInfo), h);
    ++count_;
  }
  // The saved handle (null when none), removed.
  RouteHandle routeHandleDel(ChipInfo *chipInfo) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (saved_[i].first.get() != chipInfo) continue;
      RouteHandle const h = saved_[i].second;
      Vorn::Ptr<ChipInfo> const gone = std::move(saved_[i].first);
      for (std::size_t j = i + 1; j < count_; ++j) saved_[j - 1] = std::move(saved_[j]);
      saved_[--count_].~Entry();
      return h;
    }
    return RouteHandle();
  }
  RouteHandle routeHandle(ChipInfo *chipInfo) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (saved_[i].first.get() == chipInfo) return saved_[i].second;
    return RouteHandle();
  }
  // Lets the records go in order.
  void routeHandleDelAll() {
    for (std::size_t i = 0; i < count_; ++i) saved_[i].first.reset();
    while (count_ != 0) saved_[--count_].~Entry();
  }
  std::size_t routeHandleCount() const noexcept { return count_; }
  Entry const *begin() const noexcept { return saved_; }
  Entry const *end() const noexcept { return saved_ + count_; }

 private:
  union {
    Entry saved_[capacity];  // the first count_ are built
  };
  std::size_t count_ = 0;
};

}  // namespace Fanorel
