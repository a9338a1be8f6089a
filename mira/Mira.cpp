// Fanorel::Mira: state, creation and initialisation, the routing-enable decision and the
// reactors on the VRF's inputs.

#include "mira/Mira.h"

#include <fmt/format.h>

#include "log/Toggle.h"
#include "mira/MiraRoot.h"
#include "mira/MiraTrace.h"

namespace Fanorel {

// Follows the VRF's MFIB configuration: multicast routing configured or not.
class Mira::ZelMfibConfig : public Zel::NotifieeConst {
 public:
  ZelMfibConfig(Mira *mira, Routing::Multicast::Fib::Config const *config) : Zel::NotifieeConst(config), mira_(mira) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Routing::Multicast::Fib::Config::attrMcastRoutingEnabled_)
      handleRouting();
    else if (attr == Routing::Multicast::Fib::Config::attrClearFastdrop_ && mira_)
      mira_->handleClearFastdrop();
  }
  void handleRouting() {
    if (!mira_) return;
    DTRACE(MiraTrace::mira(), 8, "handleRouting af: {}", mira_->af());
    mira_->handleRouting();
  }
  // The Mira keeps no configuration pointer of its own: mfibConfig and the routing decision both
  // read the one this reactor listens to. It may be null, which the routing decision tests.
  Routing::Multicast::Fib::Config const *config() const noexcept {
    return static_cast<Routing::Multicast::Fib::Config const *>(notifier());
  }
  void ownerDel() noexcept { mira_ = nullptr; }

 private:
  Mira *mira_;
};

// Each run of the review task is one review slice.
class Mira::ZelTask : public Tumo::Task::NotifieeConst {
 public:
  ZelTask(Mira *mira, Tumo::Task const *task) : Tumo::Task::NotifieeConst(task), mira_(mira) {}
  void handleTaskRun() override {
    // A zombie Mira skips the slice even if the task's run was already being delivered when the
    // reactor was detached.
    if (mira_ && !mira_->zombie()) mira_->doReview();
  }
  void ownerDel() noexcept { mira_ = nullptr; }

 private:
  Mira *mira_;
};

// active_ stays false throughout the constructor, so the input reactors are attached only when
// MiraIs calls hasNotificationActiveIs(true) afterwards. An object made by calling the constructor
// directly needs the same call before it follows its inputs.
Mira::Mira(L3::VrfName const &vrfName, Vorn::Ptr<MrouteTable> mrouteTable,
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
           Vorn::Ptr<DirtyChangeSet> inputDirtyChangeSet, MiraRoot *miraRoot)
    : Zel::Entity(std::string(vrfName.value())),
      vrfName_(vrfName),
      mrouteTable_(std::move(mrouteTable)),
      miraRoot_(miraRoot),
      brTopo_(std::move(brTopo)),
      vlanStatusDir_(std::move(vlanStatusDir)),
      lagStatusDir_(std::move(lagStatusDir)),
      snoopingStatus_(std::move(snoopingStatus)),
      fastdropClock_(std::move(fastdropClock)),
      fastdropLogClock_(std::move(fastdropLogClock)),
      intfVlanIdTable_(std::move(intfVlanIdTable)),
      lagOperation_(lagOperation),
      pimEnabled_(std::move(pimEnabled)),
      mlagStatus_(std::move(mlagStatus)),
      brConfig_(std::move(brConfig)),
      staticNatInfo_(std::move(staticNatInfo)),
      reviewInfo_(std::move(reviewInfo)),
      ipGenStatus_(std::move(ipGenStatus)),
      pimIntfStatus_(std::move(pimIntfStatus)),
      boundaryFastdropStatus_(std::move(boundaryFastdropStatus)),
      mbrIntf_(std::move(mbrIntf)),
      sparseModeStatus_(std::move(sparseModeStatus)),
      dirtyChangeSet_(std::move(inputDirtyChangeSet)),
      status_(std::move(status)) {
  // The route table is the Mira's reason to exist; everything below relies on it.
  if (!mrouteTable_) throw Zel::NullArgumentException("Fanorel::Mira", "mrouteTable");
  zelMfibConfig_ = Vorn::make<ZelMfibConfig>(this, mfibConfig.get());
  // The constructor parameters for the status, the interface VLAN table, the static NAT
  // information and the MBR interfaces have been moved from, so the reactors must take their
  // pointers from the members.
  statusReactor_ = Vorn::make<Zel::Subscription<Mira>>(this, &Mira::routingInputDispatch, status_.get());
  routingGenInfoReactor_ = Vorn::make<Zel::Subscription<Mira>>(this, &Mira::routingInputDispatch, routingGenInfo.get());
  intfVlanIdTableReactor_ =
      Vorn::make<Zel::Subscription<Mira>>(this, &Mira::intfVlanIdTableDispatch, intfVlanIdTable_.get());
  staticNatInfoReactor_ = Vorn::make<Zel::Subscription<Mira>>(this, &Mira::staticNatInfoDispatch, staticNatInfo_.get());
  mbrIntfReactor_ = Vorn::make<Zel::Subscription<Mira>>(this, &Mira::mbrIntfDispatch, mbrIntf_.get());
  mvpnVrfTunnelEncapStatusReactor_ = Vorn::make<Zel::Subscription<Mira>>(this, &Mira::mvpnVrfTunnelEncapStatusDispatch);
  fastdropClocksIs();
  handleMbr();
  handleMrouteTable();
  mrtCountersIs(mrouteTable_->counters());
  handleClearFastdrop();
  handleFastdropClock();
  // Comes last because it runs the routing decision, which reads its inputs through zelMfibConfig_
  // and routingGenInfoReactor_.
  handleInitialized();
}

