#pragma once
// Fanorel::BridgingService ("bridging"): exists while l2Enabled is set and owns the bridging status
// change machines, which mark VLAN port membership and Ethernet interface activity changes in the
// process-wide change set: the VLAN status machine always, the Ethernet interface status machine
// while the toggle "McastGroupProgrammerReview" is on. All its work happens once, in its
// constructor (handleInitialized); afterwards only its machines react. Its start marks nothing.

#include "changes/BridgingStatusChangeSms.h"
#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class BridgingService : public MulticastService {
 public:
  static constexpr char const *serviceName = "bridging";

  BridgingService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~BridgingService() override;
  static Vorn::Ptr<BridgingService> BridgingServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<BridgingService>(std::move(mount), std::move(localStatus)));
  }

  void handleInitialized();

  Vorn::Ptr<Bridging::VlanStatusDirChangeSm> const &vlanStatusChangeSm() const noexcept { return vlanStatusChangeSm_; }
  Vorn::Ptr<Bridging::EthIntfStatusDirChangeSm> const &ethIntfStatusDirChangeSm() const noexcept {
    return ethIntfStatusDirChangeSm_;
  }
  // Reuse-or-replace: a machine on the same directory and change set stays and takes the control block.
  Vorn::Ptr<Bridging::VlanStatusDirChangeSm> vlanStatusChangeSmIs(Vorn::PtrConst<::Bridging::VlanStatusDir> const &dir,
                                                                  Vorn::Ptr<DirtyChangeSet> const &changeSet,
                                                                  Quorx::SmControl const &control);
  Vorn::Ptr<Bridging::EthIntfStatusDirChangeSm> ethIntfStatusDirChangeSmIs(
      Vorn::PtrConst<Interface::EthIntfStatusDir> const &dir, Vorn::Ptr<DirtyChangeSet> const &changeSet,
      Quorx::SmControl const &control);
  // Takes the machine out and switches it off.
  Vorn::Ptr<Bridging::VlanStatusDirChangeSm> vlanStatusChangeSmDel();
  Vorn::Ptr<Bridging::EthIntfStatusDirChangeSm> ethIntfStatusDirChangeSmDel();

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  Vorn::Ptr<Bridging::VlanStatusDirChangeSm> vlanStatusChangeSm_;
  Vorn::Ptr<Bridging::EthIntfStatusDirChangeSm> ethIntfStatusDirChangeSm_;
};

inline Vorn::Ptr<BridgingService> bridgingServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return BridgingService::BridgingServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
