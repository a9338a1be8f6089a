#pragma once
// Fanorel::BridgingService ("bridging"). The bridging service, running while l2Enabled is set; it builds the bridging
// change tracking. So far the service exists under its name with its inputs; its machines come with the subsystem that
// owns them.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class BridgingService : public MulticastService {
 public:
  BridgingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MulticastService("bridging", std::move(mount), std::move(localStatus)) {}
  static Vorn::Ptr<BridgingService> BridgingServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<BridgingService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<BridgingService> bridgingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return BridgingService::BridgingServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
