/*
 * Builds, replaces and tears down the reactors that connect the mounted inputs and the local
 * status to the dirty change sets. Each reactor sits in its own slot, and asking again with the
 * same input objects keeps the running one. handleInitialized fills the slots, while the choice of
 * LAG reactors is made again whenever the configuration object or its configuredLagMembersInOifSet
 * flag changes. Configuration has to be set before handleInitialized, which reads the VLAN table
 * from it. Switching the service's notifications on or off is passed on to the reactors in the
 * slots.
 */
#include "changes/MiraGlueService.h"

#include "log/Toggle.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *glueTrace() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Glue");
  return h;
}

// Takes the machine out of its slot and switches it off.
template <class M>
Vorn::Ptr<M> takeMachine(Vorn::Ptr<M> &slot) {
  // The slot is emptied before the machine is switched off, so code that runs during the
  // switch-off already finds it empty. An empty slot yields null.
  auto old = std::exchange(slot, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}
template <class M>
void dropMachine(Vorn::Ptr<M> &slot) {
  // The returned pointer is discarded, which gives up the reference the slot held.
  takeMachine(slot);
}
// Reuse-or-replace: a machine whose inputs are the given objects stays (a control block is
// handed to it); otherwise the new one takes the slot and the old one is switched off.
template <class M, class Same, class Make>
Vorn::Ptr<M> keepOrReplace(Vorn::Ptr<M> &slot, Same &&same, Make &&make) {
  // The predicate may do more than compare: some callers pass the new control block to the machine
  // in it. It is called only for an occupied slot.
  if (slot && same(*slot)) return slot;
  // The replacement is made while the old machine is still running, so there is an overlap but no
  // gap in which a change would go unnoticed. If making it throws, the slot keeps the old machine.
  auto fresh = make();
  dropMachine(slot);
  slot = fresh;
  return fresh;
}
// The control block of the glue's dataflow machines: no scheduler, no ring handle, the default
// trace handle, the machine's own synchronous default.
Quorx::SmControl controlOf(Tumo::TaskPriority priority) {
  Quorx::SmControl c;
  c.priority = priority;
  return c;
}

}  // namespace

MiraGlueService::MiraGlueService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)) {
  // The LAG machines come first (from the configuration), then everything else.
  configIs(this->localStatus() ? this->localStatus()->config() : nullptr);
  // Runs the LAG choice a second time when there is a configuration. The inputs are unchanged by
  // then, so the machines made through configIs are kept. Without a configuration, configIs
  // returns early and this is the first run.
  handleInitialized();
}

MiraGlueService::~MiraGlueService() {
  // Notifications go off and the configuration is detached before the slots are emptied; a
  // configuration change arriving in between could otherwise put a new LAG machine into a slot.
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  notifierIs(nullptr);
  dropMachine(globalDirtyIpv4DemuxSm_);
  dropMachine(globalDirtyIpv6DemuxSm_);
  dropMachine(ipv4DirtyDemuxSm_);
  dropMachine(ipv6DirtyDemuxSm_);
  dropMachine(mrouteTableInitSm_);
  // The two tunnel machines are held as erased references, so they have their own removal methods
  // instead of going through dropMachine.
  tunnelConfigReviewSmDel();
  tunnelPolicySmDel();
  dropMachine(tunnelPolicyChangeSm_);
  dropMachine(configuredLagMembersSm_);
  dropMachine(lagExpansionChangeSm_);
  dropMachine(ethLagIntfStatusDirChangeSm_);
  dropMachine(lagHandleRedundancyChangeSm_);
}

void MiraGlueService::configIs(Vorn::Ptr<MiraConfig> config) {
  // Setting the same object again does nothing, so the machines are not touched.
  if (config == config_) return;
  config_ = std::move(config);
  // Subscribes before the flag is evaluated, so that a later change of the flag arrives through
  // onAttribute.
  notifierIs(config_.get());
  if (config_ && !isZombie()) handleConfiguredLagMembers();
}

// Detaches and hands back the configuration but leaves the slots as they are.
Vorn::Ptr<MiraConfig> MiraGlueService::configDel() {
  notifierIs(nullptr);
  return std::exchange(config_, nullptr);
}

