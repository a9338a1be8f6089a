/*
 * Builds the VXLAN and EVPN machines of one address family on its mounted inputs and local state,
 * then switches and releases them as a group. The constructor resolves the per-family objects and
 * runs handleInitialized, which checks a machine's inputs with inputsPresent before calling its
 * setter. The setters share machineIs, which keeps or replaces the machine in a field by comparing
 * inputs. The machines meet through shared objects, such as the family's dirty set and the tunnel
 * VLAN-group local status. Create containers through VxlanOverlayAfContainerIs, because the
 * constructor alone leaves the container's own switch off.
 */
#include "overlay/VxlanOverlayAfContainer.h"

#include <fmt/format.h>

#include <initializer_list>
#include <utility>

namespace Fanorel {

namespace {
// A present machine built on the same inputs stays; otherwise the creator (which switches the new
// machine on) builds one in its place and the old one is switched off and released.
template <class M, class Same, class Make>
Vorn::Ptr<M> machineIs(Vorn::Ptr<M> &field, Same &&same, Make &&make) {
  // The predicate may do more than compare: for the dataflow machines it also hands the new
  // control block to a machine that is kept.
  if (field && same(*field)) return field;
  // Building comes before the field is touched, so if the creator throws, the present machine
  // stays in place and switched on.
  Vorn::Ptr<M> fresh = make();
  // The field already holds the new machine when the old one is switched off, so code that runs
  // during the switch-off and reads the accessor finds the replacement. For a moment both machines
  // are on.
  if (auto old = std::exchange(field, fresh)) old->hasNotificationActiveIs(false);
  return fresh;
}
}  // namespace

// The handle is looked up on the first call and then reused. Being static, this can already be
// called from the constructor's initializer list, where drops_ needs it.
Vorn::DebugHandle const *VxlanOverlayAfContainer::trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("McastService::Vxlan");
  return h;
}

// Sets the priority and leaves the other fields at their defaults. handleInitialized passes the
// result to pimTunnelGroupSm and miraEvpnSbdVlanMappingSm, the two setters here that take a
// control block.
Quorx::SmControl VxlanOverlayAfContainer::defaultControl() {
  Quorx::SmControl c;
  c.priority = 3;
  return c;
}

// The fields have different types, so the callback must be generic (auto &field). A machine added
// to the class has to be listed here too, otherwise hasNotificationActiveIs skips it and the
// destructor neither switches it off nor traces it. The position in the list is the order of
// switching and of teardown.
template <class F>
void VxlanOverlayAfContainer::forEachMachine(F &&f) {
  f("ipTunnelGroupToVlanSm", ipTunnelGroupToVlanSm_);
  f("ipTunnelUnderlayToOverlaySm", ipTunnelUnderlayToOverlaySm_);
  f("pimTunnelGroupSm", pimTunnelGroupSm_);
  f("pimMiraUnderlaySm", pimMiraUnderlaySm_);
  f("miraEvpnProxySm", miraEvpnProxySm_);
  f("miraEvpnDfChangeSm", miraEvpnDfChangeSm_);
  f("miraEvpnTunnelMappingSm", miraEvpnTunnelMappingSm_);
  f("miraEvpnTunnelMappingSmRemoteDomain", miraEvpnTunnelMappingSmRemoteDomain_);
  f("miraEvpnSbdVlanMappingSm", miraEvpnSbdVlanMappingSm_);
}

// A null mount or local status is accepted: the matching per-family pointer becomes null and the
// machines that need it are counted as drops. With no mount but complete local state,
// miraEvpnProxySm alone is built and the other eight are dropped.
VxlanOverlayAfContainer::VxlanOverlayAfContainer(Nivo::AddressFamily af, Vorn::Ptr<MiraMount> mount,
                                                 Vorn::Ptr<LocalStatus> localStatus)
    : af_(af), mount_(std::move(mount)), localStatus_(std::move(localStatus)), drops_(trace()) {
  afMount_ = mount_ ? mount_->afMount(af_) : nullptr;
  afLocal_ = localStatus_ ? localStatus_->afStatus(af_) : nullptr;
  // Runs last because it reads both per-family pointers and may record drops in drops_.
  handleInitialized();
}

