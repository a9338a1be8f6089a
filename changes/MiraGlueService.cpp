#include "changes/MiraGlueService.h"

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
  auto old = std::exchange(slot, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}
template <class M>
void dropMachine(Vorn::Ptr<M> &slot) {
  takeMachine(slot);
}

}  // namespace

MiraGlueService::MiraGlueService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)) {
  // The LAG machines come first (from the configuration), then everything else.
  configIs(this->localStatus() ? this->localStatus()->config() : nullptr);
  handleInitialized();
}

MiraGlueService::~MiraGlueService() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  notifierIs(nullptr);
  dropMachine(globalDirtyIpv4DemuxSm_);
  dropMachine(globalDirtyIpv6DemuxSm_);
  dropMachine(ipv4DirtyDemuxSm_);
  dropMachine(ipv6DirtyDemuxSm_);
  dropMachine(mrouteTableInitSm_);
}

void MiraGlueService::configIs(Vorn::Ptr<MiraConfig> config) {
  if (config == config_) return;
  config_ = std::move(config);
  notifierIs(config_.get());
  if (config_ && !isZombie()) handleConfiguredLagMembers();
}

Vorn::Ptr<MiraConfig> MiraGlueService::configDel() {
  notifierIs(nullptr);
  return std::exchange(config_, nullptr);
}

void MiraGlueService::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  if (attr == MiraConfig::attrConfiguredLagMembersInOifSet_) handleConfiguredLagMembers();
}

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
  if (slot && slot->inputs() == in) return slot;
  // A demultiplexer needs its tables and its output root; without them it is not created.
  if (!in.input || !in.intfVlanIdTable || !in.l3IntfStatusDir || !in.outputChangeRoot) {
    DTRACE(glueTrace(), 1, "DirtyChangeDemuxSm not created: an input is missing");
    dropMachine(slot);
    return nullptr;
  }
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
  auto &m = mrouteTableInitSm_;
  if (m && m->ipv4MrouteTable() == ipv4MrouteTable.get() && m->ipv6MrouteTable() == ipv6MrouteTable.get() &&
      m->reloadStatus() == reloadStatus.get()) {
    m->quorrControlIs(control);
    return m;
  }
  auto fresh = MrouteTableInitSm::MrouteTableInitSmIs(ipv4MrouteTable, ipv6MrouteTable, reloadStatus, control);
  dropMachine(m);
  m = fresh;
  return fresh;
}
Vorn::Ptr<MrouteTableInitSm> MiraGlueService::mrouteTableInitSmDel() { return takeMachine(mrouteTableInitSm_); }

void MiraGlueService::handleInitialized() {
  DTRACE(glueTrace(), 8, "handleInitialized");
  Vorn::Ptr<LocalStatus> const &ls = localStatus();
  Vorn::PtrConst<DirtyChangeSet> const global = ls ? ls->dirtyChangeSet() : nullptr;
  auto const v4 = ipv4LocalStatus();
  auto const v6 = ipv6LocalStatus();
  globalDirtyIpv4DemuxSmIs(demuxInputs(global, Nivo::AddressFamily::ipv4));
  globalDirtyIpv6DemuxSmIs(demuxInputs(global, Nivo::AddressFamily::ipv6));
  ipv4DirtyDemuxSmIs(demuxInputs(v4 ? v4->afDirtySetIs() : nullptr, Nivo::AddressFamily::ipv4));
  ipv6DirtyDemuxSmIs(demuxInputs(v6 ? v6->afDirtySetIs() : nullptr, Nivo::AddressFamily::ipv6));
  // Here follow the tunnel configuration reviewer, the tunnel policy change reactor and the tunnel
  // policy machine, once the tunnel and overlay change tracking is built.
  handleConfiguredLagMembers();
  // Here follows the LAG redundancy change reactor (toggle "GorvaneLagSso").
  Quorx::SmControl control;
  control.priority = 4;
  if (v4 && v6 && ls) mrouteTableInitSmIs(v4->mrouteTableColl(), v6->mrouteTableColl(), ls->reloadStatusIs(), control);
  initialized_ = true;
}

void MiraGlueService::handleConfiguredLagMembers() {
  // The configured-member and LAG-expansion machines (switch on) or the LAG interface status
  // machine (switch off, toggle "McastGroupProgrammerReview") take their places here once the
  // LAG change tracking is built; nothing else depends on the switch.
  DTRACE(glueTrace(), 8, "handleConfiguredLagMembers configuredLagMembersInOifSet: {}",
         config_ && config_->configuredLagMembersInOifSet());
}

void MiraGlueService::cascadeNotificationActive(bool on) {
  for (auto const *m : {&globalDirtyIpv4DemuxSm_, &globalDirtyIpv6DemuxSm_, &ipv4DirtyDemuxSm_, &ipv6DirtyDemuxSm_})
    if (*m) (*m)->hasNotificationActiveIs(on);
  if (mrouteTableInitSm_) mrouteTableInitSm_->hasNotificationActiveIs(on);
}

}  // namespace Fanorel
