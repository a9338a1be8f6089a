#pragma once
// Fanorel::SimAsyncSwitchChip: an in-memory AsyncSwitchChip. It hands out output sets, route
// handles and transactions as a driver would and keeps every transaction pending until a test
// completes it through the result hooks (doSetOifSetXactResult, doSetIngressXactResult and the
// bulk forms), or at once with forceOifSetXactToSuccess. Knobs fail requests at once, cap the
// sets, handles and ingress transactions in use, and fail the ingress of one chosen route.
// Fanorel::SimAsyncFabric creates the chips by name; a harness also adds them to an AsyncFabric.
//
// Everything the chip adds is published on change; the base result attributes are silent.
//
// Set lifetime, as on hardware: a set goes when its last holder lets go of it and no route points
// at it. A set let go of while routes still point at it (their ingress waits behind its
// transaction) stays on the chip with those routes, which become left routes (leftRoute,
// doLeftRoutes): nobody answers for them until a programmer deletes them or re-points them. The
// set goes with the last of them, or with the chip. An allocation for the same shared set takes
// the kept set over.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "chip/AsyncSwitchChip.h"
#include "chip/SimAsyncTypes.h"
#include "zel/Attr.h"
#include "zel/Collections.h"

namespace Fanorel {

class SimAsyncSwitchChip;

// The output-set handle of the simulated chip. It refers to its chip without holding it: the chip
// outlives every set it issued. Its last release gives the set back to the chip, which frees it
// unless a route still points at it (see SimAsyncSwitchChip::leftRoute).
class SimMtableOifSet : public MtableOifSet {
 public:
  SimMtableOifSet(Vorn::PtrConst<OifSet> oifSet, OifSetXactId id, std::uint32_t multicastId,
                  SimAsyncSwitchChip *simSwitch)
      : oifSet_(std::move(oifSet)), id_(id), multicastId_(multicastId), simSwitch_(simSwitch) {}

  Vorn::PtrConst<OifSet> const &oifSet() const noexcept { return oifSet_; }
  OifSetXactId id() const noexcept { return id_; }
  std::uint32_t multicastId() const noexcept { return multicastId_; }
  SimAsyncSwitchChip *simSwitch() const noexcept { return simSwitch_; }
  std::uint32_t getOifSetId() const override { return 0; }

 protected:
  void lastUserGone() override;

 private:
  friend class SimAsyncSwitchChip;
  void doCleanup();

  Vorn::PtrConst<OifSet> const oifSet_;
  OifSetXactId const id_;
  std::uint32_t const multicastId_;
  SimAsyncSwitchChip *const simSwitch_;
};

// A plain reference to a set, equal by identity.
struct SimMtableOifSetPtr {
  SimMtableOifSet *ptr = nullptr;
  bool operator==(SimMtableOifSetPtr const &) const noexcept = default;
};

class SimAsyncSwitchChip : public AsyncSwitchChip {
 public:
  using XactRef = Vorn::Ptr<Tumo::Xact>;
  using Key = Routing::Multicast::Fib::IpGenRouteKey;
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

  ZEL_ATTR_ID(attrMulticastFloodsetNeedsIngress_, "multicastFloodsetNeedsIngress");
  ZEL_ATTR_ID(attrFailOifSetImmediate_, "failOifSetImmediate");
  ZEL_ATTR_ID(attrFailIngressImmediate_, "failIngressImmediate");
  ZEL_ATTR_ID(attrFailNotify_, "failNotify");
  ZEL_ATTR_ID(attrForceOifSetXactToSuccess_, "forceOifSetXactToSuccess");
  ZEL_ATTR_ID(attrMaxOifSets_, "maxOifSets");
  ZEL_ATTR_ID(attrMaxRouteHandles_, "maxRouteHandles");
  ZEL_ATTR_ID(attrMaxIngressSets_, "maxIngressSets");
  ZEL_ATTR_ID(attrImmediateOifSetFailureReason_, "immediateOifSetFailureReason");
  ZEL_ATTR_ID(attrImmediateIngressFailureReason_, "immediateIngressFailureReason");
  ZEL_ATTR_ID(attrDefaultOifSetFailureReason_, "defaultOifSetFailureReason");
  ZEL_ATTR_ID(attrDefaultIngressFailureReason_, "defaultIngressFailureReason");
  ZEL_ATTR_ID(attrOifSetXact_, "oifSetXact");
  ZEL_ATTR_ID(attrIngressXact_, "ingressXact");
  ZEL_ATTR_ID(attrInUseRouteHandle_, "inUseRouteHandle");
  ZEL_ATTR_ID(attrRouteHandleXact_, "routeHandleXact");
  ZEL_ATTR_ID(attrBlockedIngressXact_, "blockedIngressXact");
  ZEL_ATTR_ID(attrBlockingOifSetXactId_, "blockingOifSetXactId");
  ZEL_ATTR_ID(attrRouteHandleMap_, "routeHandleMap");
  ZEL_ATTR_ID(attrOifSetId_, "oifSetId");
  ZEL_ATTR_ID(attrRouteHandleId_, "routeHandleId");
  ZEL_ATTR_ID(attrIngressId_, "ingressId");
  ZEL_ATTR_ID(attrInUseOifSet_, "inUseOifSet");
  ZEL_ATTR_ID(attrBridgeAction_, "bridgeAction");
  ZEL_ATTR_ID(attrActivatedRoute_, "activatedRoute");
  ZEL_ATTR_ID(attrLeftRoute_, "leftRoute");

