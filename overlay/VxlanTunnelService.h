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
//
// Every input has its setter (configIs, encapGroupStatusIs, ipv4MrouteTableCollIs, ..., with the Del forms of the
// four watched objects) and every machine its creator and remover (pimTunnelConfigSmIs / pimTunnelConfigSmDel, ...);
// the constructor and the decisions go through them, so a caller setting an input or a machine gets what the service
// itself would do.
//
//   service->mcastEvpnStatusIs(status);   // watched from now on; the HER decision runs once
//   auto sm = service->pimTunnelConfigSmDel();   // switched off, handed back

#include <functional>
#include <map>
#include <utility>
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
    std::function<ErasedRef(Vorn::Ptr<Tumo::TaskScheduler> const &, Vorn::PtrConst<MrouteTable> const &,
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
  Vorn::PtrConst<Bridging::HwCapabilities> const &bridgingHwCapabilities() const noexcept {
    return bridgingHwCapabilities_;
  }

  // ---- Inputs. Setting the object already held does nothing. Otherwise the subscription moves to the new
  // object; configIs and the multicast EVPN status setters then run their reaction once when the new object is
  // present, the table-collection and snooping-configuration setters run the entry reaction for every entry of the
  // old and of the new object, encapGroupStatusIs only subscribes (present groups are not replayed). The Del forms
  // unsubscribe and clear.
  Vorn::PtrConst<MiraConfig> config() const { return config_ ? config_->obj() : nullptr; }
  void configIs(Vorn::PtrConst<MiraConfig> const &config);
  void configDel() { configIs(nullptr); }
  Vorn::PtrConst<EncapGroupStatus> encapGroupStatus() const {
    return encapGroupStatus_ ? encapGroupStatus_->obj() : nullptr;
  }
  void encapGroupStatusIs(Vorn::PtrConst<EncapGroupStatus> const &groups);
  void encapGroupStatusDel() { encapGroupStatusIs(nullptr); }
  Vorn::Ptr<MrouteTableColl> const &ipv4MrouteTableColl() const noexcept { return tableColl_[0]; }
  Vorn::Ptr<MrouteTableColl> const &ipv6MrouteTableColl() const noexcept { return tableColl_[1]; }
  void ipv4MrouteTableCollIs(Vorn::Ptr<MrouteTableColl> const &coll) { tableCollIs(0, coll); }
  void ipv6MrouteTableCollIs(Vorn::Ptr<MrouteTableColl> const &coll) { tableCollIs(1, coll); }
  Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> const &vxlanSnoopingConfig() const noexcept {
    return vxlanSnoopingConfig_;
  }
  void vxlanSnoopingConfigIs(Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> const &cfg);
  Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> mcastEvpnStatus() const { return evpnStatus(0); }
  Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> mcastEvpnStatus6() const { return evpnStatus(1); }
  void mcastEvpnStatusIs(Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> const &status) { evpnStatusIs(0, status); }
  void mcastEvpnStatus6Is(Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> const &status) {
    evpnStatusIs(1, status);
  }
  void mcastEvpnStatusDel() { evpnStatusIs(0, nullptr); }
  void mcastEvpnStatus6Del() { evpnStatusIs(1, nullptr); }

  // ---- The overlay containers. overlaySmIs keeps the family's container built on the same mount and local
  // status and throws Zel::ReinstantiationException for one built on other objects; the removers switch the
  // containers off.
  Vorn::Ptr<VxlanOverlayAfContainer> overlaySm(Nivo::AddressFamily af) const {
    return overlaySm_[af == Nivo::AddressFamily::ipv6];
  }
  Vorn::Ptr<VxlanOverlayAfContainer> overlaySmIs(Nivo::AddressFamily af, Vorn::Ptr<MiraMount> const &mount,
                                                 Vorn::Ptr<LocalStatus> const &localStatus);
  Vorn::Ptr<VxlanOverlayAfContainer> overlaySmDel(Nivo::AddressFamily af);
  void overlaySmDelAll();

  // ---- The machines. Each creator takes the arguments of the machine's own creator and keeps a present machine
  // built on the same input objects (a dataflow machine then takes the given control block); otherwise it builds a
  // new one, which replaces the old one (switched off and released) and is switched on. Each remover clears the
  // attribute, switches the machine off and hands it back.
  Vorn::Ptr<EncapGroupResolverSm> const &encapGroupResolverSm() const noexcept { return encapGroupResolverSm_; }
  Vorn::Ptr<EncapGroupResolverSm> const &encapGroupResolverSmIs(Vorn::PtrConst<EncapGroupStatus> const &ipv4OverlayUse,
                                                                Vorn::PtrConst<EncapGroupStatus> const &ipv6OverlayUse,
                                                                Vorn::Ptr<EncapGroupStatus> const &encap,
                                                                Quorx::SmControl const &control);
  Vorn::Ptr<EncapGroupResolverSm> encapGroupResolverSmDel();

  ErasedRef const &pimTunnelConfigSm() const noexcept { return pimTunnelConfigSm_[0].sm; }
  ErasedRef const &pimTunnelConfigV6Sm() const noexcept { return pimTunnelConfigSm_[1].sm; }
  ErasedRef const &pimTunnelConfigSmIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                       Vorn::PtrConst<MrouteTable> const &mrouteTable,
                                       Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus,
                                       Vorn::PtrConst<EncapGroupStatus> const &encapGroupStatus,
                                       Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &tunnelConfig) {
    return pimIs(0, scheduler, mrouteTable, vxlanEnabledStatus, encapGroupStatus, tunnelConfig);
  }
  ErasedRef const &pimTunnelConfigV6SmIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                         Vorn::PtrConst<MrouteTable> const &mrouteTable,
                                         Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus,
                                         Vorn::PtrConst<EncapGroupStatus> const &encapGroupStatus,
                                         Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &tunnelConfig) {
    return pimIs(1, scheduler, mrouteTable, vxlanEnabledStatus, encapGroupStatus, tunnelConfig);
  }
  ErasedRef pimTunnelConfigSmDel() { return heldDel(pimTunnelConfigSm_[0]); }
  ErasedRef pimTunnelConfigV6SmDel() { return heldDel(pimTunnelConfigSm_[1]); }

  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapChangeSm() const noexcept { return mlagPeerDecap_[0]; }
  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapChangeV6Sm() const noexcept { return mlagPeerDecap_[1]; }
  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapChangeSmIs(
      Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &decapConfig,
      Vorn::PtrConst<Vxlan::MlagStatus> const &vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
      Quorx::SmControl const &control) {
    return mlagPeerDecapIs(0, af, decapConfig, vxlanMlagStatus, changeSet, control);
  }
  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapChangeV6SmIs(
      Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &decapConfig,
      Vorn::PtrConst<Vxlan::MlagStatus> const &vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
      Quorx::SmControl const &control) {
    return mlagPeerDecapIs(1, af, decapConfig, vxlanMlagStatus, changeSet, control);
  }
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecapChangeSmDel() { return switchedOff(mlagPeerDecap_[0]); }
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecapChangeV6SmDel() { return switchedOff(mlagPeerDecap_[1]); }

  ErasedRef const &vxlanStatusChangeSm() const noexcept { return vxlanStatusChangeSm_.sm; }
  ErasedRef const &vxlanStatusChangeSmIs(Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanStatus,
                                         Vorn::Ptr<DirtyChangeSet> const &changeSet, Quorx::SmControl const &control);
  ErasedRef vxlanStatusChangeSmDel() { return heldDel(vxlanStatusChangeSm_); }

  ErasedRef const &miraBumVtepSm() const noexcept { return miraBumVtepSm_.sm; }
  ErasedRef const &miraBumVtepSmIs(Vorn::Ptr<DirtyChangeSet> const &changeSet,
                                   Vorn::Ptr<Multicast::Vxlan::VxlanBumTunnelConfigDir> const &configDir,
                                   Vorn::PtrConst<Multicast::Vxlan::VxlanBumTunnelStatusDir> const &statusDir,
                                   Vorn::PtrConst<OismFloodSet> const &floodSet);
  ErasedRef miraBumVtepSmDel() { return heldDel(miraBumVtepSm_); }

  ErasedRef const &herTunnelConfigSm() const noexcept { return herTunnelConfigSm_.sm; }
  ErasedRef const &herTunnelConfigSmIs(Vorn::PtrConst<OismFloodSet> const &floodSet,
                                       Vorn::Ptr<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir> const &configDir,
                                       Quorx::SmControl const &control);
  ErasedRef herTunnelConfigSmDel() { return heldDel(herTunnelConfigSm_); }

  Vorn::Ptr<EvpnGatewayChangeSm> const &gatewayChangeSm() const noexcept { return gatewayChangeSm_; }
  Vorn::Ptr<EvpnGatewayChangeSm> const &gatewayChangeSmIs(Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> const &status,
                                                          Vorn::Ptr<DirtyChangeSet> const &changeSet);
  Vorn::Ptr<EvpnGatewayChangeSm> gatewayChangeSmDel() { return switchedOff(gatewayChangeSm_); }

  // ---- The decisions; each runs on its inputs' changes and may be called again at any time.
  void setupPimTunnelConfigSm(Nivo::AddressFamily af);
  void setupMlagPeerDecapChangeSm(Nivo::AddressFamily af);
  void handleVrfMrouteTable(L3::VrfName const &vrf, Nivo::AddressFamily af);
  void handleEncapGroup(Routing::Multicast::UnderlayAddr const &group);
  void handleVxlanCoresideFloodset();
  void handleHerTunnelConfigSm();
  void handleInitialized();

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  // An untyped machine with the objects it was built from, so a request on the same objects keeps it.
  struct Held {
    ErasedRef sm;
    std::vector<void const *> inputs;
  };
  // Keeps the machine built on `inputs` (a dataflow machine takes `control`), otherwise builds one with `make`.
  template <class Make>
  static ErasedRef const &heldIs(Held &h, std::vector<void const *> inputs, Quorx::SmControl const *control,
                                 Make &&make);
  static ErasedRef heldDel(Held &h);
  template <class T>
  static Vorn::Ptr<T> switchedOff(Vorn::Ptr<T> &slot);

  using ConfigSm = Zel::Follow<MiraConfig>;
  using GroupSm = Zel::Follow<EncapGroupStatus>;
  using EvpnSm = Zel::Follow<Routing::Multicast::McastEvpnStatus>;
  using SnoopSm = Zel::Follow<Bridging::Gmp::VxlanGmpSnoopingConfig>;
  using VtiSm = Zel::Follow<Bridging::Gmp::VtiGmpSnoopingConfig>;
  using TableCollSm = Zel::Follow<MrouteTableColl>;
  using TableSm = Zel::Follow<MrouteTable>;

  // Moves `sm` to `obj` (creating or dropping the reactor) switched like the service; false when unchanged.
  template <class Sm, class T, class Handler>
  bool followIs(Vorn::Ptr<Sm> &sm, Vorn::PtrConst<T> const &obj, Handler &&handler);
  ErasedRef const &pimIs(unsigned i, Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                         Vorn::PtrConst<MrouteTable> const &mrouteTable,
                         Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus,
                         Vorn::PtrConst<EncapGroupStatus> const &encapGroupStatus,
                         Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &tunnelConfig);
  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapIs(
      unsigned i, Nivo::AddressFamily af, Vorn::PtrConst<Routing::Multicast::IpTunnelDecapConfig> const &decapConfig,
      Vorn::PtrConst<Vxlan::MlagStatus> const &vxlanMlagStatus, Vorn::Ptr<DirtyChangeSet> const &changeSet,
      Quorx::SmControl const &control);
  Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> evpnStatus(unsigned i) const {
    return mcastEvpnStatus_[i] ? mcastEvpnStatus_[i]->obj() : nullptr;
  }
  void evpnStatusIs(unsigned i, Vorn::PtrConst<Routing::Multicast::McastEvpnStatus> const &status);
  bool anyGroup() const;
  void tableCollIs(unsigned i, Vorn::Ptr<MrouteTableColl> const &coll);
  void tableIs(unsigned i, L3::VrfName const &vrf);
  void vtiIs(Nivo::IntfId intf);

  Vorn::PtrConst<Bridging::HwCapabilities> bridgingHwCapabilities_;
  Vorn::Ptr<ConfigSm> config_;
  Vorn::Ptr<GroupSm> encapGroupStatus_;
  Vorn::Ptr<VxlanOverlayAfContainer> overlaySm_[2];
  Vorn::Ptr<EncapGroupResolverSm> encapGroupResolverSm_;
  Held pimTunnelConfigSm_[2];
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecap_[2];
  Held vxlanStatusChangeSm_;
  Held miraBumVtepSm_;
  Held herTunnelConfigSm_;
  Vorn::Ptr<EvpnGatewayChangeSm> gatewayChangeSm_;
  Vorn::Ptr<MrouteTableColl> tableColl_[2];
  Vorn::Ptr<TableCollSm> tableCollSm_[2];
  std::map<L3::VrfName, Vorn::Ptr<TableSm>> tableSms_[2];
  Vorn::PtrConst<Bridging::Gmp::VxlanGmpSnoopingConfig> vxlanSnoopingConfig_;
  Vorn::Ptr<SnoopSm> snoopSm_;
  std::map<Nivo::IntfId, Vorn::Ptr<VtiSm>> vtiSms_;
  Vorn::Ptr<EvpnSm> mcastEvpnStatus_[2];
  bool initialized_ = false;
};

template <class T>
Vorn::Ptr<T> VxlanTunnelService::switchedOff(Vorn::Ptr<T> &slot) {
  auto old = std::exchange(slot, nullptr);
  if (old) old->hasNotificationActiveIs(false);
  return old;
}

inline Vorn::Ptr<VxlanTunnelService> vxlanTunnelServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                               Vorn::Ptr<LocalStatus> localStatus) {
  return VxlanTunnelService::VxlanTunnelServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