void MiraGlueService::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  // During teardown no machine may be created any more.
  if (isZombie()) return;
  if (attr == MiraConfig::attrConfiguredLagMembersInOifSet_) handleConfiguredLagMembers();
}

// Collects the inputs for one address family. Any missing parent object turns into a null field
// instead of an error, and demuxIs decides which nulls are acceptable.
DirtyChangeDemuxSm::Inputs MiraGlueService::demuxInputs(Vorn::PtrConst<DirtyChangeSet> input,
                                                        Nivo::AddressFamily af) const {
  auto const afStatus = localStatus() ? localStatus()->afStatus(af) : nullptr;
  auto const afMountOf = mount() ? mount()->afMount(af) : nullptr;
  return {std::move(input), config_ ? config_->intfVlanIdTable() : nullptr,
          mount() ? mount()->l3IntfStatusDir() : nullptr, afMountOf ? afMountOf->vrfLeakConfig() : nullptr,
          afStatus ? afStatus->dirtyChangeSetRootIs() : nullptr};
}

Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::demuxIs(Vorn::Ptr<DirtyChangeDemuxSm> &slot,
                                                       DirtyChangeDemuxSm::Inputs const &in) {
  // Compares all five inputs by identity, the leak configuration included, so a leak configuration
  // that appears later leads to a new demultiplexer.
  if (slot && slot->inputs() == in) return slot;
  // A demultiplexer needs its tables and its output root; without them it is not created.
  if (!in.input || !in.intfVlanIdTable || !in.l3IntfStatusDir || !in.outputChangeRoot) {
    DTRACE(glueTrace(), 1, "DirtyChangeDemuxSm not created: an input is missing");
    // A missing input also removes a machine that ran before, since it was built on inputs that no
    // longer match.
    dropMachine(slot);
    return nullptr;
  }
  // The new machine is already active when the old one is dropped, the same order as in
  // keepOrReplace.
  auto fresh = DirtyChangeDemuxSm::DirtyChangeDemuxSmIs(in.input, in.intfVlanIdTable, in.l3IntfStatusDir, in.vrfLeakCtx,
                                                        in.outputChangeRoot);
  dropMachine(slot);
  slot = fresh;
  return fresh;
}

Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::globalDirtyIpv4DemuxSmIs(DirtyChangeDemuxSm::Inputs const &in) {
  return demuxIs(globalDirtyIpv4DemuxSm_, in);
}
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::globalDirtyIpv6DemuxSmIs(DirtyChangeDemuxSm::Inputs const &in) {
  return demuxIs(globalDirtyIpv6DemuxSm_, in);
}
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::ipv4DirtyDemuxSmIs(DirtyChangeDemuxSm::Inputs const &in) {
  return demuxIs(ipv4DirtyDemuxSm_, in);
}
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::ipv6DirtyDemuxSmIs(DirtyChangeDemuxSm::Inputs const &in) {
  return demuxIs(ipv6DirtyDemuxSm_, in);
}
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::globalDirtyIpv4DemuxSmDel() {
  return takeMachine(globalDirtyIpv4DemuxSm_);
}
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::globalDirtyIpv6DemuxSmDel() {
  return takeMachine(globalDirtyIpv6DemuxSm_);
}
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::ipv4DirtyDemuxSmDel() { return takeMachine(ipv4DirtyDemuxSm_); }
Vorn::Ptr<DirtyChangeDemuxSm> MiraGlueService::ipv6DirtyDemuxSmDel() { return takeMachine(ipv6DirtyDemuxSm_); }

Vorn::Ptr<MrouteTableInitSm> MiraGlueService::mrouteTableInitSmIs(
    Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable, Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
    Vorn::Ptr<MrouteReloadStatus> const &reloadStatus, Quorx::SmControl const &control) {
  // A reference to the slot, so the assignment below stores the new machine in the member itself.
  auto &m = mrouteTableInitSm_;
  if (m && m->ipv4MrouteTable() == ipv4MrouteTable.get() && m->ipv6MrouteTable() == ipv6MrouteTable.get() &&
      m->reloadStatus() == reloadStatus.get()) {
    // The tables and the status match but the control block may differ, so the kept machine is
    // given the new one.
    m->quorrControlIs(control);
    return m;
  }
  auto fresh = MrouteTableInitSm::MrouteTableInitSmIs(ipv4MrouteTable, ipv6MrouteTable, reloadStatus, control);
  dropMachine(m);
  m = fresh;
  return fresh;
}
Vorn::Ptr<MrouteTableInitSm> MiraGlueService::mrouteTableInitSmDel() { return takeMachine(mrouteTableInitSm_); }

