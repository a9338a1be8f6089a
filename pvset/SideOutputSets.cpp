/*
 * Builds the extra output sets a route carries beside its main one, by expanding a VLAN into port
 * members and running them through the secondary route director. During the MFIB walk interfaceIs
 * picks the roles, and the take methods write the notify and static-fastdrop results straight to
 * the route. The FRR set stays in frrSet_ until completeFrr can combine it with the finished main
 * set. clearUntaken comes last, because it compares VLANs the route must already hold. The builds
 * share the scope's filter words and lists, and each build installs its own context in the same
 * secondary director, so one must finish before the next starts.
 */
#include "pvset/SideOutputSets.h"

#include <fmt/format.h>

#include <vector>

#include "log/Toggle.h"
#include "mira/MiraOifSet.h"
#include "mira/MiraTrace.h"
#include "pkg/routing/MfibAppType.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/VlanExpansion.h"
#include "state/dirty/DirtyInfo.h"

namespace Fanorel {

namespace {
// Read on every route computed.
Toggle::Cached const toggleMrouteFrr("MrouteFrr", "Mroute.json");
}  // namespace

namespace {

namespace IntfFlag = Routing::Multicast::Fib::IntfFlag;

bool mrouteFrr() { return toggleMrouteFrr(); }

// A side build in progress on the secondary route director: its context is installed before the
// VLAN is expanded, so the ports the collectors hand to the secondary port/tunnel director are
// collected for this build and not dropped by a later context change.
class SideBuild {
 public:
  SideBuild(SideBuildScope &scope, Nivo::IntfId sideIntf, Bridging::VlanId vid)
      : scope_(scope), vid_(vid), director_(scope.root.secondaryRouteDirector()) {
    // The accepting VLAN and interface are changed on a clone, because completeFrr later reads the
    // main accepting interface from scope.ctx and must not find the side interface there.
    auto ctx = scope.ctx.clone();
    ctx->acceptingVlanIdIs(Bridging::VlanIdOrNone(vid.value()));
    ctx->acceptingIntfIdIs(sideIntf);
    ctx->fastdropIs(true);
    if (director_) {
      director_->routeCtxIs(ctx);
    } else {
      // The build goes on without a director: expand then passes a null port/tunnel director, and
      // build returns an empty set.
      scope.root.contributionSkipped(fmt::format("no secondary route director: side set of vlan {} stays empty", vid));
    }
  }

  MiraPvDirector *pvDirector() const { return director_ ? director_->pvDirector().get() : nullptr; }

  // Expands the side VLAN with the main computation's words and lists; the to-CPU answer of the
  // expansion is not the side set's.
  void expand(PortVlanSet &side) {
    bool toCpu = false;
    VlanMemberOutputs out{side,  scope_.vlanPortFilter, scope_.ulTunnelFilter, scope_.mcastTunnelFilter,
                          toCpu, scope_.tunnelTvList,   scope_.vplsTvList,     pvDirector()};
    addVlanToPortVlanSet(vid_.value(), scope_.groupMac, scope_.ctx, scope_.root, scope_.isPrefixGroup, out);
  }

  // Call after expand. Without a director the return comes before the CPU flag is copied, so the
  // caller gets a plain empty set even when side was marked for the CPU.
  PortVlanSet build(PortVlanSet const &side) {
    if (!director_) return PortVlanSet();
    director_->addLegacyPvSet(side, false);
    director_->build();
    PortVlanSet built = director_->portVlanSet();
    // The build merges members only; the notify set's delivery to the CPU goes with them.
    if (side.toCpu()) built.toCpuIs(true);
    return built;
  }

  // The side build's dependencies join the main build's filter.
  void mergeFilterIntoMain() {
    // Needs both directors; with either one absent the main filter stays as it was. Callers here
    // merge after build, when the expansion has already run.
    MiraPvDirector *const main = scope_.root.pvDirector();
    MiraPvDirector *const secondary = pvDirector();
    if (main && secondary) main->scratchpad().mergeFilter(secondary->getFilter());
  }

