/*
 * Builds a service and switches its notifications on before returning it, so callers of this
 * creator get one already listening.
 */
#include "service/MulticastService.h"

namespace Fanorel {

Vorn::Ptr<MulticastService> MulticastService::MulticastServiceIs(std::string name, Vorn::Ptr<MiraMount> mount,
                                                                 Vorn::Ptr<LocalStatus> localStatus) {
  auto s = Vorn::make<MulticastService>(std::move(name), std::move(mount), std::move(localStatus));
  s->notificationActiveIs(true);
  return s;
}

}  // namespace Fanorel
