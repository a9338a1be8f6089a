#pragma once
// Fanorel::MiraBoundarySm: the route side of boundary fastdrops for one VRF. It follows the VRF's
// boundary fastdrop status (the flows the programming side recorded at multicast boundaries) and
// keeps, for every recorded flow (S,G) on an interface, the boundary route (S/32, G/32) of the
// VRF's route table with a fastdrop entry for the interface's VLAN carrying the output set the flow
// would get there. A rate-limited review in 0.05 s slices refreshes the entries that VLAN,
// VLAN-port, VLAN-group and LAG changes concern; every 180 s an ageing pass removes from the status
// the flows whose hardware poll time is 359.5 s old or missing, which removes their entries.
//
//   auto sm = MiraBoundarySm::MiraBoundarySmIs(vrf, table, mira, hwStatus, intfVlanIds, bfd, changeSet);
//   if (sm->isAddrInTrie(group, intf)) return;   // the RPF failure is inside a boundary
//
// Never open: flows the status already holds when the machine starts get their routes at once, and
// the marks of this review go to the table's boundaryDirtyInfo, never to the route review's
// dirtyInfo, so neither review eats the other's marks. A boundary route that the hardware reports
// without route status has its flows removed from the status, so the next upcall records and
// programs it again. At most the owner's fastdrop limit of entries is made; refused flows are made
// when room returns (the intake raises the log message, this machine none).
//
// The review walks a per-VLAN index of the boundary routes (VLAN -> the routes with an entry on
// it) in place of the table while its marks are VLAN and VLAN-port marks only, so a change on one
// VLAN costs its entries, not the table. The machine keeps the index as it makes and removes
// entries; a route added, replaced or removed by another writer rebuilds it before the next walk.
//
// Never: keep the machine past its Mira (it holds the Mira by plain pointer). Never write entries
// into an existing boundary route of the machine's table from elsewhere: the index would miss them.

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "nivo/IntfId.h"
#include "nivo/IpAddr.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "state/route/MrouteTable.h"
#include "tumo/Clock.h"
#include "tumo/ReviewTimer.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

class Mira;

