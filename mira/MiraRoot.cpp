// Fanorel::MiraRoot: the data model, construction, switching, the derived accessors and
// destruction.

#include "mira/MiraRoot.h"

#include <fmt/format.h>

#include "mira/MiraRootMcastIntf.h"
#include "mira/MiraRootReactors.h"
#include "mira/MiraRootSnoopingReactors.h"
#include "mira/MiraRootTrace.h"
#include "service/FeatureToggles.h"

namespace Fanorel {

// Keeps the root of a multicast routing tree running: it wires change subscriptions to the inputs
// it was given, passes one on/off state and one zombie state down to the parts it owns, and takes
// them apart at the end. Construction leaves the subscriptions in place and the initial state
// computed, and the factory then switches the whole root on. From there a changed input reaches a
// dispatch method through its subscription, while setters swap an object, store it and then
// re-evaluate what depends on it. The MVPN machines exist while their inputs are present, so
// setters of those inputs end in a check that creates or deletes them. Stores come before handlers
// throughout, because handlers read the members and not the argument.
MiraRoot::MiraRoot(Vorn::Ptr<MrouteTableColl> mrouteTableColl, Vorn::PtrConst<Zel::Clock> clock,
                   Vorn::PtrConst<Bridging::Topology::Config> brTopo,
                   Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir,
                   Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
                   Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                   Vorn::PtrConst<Routing::Multicast::Fib::VrfConfig> mfibVrfConfig, Vorn::PtrConst<Zel::Dir> mfibDir,
                   Vorn::Ptr<Zel::FileDescriptor> fileDescriptor,
                   Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status,
                   Vorn::PtrConst<Zel::Clock> fastdropClock, Vorn::PtrConst<Zel::Clock> fastdropLogClock,
                   Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable, LagOperation lagOperation, bool l2Enabled,
                   Vorn::PtrConst<PimEnabled> pimEnabled, Vorn::PtrConst<Zel::Dir> routingInfoDir,
                   Vorn::PtrConst<Mlag::Status> mlagStatus, Vorn::PtrConst<Bridging::Config> brConfig,
                   Vorn::PtrConst<StaticNatInfo> staticNatInfo, Vorn::Ptr<ReviewInfo> reviewInfo,
                   Vorn::PtrConst<Ip::AllVrfStatusLocal> allVrfStatusLocal, Vorn::Ptr<IpGen::Status> ipGenStatus,
                   Vorn::Ptr<Routing::Multicast::Fib::PimIntf::Status> pimIntfStatus,
                   Vorn::PtrConst<Zel::Dir> prefixMrouteStatusDir, bool ignoreVlanForL2Groups,
                   PortPropertyMask portPropertyMask,
                   Vorn::Ptr<BoundaryFastdrop::StatusColl> boundaryFastdropStatusColl,
                   Vorn::PtrConst<Routing::Multicast::Fib::MbrIntf> mbrIntf,
                   Vorn::PtrConst<Routing::Multicast::Fib::SparseModeStatus> sparseModeStatus,
                   Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> tunnelVlanGrpStatus,
                   Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> tunnelConfigDirColl,
                   Vorn::Ptr<Multicast::Tunnel::StatusDirColl> tunnelStatusDirColl,
                   Vorn::Ptr<MrouteVxlanDecapTable> mrouteVxlanDecapTable, Vorn::Ptr<MiraRootInfo> info,
                   Vorn::PtrConst<Routing::Multicast::Evpn::OismFloodSet> oismFloodSet)
    : MiraRoot(Inputs{std::move(mrouteTableColl),
                      std::move(clock),
                      std::move(brTopo),
                      std::move(vlanStatusDir),
                      std::move(lagStatusDir),
                      std::move(snoopingStatus),
                      std::move(mfibVrfConfig),
                      std::move(mfibDir),
                      std::move(fileDescriptor),
                      std::move(status),
                      std::move(fastdropClock),
                      std::move(fastdropLogClock),
                      std::move(intfVlanIdTable),
                      lagOperation,
                      l2Enabled,
                      std::move(pimEnabled),
                      std::move(routingInfoDir),
                      std::move(mlagStatus),
                      std::move(brConfig),
                      std::move(staticNatInfo),
                      std::move(reviewInfo),
                      std::move(allVrfStatusLocal),
                      std::move(ipGenStatus),
                      std::move(pimIntfStatus),
                      std::move(prefixMrouteStatusDir),
                      ignoreVlanForL2Groups,
                      portPropertyMask,
                      std::move(boundaryFastdropStatusColl),
                      std::move(mbrIntf),
                      std::move(sparseModeStatus),
                      std::move(tunnelVlanGrpStatus),
                      std::move(tunnelConfigDirColl),
                      std::move(tunnelStatusDirColl),
                      std::move(mrouteVxlanDecapTable),
                      std::move(info),
                      std::move(oismFloodSet)}) {}

// The parameter is moved into in_ first, so everything after that must read in_ and not in.
// Members are initialised in declaration order, whatever this list says, so in_ has to stay
// declared ahead of rpfSocket_, which reads it. The two lambdas capture this and are evaluated
// when the socket calls them, so they see the initialized_ flag and the Mira lookup of that
// moment, not of construction time.
MiraRoot::MiraRoot(Inputs in)
    : in_(std::move(in)),
      vlanConfig_(rootState()),
      brSwitchIntfConfig_(rootState()),
      rpfSocket_([this] { return initialized_; }, af(), in_.intfVlanIdTable, in_.ipGenStatus,
                 [this](L3::VrfName const &vrf) { return mira(vrf).get(); }, in_.fileDescriptor),
      drops_(MiraRootTrace::root()),
      brFdbConfig_(rootState()),
      appRootSm_(rootState()),
      vlanToMulticastGroup_(rootState()),
      vlanToFloodGroup_(rootState()),
      greTunnelStatus_(rootState()),
      vplsPwEncapStatus_(rootState()) {
  // 1. The inputs are stored; the topology map is followed; the scheduler and the GMP proxy
  // status are taken.
  if (in_.brTopo) zelBrTopo_ = Vorn::make<ZelBrTopo>(this, in_.brTopo.get());
  schedulerRoot_ = Tumo::TaskSchedulerRoot::findOrCreateScheduler();
  // Stays null without an info bag, so the last step of this constructor then passes null for both
  // the old and the new status.
  gmpProxyStatus_ = in_.info ? in_.info->gmpProxyStatus() : nullptr;
  // 2. The followed inputs.
  mfibVrfConfigReactor_ = subscribe(&MiraRoot::mfibVrfConfigDispatch, in_.mfibVrfConfig.get());
  routingInfoDirReactor_ = subscribe(&MiraRoot::routingInfoDirDispatch, in_.routingInfoDir.get());
  allVrfStatusLocalReactor_ = subscribe(&MiraRoot::allVrfStatusLocalDispatch, in_.allVrfStatusLocal.get());
  ipGenStatusReactor_ = subscribe(&MiraRoot::ipGenStatusDispatch, in_.ipGenStatus.get());
  prefixMrouteStatusDirReactor_ = subscribe(&MiraRoot::prefixMrouteStatusDirDispatch, in_.prefixMrouteStatusDir.get());
  // Subscriptions made without a notifier have nothing to follow yet. They are created here so
  // that later code can attach an object with notifierIs(), as configIs() does for configReactor_.
  vrfNameToIdMapWrapperReactor_ = subscribe(&MiraRoot::vrfNameToIdMapWrapperDispatch);
  nameToIdMapReactor_ = subscribe(&MiraRoot::nameToIdMapDispatch);
  mvpnTunnelEncapStatusReactor_ = subscribe(&MiraRoot::mvpnTunnelEncapStatusDispatch);
  mvpnIntfStatusReactor_ = subscribe(&MiraRoot::mvpnIntfStatusDispatch);
  // Five subscriptions share one dispatch, so a change in any of these statuses leads to the same
  // handling.
  mfibReadyStatusReactor_ = subscribe(&MiraRoot::readyStatusDispatch);
  staticMfibReadyStatusReactor_ = subscribe(&MiraRoot::readyStatusDispatch);
  bidirMfibReadyStatusReactor_ = subscribe(&MiraRoot::readyStatusDispatch);
  mcastEnabledStatusReactor_ = subscribe(&MiraRoot::readyStatusDispatch);
  mcastPimStatusReactor_ = subscribe(&MiraRoot::readyStatusDispatch);
  pimEnabledReactor_ = subscribe(&MiraRoot::pimEnabledDispatch, in_.pimEnabled.get());
  brConfigReactor_ = subscribe(&MiraRoot::brConfigDispatch, in_.brConfig.get());
  sparseModeStatusReactor_ = subscribe(&MiraRoot::sparseModeStatusDispatch, in_.sparseModeStatus.get());
  mlagStatusReactor_ = subscribe(&MiraRoot::mlagStatusDispatch, in_.mlagStatus.get());
  gmpProxyStatusReactor_ = subscribe(&MiraRoot::gmpProxyStatusDispatch);
  ipTunnelDecapConfigReactor_ = subscribe(&MiraRoot::ipTunnelDecapConfigDispatch);
  pimVxlanStatusReactor_ = subscribe(&MiraRoot::pimVxlanStatusDispatch);
  mcastTunnelRibReactor_ = subscribe(&MiraRoot::mcastTunnelRibDispatch);
  greTunnelStatusDirReactor_ = subscribe(&MiraRoot::greTunnelStatusDirDispatch);
  vplsPwEncapStatusDirReactor_ = subscribe(&MiraRoot::vplsPwEncapStatusDirDispatch);
  // Must exist before configIs() runs further down: that method uses configReactor_ without a null
  // check.
  configReactor_ = subscribe(&MiraRoot::configDispatch);
  // 3. The VLAN statuses and the snooping status.
  if (in_.vlanStatusDir) {
    zelVlanStatusDir_ = Vorn::make<ZelVlanStatusDir>(this, in_.vlanStatusDir.get());
    // A separate step after the assignment, so that whatever init() reaches through this root
    // already finds zelVlanStatusDir_ set.
    zelVlanStatusDir_->init();
  }
  if (in_.snoopingStatus) zelSnoopingStatus_ = Vorn::make<ZelSnoopingStatus>(this, in_.snoopingStatus.get());
  // 4. The all-entries handlers find the root uninitialised and change nothing.
  handleMfibVrfConfig();
  handleIntfConfig();
  handleReadable();
  handleRoutingInfo();
  // 5. to 7.
  followBridgingConfig();
  handleVrf();
  // 8. to 11.
  configIs(in_.info && in_.info->localStatus() ? in_.info->localStatus()->config() : nullptr);
  // A missing wrapper is passed on as a null map, so the setter is called in either case.
  nameToIdMapIs(vrfNameToIdMapWrapper_ ? vrfNameToIdMapWrapper_->nameToIdMap() : nullptr);
  mcastIntfRootIs(Vorn::make<Routing::Multicast::MulticastIntfsAppRootSmColl>());
  followVlanGroupStatus();
  // 12. to 17.
  mfibVrfIs(mfibVrfDir_);
  handleSocket();
  // Called for the side effect and the result is dropped: this and the next line make sure both
  // change sets exist before handleInitialized() runs.
  deprecatedInputChangeSetIs();
  deprecatedChangeSetRootIs();
  handleInitialized();
  mfibVrfIs(mfibVrfDir_);
  // 17. Every entry of the GMP proxy status is handled once as new.
  gmpProxyStatusSbdIs(nullptr, gmpProxyStatus_.get());
}

// Teardown goes from silence to release: stop reactions, mark the parts as zombies, cut the back
// references, then drop the owned objects. The explicit switching off further down is not
// redundant. hasNotificationActiveIs(false) returns at once on a root that was not active, for
// example one built without the factory, and then those later calls are what reaches the parts.
MiraRoot::~MiraRoot() {
  // Set before anything else, so that a config change arriving during teardown is ignored by
  // configDispatch().
  deleting_ = true;
  hasNotificationActiveIs(false);
  handleDel();
  zelDoZombieReactors(true);
  // Each subscription was built with a pointer to this root. ownerDel() tells it the owner is
  // going while the root's members still exist.
  for (auto *s : subscriptions_) {
    s->ownerDel();
    s->notificationActiveIs(false);
  }
  reactorsRootDel();
  if (mfibVrf_) mfibVrf_->rootDel();
  if (nsfTimer_) nsfTimer_->rootDel();
  // The machines are shared pointers that others may still hold, so clearing the map need not
  // destroy them. Each one is told that the root is gone before the map lets go of it.
  for (auto const &[name, sm] : intfConfigSm_) {
    sm->miraDel();
    sm->notificationActiveIs(false);
  }
  intfConfigSm_.clear();
  for (auto const &[vrf, m] : mira_) m->hasNotificationActiveIs(false);
  mira_.clear();
  if (mfibDirSm_) mfibDirSm_->hasNotificationActiveIs(false);
  if (mfibDirMounterSm_) mfibDirMounterSm_->hasNotificationActiveIs(false);
  if (mfibDirSmPelgar_) mfibDirSmPelgar_->hasNotificationActiveIs(false);
  if (ipGenStatusSm_) ipGenStatusSm_->hasNotificationActiveIs(false);
  if (subIntfMappingSm_) subIntfMappingSm_->hasNotificationActiveIs(false);
  ownedSmsActiveIs(false);
  userMachinesActiveIs(false);
  // Deleted directly, because zombie_ is already true here and the two check methods return early
  // on a zombie without deleting anything. The tunnel config machine goes before the mapper
  // machine, the reverse of the order in which they are created.
  mvpnMiraUnderlaySmDel();
  mvpnTunnelConfigSmDel();
  mvpnMapperSmDel();
  vlanXlateHelperSmDel();
  miraMacSecSmDel();
}

// Builds first and switches on second, so no part is activated through the root before the
// constructor has finished. A root made directly with the constructor has to be switched on by its
// caller.
Vorn::Ptr<MiraRoot> MiraRoot::MiraRootIs(Inputs in) {
  auto r = Vorn::make<MiraRoot>(std::move(in));
  r->hasNotificationActiveIs(true);
  return r;
}

std::string MiraRoot::describe() const { return fmt::format("MiraRoot {}", af()); }

// --- Switching ---

Vorn::Ptr<MiraRoot::Subscription> MiraRoot::subscribe(void (MiraRoot::*dispatch)(Zel::AttrId, Zel::Change const &),
                                                      Zel::Notifier const *n) {
  // The list keeps a raw pointer and the caller gets the owning one. The caller must hold that
  // result for as long as the list is walked, which includes the destructor; dropping it earlier
  // leaves a dangling entry. The new subscription takes the root's present state at once, since
  // the switching methods act on changes and would not reach it until the next one.
  auto s = Vorn::make<Subscription>(this, dispatch, n);
  s->notificationActiveIs(reacting());
  subscriptions_.push_back(s.get());
  return s;
}

void MiraRoot::subscriptionsActiveIs(bool on) {
  for (auto *s : subscriptions_) s->notificationActiveIs(on);
}

// Switches the root and its parts together. The new value is stored before the cascade, so
// reacting() already reflects it and a nested call with the same value returns at once. Two kinds
// of value are handed down: the root's own reactors, subscriptions, timer and user machines get
// reacting(), which also has to respect the zombie state, while the Miras and the owned machines
// get the plain flag.
void MiraRoot::hasNotificationActiveIs(bool active) {
  if (active_ == active) return;
  active_ = active;
  reactorsActiveIs(reacting());
  subscriptionsActiveIs(reacting());
  if (mfibVrf_) mfibVrf_->notificationActiveIs(reacting());
  if (nsfTimer_) nsfTimer_->notificationActiveIs(reacting());
  // Snapshots: switching a Mira may reach back into the root.
  std::vector<Vorn::Ptr<Mira>> miras;
  for (auto const &[vrf, m] : mira_) miras.push_back(m);
  for (auto const &m : miras) m->hasNotificationActiveIs(active);
  // This machine has a zombie state of its own, which can keep it off even when the root is
  // switched on.
  if (vlanXlateHelperSm_) vlanXlateHelperSm_->notificationActiveIs(active && !vlanXlateHelperSm_->isZombie());
  if (mfibDirSm_) mfibDirSm_->hasNotificationActiveIs(active);
  if (mfibDirMounterSm_) mfibDirMounterSm_->hasNotificationActiveIs(active);
  if (mfibDirSmPelgar_) mfibDirSmPelgar_->hasNotificationActiveIs(active);
  if (ipGenStatusSm_) ipGenStatusSm_->hasNotificationActiveIs(active);
  if (subIntfMappingSm_) subIntfMappingSm_->hasNotificationActiveIs(active);
  ownedSmsActiveIs(active);
  userMachinesActiveIs(reacting());
  // The same snapshot precaution as for the Miras: the copied pointers keep the machines alive and
  // the loop valid if switching one changes the map.
  std::vector<Vorn::Ptr<IntfConfigSm>> sms;
  for (auto const &[name, sm] : intfConfigSm_) sms.push_back(sm);
  for (auto const &sm : sms) sm->notificationActiveIs(active);
  rpfSocket_.hasNotificationActiveIs(active);
}

// Passes the zombie state down first, then stores it, then recomputes who may react. With active_
// true, going to zombie switches the parts off and leaving it switches them on again; active_
// itself is not touched, so the earlier on/off choice survives.
void MiraRoot::zelDoZombieReactors(bool zombie) {
  if (zombie_ == zombie) return;
  reactorsZombieIs(zombie);
  if (vlanXlateHelperSm_) {
    vlanXlateHelperSm_->zelDoZombieReactors(zombie);
    // Uses the parameter because zombie_ still holds the old value at this point.
    vlanXlateHelperSm_->notificationActiveIs(active_ && !zombie);
  }
  if (mfibVrf_) mfibVrf_->zelDoZombieReactors(zombie);
  if (nsfTimer_) nsfTimer_->zelDoZombieReactors(zombie);
  userMachinesZombieIs(zombie);
  // Has to come before the calls below, which ask reacting() and would otherwise be given the
  // answer for the old state.
  zombie_ = zombie;
  reactorsActiveIs(reacting());
  subscriptionsActiveIs(reacting());
  if (mfibVrf_) mfibVrf_->notificationActiveIs(reacting());
  if (nsfTimer_) nsfTimer_->notificationActiveIs(reacting());
  userMachinesActiveIs(reacting());
}

// Brings a single slot to the root's present state, zombie first and activity second, as the
// root-wide switch does. A machine put in place between two switches needs this, because the
// switching methods return early while nothing changes. It is const because it alters the machine
// behind the slot and not the root.
void MiraRoot::userMachineStateIs(ErasedRef const &slot) const {
  slot.zelDoZombieReactors(zombie_);
  slot.hasNotificationActiveIs(reacting());
}

void MiraRoot::userMachinesZombieIs(bool zombie) {
  if (miraMacSecSm_) miraMacSecSm_->zelDoZombieReactors(zombie);
  lagExpansionChangeSm_.zelDoZombieReactors(zombie);
  configuredLagMembersSm_.zelDoZombieReactors(zombie);
}

void MiraRoot::userMachinesActiveIs(bool on) {
  if (miraMacSecSm_) miraMacSecSm_->notificationActiveIs(on);
  lagExpansionChangeSm_.hasNotificationActiveIs(on);
  configuredLagMembersSm_.hasNotificationActiveIs(on);
}

// The name is built inside the callback, so the conversion happens under the control of drops_,
// with what as its label. The result is optional and callers must test it before use.
std::optional<L3::VrfName> MiraRoot::vrfNameOf(std::string const &name, char const *what) {
  return drops_.convert(what, [&] { return L3::VrfName(name); });
}

// --- Derived through the bag ---

Vorn::Ptr<DirtyChangeSet> MiraRoot::localChangeSet() const {
  // The accessors in this section look the object up on each call instead of caching it, so they
  // follow a bag whose contents change. A missing link on the way gives null, not an error.
  return in_.info && in_.info->localAfStatus() ? in_.info->localAfStatus()->afDirtySet() : nullptr;
}

Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> MiraRoot::tunnelVlanGrpLocalStatus() const {
  return in_.info && in_.info->localAfStatus() ? in_.info->localAfStatus()->tunnelVlanGrpLocalStatus() : nullptr;
}

Vorn::Ptr<DedupTVListTable> MiraRoot::mcastTunnelDedupTable() const {
  return in_.info && in_.info->localStatus() ? in_.info->localStatus()->mcastTunnelDedupTable() : nullptr;
}

Vorn::Ptr<LagExpansion> MiraRoot::lagExpansion() const {
  return in_.info && in_.info->localStatus() ? in_.info->localStatus()->lagExpansion() : nullptr;
}
Vorn::Ptr<LagExpansion> MiraRoot::lagExpansionIs() {
  return in_.info && in_.info->localStatus() ? in_.info->localStatus()->lagExpansionIs() : nullptr;
}
Vorn::Ptr<LagExpansion> MiraRoot::lagExpansionDel() {
  return in_.info && in_.info->localStatus() ? in_.info->localStatus()->lagExpansionDel() : nullptr;
}

Vorn::PtrConst<Routing::Multicast::MvpnVrfStatus> MiraRoot::mplsVrfStatus() const {
  return in_.info ? in_.info->mplsVrfStatus() : nullptr;
}
// The value lives in the info bag, so without a bag it is dropped and no handler runs. Setting the
// same pointer again does nothing. The handler comes after the store because it takes no argument
// and must find the new status in place.
void MiraRoot::mplsVrfStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnVrfStatus> s) {
  if (!in_.info || s == in_.info->mplsVrfStatus()) return;
  in_.info->mplsVrfStatusIs(std::move(s));
  handleMvpnIntfStatus();
}

