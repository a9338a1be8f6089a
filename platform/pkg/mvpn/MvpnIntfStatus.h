#pragma once
// Shared-memory table: the MVPN (PMSI) interface of each VRF, collection "vrfIntfId" keyed by VRF id. Registered by
// its type name.

#include <string>

#include "nivo/IntfId.h"
#include "pkg/l3/Vrf.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

struct MvpnVrfIntfId {
  L3::VrfId vrfId;
  Nivo::IntfId intfId;

  MvpnVrfIntfId() = default;
  MvpnVrfIntfId(L3::VrfId v, Nivo::IntfId i) noexcept : vrfId(v), intfId(i) {}
  L3::VrfId key() const noexcept { return vrfId; }
  ZEL_VALUE_FIELDS(MvpnVrfIntfId, "Routing::Multicast::MvpnVrfIntfId", vrfId, intfId);
};

class MvpnIntfStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath();
  // A VRF without an entry reads as the default entry: the empty interface.
  ZEL_VESK_TABLE(vrfIntfId, VrfIntfId, L3::VrfId, MvpnVrfIntfId)
};

}  // namespace Routing::Multicast
