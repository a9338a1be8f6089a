#pragma once
// Fanorel::VxlanTunnelService ("Vxlan"). The VXLAN service, running while a local VTEP address is configured; it builds
// the VXLAN overlay machines. So far the service exists under its name with its inputs; its machines come with the
// subsystem that owns them.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class VxlanTunnelService : public MulticastService {
 public:
  VxlanTunnelService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MulticastService("Vxlan", std::move(mount), std::move(localStatus)) {}
  static Vorn::Ptr<VxlanTunnelService> VxlanTunnelServiceIs(Vorn::Ptr<MiraMount> mount,
                                                            Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<VxlanTunnelService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<VxlanTunnelService> vxlanTunnelServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                               Vorn::Ptr<LocalStatus> localStatus) {
  return VxlanTunnelService::VxlanTunnelServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
