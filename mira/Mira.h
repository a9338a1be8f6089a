#pragma once
// Fanorel::Mira: the route-computation state of one VRF of one address family. It holds the VRF's
// route table and the inputs route computation reads for the VRF, decides whether multicast
// routing is enabled in it (l3Enabled), takes marks of every kind of change without walking
// routes, queues routes marked one by one in a bounded FIFO, and reviews the table in time slices
// on the root's scheduler (task "Mira:Review"): the queue first, then a walk of the whole table
// from a bookmark, recomputing each dirty route once per review generation.
//
//   auto mira = Mira::MiraIs(vrf, table, ..., changeSet, root);   // initialised and switched on
//   mira->markMrouteDirty(route); mira->doKickReview();            // one route
//   mira->doMarkVlanDirty(vlan);                                   // every route using the VLAN
//
// Never: call doReview from outside the task (it yields through the task's slice), keep a Mroute
// pointer across a review run (routes marked for deletion are removed by it), or touch a Mira
// after a review of a VRF marked for deletion emptied its table (the root may have dropped it).
//
// Sources: Mira.cpp (state, creation, routing enable, reactors), MiraReview.cpp (the dirty-route
// queue and the review), MiraMarks.cpp (marks by change kind and the review bookkeeping),
// MiraIntfVlan.cpp (interface VLAN tracking, the boundary machine), MiraInputs.cpp (static NAT
// and MBR interfaces), MiraRpf.cpp (RPF-failure frames).

#include <cstdint>
#include <functional>
#include <string>

#include "mira/MfibRouteSm.h"
#include "mira/MiraBoundarySm.h"
#include "mira/MiraL3MarkSm.h"
#include "mira/MiraTrace.h"
#include "nivo/AddressFamily.h"
#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/iptunnel/VxlanStatus.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mlag/MlagStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "pkg/routing/FibConfig.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pkg/routing/MbrIntf.h"
#include "pkg/routing/MfibVrfAdapter.h"
#include "pkg/routing/PimIntfStatus.h"
#include "pkg/routing/RoutingGenInfo.h"
#include "pkg/routing/SparseModeStatus.h"
#include "state/config/ConfigValues.h"
#include "state/config/PimEnabled.h"
#include "state/config/StaticNatInfo.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "state/route/MrouteTable.h"
#include "state/route/ReviewInfo.h"
#include "state/tunnel/McastTunnel.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "tumo/Task.h"
#include "vorn/RQueue.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraRoot;

// A clock reactor that runs one method of its owner when its deadline is reached.
template <class Owner>
class ClockCall : public Zel::Clock::NotifieeConst {
 public:
  ClockCall(Owner *owner, void (Owner::*fn)(), Zel::Clock const *clock)
      : Zel::Clock::NotifieeConst(clock), owner_(owner), fn_(fn) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::timeMin_ && owner_ && !isZombie()) (owner_->*fn_)();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  Owner *owner_;
  void (Owner::*fn_)();
};

class Mira : public Zel::Entity {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  // The route PV-set computation of one route; true when it computed the route. Until the
  // computation of the port/VLAN set construction is attached it recomputes nothing.
  using PvSetComputation = std::function<bool(Mira &, Vorn::Ptr<Mroute> const &)>;
  // What one computation came to: changed is its result (what the programmers consume changed);
  // failed when it was abandoned and left the route dirty for the next review.
  struct PvSetResult {
    bool changed = false;
    bool failed = false;
  };
  using PvSetForm = std::function<PvSetResult(Mira &, Vorn::Ptr<Mroute> const &, bool enableMiraStats)>;
  using DfPortUpdate = std::function<bool(Mira &, Vorn::Ptr<Mroute> const &)>;
  // The computation of the port/VLAN set construction (pvset/, above this folder), installed by
  // the routing service: one form per MFIB table form and the DF port update.
  // A boundary fastdrop's output: the PV set of flow key on one VLAN (accepting VLAN as the
  // hardware needs it) and the VLAN-port and underlay-tunnel filter bits its expansion read.
  struct BoundaryPvSet {
    PortVlanSet pvSet;
    std::uint64_t vlanPortFilter = 0;
    std::uint64_t ulTunnelFilter = 0;
  };
  using BoundaryPvSetForm = std::function<BoundaryPvSet(Mira &, RouteKey const &key, Bridging::VlanId vlan,
                                                        Bridging::VlanIdOrNone acceptingVlan)>;
  struct PvSetComputations {
    PvSetForm pelgar;
    PvSetForm vesk;
    DfPortUpdate dfPortUpdate;
    BoundaryPvSetForm boundary;
  };

