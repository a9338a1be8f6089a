#pragma once
// Fanorel::MiraL2: the L2 review object of one address family. It reviews the family's L2
// flood-set table (the route-table collection's `floodsetTable`, "MiraL2") on the root's
// scheduler (task "MiraL2:Review"): marks record changed VLANs, ports, LAGs, groups and tunnels
// in the table's dirty information and kick the review; the review walks the table in time
// slices (two key bookmarks), recomputes each flood set the dirty information touches, deletes
// the routes marked for deletion and marks the table initialised at the end of a full walk. Its
// EVPN filtered flood-set reactors keep one EVPN multihome flood-set key per (VLAN, peer TEP) in
// the root's L2 route set while the peer's status exists and has completed its initial sync.
//
//   auto l2 = MiraL2::MiraL2Is(coll, root, reviewInfo, intfVlanIdTable, l2ChangeSet);  // switched on
//   l2->doMarkVlanDirty(vlan);                 // sets the VLAN's bit, kicks the review once
//   l2->vlanFilteredFloodSetDirIs(dir); l2->handleFilteredFloodSet();
//
// The flood-set computation itself belongs to the port/VLAN set construction (pvset/, above this
// folder): the routing service installs it on the root (MiraRoot::l2FloodsetComputationsIs).
// Without it a dirty route is taken in unchanged (counted in uncomputed()); installing it marks
// every VLAN dirty, so each flood set is then computed.
//
// Never: call doReview from outside the task, or keep a Mroute pointer of the flood-set table
// across a review run (routes marked for deletion are removed by it).

#include <functional>
#include <string>

#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/evpn/EvpnVlanFilteredFloodSet.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/dirty/DirtyInfo.h"
#include "state/route/MrouteTableColl.h"
#include "state/route/ReviewInfo.h"
#include "state/tunnel/McastTunnel.h"
#include "tumo/Task.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"
#include "zel/NestedColl.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraRoot;
class MiraL2MarkSm;

class MiraL2 : public Vorn::Node {
 public:
  class NestedSm_VlanFilteredFloodSet;
  using VlanFilteredFloodSets = Zel::OrderedMap<Bridging::VlanId, Vorn::Ptr<NestedSm_VlanFilteredFloodSet>>;

  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using InternalVlanIds = Zel::ValueMap<Nivo::IntfId, Bridging::VlanIdOrNone>;
  // The flood-set computation of one route and the DF port update of its output set; each true
  // when the route's output-interface set was replaced.
  using FloodsetComputation = std::function<bool(MiraL2 &, Vorn::Ptr<Mroute> const &)>;
  struct FloodsetComputations {
    FloodsetComputation compute;
    FloodsetComputation dfPortUpdate;
  };

  static constexpr Tumo::TaskPriority reviewTaskPriority = 3;
  static constexpr char const *reviewTaskName = "MiraL2:Review";
  static constexpr char const *reviewInfoName = "floodset";

  // Whether the dirty information concerns a flood-set route: the exact VLAN or DF-VLAN bit of
  // its VLAN, a hashed record (a dirty tunnel address by its underlay-tunnel bit) meeting one of
  // its filter words, its Ethernet group, or its own dirty flag while the route-dirty flag is set.
  // And whether only its DF VLAN does.
  static bool floodsetDirty(DirtyInfo const &di, Mroute const &route);
  static bool floodsetDfVlanOnlyDirty(DirtyInfo const &di, Mroute const &route);