// The reactors made in the constructor are used without a null test: when the constructor throws,
// this destructor does not run. taskReactor_, miraBoundarySm_ and markSm_ are tested because their
// Del methods can clear them.
Mira::~Mira() {
  // Reactors may outlive the Mira inside a delivery: cut them loose first.
  hasNotificationActiveIs(false);
  zelMfibConfig_->ownerDel();
  statusReactor_->ownerDel();
  routingGenInfoReactor_->ownerDel();
  intfVlanIdTableReactor_->ownerDel();
  staticNatInfoReactor_->ownerDel();
  mbrIntfReactor_->ownerDel();
  mvpnVrfTunnelEncapStatusReactor_->ownerDel();
  mfibVrfAdapterReactor_->ownerDel();
  mfibRouteSmDelAll();
  fastdropClocksDel();
  if (miraBoundarySm_) miraBoundarySm_->hasNotificationActiveIs(false);
  if (taskReactor_) {
    taskReactor_->ownerDel();
    taskReactor_->notificationActiveIs(false);
  }
  if (markSm_) markSm_->hasNotificationActiveIs(false);
}

Vorn::PtrConst<Routing::Multicast::Fib::Config> Mira::mfibConfig() const noexcept {
  return Vorn::PtrConst<Routing::Multicast::Fib::Config>(zelMfibConfig_->config());
}

Vorn::PtrConst<Routing::RoutingGenInfo> Mira::routingGenInfo() const noexcept {
  return Vorn::PtrConst<Routing::RoutingGenInfo>(
      static_cast<Routing::RoutingGenInfo const *>(routingGenInfoReactor_->notifier()));
}

std::string Mira::describe() const { return fmt::format("Mira {} {}", name(), af()); }

void Mira::handleMrouteTable() { DTRACE(MiraTrace::mira(), 8, "handleMrouteTable VRF: {} af: {}", name(), af()); }

// Initialisation, run once from the constructor.
void Mira::handleInitialized() {
  DTRACE(MiraTrace::mira(), 8, "handleInitialized VRF: {} af: {}", name(), af());
  if (initialized_) return;
  dirtyInfoIs();
  if (Toggle::enabled("MrouteReviewUpdate", "Mroute.json")) {
    newDirtyInfoIs();
    oldDirtyInfoIs();
  }
  mrouteTable_->dirtyInfoIs();
  mrouteTable_->boundaryDirtyInfoIs();
  // The review run that creating the task starts returns at once: not initialised yet.
  taskIs(miraRoot_ ? miraRoot_->schedulerRoot() : nullptr, reviewTaskPriority, reviewTaskName);
  // The mark machine is built with task_, so the task has to exist already.
  markSmIs(dirtyChangeSet_, mrouteTable_, task_);
  // From here on doKickReview schedules the task and handleL3Enabled may reach the MFIB intake.
  // Set any earlier than taskIs, the flag would let the review that taskIs starts go ahead before
  // markSm_ exists.
  initialized_ = true;
  handleRouting();
  // Called directly because l3EnabledIs stays silent when nothing changes: nsfMiraEnabled_ starts
  // false, so the decision just made is false, equal to the initial l3Enabled_.
  handleL3Enabled();
  doMarkAllVlansDirty();
  // The table counts as initialised only after this VRF's first complete review.
  mrouteTable_->mroutesInitializedIs(false);
  // Assignments made before this VRF's state existed: without them a later move could not tell
  // which VLAN an interface left.
  if (intfVlanIdTable_)
    for (auto const &[intf, vlan] : intfVlanIdTable_->internalVlanId()) internalVlanId_.set(intf, vlan);
  doKickReview();
  handleMbr();
  miraBoundarySmIs(vrfName(), mrouteTable_, this, status_, intfVlanIdTable_, boundaryFastdropStatus_, dirtyChangeSet_);
}

