#pragma once
// Fanorel::MrouteSm: the synchronous programmer of one route table. It binds one MrouteTable to
// one Fabric and keeps a reactor on everything it watches: a ZelChip per chip (resource signals
// become review kicks), a ZelClock on the review clock (the failed-route review), and a ZelMroute
// per route (programming the route into every chip; programmer/ZelMroute.h) and a
// ZelBoundaryMroute per boundary route (its per-VLAN fastdrops; programmer/ZelBoundaryMroute.h).
// It also owns the
// failed-route collections, commits a batch on every chip when the table closes one, rewrites the
// route status when an interface's internal VLAN changes, and at start-up deletes route statuses
// the table no longer backs.
//
// Created by the root (MrouteRootSm) through mrouteSmFactory / MrouteSm::MrouteSmIs; the whole
// start-up runs in the constructor, then the creator switches notifications on.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SwitchChip.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/route/MrouteTable.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "tumo/ReviewTimer.h"
#include "zel/Collections.h"
#include "zel/Enum.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MrouteRootSm;

// Whether a route is loaded into the hardware.
enum class RouteStatus : std::uint8_t { unloaded = 0, loaded = 1 };
ZEL_ENUM(RouteStatus, "Fanorel::RouteStatus", unloaded, loaded);

class MrouteSm : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using HwStatus = Routing::Multicast::Fib::Hardware::Status;

  class ZelMroute;
  class ZelBoundaryMroute;

  // A kept route of the review: the key, the low 32 bits of its reactor's failure mask when it
  // was entered, and the reactor.
  struct ReviewMroute {
    RouteKey key;
    std::uint32_t reason = 0;
    Vorn::Ptr<ZelMroute> mroute;

    ReviewMroute();
    ReviewMroute(RouteKey const &k, std::uint32_t r, Vorn::Ptr<ZelMroute> m);
    ReviewMroute(ReviewMroute const &);
    ReviewMroute(ReviewMroute &&) noexcept;
    ReviewMroute &operator=(ReviewMroute const &);
    ReviewMroute &operator=(ReviewMroute &&) noexcept;
    ~ReviewMroute();

    // Equal reason, the same reactor and equal keys.
    bool operator==(ReviewMroute const &o) const;
    // A non-zero reason, a reactor, or a non-empty key.
    explicit operator bool() const;
    // Value('Fanorel::MrouteSm::ReviewMroute', ** {'key': ..., 'reason': n, 'mroute': ...}).
    std::string stringValue() const;
  };

  // Reactor on one chip of the fabric: turns its freed-resource signals into review kicks and
  // holds the chip's failure counters.
  class ZelChip : public Zel::NotifieeConst {
   public:
    ZelChip(MrouteSm *mrouteSm, SwitchChip const *chip);

    SwitchChip const *chip() const noexcept { return static_cast<SwitchChip const *>(notifier()); }
    std::string const &name() const noexcept { return name_; }
    MrouteSm *mrouteSm() const noexcept { return mrouteSm_; }
    void mrouteSmIs(MrouteSm *sm) noexcept { mrouteSm_ = sm; }

    // Routes whose route (or output-set) allocation failed on this chip and is not resolved yet.
    std::uint32_t routeFailed() const noexcept { return routeFailed_; }
    std::uint32_t routeFailedInc(std::uint32_t n) noexcept { return routeFailed_ += n; }
    // The decrements stop at 0 (a lower count is traced at level 1: bookkeeping went wrong).
    std::uint32_t routeFailedDec(std::uint32_t n) noexcept;
    std::uint32_t oifFailed() const noexcept { return oifFailed_; }
    std::uint32_t oifFailedInc(std::uint32_t n) noexcept { return oifFailed_ += n; }
    std::uint32_t oifFailedDec(std::uint32_t n) noexcept;
    // Member count of the output set the chip refused last; 0 none. While the chip reports no
    // table space, sets at least this large are not even tried.
    std::uint32_t lastOifFailure() const noexcept { return lastOifFailure_; }
    void lastOifFailureIs(std::uint32_t v) noexcept { lastOifFailure_ = v; }

    void handleTcamFree();
    void handleMtableFree();
    void handleMrouteReviewKick();
    // Runs the three handlers in order (on binding to a chip).
    void handleAll();

    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

   protected:
    void postRepoint() override { handleAll(); }

   private:
    MrouteSm *mrouteSm_;
    std::string name_;
    std::uint32_t routeFailed_ = 0;
    std::uint32_t oifFailed_ = 0;
    std::uint32_t lastOifFailure_ = 0;
  };

  // Reactor on the review clock: its deadline is what the review timer arms.
  class ZelClock : public Zel::Clock::NotifieeConst {
   public:
    ZelClock(MrouteSm *mrouteSm, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), mrouteSm_(mrouteSm) {}
    void mrouteSmIs(MrouteSm *sm) noexcept { mrouteSm_ = sm; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

   private:
    MrouteSm *mrouteSm_;
  };

  // The review timer's numbers.
  static constexpr double reviewFillInterval = 1.0;
  static constexpr std::uint32_t reviewCredits = 4;
  static constexpr double reviewMinDelay = 0.1;
  static constexpr double reviewMaxDelay = 1.0;
  static constexpr std::uint32_t maxChipIndex = 15;

  MrouteSm(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric, MrouteTable const *mrouteTable,
           HwStatus *mfib, IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
           Multicast::Group::Status *mcastGroupResponseStatus, bool hwProgrammerPublishVxlanFilteredOifSet);
  ~MrouteSm() override;

  static Vorn::Ptr<MrouteSm> MrouteSmIs(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                        MrouteTable const *mrouteTable, HwStatus *mfib,
                                        IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
                                        Multicast::Group::Status *mcastGroupResponseStatus,
                                        bool hwProgrammerPublishVxlanFilteredOifSet);

  // Inputs.
  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Zel::Clock const *clock() const noexcept { return clock_ ? clock_->clock() : nullptr; }
  ZelClock *zelClock() const noexcept { return clock_.get(); }
  bool hwProgrammerPublishVxlanFilteredOifSet() const noexcept { return publishFiltered_; }
  Fabric *fabric() const noexcept { return fabric_.get(); }
  MrouteTable const *mrouteTable() const noexcept { return mrouteTable_.get(); }
  HwStatus *mfib() const noexcept { return mfib_.get(); }
  IntfVlanId::Table const *intfVlanIdTable() const noexcept { return intfVlanIdTable_.get(); }
  MrouteRootSm *rootSm() const noexcept { return rootSm_; }
  Multicast::Group::Status *mcastGroupResponseStatus() const noexcept { return mcastGroupResponseStatus_.get(); }
  bool initialized() const noexcept { return initialized_; }
  bool isZombie() const noexcept { return zombie_; }
  bool notificationActive() const noexcept { return active_; }

  // Chips watched.
  void chipIs(Vorn::Ptr<SwitchChip const> const &chip);
  Vorn::PtrConst<SwitchChip> chipDel(std::string const &name);
  void chipDelAll();
  std::size_t chips() const noexcept { return zelChip_.size(); }
  ZelChip *zelChip(std::string const &name) const;
  Zel::OrderedMap<std::string, Vorn::Ptr<ZelChip>> const &zelChipColl() const noexcept { return zelChip_; }

  // Routes programmed.
  void mrouteIs(Vorn::PtrConst<Mroute> const &mroute);
  Vorn::PtrConst<Mroute> mrouteDel(RouteKey const &key);
  void mrouteDelAll();
  Vorn::PtrConst<Mroute> mroute(RouteKey const &key) const;
  ZelMroute *zelMroute(RouteKey const &key) const;
  std::size_t zelMrouteCount() const noexcept { return zelMroute_.size(); }
  Zel::HashMap<RouteKey, Vorn::Ptr<ZelMroute>> const &zelMrouteColl() const noexcept { return zelMroute_; }

  // Boundary routes: one reactor per boundary route of the table.
  void boundaryMrouteIs(Vorn::PtrConst<BoundaryMroute> const &boundaryMroute);
  Vorn::PtrConst<BoundaryMroute> boundaryMrouteDel(RouteKey const &key);
  void boundaryMrouteDelAll();
  ZelBoundaryMroute *zelBoundaryMroute(RouteKey const &key) const;
  std::size_t zelBoundaryMrouteCount() const noexcept { return zelBoundaryMroute_.size(); }
  Zel::HashMap<RouteKey, Vorn::Ptr<ZelBoundaryMroute>> const &zelBoundaryMrouteColl() const noexcept {
    return zelBoundaryMroute_;
  }

  // Failed-route collections.
  void failedMrouteIs(ReviewMroute const &value);
  ReviewMroute failedMrouteDel(RouteKey const &key);
  void failedMrouteDelAll();
  ReviewMroute failedMroute(RouteKey const &key) const;
  bool failedMrouteHas(RouteKey const &key) const { return failedMroute_.has(key); }
  std::size_t failedMrouteCount() const noexcept { return failedMroute_.size(); }
  Zel::HashMap<RouteKey, ReviewMroute> const &failedMrouteColl() const noexcept { return failedMroute_; }

  void retryMrouteIs(ReviewMroute const &value);
  ReviewMroute retryMrouteDel(RouteKey const &key);
  void retryMrouteDelAll();
  ReviewMroute retryMroute(RouteKey const &key) const;
  bool retryMrouteHas(RouteKey const &key) const { return retryMroute_.has(key); }
  std::size_t retryMrouteCount() const noexcept { return retryMroute_.size(); }

  void routeAllocFailedMrouteIs(RouteKey const &key, bool value);
  bool routeAllocFailedMrouteDel(RouteKey const &key);
  void routeAllocFailedMrouteDelAll();
  bool routeAllocFailedMroute(RouteKey const &key) const;
  bool routeAllocFailedMrouteHas(RouteKey const &key) const { return routeAllocFailedMroute_.has(key); }
  std::size_t routeAllocFailedMrouteCount() const noexcept { return routeAllocFailedMroute_.size(); }

  // The review.
  Tumo::ReviewTimer *reviewTimer() const noexcept { return reviewTimer_.get(); }
  void reviewTimerIs(ZelClock *notifiee, double fillInterval, std::uint32_t credits, double minDelay,
                     double maxDelay);
  void reviewTimerDel();
  double timeMin() const noexcept;
  void doKickReview();
  void handleClock();
  void handleFailedMroute(RouteKey const &key);
  bool isDirty(Mroute const &mroute) const;

  // Reactions.
  void handleMrouteBatchVersion();
  void handleInternalVlanId(Nivo::IntfId const &intfId);
  [[noreturn]] void handleInternalVlanId();
  void handleInitialized();
  void handleDel();

  // Status helpers for the route reactors.
  void cleanupMfibHwStatus(RouteKey const &key);
  // The route's group response says the request could not be served (a failed pass).
  void failMcastGroupStatus(Mroute const &mroute);
  void populateMcastGroupStatus(Vorn::Ptr<MtableOifSet> const &oifSet, Mroute const &mroute);
  void deleteMcastGroupStatus(RouteKey const &key);

  // Switches every subscription and reactor on or off; unchanged does nothing.
  void hasNotificationActiveIs(bool on);
  virtual void zelDoZombieReactors(bool zombie);

  // Outside input dropped (out-of-range chip index, invalid VLAN values of a route).
  Zel::DropCounter &drops() noexcept { return drops_; }
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }

  // A root whose successor took over writes no shared state (counts, flags) any more.
  bool retired() const;
  // The key's route status belongs to the programmer that replaced this one's root.
  bool successorHoldsStatus(RouteKey const &key) const;

  friend std::ostream &operator<<(std::ostream &os, MrouteSm const &sm);

 private:
  void fabricDispatch(Zel::AttrId attr, Zel::Change const &change);
  void tableDispatch(Zel::AttrId attr, Zel::Change const &change);
  void intfVlanDispatch(Zel::AttrId attr, Zel::Change const &change);
  void handleChip(std::string const &name);
  void handleMroute(RouteKey const &key);
  void handleBoundaryMroute(RouteKey const &key);
  void handleBoundaryChip();
  void teardown();
  void failedWalk();
  void retryWalk();
  void boundaryWalk();

  L3::VrfName const vrfName_;
  bool const publishFiltered_;
  Vorn::Ptr<Fabric> fabric_;
  Vorn::PtrConst<MrouteTable> mrouteTable_;
  Vorn::Ptr<HwStatus> mfib_;
  Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable_;
  MrouteRootSm *rootSm_;
  Vorn::Ptr<Multicast::Group::Status> mcastGroupResponseStatus_;

  Vorn::Ptr<ZelClock> clock_;  // the review clock's reactor; holds the clock
  Vorn::Ptr<Zel::Subscription<MrouteSm>> fabricSub_;
  Vorn::Ptr<Zel::Subscription<MrouteSm>> tableSub_;
  Vorn::Ptr<Zel::Subscription<MrouteSm>> intfVlanSub_;
  Vorn::Ptr<Tumo::ReviewTimer> reviewTimer_;

  Zel::OrderedMap<std::string, Vorn::Ptr<ZelChip>> zelChip_;
  Zel::HashMap<RouteKey, Vorn::Ptr<ZelMroute>> zelMroute_;
  Zel::HashMap<RouteKey, Vorn::Ptr<ZelBoundaryMroute>> zelBoundaryMroute_;
  Zel::HashMap<RouteKey, ReviewMroute> failedMroute_;
  Zel::HashMap<RouteKey, ReviewMroute> retryMroute_;
  Zel::HashMap<RouteKey, bool> routeAllocFailedMroute_;

  Zel::DropCounter drops_;
  bool initialized_ = false;
  bool dying_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

Vorn::Ptr<MrouteSm> mrouteSmFactory(L3::VrfName const &vrfName, Zel::Clock const *clock, Fabric *fabric,
                                    MrouteTable const *mrouteTable, MrouteSm::HwStatus *mfib,
                                    IntfVlanId::Table const *intfVlanIdTable, MrouteRootSm *rootSm,
                                    Multicast::Group::Status *mcastGroupResponseStatus,
                                    bool hwProgrammerPublishVxlanFilteredOifSet);

}  // namespace Fanorel