// Machines go before the inputs they were built on, and the per-family objects before the mount
// and local status they were obtained from.
VxlanOverlayAfContainer::~VxlanOverlayAfContainer() {
  // Does nothing if the container is already off, which is why the loop below switches off each
  // present machine again before releasing it.
  hasNotificationActiveIs(false);
  zombie_ = true;
  forEachMachine([](char const *name, auto &field) {
    // Emptying the field first means that code running during the switch-off sees no machine
    // rather than one being torn down.
    if (auto old = std::exchange(field, nullptr)) {
      old->hasNotificationActiveIs(false);
      old.reset();
      DTRACE(trace(), 9, "~VxlanOverlayAfContainer: released {}", name);
    }
  });
  afLocal_.reset();
  afMount_.reset();
  localStatus_.reset();
  mount_.reset();
}

// The constructor builds the machines while active_ is still false; switching on afterwards sets
// the flag and passes the state to the machines present.
Vorn::Ptr<VxlanOverlayAfContainer> VxlanOverlayAfContainer::VxlanOverlayAfContainerIs(
    Nivo::AddressFamily af, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
  auto c = Vorn::make<VxlanOverlayAfContainer>(af, std::move(mount), std::move(localStatus));
  c->hasNotificationActiveIs(true);
  return c;
}

void VxlanOverlayAfContainer::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  // Switching a machine can run other code that gives up its reference to this container, so one
  // is held until the loop ends.
  Vorn::Hold keep(this);
  // Set before the loop, so a nested call with the same value returns at once instead of walking
  // the machines again.
  active_ = on;
  forEachMachine([on](char const *, auto &field) {
    // The local copy keeps the machine alive through the call even if its field is replaced or
    // cleared meanwhile.
    if (auto const m = field) m->hasNotificationActiveIs(on);
  });
}

// The caller works out the presence flags, so this only walks them in the order listed and stops
// at the first absent one. A machine therefore costs one drop however many inputs it lacks, and
// the message names the first: with both inputs of ipTunnelGroupToVlanSm missing, it reports
// localIpTunnelVlanGroupStatus.
bool VxlanOverlayAfContainer::inputsPresent(char const *machine,
                                            std::initializer_list<std::pair<char const *, bool>> inputs) {
  for (auto const &[name, present] : inputs) {
    if (present) continue;
    drops_.drop("machine", fmt::format("{} of {} not created: no {}", machine, Nivo::stringValue(af_), name));
    return false;
  }
  return true;
}

