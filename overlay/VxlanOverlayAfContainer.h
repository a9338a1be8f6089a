#pragma once
// Fanorel::VxlanOverlayAfContainer: the VXLAN and EVPN machines of one address family, built in
// one call on the family's mounted inputs (MiraAfMount) and local state (LocalAfStatus):
//
//   1 ipTunnelGroupToVlanSm               local VLAN-group status -> local status's flood groups
//   2 ipTunnelUnderlayToOverlaySm         local forwarding status -> local status's multicast groups
//   3 pimTunnelGroupSm                    the four IP-tunnel statuses -> the family's overlayEncapGroupUse
//   4 pimMiraUnderlaySm                   underlay tunnel versions -> the process-wide change set
//   5 miraEvpnProxySm                     GMP proxy entries           -> the family's change set
//   6 miraEvpnDfChangeSm                  DF flood filters            -> the family's change set
//   7 miraEvpnTunnelMappingSm             local-domain mappings       -> the family's change set
//   8 miraEvpnTunnelMappingSmRemoteDomain remote-domain mappings      -> the family's change set
//   9 miraEvpnSbdVlanMappingSm            SBD VLAN mapping            -> the family's change set
//
// Every machine is switched on when it is built and lives as long as the container. A machine
// whose required input the catalogue or the local state lacks is not built (traced at level 1
// and counted, drops()); its function is absent until the container is built again. Machine 6
// takes the configuration's hwProgrammerPublishVxlanFilteredOifSet as it is at creation.
//
// The machine setters (suffix Is) keep a present machine built on the same inputs (a dataflow
// machine then only takes the given control block) and otherwise build a new one in its place;
// the removers (suffix Del) clear the attribute and switch the machine off.
//
//   auto c = VxlanOverlayAfContainer::VxlanOverlayAfContainerIs(Nivo::AddressFamily::ipv4, mount, localStatus);

#include <cstdint>

#include "nivo/AddressFamily.h"
#include "overlay/MiraEvpnDfChangeSm.h"
#include "overlay/MiraEvpnProxySm.h"
#include "overlay/MiraEvpnSbdVlanMappingSm.h"
#include "overlay/MiraEvpnTunnelMappingSm.h"
#include "overlay/PimMiraUnderlaySm.h"
#include "overlay/PimTunnelGroupSm.h"
#include "pkg/iptunnel/IpTunnelGroupToVlanSm.h"
#include "pkg/iptunnel/IpTunnelUnderlayToOverlaySm.h"
#include "service/MiraMount.h"
#include "state/local/LocalStatus.h"
#include "trace/DropCounter.h"

namespace Fanorel {

class VxlanOverlayAfContainer : public Vorn::Node {
 public:
  using IpTunnelGroupToVlanSm = Routing::Multicast::IpTunnelGroupToVlanSm;
  using IpTunnelUnderlayToOverlaySm = Routing::Multicast::IpTunnelUnderlayToOverlaySm;

