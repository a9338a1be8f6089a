#pragma once
// Fanorel::MiraGlueService ("Glue"): one per process while the configuration is initialised. It
// creates, wires and owns the change-tracking machines that belong to no single VRF: the four
// dirty change demultiplexers (the process-wide change set and each family's own set into that
// family's per-VRF change sets), the tunnel policy change reactor, the LAG machines chosen by
// configuredLagMembersInOifSet (the configured-member machine and the LAG expansion reactor while
// it is set; the LAG interface status machine, toggle "McastGroupProgrammerReview", while it is
// not), the redundancy reactor (toggle "GorvaneLagSso") and the route-table initialisation
// machine, and the tunnel configuration review after reload (tunnel/, held type-erased and created
// through the creator the tunnel folder installs: without one there is none), and the tunnel policy
// machine (overlay/, held and created the same way, right after the policy change reactor). It
// computes nothing itself.
//
//   auto glue = MiraGlueService::MiraGlueServiceIs(mount, localStatus);   // machines built, on

#include "changes/BridgingStatusChangeSms.h"
#include "changes/ConfiguredLagMemberSm.h"
#include "changes/DirtyChangeDemuxSm.h"
#include "changes/LagChangeSms.h"
#include "changes/TunnelPolicyChangeSms.h"
#include "mira/ErasedRef.h"
#include "output/MrouteTableInitSm.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class MiraGlueService : public MulticastService {
 public:
  static constexpr char const *serviceName = "Glue";

  MiraGlueService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~MiraGlueService() override;
  static Vorn::Ptr<MiraGlueService> MiraGlueServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MiraGlueService>(std::move(mount), std::move(localStatus)));
  }

  // The configuration; a different one is followed and runs handleConfiguredLagMembers.
  Vorn::Ptr<MiraConfig> const &config() const noexcept { return config_; }
  void configIs(Vorn::Ptr<MiraConfig> config);
  Vorn::Ptr<MiraConfig> configDel();

  Vorn::Ptr<DirtyChangeDemuxSm> const &globalDirtyIpv4DemuxSm() const noexcept { return globalDirtyIpv4DemuxSm_; }
  Vorn::Ptr<DirtyChangeDemuxSm> const &globalDirtyIpv6DemuxSm() const noexcept { return globalDirtyIpv6DemuxSm_; }
  Vorn::Ptr<DirtyChangeDemuxSm> const &ipv4DirtyDemuxSm() const noexcept { return ipv4DirtyDemuxSm_; }
  Vorn::Ptr<DirtyChangeDemuxSm> const &ipv6DirtyDemuxSm() const noexcept { return ipv6DirtyDemuxSm_; }
  Vorn::Ptr<MrouteTableInitSm> const &mrouteTableInitSm() const noexcept { return mrouteTableInitSm_; }
  Vorn::Ptr<McastTunnelPolicyChangeSm> const &tunnelPolicyChangeSm() const noexcept { return tunnelPolicyChangeSm_; }
  Vorn::Ptr<ConfiguredLagMemberSm> const &configuredLagMembersSm() const noexcept { return configuredLagMembersSm_; }
  Vorn::Ptr<LagExpansionChangeSm> const &lagExpansionChangeSm() const noexcept { return lagExpansionChangeSm_; }
  Vorn::Ptr<Bridging::EthLagIntfStatusDirChangeSm> const &ethLagIntfStatusDirChangeSm() const noexcept {
    return ethLagIntfStatusDirChangeSm_;
  }
  Vorn::Ptr<LagHandleRedundancyChangeSm> const &lagHandleRedundancyChangeSm() const noexcept {
    return lagHandleRedundancyChangeSm_;
  }

  // The tunnel configuration review after reload, or null.
  template <class R>
  Vorn::Ptr<R> tunnelConfigReviewSm() const {
    return tunnelConfigReviewSm_.get<R>();
  }
  ErasedRef const &tunnelConfigReviewSmRef() const noexcept { return tunnelConfigReviewSm_; }
  // How the initialisation creates the review (local status, configuration directories, MVPN
  // status directory, scheduler); installed by the tunnel folder above, process-wide.
  using TunnelConfigReviewCreator = ErasedRef (*)(Vorn::Ptr<LocalStatus> const &,
                                                  Vorn::Ptr<Multicast::Tunnel::ConfigDirColl> const &,
                                                  Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir> const &,
                                                  Vorn::Ptr<Tumo::TaskScheduler> const &);
  static void tunnelConfigReviewCreatorIs(TunnelConfigReviewCreator c) noexcept { tunnelConfigReviewCreator_ = c; }
  static TunnelConfigReviewCreator tunnelConfigReviewCreator() noexcept { return tunnelConfigReviewCreator_; }
  Vorn::Ptr<Vorn::Node> tunnelConfigReviewSmDel();

  // The tunnel policy machine, or null.
  template <class R>
  Vorn::Ptr<R> tunnelPolicySm() const {
    return tunnelPolicySm_.get<R>();
  }
  ErasedRef const &tunnelPolicySmRef() const noexcept { return tunnelPolicySm_; }
  // How the initialisation makes the tunnel policy machine: `current` back when it runs on the
  // mounted inputs and the local status's policy (it takes the control block), otherwise a new
  // machine, switched on; empty when an input is missing. Installed by overlay/, process-wide.
  using TunnelPolicySmCreator = ErasedRef (*)(ErasedRef const &current, MiraMount const &, LocalStatus const &,
                                              Quorx::SmControl const &);
  static void tunnelPolicySmCreatorIs(TunnelPolicySmCreator c) noexcept { tunnelPolicySmCreator_ = c; }
  static TunnelPolicySmCreator tunnelPolicySmCreator() noexcept { return tunnelPolicySmCreator_; }
  // Runs the creator: the new machine comes before the old one goes.
  ErasedRef const &tunnelPolicySmIs(Quorx::SmControl const &control);
  Vorn::Ptr<Vorn::Node> tunnelPolicySmDel();

  // Reuse-or-replace: a machine on the same input objects stays; otherwise a new one replaces it.
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv4DemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv6DemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<DirtyChangeDemuxSm> ipv4DirtyDemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<DirtyChangeDemuxSm> ipv6DirtyDemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSmIs(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable,
                                                   Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
                                                   Vorn::Ptr<MrouteReloadStatus> const &reloadStatus,
                                                   Quorx::SmControl const &control);
  Vorn::Ptr<McastTunnelPolicyChangeSm> tunnelPolicyChangeSmIs(
      Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> const &policy, Vorn::Ptr<DirtyChangeSet> const &changeSet);
  Vorn::Ptr<ConfiguredLagMemberSm> configuredLagMembersSmIs(Vorn::PtrConst<Lag::Config> const &lagConfig,
                                                            Vorn::PtrConst<Interface::EthIntfStatusDir> const &ethIntfStatusDir,
                                                            Vorn::Ptr<LagExpansion> const &status,
                                                            Quorx::SmControl const &control);
  Vorn::Ptr<LagExpansionChangeSm> lagExpansionChangeSmIs(Vorn::PtrConst<LagExpansion> const &lagExpansion,
                                                         Vorn::Ptr<DirtyChangeSet> const &changeSet);
  Vorn::Ptr<Bridging::EthLagIntfStatusDirChangeSm> ethLagIntfStatusDirChangeSmIs(
      Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &lagStatusDir, Vorn::Ptr<DirtyChangeSet> const &changeSet,
      Quorx::SmControl const &control);
  Vorn::Ptr<LagHandleRedundancyChangeSm> lagHandleRedundancyChangeSmIs(
      Vorn::PtrConst<Redundancy::RedundancyConfig> const &config, Vorn::Ptr<DirtyChangeSet> const &changeSet);
  // Takes the machine out and switches it off.
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv4DemuxSmDel();
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv6DemuxSmDel();
  Vorn::Ptr<DirtyChangeDemuxSm> ipv4DirtyDemuxSmDel();
  Vorn::Ptr<DirtyChangeDemuxSm> ipv6DirtyDemuxSmDel();
  Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSmDel();
  Vorn::Ptr<McastTunnelPolicyChangeSm> tunnelPolicyChangeSmDel();
  Vorn::Ptr<ConfiguredLagMemberSm> configuredLagMembersSmDel();
  Vorn::Ptr<LagExpansionChangeSm> lagExpansionChangeSmDel();
  Vorn::Ptr<Bridging::EthLagIntfStatusDirChangeSm> ethLagIntfStatusDirChangeSmDel();
  Vorn::Ptr<LagHandleRedundancyChangeSm> lagHandleRedundancyChangeSmDel();

  bool initialized() const noexcept { return initialized_; }
  void handleInitialized();
  // The LAG machines chosen by configuredLagMembersInOifSet.
  void handleConfiguredLagMembers();

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  Vorn::Ptr<DirtyChangeDemuxSm> demuxIs(Vorn::Ptr<DirtyChangeDemuxSm> &slot, DirtyChangeDemuxSm::Inputs const &in);
  DirtyChangeDemuxSm::Inputs demuxInputs(Vorn::PtrConst<DirtyChangeSet> input, Nivo::AddressFamily af) const;

  Vorn::Ptr<MiraConfig> config_;
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv4DemuxSm_;
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv6DemuxSm_;
  Vorn::Ptr<DirtyChangeDemuxSm> ipv4DirtyDemuxSm_;
  Vorn::Ptr<DirtyChangeDemuxSm> ipv6DirtyDemuxSm_;
  Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSm_;
  Vorn::Ptr<McastTunnelPolicyChangeSm> tunnelPolicyChangeSm_;
  Vorn::Ptr<ConfiguredLagMemberSm> configuredLagMembersSm_;
  Vorn::Ptr<LagExpansionChangeSm> lagExpansionChangeSm_;
  Vorn::Ptr<Bridging::EthLagIntfStatusDirChangeSm> ethLagIntfStatusDirChangeSm_;
  Vorn::Ptr<LagHandleRedundancyChangeSm> lagHandleRedundancyChangeSm_;
  ErasedRef tunnelConfigReviewSm_;
  static inline TunnelConfigReviewCreator tunnelConfigReviewCreator_ = nullptr;
  ErasedRef tunnelPolicySm_;
  static inline TunnelPolicySmCreator tunnelPolicySmCreator_ = nullptr;
  bool initialized_ = false;
};

inline Vorn::Ptr<MiraGlueService> miraGlueServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return MiraGlueService::MiraGlueServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