  MiraL2(Vorn::Ptr<MrouteTableColl> mrouteTableColl, MiraRoot *miraRoot, Vorn::Ptr<ReviewInfo> reviewInfo,
         Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  ~MiraL2() override;

  // Builds the object and switches its notifications on.
  static Vorn::Ptr<MiraL2> MiraL2Is(Vorn::Ptr<MrouteTableColl> mrouteTableColl, MiraRoot *miraRoot,
                                    Vorn::Ptr<ReviewInfo> reviewInfo, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                    Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  // Whether the object was built from exactly these five arguments.
  bool builtFrom(Vorn::Ptr<MrouteTableColl> const &mrouteTableColl, MiraRoot const *miraRoot,
                 Vorn::Ptr<ReviewInfo> const &reviewInfo, Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable,
                 Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) const noexcept;

  // --- Inputs ---
  Vorn::Ptr<MrouteTableColl> const &mrouteTableColl() const noexcept { return mrouteTableColl_; }
  MiraRoot *miraRoot() const noexcept { return miraRoot_; }
  // The root going away: nothing reaches back into it from now on.
  void miraRootDel() noexcept { miraRoot_ = nullptr; }
  Vorn::Ptr<ReviewInfo> const &reviewInfo() const noexcept { return reviewInfo_; }
  Vorn::PtrConst<IntfVlanId::Table> const &intfVlanIdTable() const noexcept { return intfVlanIdTable_; }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  // The L2 flood-set table of the collection; null while it has none.
  Vorn::Ptr<MrouteTable> floodsetTable() const {
    return mrouteTableColl_ ? mrouteTableColl_->floodsetTable() : nullptr;
  }

  // Run by the constructor: the task, the internal-VLAN copy, the dirty information, the mark
  // machine; then every VLAN is marked dirty and the review kicked.
  void handleInitialized();

  // --- Review ---
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }
  Vorn::Ptr<MiraL2MarkSm> const &markSm() const noexcept { return markSm_; }
  bool initialized() const noexcept { return initialized_; }
  // Schedules the review task; the review runs later on the event loop.
  void doKickReview();
  // One run of the review task: a slice of the walk over the flood-set table.
  void doReview();
  // Recomputes one route; true when its output-interface set was replaced.
  bool doRefreshL2Floodset(Vorn::Ptr<Mroute> const &route);
  bool doComputeL2Floodset(Vorn::Ptr<Mroute> const &route);

  std::uint32_t review() const noexcept { return review_; }
  void reviewIs(std::uint32_t n) noexcept { review_ = n; }
  bool reviewInProgress() const noexcept { return reviewInProgress_; }
  RouteKey const &startingBookmark() const noexcept { return startingBookmark_; }
  RouteKey const &currentBookmark() const noexcept { return currentBookmark_; }
  // Seconds; nonzero leaves a suspended walk waiting for the next kick.
  double reviewDelay() const noexcept { return reviewDelay_; }
  void reviewDelayIs(double d) noexcept { reviewDelay_ = d; }
  // The working dirty information of the walk, the marks of this lap and of the lap before (the
  // last two only while "MrouteReviewUpdate" is on).
  Vorn::Ptr<DirtyInfo> const &dirtyInfo() const noexcept { return dirtyInfo_; }
  Vorn::Ptr<DirtyInfo> const &newDirtyInfo() const noexcept { return newDirtyInfo_; }
  Vorn::Ptr<DirtyInfo> const &oldDirtyInfo() const noexcept { return oldDirtyInfo_; }
  // Routes the review found dirty but could not compute (no computation installed).
  std::uint64_t uncomputed() const noexcept { return uncomputed_; }

  // --- Internal VLANs: the local copy of the interface-to-internal-VLAN table ---
  InternalVlanIds const &internalVlanId() const noexcept { return internalVlanId_; }
  void handleInternalVlanId(Nivo::IntfId intf);

  // --- Marks: each records into the flood-set table's dirty information and kicks the review
  // when that changed anything; without a flood-set table they do nothing. ---
  void doMarkAllVlansDirty();
  void doMarkVlanDirty(Bridging::VlanIdOrNone vid);
  void doMarkDfVlanDirty(Bridging::VlanIdOrNone vid);
  void doMarkLagDirty(Nivo::IntfId lag);
  void doMarkVlanPortDirty(Bridging::VlanIdOrNone vid, Nivo::IntfId port);
  void doMarkUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp);
  // The address itself into the dirty tunnel-IP set; it reaches the flood sets whose underlay
  // tunnel word holds its bit.
  void doMarkTunnelIpSetDirty(Nivo::IpGenAddr const &tunnelIp);
  // VPLS pseudowires and MPLS tunnels; the other kinds reach flood sets through other marks.
  void doMarkTunnelDirty(Multicast::Tunnel::TunnelId const &tunnelId);
  // The group's own route when it has one, else the group in the dirty Ethernet-group set; a VLAN
  // outside 1..4094 is refused with the VLAN range error.
  void doMarkVlanGroupDirty(Bridging::VlanIdOrNone vid, Nivo::EthAddr const &group);

