#pragma once
// Fanorel::AsyncMrouteSm: the asynchronous programmer of one route table (a VRF's, or under the
// empty VRF name the L2 flood-set table). It keeps one route reactor (ZelMroute,
// programmer/async/AsyncZelMroute.h) per route of the table, the routes that carry a failure
// reason, the VRF's L2 programming status and its review timer.
//
//   auto sm = AsyncMrouteSm::AsyncMrouteSmIs(vrf, clock, fabric, table, mfib, intfVlans, review, pim, groups, root);
//   sm->zelMroute(key);        // the reactor of a route
//   sm->failedMroute(key);     // its failed-route entry, or the default value
//
// The L2 status and the review timer exist before the first route reactor, so a reason raised
// while the programmer is built is recorded like any other. Routes present at construction are
// handled once the programmer is initialised, so a table that already holds routes is programmed.

#include <cstdint>
#include <limits>
#include <string>

#include "chip/AsyncFabric.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/PimIntfStatus.h"
#include "programmer/async/L2Status.h"
#include "state/route/Mroute.h"
#include "state/route/MrouteReviewConfig.h"
#include "state/route/MrouteTable.h"
#include "state/tunnel/DedupTV.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "tumo/ReviewTimer.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

class AsyncMrouteRootSm;
class FailureCounters;
class MrouteVerification;
class RouteHandleCollection;