void VxlanOverlayAfContainer::handleInitialized() {
  DTRACE(trace(), 8, "handleInitialized({})", af_);
  // Borrowed pointers: afMount_ and afLocal_ keep the objects alive for the whole pass.
  MiraAfMount const *m = afMount_.get();
  LocalAfStatus const *l = afLocal_.get();
  // Fetched once and passed on to several setters, so the machines work on the same objects. The
  // first two machines get this status writable, while pimMiraUnderlaySm takes it as const.
  auto const tunnelVlanGrpLocalStatus = l ? l->tunnelVlanGrpLocalStatus() : nullptr;
  auto const afDirtySet = l ? l->afDirtySet() : nullptr;

  // The flags are computed as m && ..., so a true result also proves that m is not null and the
  // setter call may dereference it. The blocks below rely on the same pattern for m, l and mount_.
  if (inputsPresent("ipTunnelGroupToVlanSm", {{"localIpTunnelVlanGroupStatus", m && m->localIpTunnelVlanGroupStatus()},
                                              {"tunnelVlanGrpLocalStatus", tunnelVlanGrpLocalStatus != nullptr}}))
    ipTunnelGroupToVlanSmIs(m->localIpTunnelVlanGroupStatus(), tunnelVlanGrpLocalStatus);
  if (inputsPresent("ipTunnelUnderlayToOverlaySm", {{"ipTunnelForwardingStatus", m && m->ipTunnelForwardingStatus()},
                                                    {"tunnelVlanGrpLocalStatus", tunnelVlanGrpLocalStatus != nullptr}}))
    ipTunnelUnderlayToOverlaySmIs(m->ipTunnelForwardingStatus(), tunnelVlanGrpLocalStatus);
  // One machine covers both domains, so a missing remote-domain status also leaves the local
  // domain without it.
  if (inputsPresent("pimTunnelGroupSm",
                    {{"localIpTunnelVlanGroupStatus", m && m->localIpTunnelVlanGroupStatus()},
                     {"ipTunnelForwardingStatus", m && m->ipTunnelForwardingStatus()},
                     {"remoteIpTunnelVlanGroupStatus", m && m->remoteIpTunnelVlanGroupStatus()},
                     {"ipTunnelForwardingStatusRemoteDomain", m && m->ipTunnelForwardingStatusRemoteDomain()},
                     {"overlayEncapGroupUse", l && l->overlayEncapGroupUse()}}))
    pimTunnelGroupSmIs(m->localIpTunnelVlanGroupStatus(), m->ipTunnelForwardingStatus(),
                       m->remoteIpTunnelVlanGroupStatus(), m->ipTunnelForwardingStatusRemoteDomain(),
                       l->overlayEncapGroupUse(), defaultControl());
  // The revisions belong to the address family, but the change set comes from localStatus_ itself,
  // not from afLocal_ as afDirtySet does.
  auto const revisions = l ? l->vxlanMcastTunnelToRevisionColl() : nullptr;
  auto const changeSet = localStatus_ ? localStatus_->dirtyChangeSet() : nullptr;
  // The proxy status is required here, whereas miraEvpnProxySm below accepts a null one.
  if (inputsPresent("pimMiraUnderlaySm", {{"tunnelStatusDirColl", mount_ && mount_->tunnelStatusDirColl()},
                                          {"vxlanEnabledStatus", mount_ && mount_->vxlanEnabledStatus()},
                                          {"vxlanMcastTunnelToRevisionColl", revisions != nullptr},
                                          {"tunnelVlanGrpLocalStatus", tunnelVlanGrpLocalStatus != nullptr},
                                          {"evpnGmpProxyStatus", m && m->evpnGmpProxyStatus()},
                                          {"dirtyChangeSet", changeSet != nullptr}}))
    pimMiraUnderlaySmIs(mount_->tunnelStatusDirColl(), mount_->vxlanEnabledStatus(), revisions,
                        tunnelVlanGrpLocalStatus, m->evpnGmpProxyStatus(), changeSet);
  // Without a proxy status the proxy tracker follows nothing; it needs only its change set.
  if (inputsPresent("miraEvpnProxySm", {{"afDirtySet", afDirtySet != nullptr}}))
    miraEvpnProxySmIs(m ? m->evpnGmpProxyStatus() : nullptr, afDirtySet);
  // A present afDirtySet implies a non-null afLocal_, which in turn implies a non-null
  // localStatus_, so the block may dereference localStatus_ without its own check. The EVPN status
  // is not among the required inputs and may be passed as null.
  if (inputsPresent("miraEvpnDfChangeSm",
                    {{"snoopingStatus", m && m->snoopingStatus()}, {"afDirtySet", afDirtySet != nullptr}})) {
    auto const &config = localStatus_->config();
    // Without a configuration the publish flag is false.
    miraEvpnDfChangeSmIs(af_, mount_ ? mount_->evpnStatus() : nullptr, m->snoopingStatus(), afDirtySet,
                         localStatus_->schedulerRoot(), config && config->hwProgrammerPublishVxlanFilteredOifSet());
  }
  if (inputsPresent("miraEvpnTunnelMappingSm",
                    {{"ipTunnelForwardingStatus", m && m->ipTunnelForwardingStatus()},
                     {"afDirtySet", afDirtySet != nullptr}}))
    miraEvpnTunnelMappingSmIs(m->ipTunnelForwardingStatus(), afDirtySet);
  // A second instance of the same machine type, fed from the remote domain but marking the same
  // family dirty set as the local one.
  if (inputsPresent("miraEvpnTunnelMappingSmRemoteDomain",
                    {{"ipTunnelForwardingStatusRemoteDomain", m && m->ipTunnelForwardingStatusRemoteDomain()},
                     {"afDirtySet", afDirtySet != nullptr}}))
    miraEvpnTunnelMappingSmRemoteDomainIs(m->ipTunnelForwardingStatusRemoteDomain(), afDirtySet);
  if (inputsPresent("miraEvpnSbdVlanMappingSm",
                    {{"irbStatus", m && m->irbStatus()}, {"afDirtySet", afDirtySet != nullptr}}))
    miraEvpnSbdVlanMappingSmIs(m->irbStatus(), afDirtySet, defaultControl());
  // Says that the build pass has finished, not that all machines exist; drops() tells how many
  // were left out.
  initialized_ = true;
}