// --- Attributes ---

Vorn::Ptr<VxlanMcastTunnelToRevisionColl> MiraRoot::vxlanMcastTunnelToRevisionCollIs() {
  // Created on first request; later calls return the same object, so references handed out earlier
  // stay shared with it. The three methods that follow work the same way.
  if (!vxlanMcastTunnelToRevisionColl_) vxlanMcastTunnelToRevisionColl_ = Vorn::make<VxlanMcastTunnelToRevisionColl>();
  return vxlanMcastTunnelToRevisionColl_;
}

Vorn::Ptr<Multicast::Tunnel::TunnelVersionListDirColl> MiraRoot::tunnelVersionListDirCollIs() {
  if (!tunnelVersionListDirColl_) tunnelVersionListDirColl_ = Vorn::make<Multicast::Tunnel::TunnelVersionListDirColl>();
  return tunnelVersionListDirColl_;
}

Vorn::Ptr<DirtyChangeSet> MiraRoot::deprecatedInputChangeSetIs() {
  if (!deprecatedInputChangeSet_) deprecatedInputChangeSet_ = Vorn::make<DirtyChangeSet>();
  return deprecatedInputChangeSet_;
}

Vorn::Ptr<DirtyChangeSetRoot> MiraRoot::deprecatedChangeSetRootIs() {
  if (!deprecatedChangeSetRoot_) deprecatedChangeSetRoot_ = Vorn::make<DirtyChangeSetRoot>();
  return deprecatedChangeSetRoot_;
}

