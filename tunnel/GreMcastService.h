#pragma once
// Fanorel::GreMcastService ("greMcast"). The GRE service, running while greMcastSupported is set; it builds the GRE
// tunnel machines. So far the service exists under its name with its inputs; its machines come with the subsystem that
// owns them.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class GreMcastService : public MulticastService {
 public:
  GreMcastService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MulticastService("greMcast", std::move(mount), std::move(localStatus)) {}
  static Vorn::Ptr<GreMcastService> GreMcastServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<GreMcastService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<GreMcastService> greMcastServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return GreMcastService::GreMcastServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
