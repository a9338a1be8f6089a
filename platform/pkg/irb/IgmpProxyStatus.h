#pragma once
// Shared-memory table: the IGMP (IPv4) or MLD (IPv6) proxy status, merged or of one client.
// Registered by its type name. Its table "igmpProxyVlan" has one entry per VLAN that runs the
// proxy; only the presence of a VLAN's entry is read.
//
//   status->igmpProxyVlanIs(Irb::Multicast::IgmpProxyVlan(Bridging::VlanId(10)));

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/irb/AppClient.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Irb::Multicast {

struct IgmpProxyVlan {
  Bridging::VlanId vlanId;

  IgmpProxyVlan() = default;
  explicit IgmpProxyVlan(Bridging::VlanId v) noexcept : vlanId(v) {}
  Bridging::VlanId key() const noexcept { return vlanId; }
  ZEL_VALUE_FIELDS(IgmpProxyVlan, "Irb::Multicast::IgmpProxyVlan", vlanId);
};

class IgmpProxyStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mergedAfMountPath(Nivo::AddressFamily af);
  static std::string afMountPath(Nivo::AddressFamily af, App::Client client);
  ZEL_VESK_TABLE(igmpProxyVlan, IgmpProxyVlan, Bridging::VlanId, IgmpProxyVlan)
};

}  // namespace Irb::Multicast
