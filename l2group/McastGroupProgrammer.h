#pragma once
// Fanorel::McastGroupProgrammer: turns the multicast group requests of other agents into group
// routes (route-key kind 4) of the default VRF's route table. Each client agent keeps its requests
// in the "ClientConfig" of its own directory under configDir; every group key gets one route,
// built from one of the clients that request it, and the route stays while any client does.
//
// The machine follows the default VRF's machine of the asynchronous programmer, when it is given
// one: each group status of that machine's L2 status is copied into the clients' answers
// (Multicast::Group::Status) when its response counter moves, and removed when it goes; with an
// out-LIF set table, an McastOutlifSetSm publishes which kind-21 groups use each out-LIF. Without
// an asynchronous programmer the route programmer answers the routes it programs.
//
// In builder mode without an asynchronous programmer, and with the toggle
// "McastGroupProgrammerReview" on, the machine reviews its routes itself: a mark machine on the
// change set turns VLAN, VLAN-port, LAG and port changes into dirty bits, and the sliced task
// "McastGroupProgrammer:Review" rebuilds the group routes whose filter meets them and deletes those
// whose requests went. Otherwise the default VRF's route computation reviews them; in builder mode
// with the toggle on but an asynchronous programmer, no review would, so a withdrawn request's
// route is deleted at once.
//
//   auto p = mcastGroupProgrammerFactory("mcastGroupProgrammer");
//   p->routeHostIs(host);                       // the routing root of the family (McastGroupRouteHost.h)
//   p->mcastGroupProgrammerSmIs(configDir, status, outlifTable, mrouteTable, asyncRoot, helper, config,
//                               changeSet);
//
// Requests come from peer agents: a missing client, request or route is skipped, counted in
// droppedCount() and traced; nothing a request holds aborts the agent.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "l2group/McastGroupRouteHost.h"
#include "l2group/McastOutlifSetSm.h"
#include "programmer/async/AsyncMrouteRootSm.h"
#include "pkg/mcastgroup/GroupStatus.h"
#include "pkg/mcastgroup/McastOutlifSetStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/dirty/DirtyInfo.h"
#include "state/local/McastGroupConfig.h"
#include "state/local/MiraConfig.h"
#include "state/local/MiraHelper.h"
#include "state/route/MrouteTableColl.h"
#include "tumo/Task.h"
#include "tumo/TaskScheduler.h"
#include "zel/Entity.h"
#include "zel/NestedColl.h"

namespace Fanorel {

class McastGroupProgrammerSm;

// The toggle "McastGroupProgrammerReview" of "Mroute.json" (default on), read once per process.
bool mcastGroupProgrammerReviewToggle();

// Marks the group review's dirty information from the change set and schedules its task.
class McastGroupProgrammerSmMarkSm final : public DirtyChangeHandler {
 public:
  McastGroupProgrammerSmMarkSm(Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<DirtyInfo> dirtyInfo,
                               Vorn::Ptr<Tumo::Task> task);
  static Vorn::Ptr<McastGroupProgrammerSmMarkSm> McastGroupProgrammerSmMarkSmIs(
      Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<DirtyInfo> dirtyInfo, Vorn::Ptr<Tumo::Task> task);

  Vorn::Ptr<DirtyInfo> const &dirtyInfo() const noexcept { return dirtyInfo_; }
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }

  void handleVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) override;
  void handleLagDirty(Nivo::IntfId lag) override;
  void handleAllVlansDirty() override;
  void handleL1PortDirty(Nivo::IntfId port) override;

 private:
  void scheduled();
  Vorn::Ptr<DirtyInfo> dirtyInfo_;
  Vorn::Ptr<Tumo::Task> task_;
};

class McastGroupProgrammerSm final : public Vorn::Node {
 public:
  using GroupKey = Multicast::Group::GroupKey;
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  class ZelClientDir;
  class ZelClient;
  class ZelRequest;

  // Follows one group status of the L2 status and copies it into the group's answer.
  class NestedSm_McastGroupStatus final : public Zel::NotifieeConst {
   public:
    NestedSm_McastGroupStatus(McastGroupProgrammerSm *owner, McastGroupStatus const *status)
        : Zel::NotifieeConst(status), owner_(owner) {}
    McastGroupStatus const *status() const noexcept { return static_cast<McastGroupStatus const *>(notifier()); }
    GroupKey groupKey() const { return status() ? status()->key().mcastGroup() : GroupKey(); }
    void ownerDel() noexcept { owner_ = nullptr; }
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
    void handleResponseId();

