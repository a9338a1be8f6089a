#pragma once
// Fanorel::VxlanTunnelService ("Vxlan"): the VXLAN service, running while a local VTEP address is configured. It owns
// the VXLAN and EVPN machines of the route-computation side: one overlay container per family, the merge of both
// families' underlay group use, the VXLAN status tracker, the EVPN gateway tracker (toggle "OismGateway"), one MLAG
// peer decapsulation machine per family, and, by decision while it runs:
//  - per family the PIM tunnel configuration machine, wanted while the merged group set is not empty and the family's
//    default-VRF route table exists and is initialised (IPv6 also needs the toggle "McastVpnUnderlayMulticastV6" and
//    `vxlanMcastIpv6UnderlaySupported`);
//  - the BUM VTEP tracker, wanted while `vxlanCoreSideFloodset` is set;
//  - the HER tunnel configuration machine, with the toggle "HERRefactor" on and the hardware's HER capability set,
//    wanted while either family's multicast EVPN HER flag or the "Vxlan1" snooping entry's HER flag is set. An absent
//    snooping configuration counts as one without a "Vxlan1" entry; with the capability clear the machine present is
//    neither created nor deleted.
// The service writes nothing itself. The VXLAN status, BUM and HER machines are built through the creators installed
// with `creatorsIs` and held untyped; a missing creator leaves the machine absent (traced at level 1). An installed
// PIM tunnel configuration creator replaces the service's own machine (tests).

#include <functional>
#include <map>
#include <vector>

#include "changes/MlagPeerDecapChangeSm.h"
#include "changes/TunnelPolicyChangeSms.h"
#include "mira/ErasedRef.h"
#include "overlay/EncapGroupResolverSm.h"
#include "overlay/PimTunnelConfigSm.h"
#include "overlay/VxlanOverlayAfContainer.h"
#include "pkg/bridging/HwCapabilities.h"
#include "pkg/bridging/VxlanGmpSnoopingConfig.h"
#include "pkg/iptunnel/McastEvpnStatus.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"
#include "state/route/MrouteTableColl.h"
#include "zel/Follow.h"

namespace Fanorel {

class VxlanTunnelService : public MulticastService {
 public:
  using OismFloodSet = Routing::Multicast::Evpn::OismFloodSet;
  // How the machines built in other folders come into being; each returns the machine switched on.
  struct Creators {
    std::function<ErasedRef(Vorn::Ptr<Tumo::TaskScheduler> const &, Vorn::Ptr<MrouteTable> const &,
                            Vorn::PtrConst<Vxlan::EnabledStatus> const &, Vorn::PtrConst<EncapGroupStatus> const &,
                            Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &, Nivo::AddressFamily)>
        pimTunnelConfigSm;
    std::function<ErasedRef(Vorn::PtrConst<Vxlan::EnabledStatus> const &, Vorn::Ptr<DirtyChangeSet> const &,
                            Quorx::SmControl const &)>
        vxlanStatusChangeSm;
    std::function<ErasedRef(Vorn::Ptr<DirtyChangeSet> const &, Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> const &,
                            Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> const &,
                            Vorn::PtrConst<OismFloodSet> const &)>
        miraBumVtepSm;
    std::function<ErasedRef(Vorn::PtrConst<OismFloodSet> const &,
                            Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &, Quorx::SmControl const &)>
        herTunnelConfigSm;
  };
  // Process-wide; services built later use them. Returns the previous set.
  static Creators creatorsIs(Creators c);
  static Creators const &creators();

  VxlanTunnelService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~VxlanTunnelService() override;
  static Vorn::Ptr<VxlanTunnelService> VxlanTunnelServiceIs(Vorn::Ptr<MiraMount> mount,
                                                            Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<VxlanTunnelService>(std::move(mount), std::move(localStatus)));
  }
  // The control given to the dataflow machines: no scheduler, empty name, priority 3, the type's own mode.
  static Quorx::SmControl defaultControl();

