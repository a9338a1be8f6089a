#pragma once
// Fanorel::MplsService ("mpls"): the service of the MPLS multicast (MVPN) tunnels, kept while mplsTunnelSupported is
// set. It builds, in this order, each machine's inputs existing before the machine that reads them:
//
//   the MVPN mapper output in the local status (kept when present; it outlives the service)
//   mplsTunnelEncapStatusSm   the merge of the three MVPN encapsulation statuses into the IPv4
//   "MergedTunnelEncapStatus" mplsMapperSm              the MVPN mapper over the merged status and the multicast tunnel
//   RIB (synchronous) mplsTunnelConfigSm        the deletion marking of the MVPN tunnel configurations (tasks of
//   priority 3) mplsMiraUnderlaySm        the MPLS underlay mplsTunnelCounterMapSm    the route counter binding, only
//   with "MvpnTunnelIngressCounters" (Mroute.json, on)
//
// A machine whose required input the mount catalogue lacks is not built (traced, counted in drops()); its function
// is absent until the service is built again. Each creator keeps the present machine when it watches the same input
// objects (a dataflow machine takes the new control block); the removers switch the machine off and hand it back.
//
//   auto service = MplsService::MplsServiceIs(mount, localStatus);

#include "pkg/mvpn/MergedMcastTunnelEncapStatusSm.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"
#include "trace/DropCounter.h"
#include "tunnel/MplsMiraUnderlaySm.h"
#include "tunnel/MplsTunnelCounterMapSm.h"
#include "tunnel/MvpnMapperSm.h"
#include "tunnel/MvpnTunnelConfigSm.h"

namespace Fanorel {

class MplsService : public MulticastService {
 public:
  static constexpr char const *serviceName = "mpls";
  using EncapStatus = Routing::Multicast::MvpnTunnelEncapStatus;

  MplsService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~MplsService() override;
  static Vorn::Ptr<MplsService> MplsServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MplsService>(std::move(mount), std::move(localStatus)));
  }

  Vorn::Ptr<Routing::Multicast::MergedMcastTunnelEncapStatusSm> const &mplsTunnelEncapStatusSm() const noexcept {
    return mplsTunnelEncapStatusSm_;
  }
  Vorn::Ptr<MvpnMapperSm> const &mplsMapperSm() const noexcept { return mplsMapperSm_; }
  Vorn::Ptr<MvpnTunnelConfigSm> const &mplsTunnelConfigSm() const noexcept { return mplsTunnelConfigSm_; }
  Vorn::Ptr<MplsMiraUnderlaySm> const &mplsMiraUnderlaySm() const noexcept { return mplsMiraUnderlaySm_; }
  Vorn::Ptr<MplsTunnelCounterMapSm> const &mplsTunnelCounterMapSm() const noexcept { return mplsTunnelCounterMapSm_; }
  bool initialized() const noexcept { return initialized_; }
  std::uint64_t drops() const noexcept { return drops_.drops(); }

  Vorn::Ptr<Routing::Multicast::MergedMcastTunnelEncapStatusSm> mplsTunnelEncapStatusSmIs(
      Vorn::PtrConst<EncapStatus> const &mvpn, Vorn::PtrConst<EncapStatus> const &staticMvpn,
      Vorn::PtrConst<EncapStatus> const &oism, Vorn::Ptr<EncapStatus> const &merged, Quorx::SmControl const &control);
  Vorn::Ptr<MvpnMapperSm> mplsMapperSmIs(Vorn::PtrConst<EncapStatus> const &encap,
                                         Vorn::PtrConst<::Tunnel::TunnelTable::MulticastTunnelRib> const &rib,
                                         Vorn::Ptr<Routing::Multicast::MvpnMapper> const &mapper,
                                         Quorx::SmControl const &control);
  Vorn::Ptr<MvpnTunnelConfigSm> mplsTunnelConfigSmIs(
      Vorn::PtrConst<Routing::Multicast::MvpnMapper> const &mapper,
      Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &intfStatus,
      Vorn::Ptr<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &configDir,
      Quorx::SmControl const &control);
  Vorn::Ptr<MplsMiraUnderlaySm> mplsMiraUnderlaySmIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirs,
      Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &configDir,
      Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus, Vorn::Ptr<LocalStatus> const &localStatus);
  Vorn::Ptr<MplsTunnelCounterMapSm> mplsTunnelCounterMapSmIs(
      Vorn::PtrConst<MrouteTableColl> const &ipv4Tables, Vorn::PtrConst<MplsTunnelCounterMapSm::KeyMap> const &ipv4Map,
      Vorn::PtrConst<MrouteTableColl> const &ipv6Tables, Vorn::PtrConst<MplsTunnelCounterMapSm::KeyMap> const &ipv6Map,
      Vorn::Ptr<Tumo::TaskScheduler> const &scheduler, Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdToNameStatus,
      Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &vrfNameToIdMap,
      Vorn::Ptr<MplsTunnelCounterMapSm::Binding> const &binding);

  Vorn::Ptr<Routing::Multicast::MergedMcastTunnelEncapStatusSm> mplsTunnelEncapStatusSmDel();
  Vorn::Ptr<MvpnMapperSm> mplsMapperSmDel();
  Vorn::Ptr<MvpnTunnelConfigSm> mplsTunnelConfigSmDel();
  Vorn::Ptr<MplsMiraUnderlaySm> mplsMiraUnderlaySmDel();
  Vorn::Ptr<MplsTunnelCounterMapSm> mplsTunnelCounterMapSmDel();

  void handleInitialized();

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  // A required input the catalogue lacks: the machine is not built.
  bool lacks(char const *machine, std::initializer_list<std::pair<char const *, bool>> inputs);

  Vorn::Ptr<Routing::Multicast::MergedMcastTunnelEncapStatusSm> mplsTunnelEncapStatusSm_;
  Vorn::Ptr<MvpnMapperSm> mplsMapperSm_;
  Vorn::Ptr<MvpnTunnelConfigSm> mplsTunnelConfigSm_;
  Vorn::Ptr<MplsMiraUnderlaySm> mplsMiraUnderlaySm_;
  Vorn::Ptr<MplsTunnelCounterMapSm> mplsTunnelCounterMapSm_;
  Zel::DropCounter drops_;
  bool initialized_ = false;
};

inline Vorn::Ptr<MplsService> mplsServiceFactory(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
  return MplsService::MplsServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
