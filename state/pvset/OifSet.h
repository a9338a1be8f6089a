#pragma once
// Fanorel::OifSet: the shared, constant output-interface set of all equal PortVlanSets. Created
// only by MrouteTableColl::getOifSet (through OifSetTable); compared by identity; leaves its table
// when the last holder lets go, so an equal set built later is a new object.

#include <cstdint>

#include "state/pvset/PortVlanSet.h"
#include "tumo/DedupTable.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class OifSetTable;

class OifSet : public Tumo::DedupEntry<PortVlanSet> {
 public:
  explicit OifSet(PortVlanSet const &pvSet) : Tumo::DedupEntry<PortVlanSet>(pvSet) {}

  PortVlanSet const &pvSet() const noexcept { return value(); }
  PortVlanSet const &portVlanSet() const noexcept { return value(); }
  std::uint32_t memberCount() const noexcept { return value().memberCount(); }
  bool toCpu() const noexcept { return value().toCpu(); }
  std::string pretty() const { return value().pretty(); }

  // True when the set equals pvSet, members and flags: false means the route's output changed.
  bool doCmpPortVlanSet(PortVlanSet const &pvSet) const { return value() == pvSet; }

  // The shared set without the members that are not the designated forwarder (PortVlan bit 2);
  // null when no filtering applies: the table does not compute filtered sets, or no member is
  // marked, or the table is gone.
  Vorn::PtrConst<OifSet> getFilteredEdgeOifSet() const;

 private:
  friend class OifSetTable;
  OifSetTable *table_ = nullptr;  // valid while inTable()
  mutable Vorn::PtrConst<OifSet> filtered_;
};

// The intern table of one route-table collection.
class OifSetTable : public Tumo::DedupTable<PortVlanSet, OifSet> {
 public:
  // The one shared set equal to pvSet.
  Vorn::PtrConst<OifSet> oifSet(PortVlanSet const &pvSet) { return dedup(pvSet); }

  bool computeFilteredEdgeOifSet() const noexcept { return computeFilteredEdgeOifSet_; }
  void computeFilteredEdgeOifSetIs(bool v) noexcept { computeFilteredEdgeOifSet_ = v; }

 protected:
  void onInsert(OifSet const &e) override { const_cast<OifSet &>(e).table_ = this; }

 private:
  bool computeFilteredEdgeOifSet_ = false;
};

}  // namespace Fanorel