// ---- the machine setters ----

Vorn::Ptr<VxlanOverlayAfContainer::IpTunnelGroupToVlanSm> VxlanOverlayAfContainer::ipTunnelGroupToVlanSmIs(
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &status,
    Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> const &localStatus) {
  // The comparison is between the objects referred to, not their contents: a change inside the
  // same status object is the machine's own business and causes no rebuild.
  return machineIs(
      ipTunnelGroupToVlanSm_,
      [&](IpTunnelGroupToVlanSm const &sm) { return sm.status() == status && sm.localStatus() == localStatus; },
      [&] { return IpTunnelGroupToVlanSm::IpTunnelGroupToVlanSmIs(status, localStatus); });
}

Vorn::Ptr<VxlanOverlayAfContainer::IpTunnelUnderlayToOverlaySm> VxlanOverlayAfContainer::ipTunnelUnderlayToOverlaySmIs(
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &status,
    Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> const &localStatus) {
  return machineIs(
      ipTunnelUnderlayToOverlaySm_,
      [&](IpTunnelUnderlayToOverlaySm const &sm) { return sm.status() == status && sm.localStatus() == localStatus; },
      [&] { return IpTunnelUnderlayToOverlaySm::IpTunnelUnderlayToOverlaySmIs(status, localStatus); });
}

Vorn::Ptr<PimTunnelGroupSm> VxlanOverlayAfContainer::pimTunnelGroupSmIs(
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelLocalDomainStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingLocalDomainStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelRemoteDomainStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingRemoteDomainStatus,
    Vorn::Ptr<EncapGroupStatus> const &groupStatus, Quorx::SmControl const &control) {
  // The predicate takes the machine by non-const reference because it may update its control
  // block.
  return machineIs(
      pimTunnelGroupSm_,
      [&](PimTunnelGroupSm &sm) {
        bool const same = sm.tunnelLocalDomainStatus() == tunnelLocalDomainStatus &&
                          sm.tunnelForwardingLocalDomainStatus() == tunnelForwardingLocalDomainStatus &&
                          sm.tunnelRemoteDomainStatus() == tunnelRemoteDomainStatus &&
                          sm.tunnelForwardingRemoteDomainStatus() == tunnelForwardingRemoteDomainStatus &&
                          sm.groupStatus() == groupStatus;
        // Applied only after all five inputs match, so a machine about to be replaced is not
        // reconfigured first. A new machine gets the control through its creator instead.
        if (same) sm.quorrControlIs(control);
        return same;
      },
      [&] {
        return PimTunnelGroupSm::PimTunnelGroupSmIs(tunnelLocalDomainStatus, tunnelForwardingLocalDomainStatus,
                                                    tunnelRemoteDomainStatus, tunnelForwardingRemoteDomainStatus,
                                                    groupStatus, control);
      });
}

Vorn::Ptr<PimMiraUnderlaySm> VxlanOverlayAfContainer::pimMiraUnderlaySmIs(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
    Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus,
    Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> const &hwTunnelRevision,
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupLocalStatus> const &tunnelVlanGrpLocalStatus,
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &gmpProxyStatus,
    Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) {
  return machineIs(
      pimMiraUnderlaySm_,
      [&](PimMiraUnderlaySm const &sm) {
        // All six creator arguments are compared, so a change in one of them is enough to replace
        // the machine.
        return sm.tunnelStatusDirColl() == statusDirColl && sm.vxlanEnabledStatus() == vxlanEnabledStatus &&
               sm.hwTunnelRevision() == hwTunnelRevision && sm.tunnelVlanGrpLocalStatus() == tunnelVlanGrpLocalStatus &&
               sm.gmpProxyStatus() == gmpProxyStatus && sm.dirtyChangeSet() == dirtyChangeSet;
      },
      [&] {
        return PimMiraUnderlaySm::PimMiraUnderlaySmIs(statusDirColl, vxlanEnabledStatus, hwTunnelRevision,
                                                      tunnelVlanGrpLocalStatus, gmpProxyStatus, dirtyChangeSet);
      });
}

