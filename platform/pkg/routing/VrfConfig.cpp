/*
 * Registers the VRF configuration type, picks its mount path by address family and creates the
 * per-VRF and per-interface configurations on first request. A later call with the same name
 * returns the stored object, so earlier holders keep sharing it.
 */
#include "pkg/routing/VrfConfig.h"

#include "pkg/MountPath.h"
#include "zel/Entity.h"

ZEL_REGISTER_TYPE(Routing::Multicast::Fib::VrfConfig);

namespace Routing::Multicast::Fib {
std::string VrfConfig::mountPath(Nivo::AddressFamily af) {
  return Pkg::familyPath(af, "routing/multicast/vrfConfig", "routing6/multicast/vrfConfig");
}

Vorn::Ptr<Config> VrfConfig::configIs(std::string const &vrf) {
  if (auto c = config_.get(vrf)) return c;
  auto c = Vorn::make<Config>(vrf);
  config_.set(vrf, c);
  return c;
}

Vorn::Ptr<IntfConfig> VrfConfig::intfConfigIs(std::string const &intf) {
  if (auto c = intfConfig_.get(intf)) return c;
  auto c = Vorn::make<IntfConfig>(intf);
  intfConfig_.set(intf, c);
  return c;
}

}  // namespace Routing::Multicast::Fib
