#pragma once
// Fanorel::SwitchChip: the synchronous driver interface for multicast routes and their output
// sets. Every operation completes before it returns; results land in the chip's attributes
// (SwitchChipBase) and exhaustion shows through the free flags below, never as an exception.
// The default bodies refuse to run: a driver overrides what it supports.

#include <cstdint>
#include <string>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "chip/SwitchChipBase.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/OifSet.h"
#include "state/route/MrouteFailureReason.h"
#include "zel/Attr.h"

namespace Fanorel {

class SwitchChip : public SwitchChipBase {
 public:
  ZEL_ATTR_ID(attrMrouteTcamFree_, "mrouteTcamFree");
  ZEL_ATTR_ID(attrBoundaryTcamFree_, "boundaryTcamFree");
  ZEL_ATTR_ID(attrMtableFree_, "mtableFree");
  ZEL_ATTR_ID(attrMrouteReviewKick_, "mrouteReviewKick");

  SwitchChip(std::string name, std::uint32_t index);

  // The driver's resource signals; each setter publishes only on a change. The programmers
  // treat a change to true (or any change of the kick counter) as the signal to retry.
  bool mrouteTcamFree() const noexcept { return mrouteTcamFree_; }
  void mrouteTcamFreeIs(bool v) { Zel::assignAttr(*this, mrouteTcamFree_, v, attrMrouteTcamFree_); }
  bool boundaryTcamFree() const noexcept { return boundaryTcamFree_; }
  void boundaryTcamFreeIs(bool v) { Zel::assignAttr(*this, boundaryTcamFree_, v, attrBoundaryTcamFree_); }
  bool mtableFree() const noexcept { return mtableFree_; }
  void mtableFreeIs(bool v) { Zel::assignAttr(*this, mtableFree_, v, attrMtableFree_); }
  std::uint64_t mrouteReviewKick() const noexcept { return mrouteReviewKick_; }
  void mrouteReviewKickIs(std::uint64_t v) { Zel::assignAttr(*this, mrouteReviewKick_, v, attrMrouteReviewKick_); }

  // The new set in mtableOifSet (null when none fits). Of the returned reason the callers test
  // only bit 26: not all interfaces of the set are ready yet.
  virtual MrouteFailureReason doAllocateMtableOifSet(Vorn::PtrConst<OifSet> const &oifSet);
  // The new handle in routeHandle (null on failure).
  virtual void doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &sg, Bridging::VlanIdOrNone acceptingVlanId,
                               bool bridgeAction, Vorn::Ptr<MtableOifSet> const &mtableOifSet, bool fastdrop,
                               bool noRpf, Routing::Multicast::Fib::RpaIndex rpaId, L3::VrfName const &vName);
  virtual void doSetMtableOifSet(RouteHandle routeHandle, Vorn::Ptr<MtableOifSet> const &mtableOifSet);
  // The set in filteredMtableOifSet; bit 26 of the reason as for doAllocateMtableOifSet.
  virtual MrouteFailureReason doSetFilteredMtableOifSet(Routing::Multicast::Fib::IpGenRouteKey const &key,
                                                        Bridging::VlanIdOrNone acceptingVlanId,
                                                        Vorn::PtrConst<OifSet> const &filteredMtableOifSet);
  virtual void doSetBridgeAction(RouteHandle routeHandle, bool toCpu);
  virtual void doDeleteRoute(RouteHandle routeHandle);
  virtual void doActivateRoute(RouteHandle routeHandle);
  // Closes one programming batch; called on every chip when a route table's batch version changes.
  virtual void doCommitRouteBatch();

 private:
  bool mrouteTcamFree_ = true;
  bool boundaryTcamFree_ = true;
  bool mtableFree_ = true;
  std::uint64_t mrouteReviewKick_ = 0;
};

}  // namespace Fanorel
