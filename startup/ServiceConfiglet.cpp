/*
 * Holds what the configlets share: the fixed name and collaborators, one trace handle, and a
 * checked way of putting a service into the root.
 */
#include "startup/ServiceConfiglet.h"

#include "service/SwitchedOn.h"
#include "startup/MulticastServiceRoot.h"

namespace Fanorel {

ServiceConfiglet::ServiceConfiglet(std::string name, Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                   MulticastServiceRoot *serviceRoot, Zel::Notifier const *watched)
    : Zel::NotifieeConst(watched),
      name_(std::move(name)),
      miraMount_(std::move(miraMount)),
      localStatus_(std::move(localStatus)),
      serviceRoot_(serviceRoot) {}

Vorn::Ptr<ServiceConfiglet> ServiceConfiglet::ServiceConfigletIs(std::string name, Vorn::Ptr<MiraMount> miraMount,
                                                                 Vorn::Ptr<LocalStatus> localStatus,
                                                                 MulticastServiceRoot *serviceRoot) {
  // Notifications go on only once the object is fully constructed and owned by a pointer.
  return switchedOn(
      Vorn::make<ServiceConfiglet>(std::move(name), std::move(miraMount), std::move(localStatus), serviceRoot));
}

Vorn::DebugHandle const *ServiceConfiglet::th() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("McastService::ConfigSm", false);
  return h;
}

void ServiceConfiglet::serviceIsChecked(Vorn::Ptr<MulticastService> const &service) {
  // Configlets later look up or remove their service by name(). One stored under a different name
  // would not be found again and would stay in the root.
  ZEL_ASSERT(name() == service->name());
  serviceRoot_->serviceIs(service);
}

}  // namespace Fanorel
