#pragma once
// The per-chip pass of the route programmers: over the chips of one programming step, allocate
// the output set, take or allocate the chip's route, set the set on it and activate it; then
// release every chip's results, and undo on a failure. Every pass of the programmers runs
// through runChipPass; what differs between them (which route a chip keeps, what a failure
// undoes, which counters move) lives in their step functions, not in another loop.
//
//   VlanRoutePass pass(route, set, ChipPassOrder::chipByChip);
//   for (auto const &ci : chipInfos) pass.chipIs(*ci->chip(), ci->fastdrop(vlan));
//   ChipPassResult const r = pass.run();          // stops at the first chip that refuses
//   pass.recordNew([&](std::size_t i, RouteHandle h) { return chipInfos[i]->fastdropIs(vlan, h); });
//   pass.release();
//
// Never: call a chip of a pass between run() and release() for anything else (its results are
// read from its attributes right after each call), or keep a pass beyond the reaction.

#include <array>
#include <cstddef>
#include <cstdint>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "chip/SwitchChip.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "programmer/common/FailureMask.h"
#include "programmer/common/RouteRecords.h"
#include "state/pvset/OifSet.h"
#include "zel/Assert.h"

namespace Fanorel {

enum class ChipPassOrder : std::uint8_t {
  chipByChip,  // a chip's set, route and activation before the next chip is asked
  stepByStep,  // every chip's set, then every chip's route, then every activation: a chip without
               // room for the set changes no route anywhere
};

// How one step on one chip ended.
enum class ChipStep : std::uint8_t { done, setFailed, routeFailed, notReady };

struct ChipPassResult {
  ChipStep step = ChipStep::done;
  std::size_t position = 0;  // the chip that stopped the pass

  bool ok() const noexcept { return step == ChipStep::done; }
  // The failure-mask bit of a chip of that index (0 when done or not ready).
  std::uint64_t failureBit(std::uint32_t index) const noexcept {
    if (step == ChipStep::setFailed) return oifFailureBit(index);
    if (step == ChipStep::routeFailed) return routeFailureBit(index);
    return 0;
  }
};

// The loop of every pass. `steps` provides ChipStep allocateSet(i), route(i) and activate(i) for
// the chip at position i; the pass stops at the first step that is not done.
template <class Steps>
ChipPassResult runChipPass(std::size_t chips, ChipPassOrder order, Steps &steps) {
  if (order == ChipPassOrder::chipByChip) {
    for (std::size_t i = 0; i < chips; ++i) {
      if (ChipStep const s = steps.allocateSet(i); s != ChipStep::done) return {s, i};
      if (ChipStep const s = steps.route(i); s != ChipStep::done) return {s, i};
      if (ChipStep const s = steps.activate(i); s != ChipStep::done) return {s, i};
    }
    return {};
  }
  for (std::size_t i = 0; i < chips; ++i)
    if (ChipStep const s = steps.allocateSet(i); s != ChipStep::done) return {s, i};
  for (std::size_t i = 0; i < chips; ++i)
    if (ChipStep const s = steps.route(i); s != ChipStep::done) return {s, i};
  for (std::size_t i = 0; i < chips; ++i)
    if (ChipStep const s = steps.activate(i); s != ChipStep::done) return {s, i};
  return {};
}

// The largest number of chips one pass drives (the failure masks have 16 chip bits).
inline constexpr std::size_t maxPassChips = 16;

// One per-VLAN route (side route, fastdrop, boundary fastdrop) on a list of chips. A chip that
// has the route already keeps its handle and is moved to the new set; the others get a new route,
// set and activated. Nothing is recorded by the pass itself: recordNew hands the new handles to
// the caller's records.
class VlanRoutePass {
 public:
  struct Route {
    Routing::Multicast::Fib::IpGenRouteKey key;
    Bridging::VlanIdOrNone vlan;
    bool bridgeAction = false;
    bool fastdrop = false;
    bool noRpf = false;
    Routing::Multicast::Fib::RpaIndex rpaId;
    L3::VrfName vrfName;
  };
  struct Slot {
    SwitchChip *chip = nullptr;
    VlanRouteInfo *kept = nullptr;  // the chip's route of this VLAN before the pass
    RouteHandle allocated;          // the route this pass allocated (null when kept)
    Vorn::Ptr<MtableOifSet> set;    // the chip's set for the route
    bool done = false;              // forwarding to the new set
  };

  VlanRoutePass(Route route, Vorn::PtrConst<OifSet> set, ChipPassOrder order)
      : route_(std::move(route)), set_(std::move(set)), order_(order) {}

  void chipIs(SwitchChip &chip, VlanRouteInfo *kept) {
    ZEL_ASSERT(count_ < maxPassChips);
    slots_[count_++] = Slot{&chip, kept, RouteHandle(), nullptr, false};
  }
  std::size_t chips() const noexcept { return count_; }
  Slot const &slot(std::size_t i) const noexcept { return slots_[i]; }
  OifSet const &set() const noexcept { return *set_; }

  ChipPassResult run() { return runChipPass(count_, order_, *this); }

  // Hands every route this pass allocated and activated to the caller's record for the chip
  // (`recordIs(position, handle)` returns it), with its set.
  template <class RecordIs>
  void recordNew(RecordIs &&recordIs) {
    for (std::size_t i = 0; i < count_; ++i) {
      Slot &s = slots_[i];
      if (s.done && !s.allocated.isNull()) recordIs(i, s.allocated)->mtableOifSetIs(s.set);
    }
  }
  // Deletes the routes this pass allocated but did not activate: the undo of a stopped
  // step-by-step pass, which leaves every route that was programmed before.
  void undoAllocated();
  // Every chip asked lets its results go.
  void release();

  // The steps.
  ChipStep allocateSet(std::size_t i);
  ChipStep route(std::size_t i);
  ChipStep activate(std::size_t i);

 private:
  Route const route_;
  Vorn::PtrConst<OifSet> const set_;
  ChipPassOrder const order_;
  std::array<Slot, maxPassChips> slots_{};
  std::size_t count_ = 0;
};

}  // namespace Fanorel