// The input reactors are attached only while active_ is true and zombie_ is false; this setter and
// zelDoZombieReactors each change one flag and recompute the result. Switching on while a zombie
// therefore attaches none of them; a later zelDoZombieReactors(false) does, because active_ has
// remembered the request.
void Mira::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  reactorsAttachedIs(on && !zombie_);
  mfibRouteSmActiveIs(on, zombie_);
  if (markSm_) markSm_->hasNotificationActiveIs(on);
  if (miraBoundarySm_) miraBoundarySm_->hasNotificationActiveIs(on);
}

void Mira::zelDoZombieReactors(bool z) {
  if (zombie_ == z) return;
  zombie_ = z;
  reactorsAttachedIs(active_ && !z);
  mfibRouteSmActiveIs(active_, z);
}

// The input reactors listen only while the Mira is switched on and not a zombie.
void Mira::reactorsAttachedIs(bool attach) {
  zelMfibConfig_->notificationActiveIs(attach);
  statusReactor_->notificationActiveIs(attach);
  routingGenInfoReactor_->notificationActiveIs(attach);
  intfVlanIdTableReactor_->notificationActiveIs(attach);
  staticNatInfoReactor_->notificationActiveIs(attach);
  mbrIntfReactor_->notificationActiveIs(attach);
  mvpnVrfTunnelEncapStatusReactor_->notificationActiveIs(attach);
  mfibVrfAdapterReactor_->notificationActiveIs(attach);
  fastdropReactorsAttachedIs(attach);
  if (taskReactor_) taskReactor_->notificationActiveIs(attach);
}

// Shared by statusReactor_ and routingGenInfoReactor_. The attribute id filters out unrelated
// changes, and handleRouting rereads all its inputs, so the change's value is not needed.
void Mira::routingInputDispatch(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Routing::Multicast::Fib::Hardware::Status::attrRoutingAllowed_ ||
      attr == Routing::RoutingGenInfo::attrVrfRoutingEnabled_)
    handleRouting();
}

// The reactor moves to the new status before the decision is rerun. With a null status, or on a
// zombie Mira, the pointer is only stored and l3Enabled_ keeps its value until the next
// handleRouting.
void Mira::statusIs(Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> s) {
  if (s == status_) return;
  status_ = std::move(s);
  statusReactor_->notifierIs(status_.get());
  if (status_ && !zombie_) handleRouting();
}

Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> Mira::statusDel() {
  statusReactor_->notifierIs(nullptr);
  return std::exchange(status_, nullptr);
}

void Mira::mfibVrfAdapterIs(Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfAdapter> a) {
  if (a == mfibVrfAdapter_) return;
  mfibVrfAdapter_ = std::move(a);
  mfibVrfAdapterReactor_->notifierIs(mfibVrfAdapter_.get());
  handleMfibVrfAdapter();
}

Vorn::PtrConst<Routing::Multicast::Fib::MfibVrfAdapter> Mira::mfibVrfAdapterDel() {
  // Cleared before the handler runs, so that handleMfibVrfAdapter sees no adapter rather than the
  // one being removed. If none was set, the handler is not run.
  auto old = std::exchange(mfibVrfAdapter_, nullptr);
  mfibVrfAdapterReactor_->notifierIs(nullptr);
  if (old) handleMfibVrfAdapter();
  return old;
}

// The equality test lets handleRouting be called on any input change: from here handleL3Enabled
// runs only when the decision flips.
void Mira::l3EnabledIs(bool v) {
  if (v == l3Enabled_) return;
  l3Enabled_ = v;
  handleL3Enabled();
}

void Mira::nsfMiraEnabledIs(bool v) {
  if (v == nsfMiraEnabled_) return;
  nsfMiraEnabled_ = v;
  handleRouting();
}

