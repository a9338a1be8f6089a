#pragma once
// Fanorel::MplsService ("mpls"). The MPLS service, running while mplsTunnelSupported is set; it builds the MPLS and
// MVPN machines. So far the service exists under its name with its inputs; its machines come with the subsystem that
// owns them.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class MplsService : public MulticastService {
 public:
  MplsService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MulticastService("mpls", std::move(mount), std::move(localStatus)) {}
  static Vorn::Ptr<MplsService> MplsServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MplsService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<MplsService> mplsServiceFactory(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
  return MplsService::MplsServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