  using XactColl = Zel::MapAttr<std::uint32_t, XactRef>;
  using InUseRouteHandleColl = Zel::MapAttr<RouteHandle, SimRouteHandle>;
  using RouteHandleXactColl = Zel::MapAttr<RouteHandle, XactRef>;
  using BlockedIngressXactColl = Zel::MapAttr<OifSetXactId, Vorn::Ptr<XactList>>;
  using BlockingOifSetXactIdColl = Zel::MapAttr<IngressXactId, OifSetXactId>;
  using RouteHandleMapColl = Zel::MapAttr<SimRouteHandle, RouteHandle, Zel::HashMap<SimRouteHandle, RouteHandle>>;
  using InUseOifSetColl = Zel::MapAttr<Vorn::PtrConst<OifSet>, SimMtableOifSetPtr,
                                       Zel::HashMap<Vorn::PtrConst<OifSet>, SimMtableOifSetPtr>>;
  using RouteFlagColl = Zel::MapAttr<RouteHandle, bool>;

  SimAsyncSwitchChip(std::string name, std::uint32_t index, bool multicastFloodsetNeedsIngress);
  ~SimAsyncSwitchChip() override;

  // --- knobs ---
  bool multicastFloodsetNeedsIngress() const noexcept { return multicastFloodsetNeedsIngress_; }
  void multicastFloodsetNeedsIngressIs(bool v) {
    Zel::assignAttr(*this, multicastFloodsetNeedsIngress_, v, attrMulticastFloodsetNeedsIngress_);
  }
  bool failOifSetImmediate() const noexcept { return failOifSetImmediate_; }
  void failOifSetImmediateIs(bool v) { Zel::assignAttr(*this, failOifSetImmediate_, v, attrFailOifSetImmediate_); }
  bool failIngressImmediate() const noexcept { return failIngressImmediate_; }
  void failIngressImmediateIs(bool v) { Zel::assignAttr(*this, failIngressImmediate_, v, attrFailIngressImmediate_); }
  SimRouteHandle const &failNotify() const noexcept { return failNotify_; }
  void failNotifyIs(SimRouteHandle const &v) { Zel::assignAttr(*this, failNotify_, v, attrFailNotify_); }
  bool forceOifSetXactToSuccess() const noexcept { return forceOifSetXactToSuccess_; }
  void forceOifSetXactToSuccessIs(bool v) {
    Zel::assignAttr(*this, forceOifSetXactToSuccess_, v, attrForceOifSetXactToSuccess_);
  }
  std::uint16_t maxOifSets() const noexcept { return maxOifSets_; }
  void maxOifSetsIs(std::uint16_t v) { Zel::assignAttr(*this, maxOifSets_, v, attrMaxOifSets_); }
  std::uint16_t maxRouteHandles() const noexcept { return maxRouteHandles_; }
  void maxRouteHandlesIs(std::uint16_t v) { Zel::assignAttr(*this, maxRouteHandles_, v, attrMaxRouteHandles_); }
  std::uint16_t maxIngressSets() const noexcept { return maxIngressSets_; }
  void maxIngressSetsIs(std::uint16_t v) { Zel::assignAttr(*this, maxIngressSets_, v, attrMaxIngressSets_); }
  MrouteFailureReason immediateOifSetFailureReason() const noexcept { return immediateOifSetFailureReason_; }
  void immediateOifSetFailureReasonIs(MrouteFailureReason v) {
    Zel::assignAttr(*this, immediateOifSetFailureReason_, v, attrImmediateOifSetFailureReason_);
  }
  MrouteFailureReason immediateIngressFailureReason() const noexcept { return immediateIngressFailureReason_; }
  void immediateIngressFailureReasonIs(MrouteFailureReason v) {
    Zel::assignAttr(*this, immediateIngressFailureReason_, v, attrImmediateIngressFailureReason_);
  }
  MrouteFailureReason defaultOifSetFailureReason() const noexcept { return defaultOifSetFailureReason_; }
  void defaultOifSetFailureReasonIs(MrouteFailureReason v) {
    Zel::assignAttr(*this, defaultOifSetFailureReason_, v, attrDefaultOifSetFailureReason_);
  }
  MrouteFailureReason defaultIngressFailureReason() const noexcept { return defaultIngressFailureReason_; }
  void defaultIngressFailureReasonIs(MrouteFailureReason v) {
    Zel::assignAttr(*this, defaultIngressFailureReason_, v, attrDefaultIngressFailureReason_);
  }

