#pragma once
// Shared-memory table the route-computation side publishes: the output-interface sets
// ("routing/multicast/oifset/config"), each under the id that the published routes carry.
// Pelgar::Multicast::OifSetSm is its only writer; hardware agents read it.
//
//   Pelgar::Multicast::OifSetId const id = route.oifSetId;          // from an L3 or L2 route entry
//   if (auto set = config->oifSet(id)) program(set->members());      // null: not published (yet)
//
// An entry is constant: a set that changes is another set under another id.

#include <cstdint>
#include <string>

#include "state/pvset/PortVlanSet.h"
#include "vesk/Entity.h"
#include "vesk/PelgarValueMap.h"

namespace Pelgar::Multicast {

// The id of a published output-interface set; 0 is no set.
using OifSetId = std::uint32_t;

// One published set: its id and its members and flags, copied once when it is published.
class OifSetEntry : public Vorn::Node {
 public:
  OifSetEntry(OifSetId id, Fanorel::PortVlanSet members) : id_(id), members_(std::move(members)) {}
  OifSetId id() const noexcept { return id_; }
  Fanorel::PortVlanSet const &members() const noexcept { return members_; }

 private:
  OifSetId const id_;
  Fanorel::PortVlanSet const members_;
};

class OifSetConfig : public ZelPelgar::Entity {
 public:
  using ZelPelgar::Entity::Entity;
  ZEL_PELGAR_MAP(oifSet, OifSet, OifSetId, Vorn::PtrConst<OifSetEntry>)
};

}  // namespace Pelgar::Multicast