  bool initialized() const noexcept { return initialized_; }
  Vorn::Ptr<VxlanOverlayAfContainer> overlaySm(Nivo::AddressFamily af) const {
    return overlaySm_[af == Nivo::AddressFamily::ipv6];
  }
  Vorn::Ptr<EncapGroupResolverSm> const &encapGroupResolverSm() const noexcept { return encapGroupResolverSm_; }
  ErasedRef const &pimTunnelConfigSm() const noexcept { return pimTunnelConfigSm_[0].sm; }
  ErasedRef const &pimTunnelConfigV6Sm() const noexcept { return pimTunnelConfigSm_[1].sm; }
  ErasedRef const &vxlanStatusChangeSm() const noexcept { return vxlanStatusChangeSm_.sm; }
  ErasedRef const &miraBumVtepSm() const noexcept { return miraBumVtepSm_.sm; }
  ErasedRef const &herTunnelConfigSm() const noexcept { return herTunnelConfigSm_.sm; }
  Vorn::Ptr<EvpnGatewayChangeSm> const &evpnGatewayChangeSm() const noexcept { return evpnGatewayChangeSm_; }
  Vorn::Ptr<EvpnGatewayChangeSm> const &gatewayChangeSm() const noexcept { return evpnGatewayChangeSm_; }
  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapChangeSm(Nivo::AddressFamily af) const noexcept {
    return af == Nivo::AddressFamily::ipv6 ? mlagPeerDecap6_ : mlagPeerDecap4_;
  }
  // Keeps the reactor on the same inputs; otherwise builds a new one.
  Vorn::Ptr<EvpnGatewayChangeSm> evpnGatewayChangeSmIs(Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> const &status,
                                                       Vorn::Ptr<DirtyChangeSet> const &changeSet);

  // The decisions; each runs on its inputs' changes and may be called again at any time.
  void setupPimTunnelConfigSm(Nivo::AddressFamily af);
  void handleVrfMrouteTable(L3::VrfName const &vrf, Nivo::AddressFamily af);
  void handleEncapGroup(Routing::Multicast::UnderlayAddr const &group);
  void handleVxlanCoresideFloodset();
  void handleHerTunnelConfigSm();

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  // An untyped machine with the objects it was built from, so a request on the same objects keeps it.
  struct Held {
    ErasedRef sm;
    std::vector<void const *> inputs;
  };
  template <class Make>
  static void heldIs(Held &h, std::vector<void const *> inputs, Make &&make);
  static void heldDel(Held &h);

  using ConfigSm = Zel::Follow<MiraConfig>;
  using GroupSm = Zel::Follow<EncapGroupStatus>;
  using EvpnSm = Zel::Follow<Routing::Multicast::McastEvpnStatus>;
  using SnoopSm = Zel::Follow<Bridging::Gmp::VxlanGmpSnoopingConfig>;
  using VtiSm = Zel::Follow<Bridging::Gmp::VtiGmpSnoopingConfig>;
  using TableCollSm = Zel::Follow<MrouteTableColl>;
  using TableSm = Zel::Follow<MrouteTable>;

  void handleInitialized();
  void setupMlagPeerDecapChangeSm(Nivo::AddressFamily af);
  void tableCollIs(unsigned i, Vorn::Ptr<MrouteTableColl> const &coll);
  void tableIs(unsigned i, L3::VrfName const &vrf);
  void vxlanSnoopingConfigIs(Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> const &cfg);
  void vtiIs(Nivo::IntfId intf);

  Vorn::PtrConst<Bridging::HwCapabilities> bridgingHwCapabilities_;
  Vorn::Ptr<ConfigSm> config_;
  Vorn::Ptr<GroupSm> encapGroupStatus_;
  Vorn::Ptr<VxlanOverlayAfContainer> overlaySm_[2];
  Vorn::Ptr<EncapGroupResolverSm> encapGroupResolverSm_;
  Held pimTunnelConfigSm_[2];
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecap4_;
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecap6_;
  Held vxlanStatusChangeSm_;
  Held miraBumVtepSm_;
  Held herTunnelConfigSm_;
  Vorn::Ptr<EvpnGatewayChangeSm> evpnGatewayChangeSm_;
  Vorn::Ptr<MrouteTableColl> tableColl_[2];
  Vorn::Ptr<TableCollSm> tableCollSm_[2];
  std::map<L3::VrfName, Vorn::Ptr<TableSm>> tableSms_[2];
  Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> vxlanSnoopingConfig_;
  Vorn::Ptr<SnoopSm> snoopSm_;
  std::map<Nivo::IntfId, Vorn::Ptr<VtiSm>> vtiSms_;
  Vorn::Ptr<EvpnSm> mcastEvpnStatus_[2];
  bool initialized_ = false;
};

inline Vorn::Ptr<VxlanTunnelService> vxlanTunnelServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                               Vorn::Ptr<LocalStatus> localStatus) {
  return VxlanTunnelService::VxlanTunnelServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
