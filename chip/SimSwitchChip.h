#pragma once
// Fanorel::SimSwitchChip: an in-memory SwitchChip. Route handles come from a counter against the
// route capacity routeTotal; output sets take one port/VLAN entry per member on a local port,
// counted against pvNumFree. Exhaustion shows the way a driver shows it: a null result and the
// free flags. A set returns its entries the moment its last holder lets go of it, inside
// whatever call released it.
//
// Lifetime: each output set holds its chip, and each route record holds its set, so a chip with
// routes or unreleased results stays alive until doReset() (or deleting its routes and
// releasedIs(true)).
//
// Cost: route records and output sets live in slots of the chip (SimSlab) and routes are found by
// handle in one vector in handle order (SimRouteTable), so programming a route takes no heap
// allocation of its own and the routes just programmed stay at hand.
//
// Test knobs beyond the driver contract: forced failure reasons for the two set operations, the
// batch commit counter, the number of live sets and the operation log.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "chip/SimOpLog.h"
#include "chip/SimRouteTable.h"
#include "chip/SimSetIndex.h"
#include "chip/SimSlab.h"
#include "chip/SwitchChip.h"
#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Collections.h"
#include "zel/ValueFields.h"

namespace Fanorel {

class SimSwitchChip : public SwitchChip {
 public:
  ZEL_ATTR_ID(attrSimRoute_, "simRoute");

  struct SimRouteKey {
    Routing::Multicast::Fib::IpGenRouteKey sg;
    Bridging::VlanIdOrNone vlanId;  // the accepting VLAN

    SimRouteKey() = default;
    SimRouteKey(Routing::Multicast::Fib::IpGenRouteKey const &s, Bridging::VlanIdOrNone v) : sg(s), vlanId(v) {}
    ZEL_VALUE_FIELDS(SimRouteKey, "Fanorel::SimSwitchChip::SimRouteKey", sg, vlanId);
  };

  // One output set in the chip's multicast table, taking portCount port/VLAN entries. When the
  // last holder lets go, its entries return to the chip.
  class SimMtableOifSet final : public MtableOifSet {
   public:
    SimMtableOifSet(Vorn::PtrConst<OifSet> oifSet, Vorn::Ptr<SimSwitchChip> sw, std::uint32_t portCount);
    ~SimMtableOifSet() override;

    Vorn::PtrConst<OifSet> const &oifSet() const noexcept { return oifSet_; }
    Vorn::Ptr<SimSwitchChip> const &sw() const noexcept { return sw_; }
    std::uint32_t portCount() const noexcept { return portCount_; }
    Vorn::Ptr<MtableOifSet> dfOnlyFilteredMtableOifSet() const { return dfOnlyFilteredMtableOifSet_; }
    void dfOnlyFilteredMtableOifSetIs(Vorn::Ptr<MtableOifSet> const &s) { dfOnlyFilteredMtableOifSet_ = s; }
    // Test aid: the chip's creation number of the set (1, 2, 3, ...), shown in traces and the log.
    std::uint64_t serial() const noexcept { return serial_; }

    // Every simulated set answers 0.
    std::uint32_t getOifSetId() const override { return 0; }
    // Hands the set's entries back to its chip; done once, at the latest by the destructor.
    void handleDel();

   protected:
    // A set the chip made goes back to the chip's slots.
    void lastUserGone() override;

   private:
    friend class SimSwitchChip;
    std::uint32_t const portCount_;
    bool returned_ = false;
    bool inSlot_ = false;
    Vorn::PtrConst<OifSet> oifSet_;
    Vorn::Ptr<SimSwitchChip> sw_;
    Vorn::Ptr<MtableOifSet> dfOnlyFilteredMtableOifSet_;
    std::uint64_t serial_ = 0;
  };

  // One route allocated on the chip. Its reference keeps its output set alive.
  class Route : public Vorn::Node {
   public:
    Route(RouteHandle routeHandle, SimRouteKey const &key) : routeHandle_(routeHandle), key_(key) {}

    RouteHandle routeHandle() const noexcept { return routeHandle_; }
    SimRouteKey const &key() const noexcept { return key_; }
    Vorn::Ptr<SimMtableOifSet> simMtableOifSet() const { return simMtableOifSet_; }
    void simMtableOifSetIs(Vorn::Ptr<SimMtableOifSet> const &s) { simMtableOifSet_ = s; }
    bool activated() const noexcept { return activated_; }
    void activatedIs(bool v) noexcept { activated_ = v; }
    Routing::Multicast::Fib::RpaIndex rpaId() const noexcept { return rpaId_; }
    void rpaIdIs(Routing::Multicast::Fib::RpaIndex v) noexcept { rpaId_ = v; }