Vorn::Ptr<MiraEvpnProxySm> VxlanOverlayAfContainer::miraEvpnProxySmIs(
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &status, Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) {
  return machineIs(
      miraEvpnProxySm_,
      [&](MiraEvpnProxySm const &sm) {
        // Null equals null, so a tracker built without a proxy status is kept until a call brings
        // a real one, which then replaces it.
        return sm.evpnGmpProxyStatus() == status && sm.dirtyChangeSet() == dirtyChangeSet;
      },
      [&] { return MiraEvpnProxySm::MiraEvpnProxySmIs(status, dirtyChangeSet); });
}

Vorn::Ptr<MiraEvpnDfChangeSm> VxlanOverlayAfContainer::miraEvpnDfChangeSmIs(
    Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> const &evpnStatus,
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
    Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, bool hwProgrammerPublishVxlanFilteredOifSet) {
  return machineIs(
      miraEvpnDfChangeSm_,
      [&](MiraEvpnDfChangeSm const &sm) {
        // The publish flag counts as an input: going from false to true builds a new machine. The
        // scheduler is not compared, so a call that differs only in it keeps the present machine.
        return sm.af() == af && sm.evpnStatus() == evpnStatus && sm.snoopingStatus() == snoopingStatus &&
               sm.changeSet() == changeSet &&
               sm.hwProgrammerPublishVxlanFilteredOifSet() == hwProgrammerPublishVxlanFilteredOifSet;
      },
      [&] {
        return MiraEvpnDfChangeSm::MiraEvpnDfChangeSmIs(af, evpnStatus, snoopingStatus, changeSet, scheduler,
                                                        hwProgrammerPublishVxlanFilteredOifSet);
      });
}

Vorn::Ptr<MiraEvpnTunnelMappingSm> VxlanOverlayAfContainer::miraEvpnTunnelMappingSmIs(
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &status,
    Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) {
  return machineIs(
      miraEvpnTunnelMappingSm_,
      [&](MiraEvpnTunnelMappingSm const &sm) {
        return sm.tunnelForwardingStatus() == status && sm.dirtyChangeSet() == dirtyChangeSet;
      },
      [&] { return MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSmIs(status, dirtyChangeSet); });
}

// Uses its own field, so replacing the remote-domain machine leaves the local-domain one of the
// same type untouched.
Vorn::Ptr<MiraEvpnTunnelMappingSm> VxlanOverlayAfContainer::miraEvpnTunnelMappingSmRemoteDomainIs(
    Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &status,
    Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet) {
  return machineIs(
      miraEvpnTunnelMappingSmRemoteDomain_,
      [&](MiraEvpnTunnelMappingSm const &sm) {
        return sm.tunnelForwardingStatus() == status && sm.dirtyChangeSet() == dirtyChangeSet;
      },
      [&] { return MiraEvpnTunnelMappingSm::MiraEvpnTunnelMappingSmIs(status, dirtyChangeSet); });
}

Vorn::Ptr<MiraEvpnSbdVlanMappingSm> VxlanOverlayAfContainer::miraEvpnSbdVlanMappingSmIs(
    Vorn::PtrConst<Irb::Multicast::McastIrbStatus> const &irbStatus, Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet,
    Quorx::SmControl const &control) {
  return machineIs(
      miraEvpnSbdVlanMappingSm_,
      [&](MiraEvpnSbdVlanMappingSm &sm) {
        // The control block is left out of the comparison: a new control on the same inputs
        // adjusts the running machine and does not rebuild it.
        bool const same = sm.irbStatus() == irbStatus && sm.dirtyChangeSet() == dirtyChangeSet;
        if (same) sm.quorrControlIs(control);
        return same;
      },
      [&] { return MiraEvpnSbdVlanMappingSm::MiraEvpnSbdVlanMappingSmIs(irbStatus, dirtyChangeSet, control); });
}

}  // namespace Fanorel