  static constexpr std::uint32_t dirtyMrouteLimit = 9999;
  static constexpr Tumo::TaskPriority reviewTaskPriority = 3;
  static constexpr char const *reviewTaskName = "Mira:Review";

  Mira(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> mrouteTable,
       Vorn::PtrConst<Bridging::Topology::Config> brTopo, Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir,
       Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
       Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
       Vorn::PtrConst<Routing::Multicast::Fib::Config> mfibConfig,
       Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status, Vorn::PtrConst<Zel::Clock> fastdropClock,
       Vorn::PtrConst<Zel::Clock> fastdropLogClock, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
       LagOperation lagOperation, Vorn::PtrConst<PimEnabled> pimEnabled,
       Vorn::PtrConst<Routing::RoutingGenInfo> routingGenInfo, Vorn::PtrConst<Mlag::Status> mlagStatus,
       Vorn::PtrConst<Bridging::Config> brConfig, Vorn::PtrConst<StaticNatInfo> staticNatInfo,
       Vorn::Ptr<ReviewInfo> reviewInfo, Vorn::Ptr<IpGen::Status> ipGenStatus,
       Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus,
       Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus,
       Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf,
       Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus,
       Vorn::Ptr<DirtyChangeSet> inputDirtyChangeSet, MiraRoot *miraRoot);
  ~Mira() override;

  // Creation: constructs (which initialises) and switches notifications on.
  template <class... A>
  static Vorn::Ptr<Mira> MiraIs(A &&...args) {
    auto m = Vorn::make<Mira>(std::forward<A>(args)...);
    m->hasNotificationActiveIs(true);
    return m;
  }

  // --- Identity and inputs ---
  // Kept beside the entity name: every route computation asks for it many times.
  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  Nivo::AddressFamily af() const noexcept { return mrouteTable_->af(); }
  Vorn::Ptr<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  MiraRoot *miraRoot() const noexcept { return miraRoot_; }
  Vorn::PtrConst<MrouteTableCounters> const &mrtCounters() const noexcept { return mrtCounters_; }
  Vorn::PtrConst<MrouteTableCounters> mrtCountersDel() {
    if (mrtCountersReactor_) mrtCountersReactor_->notifierIs(nullptr);
    return std::exchange(mrtCounters_, nullptr);
  }
  // Follows the counters' fastdrop count; re-evaluates the limit at once, also when unchanged.
  void mrtCountersIs(Vorn::PtrConst<MrouteTableCounters> counters);
  Vorn::PtrConst<Bridging::Topology::Config> const &brTopo() const noexcept { return brTopo_; }
  Vorn::PtrConst<Bridging::VlanStatusDir> const &vlanStatusDir() const noexcept { return vlanStatusDir_; }
  Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &lagStatusDir() const noexcept { return lagStatusDir_; }
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus() const noexcept { return snoopingStatus_; }
  Vorn::PtrConst<Routing::Multicast::Fib::Config> mfibConfig() const noexcept;
  Vorn::PtrConst<Zel::Clock> const &fastdropClock() const noexcept { return fastdropClock_; }
  Vorn::PtrConst<Zel::Clock> const &fastdropLogClock() const noexcept { return fastdropLogClock_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  LagOperation lagOperation() const noexcept { return lagOperation_; }
  void lagOperationIs(LagOperation v) noexcept { lagOperation_ = v; }
  Vorn::PtrConst<PimEnabled> const &pimEnabled() const noexcept { return pimEnabled_; }
  Vorn::PtrConst<Routing::RoutingGenInfo> routingGenInfo() const noexcept;
  Vorn::PtrConst<Mlag::Status> const &mlagStatus() const noexcept { return mlagStatus_; }
  Vorn::PtrConst<Bridging::Config> const &brConfig() const noexcept { return brConfig_; }
  Vorn::PtrConst<StaticNatInfo> const &staticNatInfo() const noexcept { return staticNatInfo_; }
  Vorn::Ptr<ReviewInfo> const &reviewInfo() const noexcept { return reviewInfo_; }
  Vorn::Ptr<IpGen::Status> const &ipGenStatus() const noexcept { return ipGenStatus_; }
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> const &pimIntfStatus() const noexcept { return pimIntfStatus_; }
  Vorn::Ptr<BoundaryFastdrop::Status> const &boundaryFastdropStatus() const noexcept { return boundaryFastdropStatus_; }
  Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> const &mbrIntf() const noexcept { return mbrIntf_; }
  Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> const &sparseModeStatus() const noexcept {
    return sparseModeStatus_;
  }
  Vorn::PtrConst<DirtyChangeSet> inputDirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }

