/*
 * Names the L3 configuration's mount path per address family and hands out its VRF entries,
 * creating each on first request.
 */
#include "state/shm/L3MrouteConfig.h"

#include "pkg/MountPath.h"
#include "vesk/SafeRead.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Pelgar::Multicast::L3MrouteConfig);

namespace Pelgar::Multicast {

std::string MrouteVrfConfig::describe() const { return "Pelgar::Multicast::MrouteVrfConfig " + vrfName_.name.value(); }

std::string L3MrouteConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/l3mroute/config", "routing6/multicast/l3mroute/config");
}

Vorn::Ptr<MrouteVrfConfig> L3MrouteConfig::vrfConfigIs(Fib::MfibVrfName const &vrfName) {
  // An entry already there is returned as it is, so its routes stay and a writer holding it keeps
  // writing to the stored one.
  if (auto existing = ZelSharedMem::lookup(vrfConfig_, vrfName)) return existing;
  auto fresh = Vorn::make<MrouteVrfConfig>(vrfName);
  // The new entry is dropped when the table refuses it; passing the null on to the L3 writer's
  // constructor throws.
  if (!vrfConfig_.set(vrfName, fresh)) return nullptr;
  return fresh;
}

}  // namespace Pelgar::Multicast
