#pragma once
// Fanorel::MiraGlueService ("Glue"): one per process while the configuration is initialised. It
// creates, wires and owns the change-tracking machines that belong to no single VRF: the four
// dirty change demultiplexers (the process-wide change set and each family's own set into that
// family's per-VRF change sets) and the route-table initialisation machine; the LAG machines, the
// tunnel policy and tunnel configuration machines and the redundancy reactor take their places in
// the start order as their change tracking is built. It computes nothing itself.
//
//   auto glue = MiraGlueService::MiraGlueServiceIs(mount, localStatus);   // machines built, on

#include "changes/DirtyChangeDemuxSm.h"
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

  // Reuse-or-replace: a machine on the same input objects stays; otherwise a new one replaces it.
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv4DemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv6DemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<DirtyChangeDemuxSm> ipv4DirtyDemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<DirtyChangeDemuxSm> ipv6DirtyDemuxSmIs(DirtyChangeDemuxSm::Inputs const &in);
  Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSmIs(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable,
                                                   Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
                                                   Vorn::Ptr<MrouteReloadStatus> const &reloadStatus,
                                                   Quorx::SmControl const &control);
  // Takes the machine out and switches it off.
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv4DemuxSmDel();
  Vorn::Ptr<DirtyChangeDemuxSm> globalDirtyIpv6DemuxSmDel();
  Vorn::Ptr<DirtyChangeDemuxSm> ipv4DirtyDemuxSmDel();
  Vorn::Ptr<DirtyChangeDemuxSm> ipv6DirtyDemuxSmDel();
  Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSmDel();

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
  bool initialized_ = false;
};

inline Vorn::Ptr<MiraGlueService> miraGlueServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return MiraGlueService::MiraGlueServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