class AsyncMrouteSm : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using HwStatus = Routing::Multicast::Fib::Hardware::Status;
  using PimIntfStatus = Routing::Multicast::Fib::PimIntf::Status;
  class ZelMroute;

  // Reactor on the review clock: fires handleClock at the deadline the programmer sets.
  class ZelClock : public Zel::Clock::NotifieeConst {
   public:
    ZelClock(AsyncMrouteSm *sm, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), asyncMrouteSm_(sm) {}
    void asyncMrouteSmIs(AsyncMrouteSm *sm) noexcept { asyncMrouteSm_ = sm; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

   private:
    AsyncMrouteSm *asyncMrouteSm_;
  };

  // A route that carries a failure reason.
  struct FailedMroute {
    RouteKey key;
    Vorn::Ptr<ZelMroute> mroute;

    FailedMroute();
    FailedMroute(RouteKey const &k, Vorn::Ptr<ZelMroute> m);
    FailedMroute(FailedMroute const &);
    FailedMroute &operator=(FailedMroute const &);
    ~FailedMroute();
    bool operator==(FailedMroute const &o) const;
  };

  static constexpr double reviewFillInterval = 1.0;
  static constexpr std::uint32_t reviewCredits = 4;
  static constexpr std::size_t maxChips = 15;

  AsyncMrouteSm(L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock,
                Vorn::Ptr<AsyncFabric> const &fabric, Vorn::PtrConst<MrouteTable> const &mrouteTable,
                Vorn::Ptr<HwStatus> const &mfib, Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                Vorn::Ptr<MrouteReviewConfig> const &reviewConfig, Vorn::Ptr<PimIntfStatus> const &pimIntfStatus,
                Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus, AsyncMrouteRootSm *rootSm);
  ~AsyncMrouteSm() override;

  // Builds a programmer and switches its notifications on.
  static Vorn::Ptr<AsyncMrouteSm> AsyncMrouteSmIs(
      L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
      Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<HwStatus> const &mfib,
      Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
      Vorn::Ptr<PimIntfStatus> const &pimIntfStatus, Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus,
      AsyncMrouteRootSm *rootSm);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Zel::Clock const *clock() const noexcept { return clock_.get(); }
  ZelClock *zelClock() const noexcept { return zelClock_.get(); }
  AsyncFabric *fabric() const noexcept { return fabric_.get(); }
  MrouteTable const *mrouteTable() const noexcept { return mrouteTable_.get(); }
  HwStatus *mfib() const noexcept { return mfib_.get(); }
  // A root rebuilt over another hardware status object hands it over.
  void mfibIs(Vorn::Ptr<HwStatus> const &mfib) { mfib_ = mfib; }
  IntfVlanId::Table const *intfVlanIdTable() const noexcept { return intfVlanIdTable_.get(); }
  MrouteReviewConfig *reviewConfig() const noexcept { return reviewConfig_.get(); }
  PimIntfStatus *pimIntfStatus() const noexcept { return pimIntfStatus_.get(); }
  Multicast::Group::Status *mcastGroupStatus() const noexcept { return mcastGroupStatus_.get(); }
  AsyncMrouteRootSm *rootSm() const noexcept { return rootSm_; }
  void rootSmIs(AsyncMrouteRootSm *root) noexcept { rootSm_ = root; }

  double minDelay() const noexcept { return minDelay_; }
  double maxDelay() const noexcept { return maxDelay_; }
  double reviewQuantum() const noexcept { return reviewQuantum_; }
  RouteKey const &bookmark() const noexcept { return bookmark_; }
  bool mroutesFull() const noexcept { return mroutesFull_; }
  bool ethGroupsFull() const noexcept { return ethGroupsFull_; }
  bool testKill() const noexcept { return testKill_; }
  void testKillIs(bool v) noexcept { testKill_ = v; }
  bool initialized() const noexcept { return initialized_; }
  bool isZombie() const noexcept { return zombie_; }
  bool notificationActive() const noexcept { return active_; }

  // Route reactors.
  using ZelMrouteMap = Zel::HashMap<RouteKey, Vorn::Ptr<ZelMroute>>;
  ZelMrouteMap const &zelMrouteColl() const noexcept { return mroute_; }
  ZelMroute *zelMroute(RouteKey const &key) const;
  // Null throws Zel::NullArgumentException.
  void mrouteIs(Vorn::PtrConst<Mroute> const &mroute);
  Vorn::PtrConst<Mroute> mrouteDel(RouteKey const &key);
  void mrouteDelAll();

  // Failed routes.
  using FailedMrouteMap = Zel::OrderedMap<RouteKey, FailedMroute>;
  FailedMrouteMap const &failedMrouteColl() const noexcept { return failedMroute_; }
  void failedMrouteIs(FailedMroute const &failed);
  FailedMroute failedMrouteDel(RouteKey const &key);
  void failedMrouteDelAll();
  FailedMroute failedMroute(RouteKey const &key) const;
  // Routes whose reason holds the blocked bit.
  std::size_t blockedRoutes() const;

  // Failed routes by kind, hardware overflows and blocked routes; watched for the resource
  // messages and the review configuration's backlog flag.
  FailureCounters *failureCounters() const noexcept { return failureCounters_.get(); }
  FailureCounters *failureCountersIs();
  void handleMroutesHwOverflow();
  void handleEthGroupsHwOverflow();
  void handleBlockedRoutes();

  L2Status *l2Status() const noexcept { return l2Status_.get(); }
  Vorn::Ptr<L2Status> l2StatusIs(std::string const &name);
  Vorn::Ptr<L2Status> l2StatusDel();
  Tumo::ReviewTimer *reviewTimer() const noexcept { return reviewTimer_.get(); }
  Tumo::ReviewTimer *reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval, std::uint32_t credits,
                                   double minDelay, double maxDelay);
  Vorn::Ptr<Tumo::ReviewTimer> reviewTimerDel();

  // The wake-up time set on the clock reactor (+infinity when disarmed).
  double timeMin() const noexcept;
  bool isDirty(Mroute const &mroute) const;
  // Asks for a review pass: at once, or when the review timer allows.
  void doKickReview(bool immediately);
  void handleReviewFreq();
  // One review pass over the failed routes, from the bookmark, within reviewQuantum.
  void handleClock();
  void handleInternalVlanId(Nivo::IntfId const &intfId);
  void handleInitialized();
  // Removes the VRF's route status entries that no route of the table backs any more (the root
  // asks once every VRF table is initialised). A VRF without status has nothing to remove.
  void reconcileMfib();
  std::uint32_t mfibReconciles() const noexcept { return mfibReconciles_; }

  // Verification (AsyncMrouteVerify.cpp), for callers outside the event handling: checks the
  // route's programming state against the route table, its chip states and its published status,
  // and adds the route handles of its first chip state to `handles`. Returns the findings; it
  // changes nothing but `handles`. A key without route state is itself a finding.
  Vorn::Ptr<MrouteVerification> doVerify(RouteKey const &key, Vorn::Ptr<RouteHandleCollection> const &handles) const;
  // The route state's tunnel version lists (null for a key without route state).
  Vorn::PtrConst<DedupTVList> getInProgressTunVersion(RouteKey const &key) const;
  Vorn::PtrConst<DedupTVList> getInUseTunVersion(RouteKey const &key) const;

  void hasNotificationActiveIs(bool on);
  void zelDoZombieReactors(bool zombie);

  // Outside input dropped (route values out of range).
  Zel::DropCounter &drops() noexcept { return drops_; }
  std::uint64_t dropCount() const noexcept { return drops_.drops(); }
  // Review passes run and entries they visited (the last pass).
  std::uint32_t reviewPasses() const noexcept { return reviewPasses_; }
  std::uint32_t lastReviewVisited() const noexcept { return lastReviewVisited_; }

 private:
  void countersDispatch(Zel::AttrId attr, Zel::Change const &change);
  void reviewEntry(FailedMroute const &entry);
  // The route messages and the family's flag follow the family: the root counts the VRFs that
  // overflow (and those with blocked routes for the backlog flag).
  void mroutesFullIs(bool full);
  void tableDispatch(Zel::AttrId attr, Zel::Change const &change);
  void intfVlanDispatch(Zel::AttrId attr, Zel::Change const &change);
  void reviewConfigDispatch(Zel::AttrId attr, Zel::Change const &change);
  void teardown();

  L3::VrfName const vrfName_;
  Vorn::PtrConst<Zel::Clock> const clock_;
  Vorn::Ptr<ZelClock> zelClock_;
  double minDelay_ = 0.01;
  double maxDelay_ = 0.05;
  double reviewQuantum_ = 0.1;
  RouteKey bookmark_;
  Vorn::Ptr<AsyncFabric> const fabric_;
  Vorn::PtrConst<MrouteTable> const mrouteTable_;
  ZelMrouteMap mroute_;
  FailedMrouteMap failedMroute_;
  bool mroutesFull_ = false;
  bool ethGroupsFull_ = false;
  bool testKill_ = false;
  Vorn::Ptr<HwStatus> mfib_;
  Vorn::Ptr<L2Status> l2Status_;
  Vorn::Ptr<Tumo::ReviewTimer> reviewTimer_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::Ptr<MrouteReviewConfig> const reviewConfig_;
  Vorn::Ptr<PimIntfStatus> const pimIntfStatus_;
  Vorn::Ptr<Multicast::Group::Status> const mcastGroupStatus_;
  bool initialized_ = false;
  AsyncMrouteRootSm *rootSm_;
  Vorn::Ptr<Zel::Subscription<AsyncMrouteSm>> tableSub_;
  Vorn::Ptr<Zel::Subscription<AsyncMrouteSm>> intfVlanSub_;
  Vorn::Ptr<Zel::Subscription<AsyncMrouteSm>> reviewConfigSub_;
  Vorn::Ptr<FailureCounters> failureCounters_;
  Vorn::Ptr<Zel::Subscription<AsyncMrouteSm>> countersSub_;
  Zel::DropCounter drops_;
  std::uint32_t reviewPasses_ = 0;
  std::uint32_t lastReviewVisited_ = 0;
  bool active_ = false;
  bool zombie_ = false;
  bool dying_ = false;
  std::uint32_t mfibReconciles_ = 0;
};

Vorn::Ptr<AsyncMrouteSm> asyncMrouteSmFactory(
    L3::VrfName const &vrfName, Vorn::PtrConst<Zel::Clock> const &clock, Vorn::Ptr<AsyncFabric> const &fabric,
    Vorn::PtrConst<MrouteTable> const &mrouteTable, Vorn::Ptr<AsyncMrouteSm::HwStatus> const &mfib,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<MrouteReviewConfig> const &reviewConfig,
    Vorn::Ptr<AsyncMrouteSm::PimIntfStatus> const &pimIntfStatus,
    Vorn::Ptr<Multicast::Group::Status> const &mcastGroupStatus, AsyncMrouteRootSm *rootSm);

}  // namespace Fanorel
