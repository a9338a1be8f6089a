#pragma once
// Fanorel::L3RouteChangeInfo: what the MFIB intake learnt about a route's change since the route
// was last computed, for the route computation's incremental start: whether it may compute
// incrementally at all, and which output interfaces were added and deleted in place.

#include "nivo/IntfId.h"
#include "vorn/Ptr.h"
#include "vorn/RecordPool.h"
#include "zel/Collections.h"

namespace Fanorel {

class L3RouteChangeInfo : public Vorn::Node {
 public:
  // One route record each: from a pool.
  static void *operator new(std::size_t n) { return Vorn::RecordPool<L3RouteChangeInfo>::take(n); }
  static void operator delete(void *p, std::size_t n) noexcept { Vorn::RecordPool<L3RouteChangeInfo>::give(p, n); }

  bool optimize() const noexcept { return optimize_; }
  void optimizeIs(bool v) noexcept { optimize_ = v; }

  // An interface is in at most one of the two sets: the latest change counts.
  Zel::OrderedSet<Nivo::IntfId> const &addedOif() const noexcept { return addedOif_; }
  Zel::OrderedSet<Nivo::IntfId> const &deletedOif() const noexcept { return deletedOif_; }
  void addedOifIs(Nivo::IntfId intf) {
    deletedOif_.erase(intf);
    addedOif_.insert(intf);
  }
  void deletedOifIs(Nivo::IntfId intf) {
    addedOif_.erase(intf);
    deletedOif_.insert(intf);
  }
  // Forgets the changes once the route was computed.
  void doClear() {
    optimize_ = true;
    addedOif_.clear();
    deletedOif_.clear();
  }

 private:
  bool optimize_ = true;
  Zel::OrderedSet<Nivo::IntfId> addedOif_;
  Zel::OrderedSet<Nivo::IntfId> deletedOif_;
};

}  // namespace Fanorel