   protected:
    // A route the chip made goes back to the chip's slots.
    void lastUserGone() override;

   private:
    friend class SimSwitchChip;
    RouteHandle const routeHandle_;
    SimRouteKey const key_;
    bool activated_ = false;
    Routing::Multicast::Fib::RpaIndex rpaId_;
    Vorn::Ptr<SimMtableOifSet> simMtableOifSet_;
    SimSlab<Route> *slab_ = nullptr;  // null for a route made elsewhere
  };

  using SimRouteColl = Zel::MapAttr<RouteHandle, Vorn::Ptr<Route>, SimRouteTable<Vorn::Ptr<Route>>>;

  // The interface named "Cpu".
  static Nivo::IntfId const &cpuPort();

  SimSwitchChip(std::string name, std::uint32_t index);
  ~SimSwitchChip() override;

  // The routes allocated on the chip, by handle (notifying), walked in ascending handle order.
  // Removing routes during a walk is safe, allocating them is not.
  Vorn::Ptr<Route> simRoute(RouteHandle h) const { return simRoute_.get(h); }
  std::size_t simRouteCount() const noexcept { return simRoute_.size(); }
  SimRouteColl const &simRouteColl() const noexcept { return simRoute_; }
  // Returns the existing route for an equal key; an unequal key throws
  // Zel::ReinstantiationException; otherwise creates the route and publishes.
  Vorn::Ptr<Route> simRouteIs(RouteHandle h, SimRouteKey const &key);
  Vorn::Ptr<Route> simRouteDel(RouteHandle h) { return simRoute_.del(h); }
  void simRouteDelAll() { simRoute_.delAll(); }

  // The chip's local ports (silent); a port counts only while its value is true.
  bool port(Nivo::IntfId intf) const { return std::binary_search(localPorts_.begin(), localPorts_.end(), intf); }
  bool portHas(Nivo::IntfId intf) const { return port_.has(intf); }
  Zel::OrderedMap<Nivo::IntfId, bool> const &portColl() const noexcept { return port_; }
  void portIs(Nivo::IntfId intf, bool v) {
    port_.put(intf, v);
    localPortsUpdate();
  }
  bool portDel(Nivo::IntfId intf) {
    bool old = false;
    port_.take(intf, &old);
    localPortsUpdate();
    return old;
  }
  void portDelAll() {
    port_.clear();
    localPorts_.clear();
    countedSets_.clear();
  }

  // Counters (silent). nextRoute is the last handle given out; routeTotal the route capacity;
  // pvTotal the capacity of port/VLAN entries; pvNumFree the entries not in use (the host sets it
  // equal to pvTotal at start). The incrementers add and return the new value.
  std::uint32_t nextRoute() const noexcept { return nextRoute_; }
  void nextRouteIs(std::uint32_t v) noexcept { nextRoute_ = v; }
  std::uint32_t nextRouteInc(std::uint32_t n) noexcept { return nextRoute_ += n; }
  std::uint32_t routeTotal() const noexcept { return routeTotal_; }
  void routeTotalIs(std::uint32_t v) noexcept { routeTotal_ = v; }
  std::uint32_t routeTotalInc(std::uint32_t n) noexcept { return routeTotal_ += n; }
  std::uint32_t pvTotal() const noexcept { return pvTotal_; }
  void pvTotalIs(std::uint32_t v) noexcept { pvTotal_ = v; }
  std::uint32_t pvTotalInc(std::uint32_t n) noexcept { return pvTotal_ += n; }
  std::uint32_t pvNumFree() const noexcept { return pvNumFree_; }
  void pvNumFreeIs(std::uint32_t v) noexcept { pvNumFree_ = v; }
  std::uint32_t pvNumFreeInc(std::uint32_t n) noexcept { return pvNumFree_ += n; }

  MrouteFailureReason doAllocateMtableOifSet(Vorn::PtrConst<OifSet> const &oifSet) override;
  void doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &sg, Bridging::VlanIdOrNone acceptingVlanId,
                       bool bridgeAction, Vorn::Ptr<MtableOifSet> const &mtableOifSet, bool fastdrop, bool noRpf,
                       Routing::Multicast::Fib::RpaIndex rpaId, L3::VrfName const &vName) override;
  void doSetMtableOifSet(RouteHandle routeHandle, Vorn::Ptr<MtableOifSet> const &mtableOifSet) override;
  MrouteFailureReason doSetFilteredMtableOifSet(Routing::Multicast::Fib::IpGenRouteKey const &key,
                                                Bridging::VlanIdOrNone acceptingVlanId,
                                                Vorn::PtrConst<OifSet> const &filteredMtableOifSet) override;
  void doSetBridgeAction(RouteHandle routeHandle, bool toCpu) override;
  void doDeleteRoute(RouteHandle routeHandle) override;
  void doActivateRoute(RouteHandle routeHandle) override;
  // Counts the commit; the simulated chip has no batch to close.
  void doCommitRouteBatch() override;

