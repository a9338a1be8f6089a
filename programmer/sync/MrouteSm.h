#pragma once
// Fanorel::MrouteSm: the synchronous programmer of one route table. It binds one MrouteTable to
// one Fabric and keeps a reactor on everything it watches: a ZelChip per chip (resource signals
// become review kicks), a ZelClock on the review clock (the failed-route review), a ZelMroute per
// route (programming the route into every chip; sync/ZelMroute.h) and a ZelBoundaryMroute per
// boundary route (its per-VLAN fastdrops; sync/ZelBoundaryMroute.h). The three reactor
// collections follow the fabric and the table (Zel::FollowedColl): an entry added, replaced or
// removed there is a reactor created, re-pointed or retired here. It also owns the failed-route
// collections, commits a batch on every chip when the table closes one, is the one writer of the
// hardware status a route and a boundary route of the same key share, rewrites the route status
// when an interface's internal VLAN changes, and at start-up deletes route statuses the table no
// longer backs.
//
// Created by the root (MrouteRootSm) through mrouteSmFactory / MrouteSm::MrouteSmIs; the whole
// start-up runs in the constructor, then the creator switches notifications on.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "chip/Fabric.h"
#include "chip/SwitchChip.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/route/BoundaryMroute.h"
#include "state/route/Mroute.h"
#include "state/route/MrouteTable.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "tumo/ReviewTimer.h"
#include "zel/Collections.h"
#include "zel/Enum.h"
#include "zel/FollowedColl.h"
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

    // The collection's hooks: joined the fabric, left it.
    void handleInit();
    void handleDel();
    void ownerDel() noexcept { mrouteSm_ = nullptr; }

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
    // Another chip object under the same name.
    void postRepoint() override;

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

  // Chips watched: one reactor per chip of the fabric whose index fits the failure masks.
  using ZelChipMap = Zel::OrderedMap<std::string, Vorn::Ptr<ZelChip>>;
  using ChipColl = Zel::FollowedColl<Fabric, std::string, SwitchChip, ZelChip, ZelChipMap>;
  // Re-reads the chip's entry in the fabric (null refused).
  void chipIs(Vorn::Ptr<SwitchChip const> const &chip);
  std::size_t chips() const noexcept;
  ZelChip *zelChip(std::string const &name) const;
  ZelChipMap const &zelChipColl() const noexcept;

  // The chips the routes are programmed on, in the fabric's order, with their reactors.
  struct ProgrammedChip {
    Vorn::Ptr<SwitchChip> chip;
    ZelChip *zelChip;
    std::uint32_t index;
  };
  std::vector<ProgrammedChip> const &programmedChips() const noexcept { return programmedChips_; }
  ProgrammedChip const *programmedChip(SwitchChip const *chip) const;

  // Routes programmed: one reactor per route of the table.
  using ZelMrouteMap = Zel::HashMap<RouteKey, Vorn::Ptr<ZelMroute>>;
  using MrouteColl = Zel::FollowedColl<MrouteTable, RouteKey, Mroute, ZelMroute, ZelMrouteMap>;
  // Re-reads the route's key in the table (null refused).
  void mrouteIs(Vorn::PtrConst<Mroute> const &mroute);
  Vorn::PtrConst<Mroute> mroute(RouteKey const &key) const;
  ZelMroute *zelMroute(RouteKey const &key) const;
  std::size_t zelMrouteCount() const noexcept;
  ZelMrouteMap const &zelMrouteColl() const noexcept;

  // Boundary routes: one reactor per boundary route of the table.
  using ZelBoundaryMrouteMap = Zel::HashMap<RouteKey, Vorn::Ptr<ZelBoundaryMroute>>;
  using BoundaryMrouteColl =
      Zel::FollowedColl<MrouteTable, RouteKey, BoundaryMroute, ZelBoundaryMroute, ZelBoundaryMrouteMap>;
  // Re-reads the boundary route's key in the table (null refused).
  void boundaryMrouteIs(Vorn::PtrConst<BoundaryMroute> const &boundaryMroute);
  ZelBoundaryMroute *zelBoundaryMroute(RouteKey const &key) const;
  std::size_t zelBoundaryMrouteCount() const noexcept;
  ZelBoundaryMrouteMap const &zelBoundaryMrouteColl() const noexcept;

  // Failed-route collections. A route failed only for values out of range (reason 0 in its low 32
  // bits) is kept for the review like any other, but no hardware is short for it: it counts for
  // neither the family's resource flag nor its messages.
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
  void reviewTimerIs(ZelClock *notifiee, double fillInterval, std::uint32_t credits, double minDelay, double maxDelay);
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

  // The VRF's entry in the hardware status (the root keeps it for the programmer's whole life, so
  // it is looked up once) and a route's entry in it.
  Routing::Multicast::Fib::Hardware::VrfStatus *vrfStatus() const;
  Routing::Multicast::Fib::Hardware::RouteStatus *routeStatus(RouteKey const &key) const;

  // The one writer of what the route and the boundary route of a key share in the key's status:
  // the hardware flags show both failure masks, a poll time stays while either programs a
  // fastdrop on its interface's VLAN, and the entry goes when neither needs it.
  // `route` is the key's route reactor when the caller is it (null: looked up).
  void statusFlagsIs(RouteKey const &key, Routing::Multicast::Fib::Hardware::RouteStatus &rs,
                     ZelMroute const *route = nullptr) const;
  void statusPollTimesIs(RouteKey const &key);
  void statusPollTimesIs(RouteKey const &key, Routing::Multicast::Fib::Hardware::RouteStatus *rs,
                         ZelMroute const *route);
  // The boundary route no longer programs the VLAN: its poll time goes unless the route programs
  // it; the entry goes when nothing is left for it.
  void statusBoundaryVlanGone(RouteKey const &key, Bridging::VlanId vlan);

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
  void tableDispatch(Zel::AttrId attr, Zel::Change const &change);
  void intfVlanDispatch(Zel::AttrId attr, Zel::Change const &change);
  friend class ZelChip;
  Vorn::Ptr<ZelChip> zelChipIs(SwitchChip const &chip);
  Vorn::PtrConst<Mroute> tableLookup(MrouteTable const &t, RouteKey const &key);
  ZelMroute const *liveRoute(RouteKey const &key) const;
  // The chip collection changed: the programmed chips follow (a chip that joined gets the boundary
  // fastdrops), and a chip that left takes its routes' counts with it.
  void handleChips(bool joined);
  void handleChipGone(std::uint32_t index);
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
  Vorn::Ptr<Zel::Subscription<MrouteSm>> tableSub_;
  Vorn::Ptr<Zel::Subscription<MrouteSm>> intfVlanSub_;
  Vorn::Ptr<Tumo::ReviewTimer> reviewTimer_;

  Vorn::Ptr<ChipColl> zelChip_;
  Vorn::Ptr<MrouteColl> zelMroute_;
  Vorn::Ptr<BoundaryMrouteColl> zelBoundaryMroute_;
  std::vector<ProgrammedChip> programmedChips_;
  std::optional<MrouteTable::MrouteCursor> tableWalk_;  // during the start-up walk of the table
  mutable Vorn::Ptr<Routing::Multicast::Fib::Hardware::VrfStatus> vrfStatus_;
  Zel::HashMap<RouteKey, ReviewMroute> failedMroute_;
  // Entries of failedMroute_ failed only for values out of range (they count for no resource).
  std::size_t outOfRangeFailed_ = 0;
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