 private:
  // Held by reference, so the scope must outlive the build; the builds here are locals of the
  // function that receives the scope.
  SideBuildScope &scope_;
  Bridging::VlanId const vid_;
  MiraRouteDirector *const director_;
};

}  // namespace

// side is a by-value copy: the expansion adds to it, and flags the caller set beforehand reach the
// build. The side filter is not merged into the main one here, unlike in takeNotify.
PortVlanSet buildSideSet(SideBuildScope &scope, Nivo::IntfId sideIntf, Bridging::VlanId vid, PortVlanSet side) {
  SideBuild b(scope, sideIntf, vid);
  b.expand(side);
  return b.build(side);
}

std::int32_t fwdPortsInIif(PvSetRoot const &root, Bridging::VlanId vlan) {
  return fwdPortsInIif(root.brTopo(), root.vlanStatusDir(), root.brConfig(), vlan);
}

void maybePruneFromOif(PvSetRoot const &root, PortVlanSet &pvSet, Bridging::VlanIdOrNone iifVlan) {
  maybePruneFromOif(root.brTopo(), root.vlanStatusDir(), root.brConfig(), pvSet, iifVlan);
}

void SideOutputSets::interfaceIs(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanIdOrNone vid,
                                 std::uint8_t flags) {
  if (!vid) return;
  Bridging::VlanId const vlan(vid.value());
  bool const forward = (flags & IntfFlag::forward) != 0;
  // A forwarding interface cannot take the notify or static-fastdrop role, but it can still be
  // FRR: notify|forward does nothing here, while frr|forward reaches takeFrr. The notify role
  // stays untaken when the entry is not programmable, so clearUntaken then removes the route's old
  // notify state.
  if ((flags & IntfFlag::notify) && !forward && !notifyTaken_) {
    notifyTaken_ = mfib_.notifyProgrammable;
    if (notifyTaken_) takeNotify(scope, intf, vlan, flags);
  }
  if ((flags & IntfFlag::persistentFastdrop) && !forward && !staticFastdropTaken_) {
    staticFastdropTaken_ = true;
    takeStaticFastdrop(scope, intf, vlan, flags);
  }
  // takeFrr may refuse an interface; storing its answer leaves the role open, so a later FRR
  // interface in the walk can still take it.
  if ((flags & IntfFlag::frr) && !frrTaken_) frrTaken_ = takeFrr(scope, intf, vlan);
}

void SideOutputSets::takeNotify(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanId vid, std::uint8_t flags) {
  DTRACE(MiraTrace::mira(), 3, "VRF: {} Handle Notify Interface: {}, adding a notifying route: {}", scope.ctx.vrfName(),
         flags, scope.route.key().pretty());
  scope.route.notifyingVlanIdIs(Bridging::VlanIdOrNone(vid.value()));
  PortVlanSet side;
  side.toCpuIs(true);
  // With the requirement set, a notify VLAN of 30 gives 30 here; otherwise the field is 0.
  side.acceptingVlanIdIs(mfib_.acceptingVlanRequired ? vid.value() : 0);
  scope.vlanFilter |= DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vid.value()));
  SideBuild b(scope, intf, vid);
  b.expand(side);
  PortVlanSet const result = b.build(side);
  b.mergeFilterIntoMain();
  scope.route.notifyOifSetIs(scope.root.getOifSet(result));
}

void SideOutputSets::takeStaticFastdrop(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanId vid,
                                        std::uint8_t flags) {
  auto *const th = MiraTrace::mira();
  DTRACE(th, 3, "VRF: {} Handle persistent FastDrop interface: {}, adding a persistent fastdrop routes: {}",
         scope.ctx.vrfName(), flags, scope.route.key().pretty());
  scope.route.staticFastdropVlanIdIs(Bridging::VlanIdOrNone(vid.value()));
  // This VLAN goes into the main scratchpad's filter whatever mergeStaticFastdropFilter says; that
  // flag only decides whether the rest of the side filter follows.
  if (MiraPvDirector *const main = scope.root.pvDirector())
    main->scratchpad().filterVlan(Bridging::VlanIdOrNone(vid.value()));
  PortVlanSet side;
  SideBuild b(scope, intf, vid);
  b.expand(side);
  // Pruning has to sit between the two steps: it works on the members expand added, and build
  // hands side to the director as it is at that moment.
  maybePruneFromOif(scope.root, side, Bridging::VlanIdOrNone(vid.value()));
  // The route must not hold both a fastdrop entry and a static-fastdrop set for one VLAN, so the
  // older entry goes first.
  if (scope.route.fastdropHas(vid)) {
    DTRACE(th, 3, "We have fastdrop entry as well. Deleting it before programming static fastdrop entry.");
    scope.route.fastdropDel(vid);
  }
  DTRACE(th, 4, "<Building StaticFastdrop>");
  PortVlanSet const result = b.build(side);
  if (mfib_.mergeStaticFastdropFilter) b.mergeFilterIntoMain();
  scope.route.staticFastdropOifSetIs(scope.root.getOifSet(result));
}