   protected:
    void postRepoint() override;
    void handleZombieChange(bool zombie) override;

   private:
    void onDelete();
    McastGroupProgrammerSm *owner_;
  };
  using McastGroupStatuses = Zel::NestedColl<RouteKey, NestedSm_McastGroupStatus,
                                             Zel::HashMap<RouteKey, Vorn::Ptr<NestedSm_McastGroupStatus>>>;

  McastGroupProgrammerSm(Vorn::PtrConst<Zel::Dir> configDir, Vorn::Ptr<Multicast::Group::Status> status,
                         Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus,
                         Vorn::Ptr<MrouteTableColl> mrouteTable, Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm,
                         Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<MiraConfig> miraConfig,
                         Vorn::Ptr<DirtyChangeSet> dirtyChangeSet, Vorn::Ptr<McastGroupRouteHost> routeHost);
  ~McastGroupProgrammerSm() override;
  // Constructs the machine and turns its notifications on.
  static Vorn::Ptr<McastGroupProgrammerSm> McastGroupProgrammerSmIs(
      Vorn::PtrConst<Zel::Dir> configDir, Vorn::Ptr<Multicast::Group::Status> status,
      Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus, Vorn::Ptr<MrouteTableColl> mrouteTable,
      Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm, Vorn::Ptr<MiraHelper> miraHelper,
      Vorn::PtrConst<MiraConfig> miraConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
      Vorn::Ptr<McastGroupRouteHost> routeHost);

  // Inputs.
  Vorn::PtrConst<Zel::Dir> const &configDir() const noexcept { return configDir_; }
  Vorn::Ptr<Multicast::Group::Status> const &status() const noexcept { return status_; }
  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> const &mcastOutlifSetStatus() const noexcept {
    return mcastOutlifSetStatus_;
  }
  Vorn::Ptr<MrouteTableColl> const &mrouteTable() const noexcept { return mrouteTable_; }
  Vorn::PtrConst<AsyncMrouteRootSm> const &asyncMrouteRootSm() const noexcept { return asyncMrouteRootSm_; }
  Vorn::Ptr<MiraHelper> const &miraHelper() const noexcept { return miraHelper_; }
  Vorn::PtrConst<MiraConfig> const &miraConfig() const noexcept { return miraConfig_; }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  Vorn::Ptr<McastGroupRouteHost> const &routeHost() const noexcept { return routeHost_; }

