#pragma once
// Fanorel::GreMcastService ("greMcast"): the GRE service, running while greMcastSupported is set.
// It owns the GRE underlay machine, built at once from the mount catalogue's tunnel status
// directory collection and the local change set, so every GRE tunnel known at creation is marked.
//
//   auto service = GreMcastService::GreMcastServiceIs(mount, localStatus);

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"
#include "tunnel/GreMcastMiraUnderlaySm.h"

namespace Fanorel {

class GreMcastService : public MulticastService {
 public:
  static constexpr char const *serviceName = "greMcast";

  GreMcastService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus);
  ~GreMcastService() override;
  static Vorn::Ptr<GreMcastService> GreMcastServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<GreMcastService>(std::move(mount), std::move(localStatus)));
  }

  Vorn::Ptr<GreMcastMiraUnderlaySm> const &greMcastMiraUnderlaySm() const noexcept { return greMcastMiraUnderlaySm_; }
  // Keeps the machine built on the same collection and change set; otherwise replaces it.
  Vorn::Ptr<GreMcastMiraUnderlaySm> greMcastMiraUnderlaySmIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &coll, Vorn::Ptr<DirtyChangeSet> const &changeSet);
  Vorn::Ptr<GreMcastMiraUnderlaySm> greMcastMiraUnderlaySmDel();

  void handleInitialized();

 protected:
  void cascadeNotificationActive(bool on) override;

 private:
  Vorn::Ptr<GreMcastMiraUnderlaySm> greMcastMiraUnderlaySm_;
};

inline Vorn::Ptr<GreMcastService> greMcastServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return GreMcastService::GreMcastServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
