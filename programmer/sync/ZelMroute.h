#pragma once
// Fanorel::MrouteSm::ZelMroute: the reactor of one route of a per-VRF programmer's table. When
// the route's version changes it programs the route into every chip of the fabric (output sets,
// main route, activation, fastdrops, hardware status); when its DF version changes it reprograms
// only the filtered edge output sets. Beside the main route it keeps, on every chip of the route,
// the side routes: notify, static ("persistent") fastdrop, FRR and one fastdrop route per fastdrop
// VLAN. Per chip it keeps the handles and sets it owns (ChipInfo), so a later pass can reuse,
// replace or delete them, and it keeps the route's failure mask. Leaving the table (zombie) takes
// the route off every chip and out of every record.
//
// Failure mask (reason, 64 bits): bit i = output-set allocation failed on the chip of index i,
// bit 16+i = route allocation failed there, bit 32 = the chip answered with the duplicate-route
// handle, bit 33 = the route holds values out of range (nothing is programmed). The failed and
// retry collections carry the low 32 bits.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "chip/SwitchChip.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "programmer/common/FailureMask.h"
#include "programmer/common/InlineList.h"
#include "vorn/RecordPool.h"
#include "programmer/common/RouteRecords.h"
#include "programmer/sync/MrouteSm.h"
#include "state/route/Mroute.h"
#include "zel/Assert.h"
#include "zel/Collections.h"

namespace Fanorel {

class MrouteSm::ZelMroute : public Zel::NotifieeConst {
 public:
  static constexpr std::uint64_t duplicateRouteBit = Fanorel::duplicateRouteBit;
  static constexpr std::uint64_t invalidRouteBit = Fanorel::invalidRouteBit;
  static constexpr std::uint64_t oifFailureBits = Fanorel::oifFailureBits;
  static constexpr std::uint64_t routeFailureBits = Fanorel::routeFailureBits;

  // Per-chip hardware state of the route.
  class ChipInfo : public Vorn::Node {
   public:
    // One side or fastdrop route on one chip.
    using VlanInfo = VlanRouteInfo;
    using Fastdrops = Zel::OrderedMap<Bridging::VlanId, Vorn::Ptr<VlanInfo>>;

    ChipInfo(Vorn::Ptr<SwitchChip> chip, RouteHandle rpfRouteHandle)
        : chip_(std::move(chip)), rpfRouteHandle_(rpfRouteHandle) {}
    static void *operator new(std::size_t n) { return Vorn::RecordPool<ChipInfo>::take(n); }
    static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<ChipInfo>::give(p, n); }

    Vorn::Ptr<SwitchChip> const &chip() const noexcept { return chip_; }
    RouteHandle rpfRouteHandle() const noexcept { return rpfRouteHandle_; }
    // A change clears rpfActivated.
    void rpfRouteHandleIs(RouteHandle h) noexcept {
      if (h == rpfRouteHandle_) return;
      rpfRouteHandle_ = h;
      handleRpfRoute();
    }
    void handleRpfRoute() noexcept { rpfActivated_ = false; }
    Vorn::Ptr<MtableOifSet> const &mtableOifSet() const noexcept { return mtableOifSet_; }
    void mtableOifSetIs(Vorn::Ptr<MtableOifSet> s) noexcept { mtableOifSet_ = std::move(s); }
    bool rpfActivated() const noexcept { return rpfActivated_; }
    void rpfActivatedIs(bool v) noexcept { rpfActivated_ = v; }

    // False while the record never had a fastdrop or side route.
    bool hasSides() const noexcept { return sides_ != nullptr; }
    bool hasFastdrops() const noexcept { return sides_ && !sides_->fastdrop.empty(); }
    Fastdrops const &fastdrop() const noexcept { return sides_ ? sides_->fastdrop : noFastdrops(); }
    VlanInfo *fastdrop(Bridging::VlanId vlan) const;
    // The entry of vlan when it has this handle; a new one when vlan has none; another handle
    // under vlan throws Zel::ReinstantiationException.
    Vorn::Ptr<VlanInfo> fastdropIs(Bridging::VlanId vlan, RouteHandle routeHandle);
    Vorn::Ptr<VlanInfo> fastdropDel(Bridging::VlanId vlan);
    void fastdropDelAll() {
      if (sides_) sides_->fastdrop.clear();
    }