  VxlanOverlayAfContainer(Nivo::AddressFamily af, Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~VxlanOverlayAfContainer() override;
  static Vorn::Ptr<VxlanOverlayAfContainer> VxlanOverlayAfContainerIs(Nivo::AddressFamily af,
                                                                      Vorn::Ptr<MiraMount> mount,
                                                                      Vorn::Ptr<LocalStatus> localStatus);

  // The control the container gives its dataflow machines: no scheduler, no ring-buffer handle, the
  // machine's own trace handle, priority 3, the machine type's default mode.
  static Quorx::SmControl defaultControl();

  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::Ptr<MiraMount> const &mount() const noexcept { return mount_; }
  Vorn::Ptr<LocalStatus> const &localStatus() const noexcept { return localStatus_; }
  Vorn::Ptr<MiraAfMount> const &afMount() const noexcept { return afMount_; }
  Vorn::Ptr<LocalAfStatus> const &afLocal() const noexcept { return afLocal_; }
  bool initialized() const noexcept { return initialized_; }

  Vorn::Ptr<IpTunnelGroupToVlanSm> const &ipTunnelGroupToVlanSm() const noexcept { return ipTunnelGroupToVlanSm_; }
  Vorn::Ptr<IpTunnelUnderlayToOverlaySm> const &ipTunnelUnderlayToOverlaySm() const noexcept {
    return ipTunnelUnderlayToOverlaySm_;
  }
  Vorn::Ptr<PimTunnelGroupSm> const &pimTunnelGroupSm() const noexcept { return pimTunnelGroupSm_; }
  Vorn::Ptr<PimMiraUnderlaySm> const &pimMiraUnderlaySm() const noexcept { return pimMiraUnderlaySm_; }
  Vorn::Ptr<MiraEvpnProxySm> const &miraEvpnProxySm() const noexcept { return miraEvpnProxySm_; }
  Vorn::Ptr<MiraEvpnDfChangeSm> const &miraEvpnDfChangeSm() const noexcept { return miraEvpnDfChangeSm_; }
  Vorn::Ptr<MiraEvpnTunnelMappingSm> const &miraEvpnTunnelMappingSm() const noexcept {
    return miraEvpnTunnelMappingSm_;
  }
  Vorn::Ptr<MiraEvpnTunnelMappingSm> const &miraEvpnTunnelMappingSmRemoteDomain() const noexcept {
    return miraEvpnTunnelMappingSmRemoteDomain_;
  }
  Vorn::Ptr<MiraEvpnSbdVlanMappingSm> const &miraEvpnSbdVlanMappingSm() const noexcept {
    return miraEvpnSbdVlanMappingSm_;
  }

  Vorn::Ptr<IpTunnelGroupToVlanSm> ipTunnelGroupToVlanSmIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &status,
      Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> const &localStatus);
  Vorn::Ptr<IpTunnelUnderlayToOverlaySm> ipTunnelUnderlayToOverlaySmIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &status,
      Vorn::Ptr<Routing::Multicast::IpTunnelVlanGroupLocalStatus> const &localStatus);
  Vorn::Ptr<PimTunnelGroupSm> pimTunnelGroupSmIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelLocalDomainStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingLocalDomainStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &tunnelRemoteDomainStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &tunnelForwardingRemoteDomainStatus,
      Vorn::Ptr<EncapGroupStatus> const &groupStatus, Quorx::SmControl const &control);
  Vorn::Ptr<PimMiraUnderlaySm> pimMiraUnderlaySmIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
      Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus,
      Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> const &hwTunnelRevision,
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupLocalStatus> const &tunnelVlanGrpLocalStatus,
      Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &gmpProxyStatus,
      Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet);
  Vorn::Ptr<MiraEvpnProxySm> miraEvpnProxySmIs(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &status,
                                               Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet);
  Vorn::Ptr<MiraEvpnDfChangeSm> miraEvpnDfChangeSmIs(
      Nivo::AddressFamily af, Vorn::PtrConst<Evpn::EvpnStatus> const &evpnStatus,
      Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
      Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, bool hwProgrammerPublishVxlanFilteredOifSet);
  Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSmIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &status,
      Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet);
  Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSmRemoteDomainIs(
      Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> const &status,
      Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet);
  Vorn::Ptr<MiraEvpnSbdVlanMappingSm> miraEvpnSbdVlanMappingSmIs(
      Vorn::PtrConst<Irb::Multicast::McastIrbStatus> const &irbStatus, Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet,
      Quorx::SmControl const &control);

  Vorn::Ptr<IpTunnelGroupToVlanSm> ipTunnelGroupToVlanSmDel() { return machineDel(ipTunnelGroupToVlanSm_); }
  Vorn::Ptr<IpTunnelUnderlayToOverlaySm> ipTunnelUnderlayToOverlaySmDel() {
    return machineDel(ipTunnelUnderlayToOverlaySm_);
  }
  Vorn::Ptr<PimTunnelGroupSm> pimTunnelGroupSmDel() { return machineDel(pimTunnelGroupSm_); }
  Vorn::Ptr<PimMiraUnderlaySm> pimMiraUnderlaySmDel() { return machineDel(pimMiraUnderlaySm_); }
  Vorn::Ptr<MiraEvpnProxySm> miraEvpnProxySmDel() { return machineDel(miraEvpnProxySm_); }
  Vorn::Ptr<MiraEvpnDfChangeSm> miraEvpnDfChangeSmDel() { return machineDel(miraEvpnDfChangeSm_); }
  Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSmDel() { return machineDel(miraEvpnTunnelMappingSm_); }
  Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSmRemoteDomainDel() {
    return machineDel(miraEvpnTunnelMappingSmRemoteDomain_);
  }
  Vorn::Ptr<MiraEvpnSbdVlanMappingSm> miraEvpnSbdVlanMappingSmDel() { return machineDel(miraEvpnSbdVlanMappingSm_); }

  bool notificationActive() const noexcept { return active_; }
  // Unchanged does nothing; otherwise the container, then each present machine in attribute order.
  void hasNotificationActiveIs(bool on);
  bool isZombie() const noexcept { return zombie_; }
  void zelDoZombieReactors(bool z) noexcept { zombie_ = z; }

  // Machines not built for want of an input.
  std::uint64_t drops() const noexcept { return drops_.drops(); }

  static Vorn::DebugHandle const *trace();

 private:
  void handleInitialized();
  // False (dropped, counted, traced) when an input the machine needs is absent.
  bool inputsPresent(char const *machine, std::initializer_list<std::pair<char const *, bool>> inputs);
  template <class M>
  static Vorn::Ptr<M> machineDel(Vorn::Ptr<M> &field) {
    auto old = std::exchange(field, nullptr);
    if (old) old->hasNotificationActiveIs(false);
    return old;
  }
  // Every machine attribute in order, for the switch and the teardown.
  template <class F>
  void forEachMachine(F &&f);

  Nivo::AddressFamily const af_;
  Vorn::Ptr<MiraMount> mount_;
  Vorn::Ptr<LocalStatus> localStatus_;
  Vorn::Ptr<MiraAfMount> afMount_;
  Vorn::Ptr<LocalAfStatus> afLocal_;
  Vorn::Ptr<IpTunnelGroupToVlanSm> ipTunnelGroupToVlanSm_;
  Vorn::Ptr<IpTunnelUnderlayToOverlaySm> ipTunnelUnderlayToOverlaySm_;
  Vorn::Ptr<PimTunnelGroupSm> pimTunnelGroupSm_;
  Vorn::Ptr<PimMiraUnderlaySm> pimMiraUnderlaySm_;
  Vorn::Ptr<MiraEvpnProxySm> miraEvpnProxySm_;
  Vorn::Ptr<MiraEvpnDfChangeSm> miraEvpnDfChangeSm_;
  Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSm_;
  Vorn::Ptr<MiraEvpnTunnelMappingSm> miraEvpnTunnelMappingSmRemoteDomain_;
  Vorn::Ptr<MiraEvpnSbdVlanMappingSm> miraEvpnSbdVlanMappingSm_;
  bool initialized_ = false;
  bool active_ = false;
  bool zombie_ = false;
  Zel::DropCounter drops_;
};

inline Vorn::Ptr<VxlanOverlayAfContainer> vxlanOverlayAfContainerFactory(Nivo::AddressFamily af,
                                                                         Vorn::Ptr<MiraMount> mount,
                                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return VxlanOverlayAfContainer::VxlanOverlayAfContainerIs(af, std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
