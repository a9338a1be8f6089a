#pragma once
// Shared-memory table the route-computation side publishes: the L2 flood-set routes of one address
// family, in the Vesk collection "mroute" keyed by route key (its capacity comes with the mount).
// The flood-set table's writer (Fanorel::L2MrouteShmemCfgWriterSm) fills it.

#include <string>

#include "nivo/AddressFamily.h"
#include "state/shm/ShmemMroute.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"

namespace Vesk::Multicast {

class L2MrouteConfig : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  ZEL_VESK_TABLE(mroute, Mroute, Routing::Multicast::Fib::IpGenRouteKey, Fanorel::ShmemMroute)
};

}  // namespace Vesk::Multicast
