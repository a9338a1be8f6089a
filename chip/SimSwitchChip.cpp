#include "chip/SimSwitchChip.h"

#include <fmt/format.h>

#include <typeinfo>
#include <utility>

#include "trace/DebugHandle.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("SimFabric");
constexpr int level = 8;

std::string handleText(RouteHandle h) { return fmt::format("{}", h.value()); }
std::string boolText(bool b) { return b ? "True" : "False"; }
std::string setText(MtableOifSet const *s) {
  if (!s) return "None";
  if (auto const *sim = dynamic_cast<SimSwitchChip::SimMtableOifSet const *>(s))
    return fmt::format("SimMtableOifSet#{}", sim->serial());
  return "MtableOifSet";
}
std::string oifSetText(OifSet const *s) { return s ? s->pretty() : "None"; }
}  // namespace

// --- SimMtableOifSet ---

SimSwitchChip::SimMtableOifSet::SimMtableOifSet(Vorn::PtrConst<OifSet> oifSet, Vorn::Ptr<SimSwitchChip> sw,
                                                std::uint32_t portCount)
    : portCount_(portCount), oifSet_(std::move(oifSet)), sw_(std::move(sw)) {
  ZEL_ASSERT(sw_);
  serial_ = sw_->simMtableOifSetCreated();
}

SimSwitchChip::SimMtableOifSet::~SimMtableOifSet() {
  handleDel();
  // The references go after this; the chip may go with the last of them.
}

void SimSwitchChip::SimMtableOifSet::lastUserGone() {
  if (!inSlot_) {
    delete this;
    return;
  }
  // The chip, and with it the slot, stays until the set is destroyed and its slot is free.
  Vorn::Ptr<SimSwitchChip> const chip = sw_;
  chip->setSlots_.recycle(this);
}

// --- Route ---

void SimSwitchChip::Route::lastUserGone() {
  SimSlab<Route> *const slab = slab_;
  if (!slab) {
    delete this;
    return;
  }
  slab->recycle(this);
  // The last route held past its chip takes the slots with it.
  if (slab->orphaned() && slab->live() == 0) delete slab;
}

void SimSwitchChip::SimMtableOifSet::handleDel() {
  if (returned_) return;
  returned_ = true;
  sw_->handleSimMtableOifSetDel(this);
}

// --- SimSwitchChip ---

Nivo::IntfId const &SimSwitchChip::cpuPort() {
  static Nivo::IntfId const cpu("Cpu");
  return cpu;
}

SimSwitchChip::SimSwitchChip(std::string name, std::uint32_t index) : SwitchChip(std::move(name), index) {}

// Every set holds the chip: none is left, so their slots go with the chip.
SimSwitchChip::~SimSwitchChip() = default;

// A handle found is checked against the key; a new one is made and stored in the look-up that
// found it absent (every route the chip allocates is new).
Vorn::Ptr<SimSwitchChip::Route> SimSwitchChip::simRouteIs(RouteHandle h, SimRouteKey const &key) {
  bool made = false;
  Vorn::Ptr<Route> route = simRoute_.getOrSetNew(
      h,
      [&] {
        Route *fresh = routeSlots_.slab->make(h, key);
        fresh->slab_ = routeSlots_.slab;
        return Vorn::Ptr<Route>(fresh);
      },
      &made);
  if (!made && !(route->key() == key)) throw Zel::ReinstantiationException("SimSwitchChip", "simRoute", "key");
  return route;
}

