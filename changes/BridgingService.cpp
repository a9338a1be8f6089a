#include "changes/BridgingService.h"

#include "log/Toggle.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

BridgingService::BridgingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
    : MulticastService(serviceName, std::move(mount), std::move(localStatus)) {
  handleInitialized();
}

void BridgingService::handleInitialized() {
  static Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("McastService::Bridging");
  DTRACE(th, 8, "handleInitialized");
  // The VLAN status change machine is created here, then, while the toggle is on, the Ethernet
  // interface status change machine; both synchronous, priority 3, on the process-wide change set.
  bool const trackEthIntf = Toggle::enabled("McastGroupProgrammerReview", "Mroute.json");
  DTRACE(th, 8, "handleInitialized ethIntfStatusDirChangeSm: {}", trackEthIntf ? "True" : "False");
}

}  // namespace Fanorel