Vorn::Ptr<McastTunnelPolicyChangeSm> MiraGlueService::tunnelPolicyChangeSmIs(
    Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> const &policy, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  return keepOrReplace(
      tunnelPolicyChangeSm_,
      [&](McastTunnelPolicyChangeSm const &m) {
        return m.mcastTunnelPolicy() == policy.get() && m.dirtyChangeSet() == changeSet;
      },
      [&] { return McastTunnelPolicyChangeSm::McastTunnelPolicyChangeSmIs(policy, changeSet); });
}

Vorn::Ptr<ConfiguredLagMemberSm> MiraGlueService::configuredLagMembersSmIs(
    Vorn::PtrConst<Lag::Config> const &lagConfig, Vorn::PtrConst<Interface::EthIntfStatusDir> const &ethIntfStatusDir,
    Vorn::Ptr<LagExpansion> const &status, Quorx::SmControl const &control) {
  return keepOrReplace(
      configuredLagMembersSm_,
      [&](ConfiguredLagMemberSm &m) {
        // The control block is handed over only once all inputs match; a machine about to be
        // replaced does not receive it.
        if (m.lagConfig() != lagConfig || m.ethIntfStatusDir() != ethIntfStatusDir || m.status() != status)
          return false;
        m.quorrControlIs(control);
        return true;
      },
      [&] { return ConfiguredLagMemberSm::ConfiguredLagMemberSmIs(lagConfig, ethIntfStatusDir, status, control); });
}

Vorn::Ptr<LagExpansionChangeSm> MiraGlueService::lagExpansionChangeSmIs(Vorn::PtrConst<LagExpansion> const &lagExpansion,
                                                                        Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  return keepOrReplace(
      lagExpansionChangeSm_,
      [&](LagExpansionChangeSm const &m) {
        return m.lagExpansion() == lagExpansion.get() && m.dirtyChangeSet() == changeSet;
      },
      [&] { return LagExpansionChangeSm::LagExpansionChangeSmIs(lagExpansion, changeSet); });
}

Vorn::Ptr<Bridging::EthLagIntfStatusDirChangeSm> MiraGlueService::ethLagIntfStatusDirChangeSmIs(
    Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &lagStatusDir, Vorn::Ptr<DirtyChangeSet> const &changeSet,
    Quorx::SmControl const &control) {
  return keepOrReplace(
      ethLagIntfStatusDirChangeSm_,
      [&](Bridging::EthLagIntfStatusDirChangeSm &m) {
        // Both inputs must match before the control block is passed on, as for the configured LAG
        // members.
        if (m.lagIntfStatusDir() != lagStatusDir || m.changeSet() != changeSet) return false;
        m.quorrControlIs(control);
        return true;
      },
      [&] {
        return Bridging::EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(lagStatusDir, changeSet, control);
      });
}

Vorn::Ptr<LagHandleRedundancyChangeSm> MiraGlueService::lagHandleRedundancyChangeSmIs(
    Vorn::PtrConst<Redundancy::RedundancyConfig> const &config, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  return keepOrReplace(
      lagHandleRedundancyChangeSm_,
      [&](LagHandleRedundancyChangeSm const &m) {
        return m.redundancyConfig() == config.get() && m.dirtyChangeSet() == changeSet;
      },
      [&] { return LagHandleRedundancyChangeSm::LagHandleRedundancyChangeSmIs(config, changeSet); });
}

Vorn::Ptr<Vorn::Node> MiraGlueService::tunnelConfigReviewSmDel() {
  // Follows the order of takeMachine: empty the member first, then switch the machine off. The
  // node is returned so that the caller can hold on to it.
  ErasedRef const old = std::exchange(tunnelConfigReviewSm_, {});
  old.hasNotificationActiveIs(false);
  return old.node();
}