MrouteFailureReason SimSwitchChip::doAllocateMtableOifSet(Vorn::PtrConst<OifSet> const &oifSet) {
  auto const seq = opLog_.record(name(), "doAllocateMtableOifSet", [&] {
    return SimOpLog::Args{{"oifSet", oifSetText(oifSet.get())}};
  });
  DTRACE(th, level, "Chip {} creating SimMtableOifSet for PvSet  {}", name(), oifSetText(oifSet.get()));
  mtableOifSetIs(nullptr);

  if (!allocateMtableOifSetReason_.isNone()) {
    opLog_.resultIs(seq, [&] { return allocateMtableOifSetReason_.pretty(); });
    return allocateMtableOifSetReason_;
  }

  std::uint32_t count = 0;
  // A set counted before needs no walk of its members, unless the walk's trace is asked for. The
  // entry found is the one the new set takes over below (nothing adds entries in between).
  SimMtableOifSet const **const known = oifSet ? countedSets_.find(oifSet.get()) : nullptr;
  SimMtableOifSet const *counted = known && !th->enabled(level) ? *known : nullptr;
  if (counted) {
    count = counted->portCount();
  } else if (oifSet) {
    Nivo::IntfId const cpu = cpuPort();
    for (PortVlan const &pv : oifSet->pvSet()) {
      if (pv.port == cpu && !port(cpu)) {
        DTRACE(th, level, "    Bailing out since CPU port is not found");
        MrouteFailureReason const notReady(MrouteFailureReason::intfsNotReady);
        opLog_.resultIs(seq, [&] { return notReady.pretty(); });
        return notReady;
      }
      if (port(pv.port)) {
        DTRACE(th, level, "    with local portVlan {},{}", pv.port, pv.vlanId());
        ++count;
      }
    }
  }
  if (count == 0) DTRACE(th, level, "    with no local portVlans");

  if (count > pvNumFree_) {
    mtableFreeIs(false);
  } else {
    SimMtableOifSet *set = setSlots_.make(oifSet, Vorn::Ptr<SimSwitchChip>(this), count);
    set->inSlot_ = true;
    if (known)
      *known = set;
    else if (oifSet)
      countedSets_.put(oifSet.get(), set);
    mtableOifSetIs(Vorn::Ptr<MtableOifSet>(set));
    pvNumFree_ -= count;
  }
  DTRACE(th, level, "Chip {} mtableFree {} pvNumFree {}", name(), mtableFree(), pvNumFree_);
  opLog_.resultIs(seq, [&] { return setText(mtableOifSet().get()); });
  return MrouteFailureReason();
}

void SimSwitchChip::handleSimMtableOifSetDel(SimMtableOifSet const *simMtableOifSet) {
  std::uint32_t const portCount = simMtableOifSet->portCount();
  DTRACE(th, level, "Chip {} SimMtableOifSet {} deleted", name(), simMtableOifSet->serial());
  if (auto const &oifSet = simMtableOifSet->oifSet()) {
    countedSets_.eraseIf(oifSet.get(), simMtableOifSet);
  }
  --liveSets_;
  // This runs inside the release of the set's last reference, often a destructor: an invariant
  // broken here is counted and traced, not thrown.
  if (std::uint64_t{pvNumFree_} + portCount > pvTotal_) {
    ++pvOverflowCount_;
    DTRACE(th, 1, "Chip {} SimMtableOifSet {} returns {} entries: pvNumFree {} would exceed pvTotal {}", name(),
           simMtableOifSet->serial(), portCount, pvNumFree_, pvTotal_);
  }
  DTRACE(th, level, "Chip {} pvNumFree is {}", name(), pvNumFree_);
  pvNumFree_ += portCount;
  if (portCount != 0) mtableFreeIs(true);
}

void SimSwitchChip::doAllocateRoute(Routing::Multicast::Fib::IpGenRouteKey const &sg,
                                    Bridging::VlanIdOrNone acceptingVlanId, bool bridgeAction,
                                    Vorn::Ptr<MtableOifSet> const &mtableOifSet, bool fastdrop, bool noRpf,
                                    Routing::Multicast::Fib::RpaIndex rpaId, L3::VrfName const &vName) {
  auto const seq = opLog_.record(name(), "doAllocateRoute", [&] {
    return SimOpLog::Args{{"sg", sg.pretty()},
                          {"acceptingVlanId", acceptingVlanId.stringValue()},
                          {"bridgeAction", boolText(bridgeAction)},
                          {"mtableOifSet", setText(mtableOifSet.get())},
                          {"fastdrop", boolText(fastdrop)},
                          {"noRpf", boolText(noRpf)},
                          {"rpaId", rpaId.stringValue()},
                          {"vName", vName.stringValue()}};
  });
  // At or above the capacity (the host may lower it under existing routes) the table is full.
  if (simRoute_.size() >= routeTotal_) {
    DTRACE(th, level, "Chip {} Failed to allocate routeHandle because {} has {} routes in use", name(), name(),
           simRoute_.size());
    routeHandleIs(RouteHandle());
    mrouteTcamFreeIs(false);
    boundaryTcamFreeIs(false);
    opLog_.resultIs(seq, [&] { return handleText(RouteHandle()); });
    return;
  }
  RouteHandle const h(nextRouteInc(1));
  routeHandleIs(h);
  simRouteIs(h, SimRouteKey(sg, acceptingVlanId))->rpaIdIs(rpaId);
  DTRACE(th, level, "Chip {} Allocated routeHandle {}", name(), h.value());
  opLog_.resultIs(seq, [&] { return handleText(h); });
}

