#pragma once
// Fanorel::ProgrammerService ("programmer"). The programmer service, running while programmerSupported is set; it
// publishes the route tables to shared memory. So far the service exists under its name with its inputs; its machines
// come with the subsystem that owns them.

#include "service/MulticastService.h"
#include "service/SwitchedOn.h"

namespace Fanorel {

class ProgrammerService : public MulticastService {
 public:
  ProgrammerService(Vorn::Ptr<MiraMount> mount, Vorn::Ptr<LocalStatus> localStatus)
      : MulticastService("programmer", std::move(mount), std::move(localStatus)) {}
  static Vorn::Ptr<ProgrammerService> ProgrammerServiceIs(Vorn::Ptr<MiraMount> mount,
                                                          Vorn::Ptr<LocalStatus> localStatus) {
    return switchedOn(Vorn::make<ProgrammerService>(std::move(mount), std::move(localStatus)));
  }
};

inline Vorn::Ptr<ProgrammerService> programmerServiceFactory(Vorn::Ptr<MiraMount> mount,
                                                             Vorn::Ptr<LocalStatus> localStatus) {
  return ProgrammerService::ProgrammerServiceIs(std::move(mount), std::move(localStatus));
}

}  // namespace Fanorel