// The refusals come before the first write, so a refused interface leaves the route and the filter
// words unchanged. They compare interfaces; clearUntaken later compares VLANs, which also catches
// different interfaces that share one VLAN.
bool SideOutputSets::takeFrr(SideBuildScope &scope, Nivo::IntfId intf, Bridging::VlanId vid) {
  auto *const th = MiraTrace::mira();
  if (intf == mfib_.iif) {
    DTRACE(th, 3, "Skipping Frr interface: {} same as iif", vid);
    return false;
  }
  if (intf == mfib_.staticFastdropIntf) {
    DTRACE(th, 3, "Skipping Frr interface: {} same as static fast drop", vid);
    return false;
  }
  // A notify interface blocks FRR only when programmable, since otherwise no notify set is built
  // for it.
  if (intf == mfib_.notifyIntf && mfib_.notifyProgrammable) {
    DTRACE(th, 3, "Skipping Frr interface: {} same as notify and notify programmable", vid);
    return false;
  }
  Mroute &route = scope.route;
  DTRACE(th, 3, "computePortVlanSetMroute VRF: {} {}, replacing frr route from {} to {}", scope.ctx.vrfName(),
         route.key().pretty(), route.frrVlanIdValue(), vid);
  // Must run before the new VLAN is stored, or the old value is lost. Going from 20 to 30 records
  // 20 as the previous VLAN; going from 0 leaves the previous one as it was.
  if (route.frrVlanIdValue() != 0) route.prevFrrIs(Bridging::VlanIdOrNone(route.frrVlanIdValue()));
  route.frrVlanIdIs(Bridging::VlanIdOrNone(vid.value()));
  scope.vlanFilter |= DirtyInfo::vlanBit(Bridging::VlanIdOrNone(vid.value()));
  // With the toggle on nothing is expanded, and frrSet_ stays empty until completeFrr adds members
  // of the main set.
  if (!mrouteFrr()) {
    SideBuild b(scope, intf, vid);
    PortVlanSet side;
    b.expand(side);
    DTRACE(th, 4, "<Building Frr>");
    frrSet_ = b.build(side);
    b.mergeFilterIntoMain();
  }
  // The FRR set's incoming interface is the accepting interface the walk ends with (completeFrr):
  // the entry may list the FRR interface before the accepting one.
  DTRACE(th, 3, "computePortVlanSetMroute setting iif and currentIif to: {}, {}", vid, scope.ctx.acceptingIntfId());
  if (route.fastdropHas(vid)) {
    DTRACE(th, 3, "We have fastdrop entry as well. Deleting it before programming iff frr fastdrop entry.");
    route.fastdropDel(vid);
  }
  return true;
}

