#pragma once
// Shared-memory table the route-computation side publishes: the L3 routes of one address family,
// one entry (Pelgar::Multicast::MrouteVrfConfig) per VRF, keyed by its
// Pelgar::Multicast::Fib::MfibVrfName. A VRF's entry holds its routes by route key; the VRF's
// route-table writer (Fanorel::L3MrouteShmemCfgWriterSm) fills it.
//
//   auto vrf = l3MrouteConfig->vrfConfigIs(Pelgar::Multicast::Fib::MfibVrfName(L3::VrfName("blue")));
//   Fanorel::ShmemMroute const route = vrf->route(key);   // the empty entry when absent

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "state/shm/ShmemMroute.h"
#include "vesk/Entity.h"
#include "vesk/PelgarValueMap.h"
#include "zel/ValueFields.h"

namespace Pelgar::Multicast {

namespace Fib {
// The key of a VRF in the L3 route configuration.
struct MfibVrfName {
  L3::VrfName name;
  MfibVrfName() = default;
  explicit MfibVrfName(L3::VrfName const &vrfName) : name(vrfName) {}
  ZEL_VALUE_FIELDS(MfibVrfName, "Pelgar::Multicast::Fib::MfibVrfName", name);
};
}  // namespace Fib

class MrouteVrfConfig : public Zel::Notifier {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  explicit MrouteVrfConfig(Fib::MfibVrfName vrfName) : vrfName_(std::move(vrfName)) {}
  Fib::MfibVrfName const &vrfName() const noexcept { return vrfName_; }
  std::string describe() const override;

  ZEL_PELGAR_MAP(route, Route, RouteKey, Fanorel::ShmemMroute)

 private:
  Fib::MfibVrfName const vrfName_;
};

class L3MrouteConfig : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af);

  ZEL_PELGAR_MAP(vrfConfig, VrfConfig, Fib::MfibVrfName, Vorn::Ptr<MrouteVrfConfig>)
  // The VRF's entry, created when missing; null when the table is full.
  Vorn::Ptr<MrouteVrfConfig> vrfConfigIs(Fib::MfibVrfName const &vrfName);
};

}  // namespace Pelgar::Multicast