  Vorn::Ptr<GroupRouteDirector> const &routeDirector() const noexcept { return routeDirector_; }
  Vorn::Ptr<DirtyInfo> const &dirtyInfo() const noexcept { return dirtyInfo_; }
  Vorn::Ptr<DirtyInfo> const &newDirtyInfo() const noexcept { return newDirtyInfo_; }
  Vorn::Ptr<DirtyInfo> const &oldDirtyInfo() const noexcept { return oldDirtyInfo_; }
  Vorn::Ptr<DirtyInfo> dirtyInfoIs() { return created(dirtyInfo_); }
  Vorn::Ptr<DirtyInfo> newDirtyInfoIs() { return created(newDirtyInfo_); }
  Vorn::Ptr<DirtyInfo> oldDirtyInfoIs() { return created(oldDirtyInfo_); }
  Vorn::Ptr<Tumo::TaskScheduler> const &schedulerRoot() const noexcept { return schedulerRoot_; }
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }
  Vorn::Ptr<Tumo::Task> taskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Tumo::TaskPriority priority,
                               std::string const &name);
  RouteKey const &currentBookMark() const noexcept { return currentBookMark_; }
  RouteKey const &startingBookMark() const noexcept { return startingBookMark_; }
  bool reviewInProgress() const noexcept { return reviewInProgress_; }
  Vorn::Ptr<McastGroupProgrammerSmMarkSm> const &markSm() const noexcept { return markSm_; }
  Vorn::Ptr<McastGroupProgrammerSmMarkSm> markSmIs(Vorn::Ptr<DirtyChangeSet> const &changeSet,
                                                   Vorn::Ptr<DirtyInfo> const &dirtyInfo,
                                                   Vorn::Ptr<Tumo::Task> const &task);
  bool testKill() const noexcept { return testKill_; }
  // Also holds for the out-LIF set machine: the machine stops as if the process had.
  void testKillIs(bool v) noexcept {
    testKill_ = v;
    if (mcastOutlifSetSm_) mcastOutlifSetSm_->testKillIs(v);
  }

  // The asynchronous programmer's default-VRF L2 status and one answer reactor per group status.
  Vorn::PtrConst<L2Status> const &l2Status() const noexcept { return l2Status_; }
  void l2StatusIs(Vorn::PtrConst<L2Status> const &l2Status);
  Vorn::PtrConst<L2Status> l2StatusDel();
  McastGroupStatuses::Reactors const &mcastGroupStatus() const noexcept { return mcastGroupStatus_.reactors(); }
  NestedSm_McastGroupStatus *mcastGroupStatus(RouteKey const &k) const { return mcastGroupStatus_.find(k); }
  bool mcastGroupStatusHas(RouteKey const &k) const { return mcastGroupStatus_.find(k) != nullptr; }
  // Null throws Zel::NullArgumentException.
  NestedSm_McastGroupStatus *mcastGroupStatusIs(Vorn::PtrConst<McastGroupStatus> const &status);
  Vorn::PtrConst<McastGroupStatus> mcastGroupStatusDel(RouteKey const &k);
  void mcastGroupStatusDelAll() { mcastGroupStatus_.delAll(); }

  // The out-LIF set machine; kept when built from the same three objects.
  Vorn::Ptr<McastOutlifSetSm> const &mcastOutlifSetSm() const noexcept { return mcastOutlifSetSm_; }
  Vorn::Ptr<McastOutlifSetSm> mcastOutlifSetSmIs(Vorn::PtrConst<L2Status> const &l2Status,
                                                 Vorn::PtrConst<Zel::Dir> const &configDir,
                                                 Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> const &table);
  Vorn::Ptr<McastOutlifSetSm> mcastOutlifSetSmDel();

  // The client each group route is built from, and every client that requests the key.
  std::map<GroupKey, std::string> const &grpKeyToClient() const noexcept { return grpKeyToClient_; }
  std::string grpKeyToClient(GroupKey const &key) const;
  std::set<std::string> const *grpKeyClients(GroupKey const &key) const;
  std::size_t zelClientDirCount() const noexcept { return zelClientDir_.size(); }
  // Requests, clients or routes that went missing under a reaction, and member VLANs refused.
  std::uint64_t droppedCount() const noexcept { return droppedCount_; }

  // The review.
  bool reviewSetUp() const noexcept { return bool(task_); }
  void doReview();
  void doKickReview();
  bool mrouteNeedsUpdate(Mroute const &mroute, DirtyInfo const &dirtyInfo) const;

  // Route construction.
  void onInit(GroupKey const &grpKey, std::string const &clientName);
  void handleRequestId(GroupKey const &grpKey);
  PortVlanSet computePvSet(Multicast::Group::Request const &request);
  bool isValidPort(Nivo::IntfId intfId) const;
  std::uint32_t getLogicalPortProperty(Nivo::IntfId intfId) const;
  void updateFilters(PortVlan const &portVlan);
  void updateGroupReplicationMode();
  // A client's request for the key went (or the machine goes).
  void onDelete(GroupKey const &grpKey, std::string const &clientName);

  // The default VRF's table came, went or changed.
  void handleAsyncMrouteSm();
  void handleAsyncMrouteSm(L3::VrfName const &vrfName);

  void hasNotificationActiveIs(bool active);
  bool notificationActive() const noexcept { return active_; }
  // Set by the entity on the machine it replaces: that machine's teardown leaves alone the routes,
  // the answers and the published out-LIFs of the keys its successor serves.
  void successorIs(McastGroupProgrammerSm const &successor);

 private:
  friend class ZelClientDir;
  friend class ZelClient;
  friend class ZelRequest;
  class DirReactor;
  class TableReactor;
  class TaskReactor;
  class L2StatusReactor;

  static Vorn::Ptr<DirtyInfo> created(Vorn::Ptr<DirtyInfo> &d) {
    if (!d) d = Vorn::make<DirtyInfo>();
    return d;
  }
  bool builderMode() const;
  bool ownReview() const;
  Vorn::Ptr<MrouteTable> defaultTable() const;
  void clientDirIs(Vorn::PtrConst<Zel::Dir> const &dir);
  void clientDirDel(std::string const &name);
  void handleConfigDirChild(std::string const &name);
  Multicast::Group::Request const *clientRequest(std::string const &clientName, GroupKey const &key) const;
  void drop();
  void handleL2StatusEntry(RouteKey const &k);

  Vorn::PtrConst<Zel::Dir> configDir_;
  Vorn::Ptr<Multicast::Group::Status> status_;
  Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus_;
  Vorn::Ptr<MrouteTableColl> mrouteTable_;
  Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm_;
  Vorn::Ptr<MiraHelper> miraHelper_;
  Vorn::PtrConst<MiraConfig> miraConfig_;
  Vorn::Ptr<DirtyChangeSet> dirtyChangeSet_;
  Vorn::Ptr<McastGroupRouteHost> routeHost_;
  Vorn::Ptr<GroupRouteDirector> routeDirector_;
  Vorn::Ptr<DirtyInfo> dirtyInfo_;
  Vorn::Ptr<DirtyInfo> newDirtyInfo_;
  Vorn::Ptr<DirtyInfo> oldDirtyInfo_;
  Vorn::Ptr<Tumo::TaskScheduler> schedulerRoot_;
  Vorn::Ptr<Tumo::Task> task_;
  RouteKey currentBookMark_;
  RouteKey startingBookMark_;
  bool reviewInProgress_ = false;
  Vorn::Ptr<McastGroupProgrammerSmMarkSm> markSm_;
  bool testKill_ = false;
  std::map<GroupKey, std::string> grpKeyToClient_;
  std::map<GroupKey, std::set<std::string>> grpKeyClients_;
  std::map<std::string, Vorn::Ptr<ZelClientDir>> zelClientDir_;
  Vorn::Ptr<DirReactor> dirReactor_;
  Vorn::Ptr<TableReactor> tableReactor_;
  Vorn::Ptr<TaskReactor> taskReactor_;
  Vorn::PtrConst<L2Status> l2Status_;
  Vorn::Ptr<L2StatusReactor> l2StatusReactor_;
  Vorn::Ptr<McastOutlifSetSm> mcastOutlifSetSm_;
  McastGroupStatuses mcastGroupStatus_{
      {.zombie = [this] { return tearingDown_; }, .active = [this] { return active_; }}};
  std::set<GroupKey> successorKeys_;
  // The keys whose answers the successor writes into the same status.
  std::set<GroupKey> successorAnswers_;
  std::uint64_t droppedCount_ = 0;
  bool active_ = false;
  bool tearingDown_ = false;
};