void MiraRoot::miraHelperIs(Vorn::Ptr<MiraHelper> h) {
  if (h == miraHelper_) return;
  // The exchange puts the new helper in place before the old one is told, and the local pointer
  // keeps the old one alive through the handler. A callback from the old helper therefore already
  // sees its replacement.
  Vorn::Ptr<MiraHelper> const old = std::exchange(miraHelper_, std::move(h));
  handleMiraHelper(old);
}

void MiraRoot::handleMiraHelper(Vorn::Ptr<MiraHelper> const &old) {
  // Cuts the back pointer of the replaced helper, which may live on elsewhere. The new helper is
  // not given its root here.
  if (old) old->miraRootIs(nullptr);
}

// --- What the hook objects ask ---

Evpn::EvpnStatus const *MiraRoot::evpnStatus() const { return in_.info ? in_.info->evpnStatus().get() : nullptr; }

// --- The machines of the earlier MVPN design ---

namespace {
char const *presence(bool p) { return p ? "True" : "False"; }
// Either toggle is enough to turn both checks below into no-ops.
bool mvpnRefactored() { return FeatureToggles::mvpnMiraRefactor() || FeatureToggles::oismMplsTunnel(); }
}  // namespace

void MiraRoot::mvpnMapperIs(Vorn::Ptr<Routing::Multicast::MvpnMapper> m) {
  if (m == mvpnMapper_) return;
  mvpnMapper_ = std::move(m);
  // Also covers a null mapper: the check then finds an input missing and deletes both machines.
  maybeStartOrDeleteMvpnSms();
}