// The creator decides between keeping and replacing, unlike the other slots: it receives the
// current reference and signals that the machine stays by returning an equal one.
ErasedRef const &MiraGlueService::tunnelPolicySmIs(Quorx::SmControl const &control) {
  // Without a creator, a mount or a local status the current reference is returned unchanged,
  // whether it is set or empty.
  if (!tunnelPolicySmCreator_ || !mount() || !localStatus()) return tunnelPolicySm_;
  ErasedRef fresh = tunnelPolicySmCreator_(tunnelPolicySm_, *mount(), *localStatus(), control);
  if (fresh == tunnelPolicySm_) return tunnelPolicySm_;
  if (!fresh) DTRACE(glueTrace(), 1, "McastTunnelPolicySm not created: an input is missing");
  // An empty result reaches this point too; the old machine is then removed and the slot stays
  // empty.
  tunnelPolicySmDel();
  tunnelPolicySm_ = std::move(fresh);
  return tunnelPolicySm_;
}

Vorn::Ptr<Vorn::Node> MiraGlueService::tunnelPolicySmDel() {
  ErasedRef const old = std::exchange(tunnelPolicySm_, {});
  old.hasNotificationActiveIs(false);
  return old.node();
}

Vorn::Ptr<McastTunnelPolicyChangeSm> MiraGlueService::tunnelPolicyChangeSmDel() {
  return takeMachine(tunnelPolicyChangeSm_);
}
Vorn::Ptr<ConfiguredLagMemberSm> MiraGlueService::configuredLagMembersSmDel() {
  return takeMachine(configuredLagMembersSm_);
}
Vorn::Ptr<LagExpansionChangeSm> MiraGlueService::lagExpansionChangeSmDel() { return takeMachine(lagExpansionChangeSm_); }
Vorn::Ptr<Bridging::EthLagIntfStatusDirChangeSm> MiraGlueService::ethLagIntfStatusDirChangeSmDel() {
  return takeMachine(ethLagIntfStatusDirChangeSm_);
}
Vorn::Ptr<LagHandleRedundancyChangeSm> MiraGlueService::lagHandleRedundancyChangeSmDel() {
  return takeMachine(lagHandleRedundancyChangeSm_);
}

void MiraGlueService::handleInitialized() {
  DTRACE(glueTrace(), 8, "handleInitialized");
  Vorn::Ptr<LocalStatus> const &ls = localStatus();
  // Null without a local status; demuxIs then creates no demultiplexer for the global set.
  Vorn::PtrConst<DirtyChangeSet> const global = ls ? ls->dirtyChangeSet() : nullptr;
  auto const v4 = ipv4LocalStatus();
  auto const v6 = ipv6LocalStatus();
  // Both families listen to the same global set, so one global change reaches the IPv4 root and
  // the IPv6 root. The next two demultiplexers each take one family's own set and feed only that
  // family's root.
  globalDirtyIpv4DemuxSmIs(demuxInputs(global, Nivo::AddressFamily::ipv4));
  globalDirtyIpv6DemuxSmIs(demuxInputs(global, Nivo::AddressFamily::ipv6));
  ipv4DirtyDemuxSmIs(demuxInputs(v4 ? v4->afDirtySetIs() : nullptr, Nivo::AddressFamily::ipv4));
  ipv6DirtyDemuxSmIs(demuxInputs(v6 ? v6->afDirtySetIs() : nullptr, Nivo::AddressFamily::ipv6));
  // Created only into an empty slot. A second run leaves an existing machine alone without
  // comparing its inputs, which the other slots do.
  if (ls && mount() && tunnelConfigReviewCreator_ && !tunnelConfigReviewSm_)
    tunnelConfigReviewSm_ = tunnelConfigReviewCreator_(ls, mount()->tunnelConfigDirColl(), mount()->mvpnTunnelStatusDir(),
                                                       ls->schedulerRoot());
  // The policy change reactor comes before
  // the policy machine (which follows it once the overlay builds it), so that the VLANs the first
  // policy allows reach the VRF change sets.
  if (ls) tunnelPolicyChangeSmIs(ls->mcastTunnelPolicy(), ls->dirtyChangeSet());
  tunnelPolicySmIs(controlOf(3));
  // Must come after configIs has stored the configuration, as a missing configuration counts as
  // the flag being off.
  handleConfiguredLagMembers();
  bool const lagSso = Toggle::enabled("GorvaneLagSso", "Mroute.json");
  // With the toggle off the slot is not touched. Creating this reactor marks all VLANs once if a
  // redundancy configuration is present.
  if (lagSso && ls && mount()) lagHandleRedundancyChangeSmIs(mount()->redundancyConfig(), ls->dirtyChangeSet());
  // One machine serves both tables, so it needs both address families' status.
  if (v4 && v6 && ls)
    mrouteTableInitSmIs(v4->mrouteTableColl(), v6->mrouteTableColl(), ls->reloadStatusIs(), controlOf(4));
  initialized_ = true;
}

