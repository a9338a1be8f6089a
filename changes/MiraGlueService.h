#pragma once
// Fanorel::MiraGlueService ("Glue"). The glue service, running while the configuration is initialised; it builds the
// address-family-independent change tracking. So far the service exists under its name with its inputs;
// its machines come with the subsystem that owns them.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class MiraGlueService : public MulticastService {
 public:
  MiraGlueService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MulticastService("Glue", std::move(mount), std::move(localStatus)) {}
  static Vorn::Ptr<MiraGlueService> MiraGlueServiceIs(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<MiraGlueService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<MiraGlueService> miraGlueServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                         Vorn::Ptr<LocalStatus> localStatus) {
  return MiraGlueService::MiraGlueServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