  // Removes every route, restarts the handles at 1 and sets every free flag. Only while nobody
  // else holds an output set of the chip (assertion).
  void doReset();
  // A set of this chip went: its entries return.
  void handleSimMtableOifSetDel(SimMtableOifSet const *simMtableOifSet);

  // Test knobs.
  // Number of doCommitRouteBatch calls.
  std::uint64_t commitCount() const noexcept { return commitCount_; }
  // While non-zero, doAllocateMtableOifSet answers this reason at once and allocates nothing
  // (mtableOifSet null, counters and flags untouched): 0x4000000 drives the not-ready path.
  MrouteFailureReason allocateMtableOifSetReason() const noexcept { return allocateMtableOifSetReason_; }
  void allocateMtableOifSetReasonIs(MrouteFailureReason r) noexcept { allocateMtableOifSetReason_ = r; }
  // The reason doSetFilteredMtableOifSet answers (0 unless a test sets it).
  MrouteFailureReason setFilteredMtableOifSetReason() const noexcept { return setFilteredMtableOifSetReason_; }
  void setFilteredMtableOifSetReasonIs(MrouteFailureReason r) noexcept { setFilteredMtableOifSetReason_ = r; }
  // Output sets of this chip alive now.
  std::uint32_t simMtableOifSetCount() const noexcept { return liveSets_; }
  // Set returns that would have taken pvNumFree above pvTotal (traced at level 1).
  std::uint32_t pvOverflowCount() const noexcept { return pvOverflowCount_; }
  // Every operation called on the chip, in order.
  SimOpLog &opLog() noexcept { return opLog_; }
  SimOpLog const &opLog() const noexcept { return opLog_; }

 private:
  friend class SimMtableOifSet;
  void localPortsUpdate() {
    localPorts_.clear();
    for (auto const &[intf, local] : port_)
      if (local) localPorts_.push_back(intf);
    countedSets_.clear();
  }
  // The local entries of a set made for oifSet, when a set made for it lives and the ports are as
  // they were then; null otherwise.
  SimMtableOifSet const *countedSet(OifSet const *oifSet) const {
    SimMtableOifSet const **slot = countedSets_.find(oifSet);
    return slot ? *slot : nullptr;
  }
  std::uint64_t simMtableOifSetCreated() noexcept {
    ++liveSets_;
    return ++setSerial_;
  }

  // Routes held elsewhere may outlive the chip, so their slots are a heap object the chip orphans
  // once simRoute_ has let go of them (the last route then deletes it); sets hold their chip, so
  // theirs die with it.
  struct RouteSlots {
    SimSlab<Route> *slab = new SimSlab<Route>;
    RouteSlots() = default;
    RouteSlots(RouteSlots const &) = delete;
    RouteSlots &operator=(RouteSlots const &) = delete;
    ~RouteSlots() {
      if (slab->live() == 0)
        delete slab;
      else
        slab->orphanedIs(true);
    }
  };
  SimSlab<SimMtableOifSet> setSlots_;
  RouteSlots routeSlots_;
  SimRouteColl simRoute_{this, attrSimRoute_};
  Zel::OrderedMap<Nivo::IntfId, bool> port_;
  std::vector<Nivo::IntfId> localPorts_;  // the ports of value true, in order: the members' look-up
  // Per shared set, the newest output set of the chip made for it. Many routes share one set, so
  // its local entries are counted once, not per route: the entry goes with its output set (which
  // holds the shared set, so the key is never another set's) and all of them with a port change.
  SimSetIndex<OifSet const, SimMtableOifSet const> countedSets_;
  std::uint32_t nextRoute_ = 0;
  std::uint32_t routeTotal_ = 0;
  std::uint32_t pvTotal_ = 0;
  std::uint32_t pvNumFree_ = 0;

  std::uint64_t commitCount_ = 0;
  MrouteFailureReason allocateMtableOifSetReason_{};
  MrouteFailureReason setFilteredMtableOifSetReason_{};
  std::uint32_t liveSets_ = 0;
  std::uint64_t setSerial_ = 0;
  std::uint32_t pvOverflowCount_ = 0;
  SimOpLog opLog_;
};

}  // namespace Fanorel
