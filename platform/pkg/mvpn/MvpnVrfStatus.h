#pragma once
// Shared-memory table: the MVPN VRF status of one address family, kept per client: the VRFs (by id) that run MVPN
// over MPLS, collection "vrfStatus". Registered by its type name.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mvpn/MvpnClient.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/ValueFields.h"

namespace Routing::Multicast {

struct MvpnVrfStatusEntry {
  L3::VrfId vrfId;

  MvpnVrfStatusEntry() = default;
  explicit MvpnVrfStatusEntry(L3::VrfId v) noexcept : vrfId(v) {}
  L3::VrfId key() const noexcept { return vrfId; }
  ZEL_VALUE_FIELDS(MvpnVrfStatusEntry, "Routing::Multicast::MvpnVrfStatusEntry", vrfId);
};

class MvpnVrfStatus : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  static std::string mountPath(Nivo::AddressFamily af, MvpnClient client);
  ZEL_VESK_TABLE(vrfStatus, VrfStatus, L3::VrfId, MvpnVrfStatusEntry)
};

}  // namespace Routing::Multicast
