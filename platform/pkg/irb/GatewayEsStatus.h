#pragma once
// Shared-memory table: the EVPN gateway Ethernet-segment status ("irb/multicast/gateway/esStatus"):
// one entry per extended VLAN the gateway serves (vlanStatus); only the keys are read. Registered
// by its type name.
//
//   status->vlanStatusIs(Irb::Multicast::GatewayEsVlanStatus(Bridging::ExtendedVlanId(10)));

#include <cstdint>
#include <string>

#include "pkg/bridging/VlanId.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Irb::Multicast {

struct GatewayEsVlanStatus {
  Bridging::ExtendedVlanId vlanId;
  std::uint32_t state = 0;

  GatewayEsVlanStatus() = default;
  explicit GatewayEsVlanStatus(Bridging::ExtendedVlanId v, std::uint32_t s = 0) noexcept : vlanId(v), state(s) {}
  Bridging::ExtendedVlanId key() const noexcept { return vlanId; }
  ZEL_VALUE_FIELDS(GatewayEsVlanStatus, "Irb::Multicast::GatewayEsVlanStatus", vlanId, state);
};

class GatewayEsStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  ZEL_VESK_TABLE(vlanStatus, VlanStatus, Bridging::ExtendedVlanId, GatewayEsVlanStatus)
};

}  // namespace Irb::Multicast