  // --- the book ---
  XactColl const &oifSetXact() const noexcept { return oifSetXact_; }
  XactRef oifSetXact(std::uint32_t id) const { return oifSetXact_.get(id); }
  XactColl const &ingressXact() const noexcept { return ingressXact_; }
  XactRef ingressXact(std::uint32_t id) const { return ingressXact_.get(id); }
  InUseRouteHandleColl const &inUseRouteHandle() const noexcept { return inUseRouteHandle_; }
  // The default value for a handle not in use.
  SimRouteHandle inUseRouteHandle(RouteHandle h) const { return inUseRouteHandle_.get(h); }
  RouteHandleXactColl const &routeHandleXact() const noexcept { return routeHandleXact_; }
  XactRef routeHandleXact(RouteHandle h) const { return routeHandleXact_.get(h); }
  BlockedIngressXactColl const &blockedIngressXact() const noexcept { return blockedIngressXact_; }
  Vorn::Ptr<XactList> blockedIngressXact(OifSetXactId id) const { return blockedIngressXact_.get(id); }
  BlockingOifSetXactIdColl const &blockingOifSetXactId() const noexcept { return blockingOifSetXactId_; }
  OifSetXactId blockingOifSetXactId(IngressXactId id) const { return blockingOifSetXactId_.get(id); }
  RouteHandleMapColl const &routeHandleMap() const noexcept { return routeHandleMap_; }
  // The null handle when no handle is mapped.
  RouteHandle routeHandleMap(SimRouteHandle const &k) const {
    auto const *h = routeHandleMap_.find(k);
    return h ? *h : RouteHandle();
  }
  InUseOifSetColl const &inUseOifSet() const noexcept { return inUseOifSet_; }
  SimMtableOifSet *inUseOifSet(Vorn::PtrConst<OifSet> const &s) const { return inUseOifSet_.get(s).ptr; }

  std::uint32_t oifSetId() const noexcept { return oifSetId_; }
  void oifSetIdIs(std::uint32_t v) { Zel::assignAttr(*this, oifSetId_, v, attrOifSetId_); }
  std::uint32_t routeHandleId() const noexcept { return routeHandleId_; }
  void routeHandleIdIs(std::uint32_t v) { Zel::assignAttr(*this, routeHandleId_, v, attrRouteHandleId_); }
  std::uint32_t ingressId() const noexcept { return ingressId_; }
  void ingressIdIs(std::uint32_t v) { Zel::assignAttr(*this, ingressId_, v, attrIngressId_); }

  // Bridge actions (true: to the CPU) and activations of the handles in use; a handle's entries
  // go with doDeleteRoute.
  RouteFlagColl const &bridgeAction() const noexcept { return bridgeAction_; }
  bool bridgeActionHas(RouteHandle h) const { return bridgeAction_.has(h); }
  bool bridgeAction(RouteHandle h) const { return bridgeAction_.get(h); }
  bool activatedRoute(RouteHandle h) const { return activatedRoute_.get(h); }
  // The handles in use whose output set their agent let go of while they pointed at it; each goes
  // with doDeleteRoute and stops being left with doSetMtableOifSet.
  RouteFlagColl const &leftRoute() const noexcept { return leftRoute_; }
  bool leftRouteHas(RouteHandle h) const { return leftRoute_.has(h); }
  // Sets nobody holds that the chip keeps for the routes still pointing at them.
  std::size_t keptOifSets() const noexcept { return keptOifSet_.size(); }

