#pragma once
// The VRF identifier map: Vrf::VrfIdMap::Status, the shared-memory table of VRF names by VRF id
// ("vrf/vrfIdMapStatus", mounted by the hosting agent), and Vrf::VrfIdMap::NameToIdMapWrapper,
// the state-database entity that holds the name-to-id map (the cell path of "vrf/vrfNameStatus").
//
// The table is written by another process: a name read from it may be longer than a VRF name
// allows, so entries keep the bytes as they are and readers convert them.

#include <string>

#include "pkg/l3/Vrf.h"
#include "vesk/Entity.h"
#include "vesk/Table.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/ValueFields.h"

namespace Vrf::VrfIdMap {

using VrfId = L3::VrfId;

struct VrfEntry {
  VrfId vrfId;
  std::string vrfName;

  VrfEntry() = default;
  VrfEntry(VrfId id, std::string name) : vrfId(id), vrfName(std::move(name)) {}
  VrfId key() const noexcept { return vrfId; }
  ZEL_VALUE_FIELDS(VrfEntry, "Vrf::VrfIdMap::VrfEntry", vrfId, vrfName);
};

class Status : public ZelVesk::Entity {
 public:
  using ZelVesk::Entity::Entity;
  ZEL_VESK_TABLE(vrfEntry, VrfEntry, VrfId, VrfEntry)
};

// The VRF id of each VRF name (collection "vrfNameToId"); a name without an entry has id none.
class NameToIdMap : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrVrfNameToId_, "vrfNameToId");

  using Zel::Entity::Entity;
  using VrfNameToIds = Zel::MapAttr<L3::VrfName, VrfId>;
  VrfNameToIds const &vrfNameToId() const noexcept { return vrfNameToId_; }
  VrfId vrfNameToId(L3::VrfName const &name) const { return vrfNameToId_.get(name); }
  void vrfNameToIdIs(L3::VrfName const &name, VrfId id) { vrfNameToId_.set(name, id); }
  void vrfNameToIdDel(L3::VrfName const &name) { vrfNameToId_.del(name); }

 private:
  VrfNameToIds vrfNameToId_{this, attrVrfNameToId_};
};

// Holds the current name-to-id map ("nameToIdMap"; replaced as a whole, which publishes).
class NameToIdMapWrapper : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrNameToIdMap_, "nameToIdMap");

  using Zel::Entity::Entity;

  Vorn::PtrConst<NameToIdMap> const &nameToIdMap() const noexcept { return nameToIdMap_; }
  void nameToIdMapIs(Vorn::PtrConst<NameToIdMap> m) {
    Zel::assignAttr(*this, nameToIdMap_, std::move(m), attrNameToIdMap_);
  }
  // Whether the current map has an id for the VRF.
  bool vrfIdExists(L3::VrfName const &name) const { return nameToIdMap_ && nameToIdMap_->vrfNameToId().has(name); }
  // The VRF's id; none without the map or an entry.
  VrfId vrfId(L3::VrfName const &name) const { return nameToIdMap_ ? nameToIdMap_->vrfNameToId(name) : VrfId(); }

 private:
  Vorn::PtrConst<NameToIdMap> nameToIdMap_;
};

}  // namespace Vrf::VrfIdMap