void MiraRoot::mcastTunnelTableIs(Vorn::PtrConst<Tunnel::TunnelTable::MplsMulticastTunnelTable> t) {
  if (t == mcastTunnelTable_) return;
  mcastTunnelTable_ = std::move(t);
  doCheckMvpnMiraUnderlaySm();
}

// The slot is emptied before the machine is switched off, so code reached by the switch-off finds
// no machine there. The node is returned to let the caller decide when that reference goes away.
// Emptied slots are still switched by ownedSmsActiveIs(), so an ErasedRef has to accept that call
// when it holds nothing.
Vorn::Ptr<Vorn::Node> MiraRoot::machineDel(ErasedRef &slot) {
  ErasedRef const old = std::exchange(slot, {});
  old.hasNotificationActiveIs(false);
  return old.node();
}

// Compares what should exist with the inputs present now, so it can be called after any of them
// changes. The mapper and tunnel config machines come and go as a pair: six inputs and both
// creators are needed. With the five traced inputs set but mvpnMapper_ null, the trace prints True
// five times and both machines are still deleted.
void MiraRoot::maybeStartOrDeleteMvpnSms() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "maybeStartOrDeleteMvpnSms");
  // Returning here leaves existing machines as they are; it does not remove them.
  if (mvpnRefactored() || zombie_) return;
  DTRACE(th, 8, "maybeStartOrDeleteMvpnSms {} {} {} {} {}", presence(bool(mcastTunnelRib_)),
         presence(bool(mvpnIntfStatus_)), presence(bool(vrfIdToNameStatus_)), presence(bool(mvpnTunnelEncapStatus_)),
         presence(bool(mvpnTunnelConfigDir_)));
  auto const &make = mvpnMachineCreators_;
  if (mcastTunnelRib_ && mvpnIntfStatus_ && vrfIdToNameStatus_ && mvpnTunnelEncapStatus_ && mvpnTunnelConfigDir_ &&
      mvpnMapper_ && make.mvpnMapperSm && make.mvpnTunnelConfigSm) {
    // Runs on every call that finds the inputs complete, even if the slots are already filled, so
    // a creator must cope with an occupied slot. The mapper machine is made first.
    make.mvpnMapperSm(*this, mvpnMapperSm_);
    make.mvpnTunnelConfigSm(*this, mvpnTunnelConfigSm_);
    return;
  }
  mvpnTunnelConfigSmDel();
  mvpnMapperSmDel();
}