    VlanInfo *notify() const noexcept { return sides_ ? sides_->notify.get() : nullptr; }
    Vorn::Ptr<VlanInfo> notifyIs(Bridging::VlanId vlan, RouteHandle h) { return singleIs(sides().notify, vlan, h); }
    Vorn::Ptr<VlanInfo> notifyDel() { return sides_ ? std::exchange(sides_->notify, nullptr) : nullptr; }
    VlanInfo *staticFastdrop() const noexcept { return sides_ ? sides_->staticFastdrop.get() : nullptr; }
    Vorn::Ptr<VlanInfo> staticFastdropIs(Bridging::VlanId vlan, RouteHandle h) {
      return singleIs(sides().staticFastdrop, vlan, h);
    }
    Vorn::Ptr<VlanInfo> staticFastdropDel() {
      return sides_ ? std::exchange(sides_->staticFastdrop, nullptr) : nullptr;
    }
    VlanInfo *frr() const noexcept { return sides_ ? sides_->frr.get() : nullptr; }
    Vorn::Ptr<VlanInfo> frrIs(Bridging::VlanId vlan, RouteHandle h) { return singleIs(sides().frr, vlan, h); }
    Vorn::Ptr<VlanInfo> frrDel() { return sides_ ? std::exchange(sides_->frr, nullptr) : nullptr; }

   private:
    // The fastdrop and side routes, which most routes never have: kept apart, made on the first
    // one and kept with the record, so a plain route's record stays small.
    struct Sides {
      static void *operator new(std::size_t n) { return Vorn::RecordPool<Sides>::take(n); }
      static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<Sides>::give(p, n); }
      Fastdrops fastdrop;
      Vorn::Ptr<VlanInfo> notify;
      Vorn::Ptr<VlanInfo> staticFastdrop;
      Vorn::Ptr<VlanInfo> frr;
    };
    static Fastdrops const &noFastdrops() noexcept;
    Sides &sides();
    static Vorn::Ptr<VlanInfo> singleIs(Vorn::Ptr<VlanInfo> &slot, Bridging::VlanId vlan, RouteHandle h);

