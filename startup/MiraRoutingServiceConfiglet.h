#pragma once
// Fanorel::MiraRoutingServiceConfiglet ("MiraRoutingService::"): runs one routing service per
// address family in the configuration's af set, "MiraRoutingService::ipv4" for IPv4 and
// "MiraRoutingService::ipv6" for any other family. Adding or removing a family starts or stops
// that family's service at once.

#include "nivo/AddressFamily.h"
#include "startup/ServiceConfiglet.h"
#include "state/local/MiraConfig.h"

namespace Fanorel {

class MiraRoutingServiceConfiglet : public ServiceConfiglet {
 public:
  MiraRoutingServiceConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                              MulticastServiceRoot *serviceRoot);
  static Vorn::Ptr<MiraRoutingServiceConfiglet> MiraRoutingServiceConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                                              Vorn::Ptr<LocalStatus> localStatus,
                                                                              MulticastServiceRoot *serviceRoot);

  MiraConfig const *config() const noexcept { return static_cast<MiraConfig const *>(notifier()); }

  void handleInitialized();
  void handleAf(Nivo::AddressFamily af);
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
};

Vorn::Ptr<MiraRoutingServiceConfiglet> miraRoutingServiceConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                                          MulticastServiceRoot *serviceRoot);

}  // namespace Fanorel
