#include "overlay/VxlanTunnelService.h"

#include "log/Toggle.h"

namespace Fanorel {

VxlanTunnelService::VxlanTunnelService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService("Vxlan", std::move(mount), std::move(localStatus)) {
  bool const oismGateway = Toggle::enabled("OismGateway", "McastVpnLib.json");
  if (oismGateway && this->mount() && this->mount()->oismGatewayStatus() && this->localStatus())
    evpnGatewayChangeSmIs(this->mount()->oismGatewayStatus(), this->localStatus()->dirtyChangeSet());
  // The MLAG peer's underlay routes, per family, into that family's own change set.
  for (auto af : {Nivo::AddressFamily::ipv4, Nivo::AddressFamily::ipv6}) {
    auto const afMount = this->mount() ? this->mount()->afMount(af) : nullptr;
    auto const afStatus = this->localStatus() ? this->localStatus()->afStatus(af) : nullptr;
    if (!afMount || !afMount->ipTunnelDecapConfig() || !this->mount()->vxlanMlagStatus() || !afStatus) continue;
    Quorx::SmControl control;
    control.priority = 3;
    (af == Nivo::AddressFamily::ipv4 ? mlagPeerDecap4_ : mlagPeerDecap6_) =
        MlagPeerDecapChangeSm::MlagPeerDecapChangeSmIs(af, afMount->ipTunnelDecapConfig(),
                                                       this->mount()->vxlanMlagStatus(), afStatus->afDirtySetIs(),
                                                       control);
  }
}

VxlanTunnelService::~VxlanTunnelService() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  if (auto old = std::exchange(evpnGatewayChangeSm_, nullptr)) old->hasNotificationActiveIs(false);
  for (auto *m : {&mlagPeerDecap4_, &mlagPeerDecap6_})
    if (auto old = std::exchange(*m, nullptr)) old->hasNotificationActiveIs(false);
}

Vorn::Ptr<EvpnGatewayChangeSm> VxlanTunnelService::evpnGatewayChangeSmIs(
    Vorn::PtrConst<Irb::Multicast::GatewayEsStatus> const &status, Vorn::Ptr<DirtyChangeSet> const &changeSet) {
  if (evpnGatewayChangeSm_ && evpnGatewayChangeSm_->gatewayStatus() == status.get() &&
      evpnGatewayChangeSm_->changeSet() == changeSet)
    return evpnGatewayChangeSm_;
  auto fresh = EvpnGatewayChangeSm::EvpnGatewayChangeSmIs(status, changeSet);
  if (auto old = std::exchange(evpnGatewayChangeSm_, fresh)) old->hasNotificationActiveIs(false);
  return fresh;
}

}  // namespace Fanorel