  // The family's MFIB hardware status. A new non-null status re-runs handleRouting.
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status() const noexcept { return status_; }
  void statusIs(Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> s);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> statusDel();

  // Which MFIB applications feed the VRF; set by the root after creation.
  Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfAdapter> const &mfibVrfAdapter() const noexcept {
    return mfibVrfAdapter_;
  }
  void mfibVrfAdapterIs(Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfAdapter> a);
  Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfAdapter> mfibVrfAdapterDel();
  // The route's MFIB entry (its best application, that application's statuses and its route), as
  // the computation reads it: the refresh running the computation hands over what it read, so the
  // tables are read once per route; otherwise read now, or taken from what the route's last read
  // kept while the MFIB has not changed since. The Vesk route lives in its table.
  using MfibEntry = Routing::Multicast::Fib::MfibVrfAdapter::BestEntry;
  MfibEntry mfibEntry(Mroute const &route) const;

  // --- MFIB intake (MiraMfib.cpp) ---
  // One intake machine per application the adapter offers a status for, while routing is enabled.
  using MfibRouteSms = Zel::OrderedMap<Routing::Multicast::Fib::MfibAppType, Vorn::Ptr<MfibRouteSm>>;
  MfibRouteSms const &mfibRouteSm() const noexcept { return mfibRouteSm_; }
  Vorn::Ptr<MfibRouteSm> mfibRouteSm(Routing::Multicast::Fib::MfibAppType app) const;
  // The application's machine when built from the same references; a new one when there is none;
  // Zel::ReinstantiationException when one exists with other references.
  Vorn::Ptr<MfibRouteSm> mfibRouteSmIs(Routing::Multicast::Fib::MfibAppType app,
                                       Vorn::PtrConst<MfibRouteSm::PelgarStatus> mfibPelgar,
                                       Vorn::PtrConst<MfibRouteSm::VeskStatus> mfibVesk,
                                       Vorn::Ptr<MrouteTable> mrouteTable, Vorn::Ptr<IpGen::Status> ipGenStatus,
                                       Vorn::Ptr<MfibRouteSm::PimIntfStatus> pimIntfStatus);
  // Removes the machine, switched off, without touching its routes; null when there was none.
  Vorn::Ptr<MfibRouteSm> mfibRouteSmDel(Routing::Multicast::Fib::MfibAppType app);
  void mfibRouteSmDelAll();
  // Creates, keeps, replaces or withdraws (handing its routes over) the application's machine.
  void handleMfib(Routing::Multicast::Fib::MfibAppType app);
  void mfibVrfAdapterDispatch(Zel::AttrId attr, Zel::Change const &change);

  // --- Routing enable ---
  bool l3Enabled() const noexcept { return l3Enabled_; }
  void l3EnabledIs(bool v);
  bool nsfMiraEnabled() const noexcept { return nsfMiraEnabled_; }
  void nsfMiraEnabledIs(bool v);
  bool initialized() const noexcept { return initialized_; }
  void handleRouting();
  void handleL3Enabled();
  void handleMfibVrfAdapter();
  void handleMrouteTable();