  // --- EVPN filtered flood sets ---
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> const &vlanFilteredFloodSetDir() const noexcept {
    return vlanFilteredFloodSetDir_;
  }
  // Another directory moves the subscription to it and brings the per-VLAN reactors in line with
  // its flood sets; the same one does nothing; null only drops the subscription.
  void vlanFilteredFloodSetDirIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> dir);
  VlanFilteredFloodSets const &vlanFilteredFloodSet() const noexcept { return vlanFilteredFloodSet_.reactors(); }
  NestedSm_VlanFilteredFloodSet *vlanFilteredFloodSet(Bridging::VlanId vid) const;
  // Creates the VLAN's reactor or re-points it to `floodSet`; null is refused. The reactor keeps
  // the VLAN it is filed under (the flood set's own by default).
  void vlanFilteredFloodSetIs(Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const &floodSet);
  void vlanFilteredFloodSetIs(Bridging::VlanId vid, Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSet> const &floodSet);
  // Removes the VLAN's reactor; its peers become zombies, which withdraws their keys.
  void vlanFilteredFloodSetDel(Bridging::VlanId vid);
  void vlanFilteredFloodSetDelAll();
  // Re-evaluates every (VLAN, TEP) of the directory.
  void handleFilteredFloodSet();
  // Brings the EVPN multihome flood-set key of one (VLAN, TEP) in line with the peer's status.
  void handleFilteredFloodSet(Bridging::VlanId vid, Nivo::IpGenAddr const &tep);

  // --- Switching ---
  bool notificationActive() const noexcept { return active_; }
  // Switches the task reactor, the mark machine, the directory subscription and the filtered
  // flood-set reactors; unchanged does nothing.
  void hasNotificationActiveIs(bool active);
  bool zombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool zombie);

 private:
  class ZelTask;

  void taskIs();
  void markSmIs();
  void vlanFilteredFloodSetDirDispatch(Zel::AttrId attr, Zel::Change const &change);
  void intfVlanIdTableDispatch(Zel::AttrId attr, Zel::Change const &change);
  void nextReview() noexcept;
  void doAddReviewInfo();
  void doDelReviewInfo();
  FloodsetComputations const *computations() const;
  // The flood-set table's dirty information, created on first use; null without the table.
  DirtyInfo *tableDirtyInfo() const;
  // Whether the directory holds a status for (VLAN, TEP); null when not.
  Evpn::EvpnPeerVlanFloodStatus const *peerStatus(Bridging::VlanId vid, Nivo::IpGenAddr const &tep) const;

  Vorn::Ptr<MrouteTableColl> const mrouteTableColl_;
  MiraRoot *miraRoot_;
  Vorn::Ptr<ReviewInfo> const reviewInfo_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Vorn::Ptr<Tumo::Task> task_;
  Vorn::Ptr<ZelTask> taskReactor_;
  Vorn::Ptr<MiraL2MarkSm> markSm_;
  Vorn::PtrConst<Evpn::EvpnVlanFilteredFloodSetDir> vlanFilteredFloodSetDir_;
  Vorn::Ptr<Zel::Subscription<MiraL2>> vlanFilteredFloodSetDirReactor_;
  Zel::NestedColl<Bridging::VlanId, NestedSm_VlanFilteredFloodSet> vlanFilteredFloodSet_;
  Vorn::Ptr<Zel::Subscription<MiraL2>> intfVlanIdTableReactor_;
  InternalVlanIds internalVlanId_;
  Vorn::Ptr<DirtyInfo> dirtyInfo_;
  Vorn::Ptr<DirtyInfo> newDirtyInfo_;
  Vorn::Ptr<DirtyInfo> oldDirtyInfo_;
  std::uint32_t review_ = 0;
  double reviewDelay_ = 0.0;
  bool reviewInProgress_ = false;
  RouteKey startingBookmark_;
  RouteKey currentBookmark_;
  std::uint64_t uncomputed_ = 0;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
};

