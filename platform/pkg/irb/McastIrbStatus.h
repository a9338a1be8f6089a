#pragma once
// Shared-memory table: the multicast IRB status of one address family and client. Registered by
// its type name. Its table "vlanToSbd" maps a VLAN to its supplementary broadcast domain (SBD)
// VLAN; a VLAN without an entry reads as the default entry (VLAN 1 to SBD VLAN 1), which readers
// tell apart with isEq.
//
//   status->vlanToSbdIs(Irb::Multicast::VlanToSbd(Bridging::VlanId(10), Bridging::VlanId(100)));

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/irb/AppClient.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Irb::Multicast {

struct VlanToSbd {
  Bridging::VlanId vlanId;  // 1 by default
  Bridging::VlanId sbdVlanId;

  VlanToSbd() = default;
  VlanToSbd(Bridging::VlanId v, Bridging::VlanId sbd) noexcept : vlanId(v), sbdVlanId(sbd) {}
  Bridging::VlanId key() const noexcept { return vlanId; }
  static bool isEq(VlanToSbd const &a, VlanToSbd const &b) noexcept { return a == b; }
  ZEL_VALUE_FIELDS(VlanToSbd, "Irb::Multicast::VlanToSbd", vlanId, sbdVlanId);
};

class McastIrbStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, App::Client client);
  ZEL_VESK_TABLE(vlanToSbd, VlanToSbd, Bridging::VlanId, VlanToSbd)
};

}  // namespace Irb::Multicast