bool SideOutputSets::completeFrr(SideBuildScope &scope, PortVlanSet const &mainPvSet) {
  if (!frrTaken_) return false;
  auto *const th = MiraTrace::mira();
  Mroute &route = scope.route;
  Nivo::IntfId const accepting = scope.ctx.acceptingIntfId();
  if (accepting.isEmpty()) {
    // Without an incoming interface there is no FRR route to install; an old set must not stay
    // under the new FRR VLAN.
    DTRACE(th, 3, "VRF: {} no accepting interface, clearing frr vlan {}", scope.ctx.vrfName(), route.frrVlanIdValue());
    // Read before the set is cleared. The result reports a change of the set only, so dropping
    // just the VLAN returns false.
    bool const hadSet = route.frrOifSet() != nullptr;
    route.frrVlanIdIs(Bridging::VlanIdOrNone());
    route.frrOifSetIs(nullptr);
    return hadSet;
  }
  frrIif_ = accepting;

  Bridging::VlanIdOrNone const acceptingVlan = scope.ctx.acceptingVlanId();
  Bridging::VlanIdOrNone const frrVlan(route.frrVlanIdValue());
  bool const frrVlanSinglePort = frrVlan && fwdPortsInIif(scope.root, Bridging::VlanId(frrVlan.value())) == 1;
  for (PortVlan const &m : mainPvSet) {
    // With accepting VLAN 10, FRR VLAN 20 and main members in VLANs 10, 20 and 30, the member in
    // 30 is marked, and the one in 20 only if VLAN 20 does not have exactly one forwarding port.
    if (m.isOutLif() || m.vlanId() == acceptingVlan) continue;
    if (frrVlanSinglePort && m.vlanId() == frrVlan) continue;
    frrSet_.portVlanFrrIs(m, true);
  }
  if (frrVlanSinglePort) {
    // Collected first and removed afterwards, because portVlanFrrDel changes the set this loop
    // iterates over.
    std::vector<PortVlan> unmark;
    for (PortVlan const &m : frrSet_)
      if (!m.isOutLif() && m.vlanId() == frrVlan) unmark.push_back(m);
    for (PortVlan const &m : unmark) frrSet_.portVlanFrrDel(m);
  }
  if (!mrouteFrr()) {
    // Iterates over a copy, since marking edits frrSet_ itself.
    std::vector<PortVlan> const all(frrSet_.begin(), frrSet_.end());
    for (PortVlan const &m : all) frrSet_.portVlanFrrIs(m, true);
  }

  DTRACE(th, 3, "Mira::computePortVlanSetMroute(): FrrOifSet: {}", frrSet_.pretty());
  auto const &current = route.frrOifSet();
  if (current) DTRACE(th, 3, "Mira::computePortVlanSetMroute(): current FrrOifSet: {}", current->value().pretty());
  // An equal set keeps the route's current OIF set object and reports no change.
  if (current && current->doCmpPortVlanSet(frrSet_)) return false;
  route.frrOifSetIs(scope.root.getOifSet(frrSet_));
  DUOTRACE(th, MiraTrace::miraRing(), 3, "VRF: {} frrOifSet changed", scope.ctx.vrfName());
  return true;
}

void SideOutputSets::clearUntaken(Mroute &route) const {
  // These two blocks must precede the FRR comparison. A static-fastdrop VLAN 30 left from an
  // earlier computation would otherwise match a newly taken FRR VLAN 30 and wipe it.
  if (!notifyTaken_) {
    route.notifyingVlanIdIs(Bridging::VlanIdOrNone());
    route.notifyOifSetIs(nullptr);
  }
  if (!staticFastdropTaken_) {
    route.staticFastdropVlanIdIs(Bridging::VlanIdOrNone());
    route.staticFastdropOifSetIs(nullptr);
  }
  auto *const th = MiraTrace::mira();
  std::uint16_t const frr = route.frrVlanIdValue();
  bool clearFrr = !frrTaken_;
  if (frr != 0 && !clearFrr) {
    if (frr == route.acceptingVlanIdValue()) {
      DTRACE(th, 3, "Ignoring Frr interface: {} same as iif", frr);
      clearFrr = true;
    } else if (frr == route.staticFastdropVlanIdValue()) {
      DTRACE(th, 3, "Ignoring Frr interface: {} same as static fast drop", frr);
      clearFrr = true;
    } else if (frr == route.notifyingVlanIdValue()) {
      DTRACE(th, 3, "Ignoring Frr interface: {} same as notifying", frr);
      clearFrr = true;
    }
  }
  FLTRACE(MiraTrace::miraRing(), 3, ", iif: %s, iifFrr: %s, clearFrr: %s", route.acceptingVlanIdValue(), frr, clearFrr);
  if (!clearFrr) return;
  route.frrVlanIdIs(Bridging::VlanIdOrNone());
  route.frrOifSetIs(nullptr);
}

}  // namespace Fanorel
