#pragma once
// Fanorel::AsyncSwitchChip: the asynchronous driver interface for multicast routes and their
// output sets. Requests that take time (an output-set allocation, the ingress programming of a
// route) return a Tumo::Xact that the chip completes later, possibly already complete; null means
// refused at once, with the reason in mrouteFailureReason. Immediate requests return nothing and
// leave their results in the SwitchChipBase attributes. The default bodies refuse to run.

#include <cstdint>
#include <string>
#include <vector>

#include "chip/MtableOifSet.h"
#include "chip/RouteHandle.h"
#include "chip/SwitchChipBase.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/pvset/OifSet.h"
#include "state/route/MrouteFailureReason.h"
#include "state/route/RouteKeyInfo.h"
#include "tumo/Xact.h"

namespace Fanorel {

class AsyncSwitchChip : public SwitchChipBase {
 public:
  using XactPtr = Vorn::PtrConst<Tumo::Xact>;

  AsyncSwitchChip(std::string name, std::uint32_t index);

  // Reason of the last request refused at once; not published (read right after the call).
  MrouteFailureReason mrouteFailureReason() const noexcept { return mrouteFailureReason_; }
  void mrouteFailureReasonIs(MrouteFailureReason r) noexcept { mrouteFailureReason_ = r; }

  // The handle in mtableOifSet before the call returns; executed after blockingXact.
  virtual XactPtr doAllocateMtableOifSet(RouteKeyInfo const &routeInfo, Vorn::PtrConst<OifSet> const &oifSet,
                                         XactPtr const &blockingXact, std::uint32_t presetMulticastId, bool frrRoute);
  // The handle in routeHandle (null on failure, reason in mrouteFailureReason).
  virtual void doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &sg, Bridging::VlanIdOrNone acceptingVlanId,
                               bool bridgeAction, Routing::Multicast::Fib::RpaIndex rpaId, L3::VrfName const &vrfName,
                               bool fastdrop);
  // The ingress programming: points the route at the set once blockingXact is done.
  virtual XactPtr doSetMtableOifSet(RouteHandle routeHandle, Vorn::Ptr<MtableOifSet> const &mtableOifSet,
                                    XactPtr const &blockingXact);
  virtual void doDeleteRoute(RouteHandle routeHandle);
  virtual void doSetBridgeAction(RouteHandle routeHandle, bool toCpu);
  virtual void doActivateRoute(RouteHandle routeHandle);
  virtual Vorn::PtrConst<OifSet> doGetOifSet(Vorn::PtrConst<MtableOifSet> const &mtableOifSet);
  virtual std::uint32_t doGetMulticastId(Vorn::PtrConst<MtableOifSet> const &mtableOifSet);
  // Whether routes of this key kind need a route handle and an ingress step on this chip.
  virtual bool needIngressProgramming(Routing::Multicast::Fib::RouteKeyType routeType) const;
  virtual MrouteFailureReason doGetOifSetXactFailureReason(XactPtr const &xact);
  virtual MrouteFailureReason doGetIngressXactFailureReason(XactPtr const &xact);
  // The routes the chip holds that no agent answers for: an agent let go of the output set a route
  // points at without deleting the route first (it stopped, as a killed agent does). The chip
  // keeps them, and their sets, until a programmer deletes them with doDeleteRoute. The default
  // knows of none, so a driver without the book keeps its routes as they are.
  virtual std::vector<RouteHandle> doLeftRoutes();

 private:
  MrouteFailureReason mrouteFailureReason_;
};

}  // namespace Fanorel