class McastGroupProgrammer final : public Zel::Entity {
 public:
  explicit McastGroupProgrammer(std::string name) : Zel::Entity(std::move(name)) {}
  ~McastGroupProgrammer() override;
  static Vorn::Ptr<McastGroupProgrammer> McastGroupProgrammerIs(std::string const &name) {
    return Vorn::make<McastGroupProgrammer>(name);
  }

  Vorn::Ptr<McastGroupProgrammerSm> const &mcastGroupProgrammerSm() const noexcept { return sm_; }
  // The routing root of the family; the machine takes the one held when it is built.
  Vorn::Ptr<McastGroupRouteHost> const &routeHost() const noexcept { return routeHost_; }
  void routeHostIs(Vorn::Ptr<McastGroupRouteHost> h) { routeHost_ = std::move(h); }

  // The same eight inputs (and route host) return the held machine unchanged.
  Vorn::Ptr<McastGroupProgrammerSm> mcastGroupProgrammerSmIs(
      Vorn::PtrConst<Zel::Dir> configDir, Vorn::Ptr<Multicast::Group::Status> status,
      Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus, Vorn::Ptr<MrouteTableColl> mrouteTable,
      Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm, Vorn::Ptr<MiraHelper> miraHelper,
      Vorn::PtrConst<MiraConfig> miraConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  Vorn::Ptr<McastGroupProgrammerSm> mcastGroupProgrammerSmDel();

 private:
  Vorn::Ptr<McastGroupProgrammerSm> sm_;
  Vorn::Ptr<McastGroupRouteHost> routeHost_;
};

inline Vorn::Ptr<McastGroupProgrammer> mcastGroupProgrammerFactory(std::string const &name) {
  return McastGroupProgrammer::McastGroupProgrammerIs(name);
}

}  // namespace Fanorel