  // --- the chip operations ---
  XactPtr doAllocateMtableOifSet(RouteKeyInfo const &routeInfo, Vorn::PtrConst<OifSet> const &oifSet,
                                 XactPtr const &blockingXact, std::uint32_t presetMulticastId, bool frrRoute) override;
  void doAllocateRoute(Key const &sg, Bridging::VlanIdOrNone acceptingVlanId, bool bridgeAction,
                       Routing::Multicast::Fib::RpaIndex rpaId, L3::VrfName const &vrfName, bool fastdrop) override;
  XactPtr doSetMtableOifSet(RouteHandle rh, Vorn::Ptr<MtableOifSet> const &mtableOifSet,
                            XactPtr const &blockingXact) override;
  void doDeleteRoute(RouteHandle rh) override;
  void doSetBridgeAction(RouteHandle rh, bool toCpu) override;
  void doActivateRoute(RouteHandle rh) override;
  Vorn::PtrConst<OifSet> doGetOifSet(Vorn::PtrConst<MtableOifSet> const &mtableOifSet) override;
  std::uint32_t doGetMulticastId(Vorn::PtrConst<MtableOifSet> const &mtableOifSet) override;
  bool needIngressProgramming(RouteKeyType routeType) const override;
  MrouteFailureReason doGetOifSetXactFailureReason(XactPtr const &xact) override;
  MrouteFailureReason doGetIngressXactFailureReason(XactPtr const &xact) override;
  std::vector<RouteHandle> doLeftRoutes() override;

  // --- result hooks: whether the transaction took the result ---
  bool doSetOifSetXactResult(std::uint32_t xactId, Tumo::XactResult result);
  bool doSetIngressXactResult(std::uint32_t xactId, Tumo::XactResult result);
  void doSetAllOifSetXacts(Tumo::XactResult result);
  // skipBlocked: a transaction that refuses the result stays pending; otherwise every pending
  // one must accept it.
  void doSetAllIngressXacts(Tumo::XactResult result, bool skipBlocked);

  // Run by a set on its last release.
  void delMtableOifSet(SimMtableOifSet const &mtableOifSet);

 private:
  friend class SimMtableOifSet;
  static void bump(Tumo::Xact &x) { x.statusVersionIs(x.statusVersion() + 1); }
  // On the set's last release: true when routes still point at it, which the chip then keeps
  // with it (they become left routes).
  bool keepOifSet(SimMtableOifSet *set);
  // A route stopped pointing at the set of this id: a kept set goes with the last such route.
  void routeLeftOifSet(OifSetXactId id);

  bool multicastFloodsetNeedsIngress_;
  bool failOifSetImmediate_ = false;
  bool failIngressImmediate_ = false;
  SimRouteHandle failNotify_;
  bool forceOifSetXactToSuccess_ = false;
  std::uint16_t maxOifSets_ = 65535;
  std::uint16_t maxRouteHandles_ = 65535;
  std::uint16_t maxIngressSets_ = 65535;
  MrouteFailureReason immediateOifSetFailureReason_{8};
  MrouteFailureReason immediateIngressFailureReason_{256};
  MrouteFailureReason defaultOifSetFailureReason_{1};
  MrouteFailureReason defaultIngressFailureReason_{256};
  XactColl oifSetXact_{this, attrOifSetXact_};
  XactColl ingressXact_{this, attrIngressXact_};
  InUseRouteHandleColl inUseRouteHandle_{this, attrInUseRouteHandle_};
  RouteHandleXactColl routeHandleXact_{this, attrRouteHandleXact_};
  BlockedIngressXactColl blockedIngressXact_{this, attrBlockedIngressXact_};
  BlockingOifSetXactIdColl blockingOifSetXactId_{this, attrBlockingOifSetXactId_};
  RouteHandleMapColl routeHandleMap_{this, attrRouteHandleMap_};
  std::uint32_t oifSetId_ = 1;
  std::uint32_t routeHandleId_ = 1;
  std::uint32_t ingressId_ = 1;
  InUseOifSetColl inUseOifSet_{this, attrInUseOifSet_};
  RouteFlagColl bridgeAction_{this, attrBridgeAction_};
  RouteFlagColl activatedRoute_{this, attrActivatedRoute_};
  RouteFlagColl leftRoute_{this, attrLeftRoute_};
  // The sets kept for the routes pointing at them, by id; the chip owns them (nobody holds them).
  std::unordered_map<std::uint32_t, SimMtableOifSet *> keptOifSet_;
};

}  // namespace Fanorel