class MiraBoundarySm : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;

  static constexpr double fillInterval = 1.0;
  static constexpr std::uint32_t maxCredits = 4;
  static constexpr double minDelay = 0.01;
  static constexpr double maxDelay = 0.05;
  static constexpr double fastdropPollReviewMinDelay = 0.1;
  static constexpr double fastdropPollReviewMaxDelay = 1.0;
  static constexpr double defaultReviewQuantum = 0.05;
  static constexpr double defaultFastdropPollingInterval = 180.0;

  MiraBoundarySm(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> mrouteTable, Mira *mira,
                 Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status,
                 Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                 Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus,
                 Vorn::PtrConst<DirtyChangeSet> dirtyChangeSet);
  ~MiraBoundarySm() override;
  MiraBoundarySm(MiraBoundarySm const &) = delete;
  MiraBoundarySm &operator=(MiraBoundarySm const &) = delete;

  // Builds the machine (initialised at once) and switches it on.
  static Vorn::Ptr<MiraBoundarySm> MiraBoundarySmIs(L3::VrfName const &vrfName,
                                                    Vorn::Ptr<MrouteTable> const &mrouteTable, Mira *mira,
                                                    Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status,
                                                    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                                    Vorn::Ptr<BoundaryFastdrop::Status> const &fastdropStatus,
                                                    Vorn::PtrConst<DirtyChangeSet> const &dirtyChangeSet);

  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Vorn::Ptr<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Mira *mira() const noexcept { return mira_; }
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status() const noexcept { return status_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  Vorn::Ptr<BoundaryFastdrop::Status> const &boundaryFastdropStatus() const noexcept { return fastdropStatus_; }
  Vorn::Ptr<BoundaryFastdrop::Status> const &fastdropStatus() const noexcept { return fastdropStatus_; }
  Vorn::PtrConst<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  bool initialized() const noexcept { return initialized_; }
  // "MiraBoundarySm(<vrf>)::", the start of its trace lines.
  std::string tracePrefix() const;

  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

  // The review: the record it works against, its bookmarks and its count of completed laps.
  Vorn::Ptr<DirtyInfo> const &dirtyInfo() const noexcept { return dirtyInfo_; }
  // The record, created empty when there is none; removed, the next review makes a new one.
  Vorn::Ptr<DirtyInfo> const &dirtyInfoIs();
  Vorn::Ptr<DirtyInfo> dirtyInfoDel() { return std::exchange(dirtyInfo_, nullptr); }
  std::uint32_t review() const noexcept { return review_; }
  bool reviewInProgress() const noexcept { return reviewInProgress_; }
  RouteKey const &startingBookmark() const noexcept { return startingBookmark_; }
  RouteKey const &currentBookmark() const noexcept { return currentBookmark_; }
  std::uint16_t vlanIdBookmark() const noexcept { return vlanIdBookmark_; }
  // A lap over the index orders its entries by (VLAN, route) and starts at (this VLAN,
  // startingBookmark); a lap over the table starts at startingBookmark's route.
  std::uint16_t startingVlanIdBookmark() const noexcept { return startingVlanIdBookmark_; }
  bool lapOverIndex() const noexcept { return lapOverIndex_; }
  // Routes (table walk) or entries (index walk) the review has looked at.
  std::uint64_t reviewVisits() const noexcept { return reviewVisits_; }
  // The index: the VLANs it holds, and the boundary routes with an entry on one VLAN.
  std::size_t indexedVlanCount() const noexcept { return vlanIndex_.size(); }
  std::size_t indexedRouteCount(std::uint16_t vlan) const {
    auto const *routes = vlanIndex_.find(vlan);
    return routes ? routes->size() : 0;
  }
  double reviewQuantum() const noexcept { return reviewQuantum_; }
  void reviewQuantumIs(double q) noexcept { reviewQuantum_ = q; }
  Tumo::ReviewTimer const *reviewTimer() const noexcept { return reviewTimer_.get(); }
  // The rate limiters of the review and of the ageing: a timer that already wakes `reactor` is
  // re-parameterised in place, else a new one wakes it. Removed, a timer comes back with the
  // machine's own parameters when next needed.
  Tumo::ReviewTimer *reviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval, std::uint32_t maxCredits,
                                   double minDelay, double maxDelay);
  Vorn::Ptr<Tumo::ReviewTimer> reviewTimerDel() { return std::exchange(reviewTimer_, nullptr); }
  Tumo::ReviewTimer *fastdropPollReviewTimerIs(Zel::Clock::NotifieeConst *reactor, double fillInterval,
                                               std::uint32_t maxCredits, double minDelay, double maxDelay);
  Vorn::Ptr<Tumo::ReviewTimer> fastdropPollReviewTimerDel() { return std::exchange(fastdropPollReviewTimer_, nullptr); }
  // Refreshes the review ran, and those of them that changed an entry.
  std::uint64_t refreshCount() const noexcept { return refreshCount_; }
  std::uint64_t refreshChangeCount() const noexcept { return refreshChangeCount_; }
  // The wake-up times of the review and of the ageing; +infinity while none is scheduled.
  double reviewTime() const noexcept;
  double fastdropPollTime() const noexcept;

  // The ageing.
  double fastdropPollingInterval() const noexcept { return fastdropPollingInterval_; }
  void fastdropPollingIntervalIs(double s) noexcept { fastdropPollingInterval_ = s; }
  double fastdropPollReviewQuantum() const noexcept { return fastdropPollReviewQuantum_; }
  void fastdropPollReviewQuantumIs(double q) noexcept { fastdropPollReviewQuantum_ = q; }
  RouteKey const &fastdropPollSgBookmark() const noexcept { return fastdropPollSgBookmark_; }
  std::uint16_t fastdropPollVlanIdBookmark() const noexcept { return fastdropPollVlanIdBookmark_; }
  Tumo::ReviewTimer const *fastdropPollReviewTimer() const noexcept { return fastdropPollReviewTimer_.get(); }
  std::uint32_t fastdropPollPasses() const noexcept { return fastdropPollPasses_; }

  // The flow cap: fastdrop entries this machine holds in boundary routes, against the owner's
  // fastdrop limit; reached while a refresh was refused for it.
  std::uint16_t fastdropCount() const noexcept { return fastdropCount_; }
  void fastdropCountInc(std::uint16_t n) noexcept { fastdropCount_ = static_cast<std::uint16_t>(fastdropCount_ + n); }
  void fastdropCountDec(std::uint16_t n) noexcept { fastdropCount_ = static_cast<std::uint16_t>(fastdropCount_ - n); }
  bool fastdropLimitReached() const noexcept { return fastdropLimitReached_; }
  std::uint32_t fastdropLimit() const;
  // Flows waiting for room under the limit.
  std::size_t refusedFlowCount() const noexcept { return refused_.size(); }
  // Group or source changes skipped because the interface had no VLAN to address.
  std::uint64_t noVlanSkips() const noexcept { return noVlanSkips_; }

  // The remembered VLAN of each interface (kept when the table drops the mapping).
  Bridging::VlanIdOrNone localIntfVlanId(Nivo::IntfId intf) const {
    auto const *v = localIntfVlanId_.find(intf);
    return v ? *v : Bridging::VlanIdOrNone();
  }
  std::size_t localIntfVlanIdCount() const noexcept { return localIntfVlanId_.size(); }
  // The interfaces whose status entry the machine follows.
  bool boundaryFastdropHas(Nivo::IntfId intf) const { return boundaryFastdrop_.has(intf); }
  std::size_t boundaryFastdropCount() const noexcept { return boundaryFastdrop_.size(); }

  // Handlers.
  void handleIntfVlanIdTable(Nivo::IntfId intf);
  void handleMarkVlanDirty(Bridging::VlanIdOrNone vlan);
  void handleMarkVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port);
  void handleMarkVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &ethGroup);
  void handleMarkLagDirty(Nivo::IntfId lag);
  void handleMarkAllVlansDirty();
  void doKickReview();
  void handleClearFastdrop();

  // True when the IPv4 address falls in a boundary deny prefix of the interface.
  bool isAddrInTrie(Nivo::IpAddr const &addr, Nivo::IntfId intf) const;

  // One flow on one VLAN: its entry computed and stored (the route created when absent), or
  // removed (the route with its last entry).
  void doRefreshBoundaryFastdrop(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g, Bridging::VlanId vlan);
  void doDelBoundaryFastdrop(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g, Bridging::VlanId vlan);
  // True while any doDelBoundaryFastdrop would neither change nor trace anything (no boundary
  // route, no waiting flow, the trace off), whatever it is asked: every route's computation asks
  // for up to three VLANs, and most machines hold no boundary route.
  bool delBoundaryFastdropIdle() const;
  void doReview();

  void doReviewFastdropPollTime();
  void doUpdateFastdropPollClock(double delay);
  void doDelFastdropInfo(RouteKey const &sg, Nivo::IntfId intf);

  class ZelClock;
  class NestedSm_BoundaryFastdrop;
  class NestedSm_Group;
  class ChangeSetReactor;

 private:
  friend class NestedSm_BoundaryFastdrop;
  friend class NestedSm_Group;
  friend class ChangeSetReactor;
  using Flow = std::tuple<Nivo::IpGenAddr, Nivo::IpGenAddr, std::uint16_t>;

  void handleInitialized();
  // The timers, made again with the machine's parameters after a removal.
  Tumo::ReviewTimer &reviewTimerOrDefault();
  Tumo::ReviewTimer &fastdropPollReviewTimerOrDefault();
  void statusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void tableDispatch(Zel::AttrId attr, Zel::Change const &change);
  void boundaryFastdropIs(Vorn::Ptr<BoundaryFastdrop::Fastdrop> const &fastdrop);
  void boundaryFastdropDel(Nivo::IntfId intf);
  void boundaryFastdropDelAll();
  // The interface's VLAN: the table's, else the remembered one; none when neither knows it.
  Bridging::VlanIdOrNone vlanOfIntf(Nivo::IntfId intf) const;
  // Every flow the status holds, refreshed (the start, and a status that arrives whole).
  void refreshRecorded(BoundaryFastdrop::Fastdrop const &fastdrop);
  void refreshGroup(Nivo::IntfId intf, Nivo::IpGenAddr const &group);
  void refreshSource(Nivo::IntfId intf, Nivo::IpGenAddr const &group, Nivo::IpGenAddr const &source);
  bool pastDeadline(double deadline) const;
  Vorn::Ptr<DirtyInfo> const &tableMarks() const;
  void entryGone(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g, std::uint16_t vlan);
  void retryRefused();
  // Reviews one route's VLANs from `from` (0: its first); false when it suspended mid-route.
  bool reviewRoute(BoundaryMroute const &route, std::uint16_t from, double deadline, std::uint16_t *next);
  // Whether the review's record concerns the route's entry on the VLAN: a VLAN-port mark concerns
  // only entries on its VLAN, whatever other VLAN-port pairs share its bit.
  bool entryDirty(BoundaryMroute const &route, std::uint16_t vlan) const;
  // Whether the lap's marks are VLAN and VLAN-port marks only, which the index walk can serve.
  bool indexServes() const;
  // One run of a lap over the table or over the index; false when it suspended.
  bool walkTable(double deadline);
  bool walkIndex(double deadline);
  void suspendAt(RouteKey const &at, std::uint16_t vlan);
  // The index follows the machine's own entries; `synced` is whether the route collection had
  // not moved since the index last saw it, taken before this machine changed it.
  void indexEntryIs(RouteKey const &key, std::uint16_t vlan);
  void indexEntryDel(RouteKey const &key, std::uint16_t vlan);
  bool indexSynced() const;
  void indexSyncedIs(bool synced);
  void indexRebuild();

  L3::VrfName const vrfName_;
  Vorn::Ptr<MrouteTable> const mrouteTable_;
  Mira *const mira_;
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const status_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::Ptr<BoundaryFastdrop::Status> const fastdropStatus_;
  Vorn::PtrConst<DirtyChangeSet> const dirtyChangeSet_;

  Vorn::Ptr<DirtyInfo> dirtyInfo_;
  Vorn::Ptr<ZelClock> clock_;
  Vorn::Ptr<Tumo::ReviewTimer> reviewTimer_;
  double reviewQuantum_ = defaultReviewQuantum;
  std::uint32_t review_ = 0;
  bool reviewInProgress_ = false;
  RouteKey startingBookmark_;
  RouteKey currentBookmark_;
  std::uint16_t vlanIdBookmark_ = 1;
  std::uint16_t startingVlanIdBookmark_ = 1;
  bool lapOverIndex_ = false;
  std::uint64_t reviewVisits_ = 0;
  Zel::OrderedMap<std::uint16_t, Zel::OrderedSet<RouteKey>> vlanIndex_;
  std::uint64_t vlanIndexGeneration_ = 0;
  // The VLANs of the VLAN-port marks: those the table's record holds, and those of the lap.
  DirtyVlanBitSet markedPortVlans_;
  DirtyVlanBitSet reviewPortVlans_;
  std::uint64_t refreshCount_ = 0;
  std::uint64_t refreshChangeCount_ = 0;

  bool fastdropLimitReached_ = false;
  std::uint16_t fastdropCount_ = 0;
  std::set<Flow> refused_;
  std::uint64_t noVlanSkips_ = 0;

  Zel::HashMap<Nivo::IntfId, Bridging::VlanIdOrNone> localIntfVlanId_;
  Zel::OrderedMap<Nivo::IntfId, Vorn::Ptr<NestedSm_BoundaryFastdrop>> boundaryFastdrop_;

  double fastdropPollingInterval_ = defaultFastdropPollingInterval;
  Vorn::Ptr<ZelClock> fastdropPollClock_;
  Vorn::Ptr<Tumo::ReviewTimer> fastdropPollReviewTimer_;
  double fastdropPollReviewQuantum_ = defaultReviewQuantum;
  RouteKey fastdropPollSgBookmark_;
  std::uint16_t fastdropPollVlanIdBookmark_ = 1;
  std::uint32_t fastdropPollPasses_ = 0;

  Vorn::Ptr<Zel::Subscription<MiraBoundarySm>> statusReactor_;
  Vorn::Ptr<Zel::Subscription<MiraBoundarySm>> tableReactor_;
  Vorn::Ptr<ChangeSetReactor> changeSetReactor_;

  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

std::ostream &operator<<(std::ostream &os, MiraBoundarySm const &sm);

inline Vorn::Ptr<MiraBoundarySm> miraBoundarySmFactory(
    L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> const &mrouteTable, Mira *mira,
    Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status,
    Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable, Vorn::Ptr<BoundaryFastdrop::Status> const &fastdropStatus,
    Vorn::PtrConst<DirtyChangeSet> const &dirtyChangeSet) {
  return MiraBoundarySm::MiraBoundarySmIs(vrfName, mrouteTable, mira, status, intfVlanIdTable, fastdropStatus,
                                          dirtyChangeSet);
}

}  // namespace Fanorel