// Multicast routing runs in the VRF when the root allows it and, when the VRF has routing
// information, multicast routing is configured, routing is enabled and the hardware allows it.
void Mira::handleRouting() {
  auto const *th = MiraTrace::mira();
  DTRACE(th, 8, "handleRouting VRF: {} nsfMiraEnabled: {} af: {}", name(), nsfMiraEnabled_, af());
  bool enable = false;
  auto const info = routingGenInfo();
  if (!nsfMiraEnabled_) {
    DTRACE(th, 8, "Disabling multicast routing because Mira is disabled");
  } else if (!info) {
    DTRACE(th, 8, "Enabling multicast routing because no routingStatus");
    // Without routing information the configuration, the VRF's routing flag and the hardware
    // status are not consulted at all, so a null config or status_ makes no difference here.
    enable = true;
  } else {
    auto const config = zelMfibConfig_->config();
    // config and status_ may be null and are tested before use; either one null means disabled.
    // For example, with configuration and VRF routing both on but status_ null the result is
    // false; a later statusIs with routing allowed reruns this, gives true, and l3EnabledIs passes
    // the change to handleL3Enabled.
    enable =
        config && config->mcastRoutingEnabled() && info->vrfRoutingEnabled() && status_ && status_->routingAllowed();
    if (enable)
      DTRACE(th, 8, "Enabling multicast routing");
    else
      DTRACE(th, 8, "Disabling multicast routing");
  }
  l3EnabledIs(enable);
}

void Mira::handleL3Enabled() {
  DTRACE(MiraTrace::mira(), 8, "handleL3Enabled, l3Enabled: {}, nsfMiraEnabled: {} af: {}", l3Enabled_, nsfMiraEnabled_,
         af());
  // Before initialisation, or without an adapter, the new value is only recorded in l3Enabled_;
  // mfibVrfAdapterIs runs the same handler when an adapter arrives.
  if (initialized_ && mfibVrfAdapter_) handleMfibVrfAdapter();
}

// markSm_ is built with the task, so after a replacement it still holds the old one until markSmIs
// is called with the new one.
Vorn::Ptr<Tumo::Task> Mira::taskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Tumo::TaskPriority priority,
                                   std::string const &name) {
  if (task_) {
    task_->taskPriorityIs(priority);
    if (task_->taskScheduler() == scheduler && task_->taskName() == name) return task_;
  }
  // A delivery in progress may still hold the old reactor. Clearing its back pointer keeps the old
  // task from reaching doReview through it.
  if (taskReactor_) {
    taskReactor_->ownerDel();
    taskReactor_->notificationActiveIs(false);
  }
  task_ = Vorn::make<Tumo::Task>(scheduler, priority, name);
  taskReactor_ = Vorn::make<ZelTask>(this, task_.get());
  // During construction active_ is false, so the reactor stays detached here and
  // hasNotificationActiveIs attaches it later.
  taskReactor_->notificationActiveIs(active_ && !zombie_);
  doReview();
  return task_;
}

Vorn::Ptr<Tumo::Task> Mira::taskDel() {
  if (taskReactor_) {
    taskReactor_->ownerDel();
    taskReactor_->notificationActiveIs(false);
    taskReactor_ = nullptr;
  }
  return std::exchange(task_, nullptr);
}

// Creates the record on the first call and keeps it afterwards, so repeated calls do not lose
// marks already gathered. After dirtyInfoDel the next call makes a new one.
Vorn::Ptr<DirtyInfo> Mira::dirtyInfoIs() {
  if (!dirtyInfo_) dirtyInfo_ = Vorn::make<DirtyInfo>();
  return dirtyInfo_;
}
Vorn::Ptr<DirtyInfo> Mira::newDirtyInfoIs() {
  if (!newDirtyInfo_) newDirtyInfo_ = Vorn::make<DirtyInfo>();
  return newDirtyInfo_;
}
Vorn::Ptr<DirtyInfo> Mira::oldDirtyInfoIs() {
  if (!oldDirtyInfo_) oldDirtyInfo_ = Vorn::make<DirtyInfo>();
  return oldDirtyInfo_;
}

Vorn::Ptr<MiraL3MarkSm> Mira::markSmIs(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                       Vorn::Ptr<MrouteTable> const &table, Vorn::Ptr<Tumo::Task> const &task) {
  // The machine is bound to these three objects and is replaced when any of them differs. The old
  // one is switched off first, as another holder could keep it alive and reacting beside its
  // successor.
  if (markSm_ && markSm_->changeSet() == changeSet.get() && markSm_->mrouteTable() == table && markSm_->task() == task)
    return markSm_;
  if (markSm_) markSm_->hasNotificationActiveIs(false);
  markSm_ = MiraL3MarkSm::MiraL3MarkSmIs(changeSet, table, task);
  return markSm_;
}

Vorn::Ptr<MiraL3MarkSm> Mira::markSmDel() {
  // Switched off before it is returned, so a caller that keeps it does not keep it reacting.
  if (markSm_) markSm_->hasNotificationActiveIs(false);
  return std::exchange(markSm_, nullptr);
}

}  // namespace Fanorel
