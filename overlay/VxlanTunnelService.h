#pragma once
// Fanorel::VxlanTunnelService ("Vxlan"). The VXLAN service, running while a local VTEP address is configured; it builds
// the VXLAN overlay machines. So far it holds the EVPN gateway change reactor (toggle "OismGateway" of
// "McastVpnLib.json"), which marks the extended VLANs whose OISM gateway status changes in the process-wide change
// set, and per address family the MLAG peer decapsulation machine, which marks the underlay routes the MLAG peer
// sources in the family's change set; the other machines come with the subsystem that owns them.

#include "changes/MlagPeerDecapChangeSm.h"
#include "changes/TunnelPolicyChangeSms.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class VxlanTunnelService : public MulticastService {
 public:
  VxlanTunnelService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~VxlanTunnelService() override;
  static Vorn::Ptr<VxlanTunnelService> VxlanTunnelServiceIs(Vorn::Ptr<MiraMount> mount,
                                                            Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<VxlanTunnelService>(std::move(mount), std::move(localStatus)));
  }

  Vorn::Ptr<EvpnGatewayChangeSm> const &evpnGatewayChangeSm() const noexcept { return evpnGatewayChangeSm_; }
  Vorn::Ptr<MlagPeerDecapChangeSm> const &mlagPeerDecapChangeSm(Nivo::AddressFamily af) const noexcept {
    return af == Nivo::AddressFamily::ipv6 ? mlagPeerDecap6_ : mlagPeerDecap4_;
  }
  // Keeps the reactor on the same inputs; otherwise builds a new one.
  Vorn::Ptr<EvpnGatewayChangeSm> evpnGatewayChangeSmIs(Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> const &status,
                                                       Vorn::Ptr<DirtyChangeSet> const &changeSet);

 protected:
  void cascadeNotificationActive(bool on) override {
    if (evpnGatewayChangeSm_) evpnGatewayChangeSm_->hasNotificationActiveIs(on);
    for (auto const *m : {&mlagPeerDecap4_, &mlagPeerDecap6_})
      if (*m) (*m)->hasNotificationActiveIs(on);
  }

 private:
  Vorn::Ptr<EvpnGatewayChangeSm> evpnGatewayChangeSm_;
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecap4_;
  Vorn::Ptr<MlagPeerDecapChangeSm> mlagPeerDecap6_;
};

inline Vorn::Ptr<VxlanTunnelService> vxlanTunnelServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                               Vorn::Ptr<LocalStatus> localStatus) {
  return VxlanTunnelService::VxlanTunnelServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