    Vorn::Ptr<SwitchChip> const chip_;
    RouteHandle rpfRouteHandle_;
    bool rpfActivated_ = false;
    Vorn::Ptr<MtableOifSet> mtableOifSet_;
    // Released before the set and the chip, as the fields it replaces were.
    std::unique_ptr<Sides> sides_;
  };

  // Per chip, the main-route handle the chip had before a pass, so that the old handle is deleted
  // only once the new one carries the traffic.
  class RouteSaver : public RouteHandleSaver<ChipInfo> {};

  // Builds the reactor; the programmer's route collection holds it and then runs handleInit, its
  // first programming pass (a pass hands counted references of the reactor to the review).
  static Vorn::Ptr<ZelMroute> ZelMrouteIs(Vorn::PtrConst<Mroute> const &mroute, MrouteSm *mrouteSm);
  ~ZelMroute() override;
  static void *operator new(std::size_t n) { return Vorn::RecordPool<ZelMroute>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<ZelMroute>::give(p, n); }

  MrouteSm *mrouteSm() const noexcept { return mrouteSm_; }
  void mrouteSmIs(MrouteSm *sm) noexcept { mrouteSm_ = sm; }
  // The collection's hooks: the route joined the table; the reactor left the collection.
  void handleInit() { handleChange(); }
  void ownerDel() noexcept { mrouteSm_ = nullptr; }
  // The chip of that index left the fabric: the counts its reactor held for this route went with it.
  void chipCountsDel(std::uint32_t index) noexcept { counted_ &= ~chipBits(index); }
  Mroute const *mroute() const noexcept { return static_cast<Mroute const *>(notifier()); }
  // Re-points the reactor: a new route runs handleChange and handleDfChange, null runs handleDel.
  void mrouteIs(Vorn::PtrConst<Mroute> const &mroute);
  RouteKey const &key() const noexcept { return key_; }

  std::uint64_t reason() const noexcept { return reason_; }
  // Stores a new mask; a change runs handleReason. The chips' failure counters follow its chip
  // bits: a bit that appears adds 1 to its chip's count, one that goes takes 1.
  void reasonIs(std::uint64_t r);
  bool duplicateRouteReason() const noexcept { return (reason_ & duplicateRouteBit) != 0; }
  void duplicateRouteReasonIs(bool v);

  // One record per chip of the fabric; a few chips are kept inside the reactor.
  using ChipInfos = InlineList<Vorn::Ptr<ChipInfo>, 4>;
  ChipInfos const &chipInfoColl() const noexcept { return chipInfo_; }
  // Whether the route has a fastdrop route on the VLAN (the first chip stands for all chips).
  bool fastdropProgrammed(Bridging::VlanId vlan) const;
  bool hasFastdrops() const noexcept { return !chipInfo_.empty() && chipInfo_.front()->hasFastdrops(); }
  ChipInfo *chipInfo(SwitchChip const *chip) const;
  Vorn::Ptr<ChipInfo> chipInfoIs(Vorn::Ptr<SwitchChip> const &chip, RouteHandle rpfRouteHandle);
  Vorn::Ptr<ChipInfo> chipInfoDel(SwitchChip const *chip);
  void chipInfoDelAll() { chipInfo_.clear(); }

  // Values of the last successful pass.
  Vorn::PtrConst<OifSet> const &oifSet() const noexcept { return oifSet_; }
  Vorn::PtrConst<OifSet> const &hwProgrammerFilteredOifSet() const noexcept { return hwProgrammerFilteredOifSet_; }
  Bridging::VlanIdOrNone acceptingVlanId() const noexcept { return acceptingVlanId_; }
  Routing::Multicast::Fib::RpaIndex rpaId() const noexcept { return rpaId_; }

  void doUpdateFabric();
  void doUpdateFabricWithNotifyRoute();
  void doUpdateFabricWithStaticFastdrop();
  void doUpdateFabricWithFrr();
  void doUpdateFabricForDfChange();
  void doUpdateStatus();
  // Programs the fastdrop route of one VLAN on every chip of the route; 0 when it is programmed
  // everywhere, else the failure bit of the chip that refused (the VLAN is then deleted on every
  // chip). Only the route's key is taken from `mroute`; the route's mask and status stay as they are.
  std::uint32_t doProgramFastdropRoute(Vorn::PtrConst<Mroute> const &mroute, Bridging::VlanId vlanId,
                                       Vorn::PtrConst<OifSet> const &oifSet, bool bridgeAction, bool fastdrop,
                                       Routing::Multicast::Fib::RpaIndex rpaId);
  void handleChange();
  void handleDfChange();
  void handleReason();
  void handleDel();

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

  // Entering the zombie state is the route's removal (the programmer's teardown, or the route
  // leaving the table): its collection runs no handleDel of its own.
  static constexpr bool zombieIsRemoval = true;

 protected:
  void postRepoint() override;
  // Entering: handleDel. Leaving (revived): the route is programmed afresh.
  void handleZombieChange(bool zombie) override;

 private:
  struct SideRoute;
  struct MainRoutePass;
  friend struct MainRoutePass;
  ZelMroute(Vorn::PtrConst<Mroute> const &mroute, MrouteSm *mrouteSm);

  // Counts a failure found on a chip during a pass.
  friend bool doAllocateFilteredEdgeOifSet(std::size_t position, Vorn::Ptr<ZelMroute> const &mroute, bool &blocked,
                                           std::uint64_t &mask, bool attach);

  // Moves the chips' failure counters to the chip bits of `mask`, one per bit that appears or
  // goes. A pass moves them chip by chip as it goes (a chip's signals during the pass see its
  // count) and brings them to the new mask when it stores it, so chips the pass never reached
  // give back their old bits too.
  void failureCountsIs(std::uint64_t mask);

  void doUpdateFabricWithSideRoute(SideRoute const &side);
  void traceSideRoute(SideRoute const &side, Mroute const &m) const;
  bool hasSideRecord(SideRoute const &side) const;
  std::uint64_t programSideRoute(SideRoute const &side, Mroute const &m, Bridging::VlanId vlan,
                                 Vorn::PtrConst<OifSet> const &set);
  void sideRouteDone(SideRoute const &side, std::uint64_t mask, std::uint16_t raw, std::uint16_t vlan, bool hasSet);
  void deleteStaleSideRoutes(SideRoute const &side, std::uint16_t vlan, bool setGone);
  bool skipKind() const;
  // The steps of doUpdateFabric, in order.
  bool programmable(Mroute const &m) const;
  bool validate(Mroute const &m);
  void failInvalid(Mroute const &m);
  void pruneStaleChips();
  void cleanSideRoutes(Mroute const &m);
  void retry(MainRoutePass &pass, std::size_t stoppedAt);
  void tearDown(RouteSaver &saver);
  void keepState(RouteSaver &saver);
  Routing::Multicast::Fib::Hardware::RouteStatus *finishPass(Mroute const &m, std::uint64_t mask);
  void programmed(Mroute const &m, Routing::Multicast::Fib::Hardware::RouteStatus *rs);
  bool programFastdrops(Mroute const &m);
  // The fastdrop of the VLAN leaves every chip of the route.
  void deleteFastdrop(Bridging::VlanId vlan);
  ZelChip *zelChipOf(SwitchChip const *chip) const;
  // chipInfoIs for a chip the caller found without a record: no second look-up, no counted copy.
  ChipInfo *chipInfoAdd(Vorn::Ptr<SwitchChip> const &chip, RouteHandle rpfRouteHandle) {
    ZEL_ASSERT(chip);
    chipInfo_.push_back(Vorn::make<ChipInfo>(chip, rpfRouteHandle));
    return chipInfo_[chipInfo_.size() - 1].get();
  }
  // The key's route status: the one the running pass found, else looked up.
  Routing::Multicast::Fib::Hardware::RouteStatus *routeStatus() const;

  MrouteSm *mrouteSm_;
  RouteKey const key_;
  std::uint64_t reason_ = 0;
  // The mask whose chip bits the chips' failure counters hold for this route; equal to reason_
  // except during a pass.
  std::uint64_t counted_ = 0;
  ChipInfos chipInfo_;
  Vorn::PtrConst<OifSet> oifSet_;
  Vorn::PtrConst<OifSet> hwProgrammerFilteredOifSet_;
  Bridging::VlanIdOrNone acceptingVlanId_;
  Routing::Multicast::Fib::RpaIndex rpaId_;
  // The key's route status while a pass runs (it neither deletes nor replaces the entry).
  Routing::Multicast::Fib::Hardware::RouteStatus *passStatus_ = nullptr;
};

// Allocates the route's filtered edge output set on the chip at `position` of the programmer's
// chips (programmedChips(), the fabric's order) and, with `attach` (a DF change), points the route's remapped set at
// it. Sets `blocked` when the chip's interfaces are not ready, adds the chip's output-set bit to `mask` on an
// allocation failure. True when the set could not be allocated (the caller stops its walk).
bool doAllocateFilteredEdgeOifSet(std::size_t position, Vorn::Ptr<MrouteSm::ZelMroute> const &mroute, bool &blocked,
                                  std::uint64_t &mask, bool attach);

}  // namespace Fanorel
