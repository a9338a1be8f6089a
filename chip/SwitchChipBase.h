#pragma once
// Fanorel::SwitchChipBase: the common base of every route chip. Allocation results are not
// return values: the driver stores them here and the caller reads them right after the call.
// The result attributes are silent (nobody watches them; callers read them at once).

#include <cstdint>
#include <string>
#include <utility>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "zel/Entity.h"

namespace Fanorel {

class SwitchChipBase : public Zel::Entity {
 public:
  // `index` is the chip's bit position in the programmers' per-route failure masks.
  SwitchChipBase(std::string name, std::uint32_t index);

  std::uint32_t index() const noexcept { return index_; }

  // Result of the last doAllocateMtableOifSet (null when none could be allocated).
  Vorn::Ptr<MtableOifSet> mtableOifSet() const { return mtableOifSet_; }
  // The same result without a counted copy, for a caller that is done with it before it calls the
  // chip again (or anything that may: a reference taken here follows the attribute).
  Vorn::Ptr<MtableOifSet> const &mtableOifSetRef() const noexcept { return mtableOifSet_; }
  void mtableOifSetIs(Vorn::Ptr<MtableOifSet> const &s) { mtableOifSet_ = s; }
  void mtableOifSetIs(Vorn::Ptr<MtableOifSet> &&s) { mtableOifSet_ = std::move(s); }
  // Result of the last doSetFilteredMtableOifSet; the programmers also park a set here while
  // they program a route's filtered edge set.
  Vorn::Ptr<MtableOifSet> filteredMtableOifSet() const { return filteredMtableOifSet_; }
  void filteredMtableOifSetIs(Vorn::Ptr<MtableOifSet> const &s) { filteredMtableOifSet_ = s; }

  // true drops both result sets (mtableOifSet first), leaving them null; false does nothing.
  // routeHandle is not touched.
  void releasedIs(bool released) {
    if (!released) return;
    // Null the attribute before the reference goes: a driver's set may run code on its last
    // release, and that code must already see the attribute empty.
    Vorn::Ptr<MtableOifSet> set = std::exchange(mtableOifSet_, nullptr);
    set.reset();
    set = std::exchange(filteredMtableOifSet_, nullptr);
    set.reset();
  }

  // Result of the last doAllocateRoute (null on failure).
  RouteHandle routeHandle() const noexcept { return routeHandle_; }
  void routeHandleIs(RouteHandle h) noexcept { routeHandle_ = h; }

 private:
  std::uint32_t const index_;
  Vorn::Ptr<MtableOifSet> mtableOifSet_;
  Vorn::Ptr<MtableOifSet> filteredMtableOifSet_;
  RouteHandle routeHandle_;
};

}  // namespace Fanorel