// The same pattern for the underlay machine, with its own condition: the encap status, the tunnel
// table and a creator. The encap status counts in both checks, so a change to it concerns both.
void MiraRoot::doCheckMvpnMiraUnderlaySm() {
  auto const *th = MiraRootTrace::root();
  DTRACE(th, 8, "doCheckMvpnMiraUnderlaySm");
  if (mvpnRefactored() || zombie_) return;
  if (mvpnTunnelEncapStatus_ && mcastTunnelTable_ && mvpnMachineCreators_.mvpnMiraUnderlaySm) {
    DTRACE(th, 8, "doCheckMvpnMiraUnderlaySm, creating mvpnMiraUnderlaySm");
    mvpnMachineCreators_.mvpnMiraUnderlaySm(*this, mvpnMiraUnderlaySm_);
    return;
  }
  DTRACE(th, 8, "doCheckMvpnMiraUnderlaySm, removing mvpnMiraUnderlaySm");
  mvpnMiraUnderlaySmDel();
}

// --- Owned machines of the folders above ---

void MiraRoot::ownedSmsActiveIs(bool on) {
  mrouteVxlanDecapTableSm_.hasNotificationActiveIs(on);
  tunConfigReviewSm_.hasNotificationActiveIs(on);
  miraHerUnderlaySm_.hasNotificationActiveIs(on);
  mvpnMapperSm_.hasNotificationActiveIs(on);
  mvpnTunnelConfigSm_.hasNotificationActiveIs(on);
  mvpnMiraUnderlaySm_.hasNotificationActiveIs(on);
  deprecatedDirtyChangeDemuxSm_.hasNotificationActiveIs(on);
}

// --- Followed configuration ---

void MiraRoot::configIs(Vorn::PtrConst<MiraConfig> c) {
  if (c == config_) return;
  config_ = std::move(c);
  // Moves the subscription to the new object, or detaches it when the config is null.
  configReactor_->notifierIs(config_.get());
  // Run by hand because replacing the whole object is not an attribute change that the dispatch
  // would report. It reads config_, so it must follow the store.
  handleConfiguredLagMembersInOifSet();
}

// Detaches the subscription while config_ still holds the object, then hands that reference to the
// caller. Unlike configIs(nullptr), it does not run the handler, so state derived from the old
// config stays as it was.
Vorn::PtrConst<MiraConfig> MiraRoot::configDel() {
  configReactor_->notifierIs(nullptr);
  return std::exchange(config_, nullptr);
}

void MiraRoot::configDispatch(Zel::AttrId attr, Zel::Change const &) {
  // Other attributes of the config are ignored here; a new one that matters needs its own branch.
  if (attr == MiraConfig::attrConfiguredLagMembersInOifSet_ && !deleting_) handleConfiguredLagMembersInOifSet();
}

}  // namespace Fanorel