// One VLAN's filtered flood set: a peer reactor per TEP of its `tepFilter`. The VLAN is the key
// the reactor is filed under, kept for the re-evaluations of a reactor whose flood set is gone.
class MiraL2::NestedSm_VlanFilteredFloodSet : public Zel::NotifieeConst {
 public:
  class NestedSm_PeerFloodStatus;
  using PeerFloodStatuses = Zel::OrderedMap<Nivo::IpGenAddr, Vorn::Ptr<NestedSm_PeerFloodStatus>>;

  NestedSm_VlanFilteredFloodSet(MiraL2 *owner, Bridging::VlanId vid, Evpn::EvpnVlanFilteredFloodSet const *floodSet);
  ~NestedSm_VlanFilteredFloodSet() override;

  Evpn::EvpnVlanFilteredFloodSet const *floodSet() const noexcept {
    return static_cast<Evpn::EvpnVlanFilteredFloodSet const *>(notifier());
  }
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  MiraL2 *owner() const noexcept { return owner_; }
  void ownerDel() noexcept;

  PeerFloodStatuses const &peerFloodStatus() const noexcept { return peerFloodStatus_.reactors(); }
  NestedSm_PeerFloodStatus *peerFloodStatus(Nivo::IpGenAddr const &tep) const;
  // Creates the TEP's reactor (which evaluates its key once) or re-points it; null is refused.
  // The reactor keeps the TEP it is filed under (the status's own by default).
  void peerFloodStatusIs(Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const &status);
  void peerFloodStatusIs(Nivo::IpGenAddr const &tep, Vorn::PtrConst<Evpn::EvpnPeerVlanFloodStatus> const &status);
  // The TEP's reactor becomes a zombie (re-evaluating its key) and goes.
  void peerFloodStatusDel(Nivo::IpGenAddr const &tep);
  void peerFloodStatusDelAll();
  // A peer reactor for every TEP of the flood set; those whose TEP is gone are removed.
  void syncPeers();

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void postRepoint() override;
  void cascadeNotificationActive(bool on) override;
  void cascadeZombie(bool z) override;

 private:
  MiraL2 *owner_;
  Bridging::VlanId const vlanId_;
  Zel::NestedColl<Nivo::IpGenAddr, NestedSm_PeerFloodStatus> peerFloodStatus_;
};

// One peer TEP's flood status on the VLAN: its changes re-evaluate the (VLAN, TEP) key, the TEP
// being the key the reactor is filed under.
class MiraL2::NestedSm_VlanFilteredFloodSet::NestedSm_PeerFloodStatus : public Zel::NotifieeConst {
 public:
  NestedSm_PeerFloodStatus(NestedSm_VlanFilteredFloodSet *parent, Nivo::IpGenAddr const &tep,
                           Evpn::EvpnPeerVlanFloodStatus const *status)
      : Zel::NotifieeConst(status), parent_(parent), tep_(tep) {}

  Evpn::EvpnPeerVlanFloodStatus const *status() const noexcept {
    return static_cast<Evpn::EvpnPeerVlanFloodStatus const *>(notifier());
  }
  Nivo::IpGenAddr const &tep() const noexcept { return tep_; }
  void ownerDel() noexcept { parent_ = nullptr; }
  // Re-evaluates the key of the reactor's (VLAN, TEP).
  void handleFilteredFloodSet();

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void postRepoint() override;
  void handleZombieChange(bool z) override;

 private:
  NestedSm_VlanFilteredFloodSet *parent_;
  Nivo::IpGenAddr const tep_;
};

inline Vorn::Ptr<MiraL2> miraL2Factory(Vorn::Ptr<MrouteTableColl> mrouteTableColl, MiraRoot *miraRoot,
                                       Vorn::Ptr<ReviewInfo> reviewInfo,
                                       Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                                       Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return MiraL2::MiraL2Is(std::move(mrouteTableColl), miraRoot, std::move(reviewInfo), std::move(intfVlanIdTable),
                          std::move(dirtyChangeSet));
}

}  // namespace Fanorel
