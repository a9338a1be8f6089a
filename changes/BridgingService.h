#pragma once
// Fanorel::BridgingService ("bridging"): exists while l2Enabled is set and owns the bridging status
// change machines, which mark VLAN port membership and Ethernet interface activity changes in the
// process-wide change set. All its work happens once, in its constructor (handleInitialized);
// afterwards only its machines react. The machines take their places in handleInitialized as the
// bridging status change tracking is built: the VLAN status machine always, the Ethernet interface
// status machine while the toggle "McastGroupProgrammerReview" is on.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class BridgingService : public MulticastService {
 public:
  static constexpr char const *serviceName = "bridging";

  BridgingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  static Vorn::Ptr<BridgingService> BridgingServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<BridgingService>(std::move(mount), std::move(localStatus)));
  }

  void handleInitialized();
};

inline Vorn::Ptr<BridgingService> bridgingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return BridgingService::BridgingServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