void SimSwitchChip::doSetMtableOifSet(RouteHandle routeHandle, Vorn::Ptr<MtableOifSet> const &mtableOifSet) {
  opLog_.record(name(), "doSetMtableOifSet", [&] {
    return SimOpLog::Args{{"routeHandle", handleText(routeHandle)}, {"mtableOifSet", setText(mtableOifSet.get())}};
  });
  Vorn::Ptr<Route> const *found = simRoute_.find(routeHandle);
  ZEL_ASSERT(found && *found);
  Route &route = **found;
  // Only the chip's own sets are its routes' sets (typeid: the class is final, and the cast runs
  // for every route).
  MtableOifSet *const set = mtableOifSet.get();
  Vorn::Ptr<SimMtableOifSet> next(set && typeid(*set) == typeid(SimMtableOifSet) ? static_cast<SimMtableOifSet *>(set)
                                                                                 : nullptr);
  // A route programmed anew has no set yet: nothing is released, so nothing runs and no hold is
  // needed.
  if (!route.simMtableOifSet_) {
    route.simMtableOifSet_ = std::move(next);
    return;
  }
  // The old set is released here and may return its entries at once, calling the chip's readers.
  Vorn::Ptr<Route> const hold(&route);
  route.simMtableOifSet_ = std::move(next);
}

MrouteFailureReason SimSwitchChip::doSetFilteredMtableOifSet(Routing::Multicast::Fib::IpGenRouteKey const &key,
                                                             Bridging::VlanIdOrNone acceptingVlanId,
                                                             Vorn::PtrConst<OifSet> const &filteredMtableOifSet) {
  auto const seq = opLog_.record(name(), "doSetFilteredMtableOifSet", [&] {
    return SimOpLog::Args{{"key", key.pretty()},
                          {"acceptingVlanId", acceptingVlanId.stringValue()},
                          {"filteredMtableOifSet", oifSetText(filteredMtableOifSet.get())}};
  });
  ZEL_ASSERT(!key.isEmpty());
  opLog_.resultIs(seq, [&] { return setFilteredMtableOifSetReason_.pretty(); });
  return setFilteredMtableOifSetReason_;
}

void SimSwitchChip::doSetBridgeAction(RouteHandle routeHandle, bool toCpu) {
  opLog_.record(name(), "doSetBridgeAction", [&] {
    return SimOpLog::Args{{"routeHandle", handleText(routeHandle)}, {"toCpu", boolText(toCpu)}};
  });
}

void SimSwitchChip::doDeleteRoute(RouteHandle routeHandle) {
  auto const seq = opLog_.record(name(), "doDeleteRoute", [&] {
    return SimOpLog::Args{{"routeHandle", handleText(routeHandle)}};
  });
  DTRACE(th, level, "Chip {} routeHandle {} deleted", name(), routeHandle.value());
  // A handle the chip does not hold changes nothing; the log shows the call.
  Vorn::Ptr<Route> route = simRoute_.del(routeHandle);
  if (!route) {
    opLog_.resultIs(seq, [] { return std::string("unknown"); });
    return;
  }
  bool const wasActivated = route->activated();
  // The route's set goes with the record.
  route.reset();
  if (wasActivated) {
    mrouteTcamFreeIs(true);
    boundaryTcamFreeIs(true);
  }
}

void SimSwitchChip::doActivateRoute(RouteHandle routeHandle) {
  opLog_.record(name(), "doActivateRoute", [&] { return SimOpLog::Args{{"routeHandle", handleText(routeHandle)}}; });
  // Marking the route calls nobody: no counted copy of it is needed.
  Vorn::Ptr<Route> const *route = simRoute_.find(routeHandle);
  ZEL_ASSERT(route && *route);
  ZEL_ASSERT(!(*route)->activated());
  (*route)->activatedIs(true);
  DTRACE(th, level, "Chip {} Activated routeHandle {}", name(), routeHandle.value());
}

void SimSwitchChip::doCommitRouteBatch() {
  opLog_.record(name(), "doCommitRouteBatch");
  ++commitCount_;
}

void SimSwitchChip::doReset() {
  opLog_.record(name(), "doReset");
  simRouteDelAll();
  nextRoute_ = 0;
  mtableOifSetIs(nullptr);
  mrouteTcamFreeIs(true);
  boundaryTcamFreeIs(true);
  routeHandleIs(RouteHandle());
  ZEL_ASSERT(simMtableOifSetCount() == 0);
  setSlots_.releaseMemory();
  routeSlots_.slab->releaseMemory();
  // With every set back, the table has room again, even when no returned set had an entry.
  mtableFreeIs(true);
}

}  // namespace Fanorel