  // --- Review state ---
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }
  // Sets the review task; the same scheduler and name keep the task (only the priority follows).
  // A new task runs doReview once at once.
  Vorn::Ptr<Tumo::Task> taskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Tumo::TaskPriority priority,
                               std::string const &name);
  Vorn::Ptr<Tumo::Task> taskDel();

  Vorn::Ptr<DirtyInfo> const &dirtyInfo() const noexcept { return dirtyInfo_; }
  Vorn::Ptr<DirtyInfo> dirtyInfoIs();
  Vorn::Ptr<DirtyInfo> dirtyInfoDel() { return std::exchange(dirtyInfo_, nullptr); }
  Vorn::Ptr<DirtyInfo> const &newDirtyInfo() const noexcept { return newDirtyInfo_; }
  Vorn::Ptr<DirtyInfo> newDirtyInfoIs();
  Vorn::Ptr<DirtyInfo> newDirtyInfoDel() { return std::exchange(newDirtyInfo_, nullptr); }
  Vorn::Ptr<DirtyInfo> const &oldDirtyInfo() const noexcept { return oldDirtyInfo_; }
  Vorn::Ptr<DirtyInfo> oldDirtyInfoIs();
  Vorn::Ptr<DirtyInfo> oldDirtyInfoDel() { return std::exchange(oldDirtyInfo_, nullptr); }

  Vorn::Ptr<MiraL3MarkSm> const &markSm() const noexcept { return markSm_; }
  Vorn::Ptr<MiraL3MarkSm> markSmIs(Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<MrouteTable> const &table,
                                   Vorn::Ptr<Tumo::Task> const &task);
  Vorn::Ptr<MiraL3MarkSm> markSmDel();

  std::uint32_t review() const noexcept { return review_; }
  std::uint32_t reviewInc(std::uint32_t n) { return review_ += n; }
  bool reviewDisabled() const noexcept { return reviewDisabled_; }
  void reviewDisabledIs(bool v) noexcept { reviewDisabled_ = v; }
  bool reviewPending() const noexcept { return reviewPending_; }
  bool reviewInProgress() const noexcept { return reviewInProgress_; }
  bool markedForDeletion() const noexcept { return markedForDeletion_; }
  void markedForDeletionIs(bool v) noexcept { markedForDeletion_ = v; }
  bool vxlanIntfDirty() const noexcept { return vxlanIntfDirty_; }
  void vxlanIntfDirtyIs(bool v) noexcept { vxlanIntfDirty_ = v; }
  RouteKey const &currentBookmark() const noexcept { return currentBookmark_; }
  RouteKey const &startingBookmark() const noexcept { return startingBookmark_; }

  // The dirty-route queue. Enq appends without checking the bound (markMrouteDirty checks it);
  // Deq, Front and Back give the all-zero key when empty.
  std::size_t dirtyMrouteCount() const noexcept { return dirtyMroute_.size(); }
  void dirtyMrouteEnq(RouteKey const &k) { dirtyMroute_.enq(k); }
  RouteKey dirtyMrouteDeq() { return dirtyMroute_.deq(); }
  RouteKey const &dirtyMrouteFront() const noexcept { return dirtyMroute_.front(); }
  RouteKey const &dirtyMrouteBack() const noexcept { return dirtyMroute_.back(); }
  void dirtyMrouteDelAll() { dirtyMroute_.delAll(); }

  // Marks one route dirty: its flag, and its key queued while the queue has room, else the
  // table's route-dirty flag. Starts no review (callers run doKickReview).
  void markMrouteDirty(Vorn::Ptr<Mroute> const &mroute);
  // Requests a review: schedules the task once initialised and not disabled.
  void doKickReview();
  // One run of the review task (one time slice).
  void doReview();

  // Recomputes one (S,G) route (or only its DF port properties), counting the recomputation in
  // the table; a route marked for deletion or whose iif lies in another VRF is left.
  void doRefreshPortVlanSet(Vorn::Ptr<Mroute> const &mroute);
  // The GRE step of the Vesk form: every tunnel interface of the route's Vesk MFIB entry but its
  // iif that maps to an internal VLAN goes to the root's PV director as a GRE tunnel on that VLAN,
  // for the GRE tunnel builder. Defined by the port/VLAN set construction (pvset/), which owns the
  // director; the computation runs the same code.
  void doMaybeAddGreTunnelPvSet(Vorn::Ptr<MiraRoot> const &miraRoot, Vorn::Ptr<Mroute> const &mroute);
  // The two forms; false when none is installed.
  bool computePortVlanSetMroute(Vorn::Ptr<Mroute> const &mroute, bool enableMiraStats);
  bool computePortVlanSetMrouteVesk(Vorn::Ptr<Mroute> const &mroute, bool enableMiraStats);
  PvSetComputations const &pvSetComputations() const noexcept { return pvSetComputations_; }
  void pvSetComputationsIs(PvSetComputations c) { pvSetComputations_ = std::move(c); }
  // A stand-in for both forms (tests, benchmarks): it computes the route and leaves it clean.
  void pvSetComputationIs(PvSetComputation c);
  bool optimizeComputePortVlanSet() const noexcept { return optimizeComputePortVlanSet_; }
  void optimizeComputePortVlanSetIs(bool v) noexcept { optimizeComputePortVlanSet_ = v; }
  std::uint32_t ignoredAccepting() const noexcept { return ignoredAccepting_; }
  std::uint32_t ignoredAcceptingInc(std::uint32_t n) { return ignoredAccepting_ += n; }

  // --- Marks by change kind (MiraMarks.cpp) ---
  void doMarkVlanDirty(Bridging::VlanIdOrNone vid);
  void doMayBeMarkVlanDirty(Bridging::VlanIdOrNone vid);
  void doMarkDfVlanDirty(Bridging::VlanIdOrNone vid);
  void doMarkLagDirty(Nivo::IntfId lag);
  void doMarkVlanPortDirty(Bridging::VlanIdOrNone vid, Nivo::IntfId port);
  void doMarkVlanGroupDirty(Bridging::VlanIdOrNone vid, Nivo::EthAddr const &g);
  void doMarkAllVlansDirty();
  void doMarkUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp);
  void doMarkTunnelDirty(Multicast::Tunnel::TunnelId const &tunnelId);
  void doMarkAllMvpnTunnelDirty();
  void doMarkGroupSetDirty(Nivo::IpGenAddr const &g);
  void doMaybeAddReviewInfo();
  void doMaybeDeleteReviewInfo();

  // Switches every reactor on or off at once, the nested machines included.
  bool notificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);
  // Detaches (true) or re-attaches the nested reactors; a detached Mira reacts to nothing.
  bool zombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z);

  // --- Static NAT and MBR interfaces (MiraInputs.cpp) ---
  // Marks a static-NAT address added or removed dirty and requests a review.
  void handleIpInfo(Nivo::IpGenAddr const &ip);
  void handleIpInfo();
  void staticNatInfoDispatch(Zel::AttrId attr, Zel::Change const &change);
  // The internal VLANs of the MBR interfaces, on which RPF failures make no fastdrops.
  Zel::OrderedMap<Bridging::VlanIdOrNone, bool> const &mbrVlan() const noexcept { return mbrVlan_; }
  bool mbrVlanHas(Bridging::VlanIdOrNone vlan) const { return mbrVlan_.has(vlan); }
  // Rebuilds mbrVlan from every MBR interface and has every route reviewed.
  void handleMbr();
  // Adds (and has every route reviewed) or removes one interface's VLAN.
  void handleMbr(Nivo::IntfId intf);
  void mbrIntfDispatch(Zel::AttrId attr, Zel::Change const &change);

  // --- Interface configuration and PIM over VXLAN (MiraInputs.cpp) ---
  // VLANs on which RPF failures create no fastdrop entry (entry true); written by the root's
  // interface configuration reactors.
  ZEL_ATTR_ID(attrNoFastdropVlan_, "noFastdropVlan");
  using NoFastdropVlans = Zel::MapAttr<Bridging::VlanId, bool>;
  NoFastdropVlans const &noFastdropVlan() const noexcept { return noFastdropVlan_; }
  bool noFastdropVlan(Bridging::VlanId vlan) const { return noFastdropVlan_.get(vlan); }
  bool noFastdropVlanHas(Bridging::VlanId vlan) const { return noFastdropVlan_.has(vlan); }
  void noFastdropVlanIs(Bridging::VlanId vlan, bool on) { noFastdropVlan_.set(vlan, on); }
  void noFastdropVlanDel(Bridging::VlanId vlan) { noFastdropVlan_.del(vlan); }
  // Clears the fastdrop entries of every route of the table and recomputes the routes that had
  // any; nothing before the Mira is initialised.
  void handleClearFastdrop();
  // The family's PIM-over-VXLAN status, handed over by the root.
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> const &pimVxlanStatus() const noexcept { return pimVxlanStatus_; }
  void pimVxlanStatusIs(Vorn::PtrConst<Routing::Multicast::Vxlan::Status> s) { pimVxlanStatus_ = std::move(s); }

  // --- MVPN (MiraInputs.cpp) ---
  // The VRF's MVPN encapsulation status, set by the root. Another status moves the reactor to it
  // and re-evaluates the MVPN state; the same one does nothing.
  Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> const &mvpnVrfTunnelEncapStatus() const noexcept {
    return mvpnVrfTunnelEncapStatus_;
  }
  void mvpnVrfTunnelEncapStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> s);
  // Clears the status, re-evaluates, and returns the removed one.
  Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> mvpnVrfTunnelEncapStatusDel();
  void mvpnVrfTunnelEncapStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  // Enables, moves or disables MVPN from the encapsulation status and the root's MVPN inputs.
  void handleMvpn();
  Nivo::IntfId pmsiIntfId() const noexcept { return pmsiIntfId_; }
  Bridging::VlanIdOrNone pmsiVlan() const noexcept { return pmsiVlan_; }
  bool mvpnEnabled() const noexcept { return mvpnEnabled_; }

  // --- Interface VLAN tracking and the boundary machine (MiraIntfVlan.cpp) ---
  ZEL_ATTR_ID(attrInternalVlanId_, "internalVlanId");
  // The interface-to-internal-VLAN assignments handled so far; an interface without entry has none.
  using InternalVlanIds = Zel::MapAttr<Nivo::IntfId, Bridging::VlanIdOrNone>;
  InternalVlanIds const &internalVlanId() const noexcept { return internalVlanId_; }
  Bridging::VlanIdOrNone internalVlanId(Nivo::IntfId intf) const { return internalVlanId_.get(intf); }
  // Reconciles one interface with the internal-VLAN table: the root re-handles each affected
  // interface and each affected VLAN is marked dirty.
  void handleInternalVlanId(Nivo::IntfId intfId);
  [[noreturn]] void handleInternalVlanId();
  void handleIntfVlanId(Nivo::IntfId intf, Bridging::VlanIdOrNone oldVlanId);
  void intfVlanIdTableDispatch(Zel::AttrId attr, Zel::Change const &change);

  Vorn::Ptr<MiraBoundarySm> const &miraBoundarySm() const noexcept { return miraBoundarySm_; }
  // Kept when built from the same arguments; otherwise replaced by a new machine, switched on.
  Vorn::Ptr<MiraBoundarySm> miraBoundarySmIs(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> const &mrouteTable,
                                             Mira *mira,
                                             Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status,
                                             Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                                             Vorn::Ptr<BoundaryFastdrop::Status> const &boundaryFastdropStatus,
                                             Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet);
  // Detaches the machine, switched off; null when there was none.
  Vorn::Ptr<MiraBoundarySm> miraBoundarySmDel();

  // --- RPF failures (MiraRpf.cpp) ---
  // One RPF-failure frame of the VRF, as read from the socket: counted; a frame too short for the
  // family is ignored. Creating fastdrop entries from the frame comes with the fastdrops.
  void handleRpfFailure(std::uint8_t const *frame, std::uint32_t length);
  std::uint64_t rpfFailureCount() const noexcept { return rpfFailureCount_; }
  // Falls back to the group's (*,G) route when the frame's (S,G) has none.
  void handleRpfFailureWc(std::uint32_t vlan, Nivo::IpGenAddr const &g);
  // Frames dropped as forged or damaged (group not multicast, source multicast or unspecified).
  std::uint64_t rpfFailureDrops() const noexcept { return rpfDrops_.drops(); }
  std::uint32_t fastdropRpfFailureThreshold() const noexcept { return fastdropRpfFailureThreshold_; }
  void fastdropRpfFailureThresholdIs(std::uint32_t v) noexcept { fastdropRpfFailureThreshold_ = v; }
  // The configured limit bound to what the table's 16-bit fastdrop count can reach.
  std::uint32_t fastdropLimitEffective() const;

  // --- Fastdrop lifecycle (MiraFastdrop.cpp) ---
  using ZelFastdropClock = ClockCall<Mira>;
  using ZelFastdropLogClock = ClockCall<Mira>;
  std::uint32_t fastdropPollingInterval() const noexcept { return fastdropPollingInterval_; }
  void fastdropPollingIntervalIs(std::uint32_t v) noexcept { fastdropPollingInterval_ = v; }
  std::uint32_t fastdropClockLogDelay() const noexcept { return fastdropClockLogDelay_; }
  void fastdropClockLogDelayIs(std::uint32_t v) noexcept { fastdropClockLogDelay_ = v; }
  bool fastdropLimitReached() const noexcept { return fastdropLimitReached_; }
  // A per-VRF count of its own; the limit reads the table's counters.
  std::uint16_t fastdropCount() const noexcept { return fastdropCount_; }
  std::uint16_t fastdropCountInc(std::uint16_t n) {
    return fastdropCount_ = static_cast<std::uint16_t>(fastdropCount_ + n);
  }
  std::uint16_t fastdropCountDec(std::uint16_t n) {
    return fastdropCount_ = static_cast<std::uint16_t>(fastdropCount_ - n);
  }
  // The ageing clock: armed at now + the polling interval while the table holds fastdrops.
  void doUpdateFastdropClock();
  void handleFastdropClock();
  void handleFastdropCount();
  void handleFastdropLogClock();
  // Clears every fastdrop of the VRF, whatever the interface named.
  void doFlushFastdrops(std::string const &intfName);
  Zel::Seconds fastdropClockDeadline() const noexcept;
  Zel::Seconds fastdropLogClockDeadline() const noexcept;

  // --- Route interface queries (MiraRouteQueries.cpp) ---
  bool sbdVlanInIntfList(Vorn::Ptr<Mroute> const &mroute) const;
  Multicast::Tunnel::TunnelId getMvpnTunnelId(RouteKey const &routeKey, Nivo::IntfId iif) const;

  std::string describe() const override;

 private:
  void reactorsAttachedIs(bool attach);
  void mfibRouteSmActiveIs(bool on, bool zombie);
  void fastdropClocksIs();
  void fastdropClocksDel();
  void fastdropReactorsAttachedIs(bool attach);
  Zel::Seconds fastdropNow() const;
  void mrtCountersDispatch(Zel::AttrId attr, Zel::Change const &change);
  bool rpfFailureAdmits(Vorn::Ptr<Mroute> const &route, Bridging::VlanId vlan, Nivo::IntfId intf, char const *iifText,
                        bool borderRouterRule);
  void installFastdrop(Vorn::Ptr<Mroute> const &route, Bridging::VlanId vlan);
  class ZelMfibConfig;
  class ZelTask;

  void handleInitialized();
  // Re-runs the routing decision from a watched flag's change.
  void routingInputDispatch(Zel::AttrId attr, Zel::Change const &change);
  void mfibConfigHandleRouting();

  // Review steps (MiraReview.cpp).
  struct ReviewRun;
  bool reviewGateOpen() const;
  // Asked of every walked route: only group keys reach the out-of-line test.
  bool skippedByGroupProgrammer(RouteKey const &key) const {
    return key.kind() == Routing::Multicast::Fib::RouteKeyType::mcastGroup && groupKeySkipped(key);
  }
  bool groupKeySkipped(RouteKey const &key) const;
  void absorbDirt(DirtyInfo const &tableDirt);
  void rebuildDirtyInfo();
  void rotateDirtyInfo();
  void finishDirtyInfo();
  void nextGeneration();
  bool reviewQueuePhase(ReviewRun &run);
  bool reviewTablePhase(ReviewRun &run);
  bool reviewLagRoutes(ReviewRun &run, DirtyInfo const &dirt);
  void reviewRoute(MrouteTable &table, Vorn::Ptr<Mroute> const &route, RouteKey const &key);
  void reviewPause(ReviewRun &run);
  bool reviewComplete(ReviewRun &run);
  // The common step of the bit marks: OR bits into a record; kick the review when it changed.
  bool markBits(std::uint64_t &record, std::uint64_t bits);

  L3::VrfName const vrfName_;
  Vorn::Ptr<MrouteTable> mrouteTable_;
  MiraRoot *miraRoot_;
  Vorn::PtrConst<MrouteTableCounters> mrtCounters_;
  Vorn::PtrConst<Bridging::Topology::Config> brTopo_;
  Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir_;
  Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir_;
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus_;
  Vorn::PtrConst<Zel::Clock> fastdropClock_;
  Vorn::PtrConst<Zel::Clock> fastdropLogClock_;
  Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable_;
  LagOperation lagOperation_;
  Vorn::PtrConst<PimEnabled> pimEnabled_;
  Vorn::PtrConst<Mlag::Status> mlagStatus_;
  Vorn::PtrConst<Bridging::Config> brConfig_;
  Vorn::PtrConst<StaticNatInfo> staticNatInfo_;
  Vorn::Ptr<ReviewInfo> reviewInfo_;
  Vorn::Ptr<IpGen::Status> ipGenStatus_;
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus_;
  Vorn::Ptr<BoundaryFastdrop::Status> boundaryFastdropStatus_;
  Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf_;
  Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus_;
  Vorn::Ptr<DirtyChangeSet> dirtyChangeSet_;
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status_;
  Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfAdapter> mfibVrfAdapter_;
  Vorn::Ptr<Zel::Subscription<Mira>> mfibVrfAdapterReactor_ =
      Vorn::make<Zel::Subscription<Mira>>(this, &Mira::mfibVrfAdapterDispatch);
  MfibRouteSms mfibRouteSm_;

  // Reactors, heap-held so a delivery in progress keeps them alive past the Mira.
  Vorn::Ptr<ZelMfibConfig> zelMfibConfig_;
  Vorn::Ptr<Zel::Subscription<Mira>> statusReactor_;
  Vorn::Ptr<Zel::Subscription<Mira>> routingGenInfoReactor_;
  Vorn::Ptr<ZelTask> taskReactor_;
  Vorn::Ptr<Zel::Subscription<Mira>> intfVlanIdTableReactor_;
  Vorn::Ptr<Zel::Subscription<Mira>> staticNatInfoReactor_;
  Vorn::Ptr<Zel::Subscription<Mira>> mbrIntfReactor_;
  Vorn::Ptr<Zel::Subscription<Mira>> mvpnVrfTunnelEncapStatusReactor_;
  Vorn::PtrConst<Routing::Multicast::MvpnVrfTunnelEncapStatus> mvpnVrfTunnelEncapStatus_;
  Nivo::IntfId pmsiIntfId_;
  Bridging::VlanIdOrNone pmsiVlan_;
  bool mvpnEnabled_ = false;
  Zel::OrderedMap<Bridging::VlanIdOrNone, bool> mbrVlan_;
  NoFastdropVlans noFastdropVlan_{this, attrNoFastdropVlan_};
  Vorn::PtrConst<Routing::Multicast::Vxlan::Status> pimVxlanStatus_;

  InternalVlanIds internalVlanId_{this, attrInternalVlanId_};
  Vorn::Ptr<MiraBoundarySm> miraBoundarySm_;

  Vorn::Ptr<Tumo::Task> task_;
  Vorn::Ptr<DirtyInfo> dirtyInfo_;
  Vorn::Ptr<DirtyInfo> newDirtyInfo_;
  Vorn::Ptr<DirtyInfo> oldDirtyInfo_;
  Vorn::Ptr<MiraL3MarkSm> markSm_;
  Vorn::RQueue<RouteKey> dirtyMroute_;
  RouteKey currentBookmark_;
  RouteKey startingBookmark_;
  PvSetComputations pvSetComputations_;
  // What doRefreshPortVlanSet read, while its computation runs (mfibEntry).
  MfibEntry const *refreshEntry_ = nullptr;
  RouteKey const *refreshKey_ = nullptr;

  std::uint32_t review_ = 0;
  std::uint32_t ignoredAccepting_ = 0;
  std::uint64_t rpfFailureCount_ = 0;
  Zel::DropCounter rpfDrops_{MiraTrace::mira()};
  Vorn::Ptr<ZelFastdropClock> zelFastdropClock_;
  Vorn::Ptr<ZelFastdropLogClock> zelFastdropLogClock_;
  Vorn::Ptr<Zel::Subscription<Mira>> mrtCountersReactor_;
  std::uint32_t fastdropRpfFailureThreshold_ = 1;
  std::uint32_t fastdropPollingInterval_ = 60;
  std::uint32_t fastdropClockLogDelay_ = 60;
  std::uint16_t fastdropCount_ = 0;
  bool fastdropLimitReached_ = false;
  bool reviewDisabled_ = false;
  bool reviewPending_ = false;
  bool reviewInProgress_ = false;
  bool markedForDeletion_ = false;
  bool vxlanIntfDirty_ = false;
  bool optimizeComputePortVlanSet_ = true;
  bool l3Enabled_ = false;
  bool nsfMiraEnabled_ = false;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

// Whether intf is a notify, FRR or (when oifCounts and not fastFailover) output interface of the
// route in its application's MFIB.
bool isNotifyOrFrrOrOifIntf(Nivo::IntfId intf, Vorn::Ptr<Mroute> const &mroute, Vorn::Ptr<Mira> const &mira,
                            bool fastFailover, bool oifCounts);

// a.b.c.d (network byte order).
Nivo::IpAddr ipAddr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept;

inline Vorn::Ptr<Mira> miraFactory(auto &&...args) { return Mira::MiraIs(std::forward<decltype(args)>(args)...); }

}  // namespace Fanorel