// Switches between two sources of LAG changes. With the flag on, the configured-member machine and
// the expansion reactor run and the LAG status reactor is dropped; with the flag off it is the
// other way round, and the status reactor additionally depends on a toggle.
void MiraGlueService::handleConfiguredLagMembers() {
  bool const on = config_ && config_->configuredLagMembersInOifSet();
  DTRACE(glueTrace(), 8, "handleConfiguredLagMembers configuredLagMembersInOifSet: {}", on);
  Vorn::Ptr<LocalStatus> const &ls = localStatus();
  Vorn::Ptr<MiraMount> const &m = mount();
  if (on) {
    // The new machines come before the old one goes, so no LAG change falls between them.
    if (ls && m && m->lagConfigDir() && m->ethIntfStatusDir() && ls->lagExpansion())
      configuredLagMembersSmIs(m->lagConfigDir(), m->ethIntfStatusDir(), ls->lagExpansion(), controlOf(3));
    // Watches the same expansion object that the configured-member machine is given above. LAGs
    // already in it are marked when the reactor is created, and later ones arrive as
    // notifications.
    if (ls && ls->lagExpansion()) lagExpansionChangeSmIs(ls->lagExpansion(), ls->dirtyChangeSet());
    dropMachine(ethLagIntfStatusDirChangeSm_);
    return;
  }
  // In this direction the old machines go first, before the toggle and the inputs for the
  // replacement are checked. If any of those is missing, no new LAG machine is created.
  dropMachine(configuredLagMembersSm_);
  dropMachine(lagExpansionChangeSm_);
  bool const groupReview = Toggle::enabled("McastGroupProgrammerReview", "Mroute.json");
  if (groupReview && ls && m && m->lagStatusDir() && ls->dirtyChangeSet())
    ethLagIntfStatusDirChangeSmIs(m->lagStatusDir(), ls->dirtyChangeSet(), controlOf(3));
}

void MiraGlueService::cascadeNotificationActive(bool on) {
  // The list holds pointers to the slots, so no references are copied, and empty slots are
  // skipped.
  for (auto const *m : {&globalDirtyIpv4DemuxSm_, &globalDirtyIpv6DemuxSm_, &ipv4DirtyDemuxSm_, &ipv6DirtyDemuxSm_})
    if (*m) (*m)->hasNotificationActiveIs(on);
  if (mrouteTableInitSm_) mrouteTableInitSm_->hasNotificationActiveIs(on);
  // The erased references are called without an emptiness test, as in their removal methods.
  tunnelConfigReviewSm_.hasNotificationActiveIs(on);
  if (tunnelPolicyChangeSm_) tunnelPolicyChangeSm_->hasNotificationActiveIs(on);
  tunnelPolicySm_.hasNotificationActiveIs(on);
  if (configuredLagMembersSm_) configuredLagMembersSm_->hasNotificationActiveIs(on);
  if (lagExpansionChangeSm_) lagExpansionChangeSm_->hasNotificationActiveIs(on);
  if (ethLagIntfStatusDirChangeSm_) ethLagIntfStatusDirChangeSm_->hasNotificationActiveIs(on);
  if (lagHandleRedundancyChangeSm_) lagHandleRedundancyChangeSm_->hasNotificationActiveIs(on);
}

}  // namespace Fanorel
