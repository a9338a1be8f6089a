// The main routine of the route reactor: doUpdateFabric and its steps (entry checks, the main
// route's per-chip pass, retry, failure teardown, the common tail, fastdrops). The reactor's other
// routines are in ZelMroute.cpp.
#include <fmt/format.h>

#include "programmer/common/ChipPass.h"
#include "programmer/common/MrouteLog.h"
#include "programmer/common/MrouteTrace.h"
#include "programmer/sync/ZelMroute.h"
#include "trace/BlockTimer.h"
#include "trace/DuoTrace.h"

namespace Fanorel {

namespace {

auto *const th = MrouteTrace::debug();

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

constexpr std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

bool hasRoute(MrouteSm::ZelMroute::ChipInfo const *ci) { return ci && !ci->rpfRouteHandle().isNull(); }

// The checks read the key's stored prefixes: building the IP prefixes cost more than the checks.
// An IPv4 address is its first four bytes.
constexpr std::uint8_t storedIpv4 = static_cast<std::uint8_t>(Nivo::AddressFamily::ipv4);

bool isDefaultPrefix(Routing::Multicast::Fib::RouteKeyPrefix const &p) {
  if (p.len() != 0 || !p.isIp()) return false;
  std::size_t const bytes = p.af() == storedIpv4 ? 4 : 16;
  for (std::size_t i = 0; i < bytes; ++i)
    if (p.addr()[i] != 0) return false;
  return true;
}

// For the prefix of an (S,G) key: of its family's full length.
bool isHostPrefix(Routing::Multicast::Fib::RouteKeyPrefix const &p) {
  return p.len() == (p.af() == storedIpv4 ? 32 : 128);
}

}  // namespace

// ---- the main route's pass

// The main route on every chip: output sets on every chip first, then the routes, then
// activation chip by chip; a replaced handle goes only once its successor forwards.
struct MrouteSm::ZelMroute::MainRoutePass {
  enum class Stage : std::uint8_t { prediction, sets, routes, activation };

  MainRoutePass(ZelMroute &zm, Mroute const &m)
      : zm(zm),
        m(m),
        sm(*zm.mrouteSm_),
        chips(sm.programmedChips()),
        old(zm.reason_),
        count(m.oifSet()->memberCount()),
        accepting(m.acceptingVlanIdValue()),
        needsRoute(accepting.value() != 0 || m.noRpf() || !m.rpaId().isNone()),
        deleteOldRouteFirst(sm.mfib() && sm.mfib()->deleteOldRouteFirst()) {}

  ChipPassResult predict();
  ChipPassResult run() { return runChipPass(chips.size(), ChipPassOrder::stepByStep, *this); }
  ChipStep allocateSet(std::size_t i);
  ChipStep route(std::size_t i);
  ChipStep activate(std::size_t i);

  RouteHandle replaceRoute(ProgrammedChip const &pc, ChipInfo *ci, bool &takenActive);
  RouteHandle allocateRoute(SwitchChip &chip);
  void deleteReplaced(ChipInfo &ci);
  void failed(std::uint64_t bits) {
    mask |= bits;
    zm.failureCountsIs(zm.counted_ | mask);
  }

  ZelMroute &zm;
  Mroute const &m;
  MrouteSm &sm;
  std::vector<ProgrammedChip> const &chips;
  std::uint64_t const old;
  std::uint32_t const count;
  Bridging::VlanIdOrNone const accepting;
  bool const needsRoute;
  bool const deleteOldRouteFirst;
  bool publishFiltered = false;
  bool kick = false;  // a chip that refused the set in an earlier pass took it now
  Stage stage = Stage::prediction;
  std::uint64_t mask = 0;
  RouteSaver saver;
  std::array<ChipInfo *, maxPassChips> info{};  // by chip position, from the route step on
};

// Calls known to fail are not made: a chip without table space is not asked for a set at least as
// large as the last one it refused, and a chip without TCAM room for a route it needs anew.
ChipPassResult MrouteSm::ZelMroute::MainRoutePass::predict() {
  for (std::size_t i = 0; i < chips.size(); ++i) {
    auto const &pc = chips[i];
    SwitchChip const &chip = *pc.chip;
    if (!chip.mtableFree() && pc.zelChip->lastOifFailure() != 0 && pc.zelChip->lastOifFailure() <= count) {
      DTRACE(th, 8, "Chip {} failed to allocate an oifset for {} (mtable is full)", chip.name(), zm.key_.pretty());
      failed(oifFailureBit(pc.index));
      return {ChipStep::setFailed, i};
    }
    // The record is looked at only when the TCAM is full: most passes find room.
    if (chip.mtableFree() && !chip.mrouteTcamFree() && !m.noRpf() && accepting.value() != 0 &&
        !hasRoute(zm.chipInfo(pc.chip.get()))) {
      DTRACE(th, 8, "Chip {} failed to allocate a route for {} (tcam is full)", chip.name(), zm.key_.pretty());
      failed(routeFailureBit(pc.index));
      return {ChipStep::routeFailed, i};
    }
  }
  publishFiltered = sm.hwProgrammerPublishVxlanFilteredOifSet() && count != 0;
  stage = Stage::sets;
  return {};
}

ChipStep MrouteSm::ZelMroute::MainRoutePass::allocateSet(std::size_t i) {
  auto const &pc = chips[i];
  SwitchChip &chip = *pc.chip;
  if (needsRoute) {
    MrouteFailureReason const r = chip.doAllocateMtableOifSet(m.oifSet());
    if (r.has(MrouteFailureReason::intfsNotReady)) {
      DTRACE(th, 8, "Chip {}: all interfaces in oifset for {} are not ready yet", chip.name(), zm.key_.pretty());
      return ChipStep::notReady;
    }
    if (!chip.mtableOifSetRef()) {
      DTRACE(th, 8, "Chip {} failed to allocate an oifset for {}", chip.name(), zm.key_.pretty());
      if (!oifAllocFailed(old, pc.index)) pc.zelChip->lastOifFailureIs(count);
      failed(oifFailureBit(pc.index));
      return ChipStep::setFailed;
    }
    if (publishFiltered) {
      DTRACE(th, 6, " Filtering for DFness/core port pruning");
      bool blocked = false;
      if (doAllocateFilteredEdgeOifSet(i, Vorn::Ptr<ZelMroute>(&zm), blocked, mask, false)) return ChipStep::setFailed;
      if (blocked) return ChipStep::notReady;
    }
  }
  if (oifAllocFailed(old, pc.index)) {
    zm.failureCountsIs(zm.counted_ & ~oifFailureBit(pc.index));
    kick = true;
  }
  return ChipStep::done;
}

RouteHandle MrouteSm::ZelMroute::MainRoutePass::allocateRoute(SwitchChip &chip) {
  chip.doAllocateRoute(zm.key_, accepting, false, chip.mtableOifSetRef(), false, m.noRpf(), m.rpaId(), sm.vrfName());
  return chip.routeHandle();
}

// A new main route for the chip: the FRR route on the new accepting VLAN, or a new allocation
// (after deleting the old route when the TCAM is full).
RouteHandle MrouteSm::ZelMroute::MainRoutePass::replaceRoute(ProgrammedChip const &pc, ChipInfo *ci,
                                                             bool &takenActive) {
  SwitchChip &chip = *pc.chip;
  if (deleteOldRouteFirst && ci && !ci->rpfRouteHandle().isNull()) {
    RouteHandle const saved = saver.routeHandleDel(ci);
    DTRACE(th, 8, "   Deleting Route handle {}", saved);
    chip.doDeleteRoute(saved);
    // The set went with its route.
    ci->mtableOifSetIs(nullptr);
  }
  if (ci && accepting != zm.acceptingVlanId_) {
    // Rebuilt on the new accepting VLAN once the main route is programmed.
    for (auto const &[vlan, fd] : ci->fastdrop()) {
      DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
      chip.doDeleteRoute(fd->routeHandle());
    }
    ci->fastdropDelAll();
  }
  RouteHandle h;
  if (ci && ci->frr() && accepting.value() != 0 && ci->frr()->vlan().value() == accepting.value()) {
    h = ci->frr()->routeHandle();
    DTRACE(th, 8, " Reuse Frr routeHandle {}", h);
    // A forwarding FRR route goes on forwarding as the main route: it is not activated again.
    takenActive = ci->frr()->mtableOifSet() != nullptr;
    ci->frrDel();
    if (auto *rs = zm.routeStatus()) rs->frrIntfIdIs(Nivo::IntfId());
  } else {
    DTRACE(th, 8, "Allocating route {} on vlan {}", zm.key_.pretty(), accepting);
    h = allocateRoute(chip);
  }
  DTRACE(th, 8, "   Route handle: {}", h);
  if (!deleteOldRouteFirst && h.isNull() && ci && !ci->rpfRouteHandle().isNull()) {
    chip.doDeleteRoute(ci->rpfRouteHandle());
    saver.routeHandleDel(ci);
    ci->mtableOifSetIs(nullptr);
    DTRACE(th, 8, "Allocating route again on vlan {}", accepting);
    h = allocateRoute(chip);
    // A chip may hand out the old value again: the route must still be activated.
    if (!h.isNull()) ci->rpfRouteHandleIs(RouteHandle());
  }
  DTRACE(th, 8, "Allocated rpf route handle {}", h);
  return h;
}

ChipStep MrouteSm::ZelMroute::MainRoutePass::route(std::size_t i) {
  stage = Stage::routes;
  auto const &pc = chips[i];
  ChipInfo *ci = zm.chipInfo(pc.chip.get());
  RouteHandle h;
  bool takenActive = false;
  if (ci && !ci->rpfRouteHandle().isNull()) saver.routeHandleIs(ci, ci->rpfRouteHandle());
  if (accepting.value() == 0 && !m.noRpf() && m.rpaId().isNone()) {
    DTRACE(th, 8, "No rpf route needed ");
  } else if (ci && !ci->rpfRouteHandle().isNull() && accepting == zm.acceptingVlanId_ && m.rpaId() == zm.rpaId_) {
    h = ci->rpfRouteHandle();
    DTRACE(th, 8, "Using rpf route handle {}", h);
  } else {
    h = replaceRoute(pc, ci, takenActive);
  }
  if (!ci)
    ci = zm.chipInfoAdd(pc.chip, h);
  else
    ci->rpfRouteHandleIs(h);
  if (takenActive) ci->rpfActivatedIs(true);
  info[i] = ci;
  if ((accepting.value() != 0 || !m.rpaId().isNone()) && h.isNull()) {
    DTRACE(th, 8, "Chip {} failed to allocate a route for {}", pc.chip->name(), zm.key_.pretty());
    failed(routeFailureBit(pc.index) | (h.value() == 0xFFFFFFFBu ? duplicateRouteBit : 0));
    return ChipStep::routeFailed;
  }
  if (routeAllocFailed(old, pc.index)) zm.failureCountsIs(zm.counted_ & ~routeFailureBit(pc.index));
  return ChipStep::done;
}

ChipStep MrouteSm::ZelMroute::MainRoutePass::activate(std::size_t i) {
  stage = Stage::activation;
  ChipInfo &ci = *info[i];
  SwitchChip &chip = *ci.chip();
  if (!ci.rpfRouteHandle().isNull()) {
    chip.doSetMtableOifSet(ci.rpfRouteHandle(), chip.mtableOifSetRef());
    if (!ci.rpfActivated()) {
      chip.doActivateRoute(ci.rpfRouteHandle());
      ci.rpfActivatedIs(true);
    }
  }
  ci.mtableOifSetIs(chip.mtableOifSet());
  if (publishFiltered) {
    MrouteFailureReason const r =
        chip.doSetFilteredMtableOifSet(zm.key_, accepting, m.oifSet()->getFilteredEdgeOifSet());
    if (r.has(MrouteFailureReason::intfsNotReady)) {
      DUOTRACE(th, MrouteTrace::ring(), 6, "Chip {}: could not set remapped oifSet index for {}", chip.name(),
               zm.key_.pretty());
      return ChipStep::notReady;
    }
  }
  deleteReplaced(ci);
  return ChipStep::done;
}

void MrouteSm::ZelMroute::MainRoutePass::deleteReplaced(ChipInfo &ci) {
  RouteHandle const saved = saver.routeHandleDel(&ci);
  if (saved.isNull() || saved == ci.rpfRouteHandle()) return;
  DTRACE(th, 8, "   Deleting old Route handle {}", saved);
  ci.chip()->doDeleteRoute(saved);
}

// A chip answered "not ready": the route is retried with its mask unchanged. At activation every
// chip keeps a route that forwards, and every handle an owner: the stopped chip's new route
// forwards already, so its old one goes; a chip not reached yet keeps its old route (back in its
// record) and gives up the new one, which never forwarded. The sets the pass asked for and no
// route took go back at once: the chip may never be asked again (the route withdrawn while it
// waits), and a result left in it would hold its entries with no route using them.
void MrouteSm::ZelMroute::retry(MainRoutePass &pass, std::size_t stoppedAt) {
  if (pass.stage == MainRoutePass::Stage::activation) {
    for (std::size_t j = stoppedAt; j < pass.chips.size(); ++j) {
      ChipInfo &ci = *pass.info[j];
      RouteHandle const saved = pass.saver.routeHandleDel(&ci);
      if (saved.isNull() || saved == ci.rpfRouteHandle()) continue;
      if (ci.rpfActivated()) {
        // A taken-over FRR route forwards in its place, on the FRR set; the record's set was the
        // deleted route's.
        ci.chip()->doDeleteRoute(saved);
        if (j != stoppedAt) ci.mtableOifSetIs(nullptr);
        continue;
      }
      if (!ci.rpfRouteHandle().isNull()) ci.chip()->doDeleteRoute(ci.rpfRouteHandle());
      ci.rpfRouteHandleIs(saved);
      ci.rpfActivatedIs(true);
    }
  }
  for (auto const &pc : pass.chips) pc.chip->releasedIs(true);
  // The mask stays, and so do the counts the walk had already moved.
  failureCountsIs(reason_);
  mrouteSm_->retryMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
  mrouteSm_->doKickReview();
}

void MrouteSm::ZelMroute::tearDown(RouteSaver &saver) {
  std::vector<Vorn::Ptr<ChipInfo>> const infos(chipInfo_.begin(), chipInfo_.end());
  for (auto const &ci : infos) {
    SwitchChip *chip = ci->chip().get();
    RouteHandle const saved = saver.routeHandleDel(ci.get());
    if (!ci->rpfRouteHandle().isNull()) {
      DTRACE(th, 8, "   Deleting Route handle {}", ci->rpfRouteHandle());
      chip->doDeleteRoute(ci->rpfRouteHandle());
    }
    // The handle the chip had before this pass, when the pass already replaced it.
    if (!saved.isNull() && saved != ci->rpfRouteHandle()) {
      DTRACE(th, 8, "   Deleting Route handle {}", saved);
      chip->doDeleteRoute(saved);
    }
    for (auto const &[vlan, info] : ci->fastdrop()) {
      DTRACE(th, 8, "   Deleting fastdrop on vlan {}", vlan);
      chip->doDeleteRoute(info->routeHandle());
    }
    ci->fastdropDelAll();
    if (ci->notify() && !ci->notify()->routeHandle().isNull()) chip->doDeleteRoute(ci->notify()->routeHandle());
    if (ci->staticFastdrop() && !ci->staticFastdrop()->routeHandle().isNull())
      chip->doDeleteRoute(ci->staticFastdrop()->routeHandle());
    if (ci->frr() && !ci->frr()->routeHandle().isNull()) {
      DTRACE(th, 8, "   Deleting Frr Route handle {}", ci->frr()->routeHandle());
      chip->doDeleteRoute(ci->frr()->routeHandle());
    }
    DTRACE(th, 8, "   Deleting Chip Info");
    chipInfoDel(chip);
  }
  for (auto const &[ci, saved] : saver)
    if (!saved.isNull()) ci->chip()->doDeleteRoute(saved);
  saver.routeHandleDelAll();
}

// A failed pass that keeps the route's hardware state: chips where the pass already replaced the
// main route go back to the route they had, which still forwards; the unused new one goes.
void MrouteSm::ZelMroute::keepState(RouteSaver &saver) {
  for (auto const &[ci, saved] : saver) {
    if (saved.isNull() || saved == ci->rpfRouteHandle()) continue;
    if (!ci->rpfRouteHandle().isNull()) ci->chip()->doDeleteRoute(ci->rpfRouteHandle());
    ci->rpfRouteHandleIs(saved);
    ci->rpfActivatedIs(true);
  }
  saver.routeHandleDelAll();
}

// The route is one to program now (the entry checks of a pass).
bool MrouteSm::ZelMroute::programmable(Mroute const &m) const {
  if (m.version() == 0) return false;
  std::uint16_t const accepting = m.acceptingVlanIdValue();
  auto const rpaId = m.rpaId();
  if (accepting == 0) {
    if (rpaId.isNotSet()) {
      DTRACE(th, 8, "doUpdateFabric(): Noop when Bidir rpa is not set for {}", key_.pretty());
      return false;
    }
    if (rpaId.isNoneAssignable()) {
      MrouteLog::bidirRpaResourceFull().raise();
      DTRACE(th, 8, "doUpdateFabric(): RPA index is invalid for {}", key_.pretty());
      return false;
    }
  }
  ZEL_ASSERT(m.oifSet());
  DTRACE(th, 8, "Programming route {},{},{} to {} pvs: {} rpaId: {}", key_.source(), key_.group(), accepting,
         m.oifSet()->memberCount(), m.oifSet()->pretty(), rpaId);
  if (key_.kind() == RouteKeyType::mroute && !isHostPrefix(key_.groupPrefix()) &&
      !isDefaultPrefix(key_.sourcePrefix())) {
    DTRACE(th, 8, "{},{}, Ignoring prefix route", key_.source(), key_.group());
    return false;
  }
  return true;
}

// The common tail of every pass that was not left for a retry: the chips' results go, the mask
// is stored and shown in the status.
Routing::Multicast::Fib::Hardware::RouteStatus *MrouteSm::ZelMroute::finishPass(Mroute const &m, std::uint64_t mask) {
  for (auto const &pc : mrouteSm_->programmedChips()) pc.chip->releasedIs(true);
  DTRACE(th, 8, "failed is {:x}", mask);
  reasonIs(mask);
  Routing::Multicast::Fib::Hardware::RouteStatus *rs = nullptr;
  if (auto *vs = mrouteSm_->vrfStatus()) {
    rs = vs->routeIs(key_).get();
    mrouteSm_->statusFlagsIs(key_, *rs, this);
  }
  if (mask != 0 && key_.kind() == RouteKeyType::mcastGroup) mrouteSm_->failMcastGroupStatus(m);
  return rs;
}

// The main route forwards on every chip: the side routes, the status, the fastdrops.
void MrouteSm::ZelMroute::programmed(Mroute const &m, Routing::Multicast::Fib::Hardware::RouteStatus *rs) {
  MrouteSm *const sm = mrouteSm_;
  // Most routes have no side route and never had one: the three routines would only show none in
  // the status and keep the clean mask (their trace aside), so that is done here directly.
  bool noSides = m.notifyingVlanIdValue() == 0 && m.staticFastdropVlanIdValue() == 0 && m.frrVlanIdValue() == 0 &&
                 reason_ == 0 && counted_ == 0 && !th->enabled(8);
  for (auto const &ci : chipInfo_)
    if (noSides && ci->hasSides()) noSides = !ci->notify() && !ci->staticFastdrop() && !ci->frr();
  if (noSides) {
    if (rs) {
      rs->notifyingIntfIdIs(Nivo::IntfId());
      rs->staticFastdropIntfIdIs(Nivo::IntfId());
    }
  } else {
    doUpdateFabricWithNotifyRoute();
    if (mrouteSm_ != sm) return;
    if (reason_ == 0) doUpdateFabricWithFrr();
  }
  if (mrouteSm_ != sm) return;
  std::uint16_t const accepting = m.acceptingVlanIdValue();
  if (rs) {
    rs->noRpfIs(m.noRpfStatus());
    Nivo::IntfId intf;
    if (accepting != 0 && sm->intfVlanIdTable())
      intf = sm->intfVlanIdTable()->vlanIdToIntfId(Bridging::VlanId(accepting));
    rs->acceptingIntfIdIs(intf);
  }
  oifSet_ = m.oifSet();
  acceptingVlanId_ = Bridging::VlanIdOrNone(accepting);
  rpaId_ = m.rpaId();
  programFastdrops(m);
  doUpdateStatus();
  FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabric(): finish %s", key_.pretty());
}

void MrouteSm::ZelMroute::doUpdateFabric() {
  Flitlog::BlockTimer blockTimer(MrouteTrace::ring(), "Fanorel::MrouteSm::ZelMroute::doUpdateFabric()");
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->fabric()) return;
  Vorn::PtrConst<Mroute> const held(this->mroute());
  Mroute const *const m = held.get();
  if (!m || !programmable(*m)) return;
  Vorn::Hold hold(this);
  if (!validate(*m)) {
    failInvalid(*m);
    return;
  }
  pruneStaleChips();
  cleanSideRoutes(*m);

  MainRoutePass pass(*this, *m);
  ChipPassResult result = pass.predict();
  if (result.ok()) result = pass.run();
  if (result.step == ChipStep::notReady) {
    // A chip not ready for the set leaves every route as it was; one not ready at activation
    // comes after every chip had its set, which may have freed room.
    if (pass.stage == MainRoutePass::Stage::activation && pass.kick) sm->doKickReview();
    retry(pass, result.position);
    return;
  }
  if (pass.kick) sm->doKickReview();
  if (pass.mask == 0 && key_.kind() == RouteKeyType::mcastGroup && !chipInfo_.empty())
    sm->populateMcastGroupStatus(chipInfo_.front()->mtableOifSet(), *m);
  if (pass.mask) {
    auto const kind = key_.kind();
    bool const keep = (kind == RouteKeyType::vlanFloodset || kind == RouteKeyType::multicastFloodset) &&
                      !(sm->mfib() && sm->mfib()->clearFloodsetOnFailure());
    if (keep)
      keepState(pass.saver);
    else
      tearDown(pass.saver);
  }
  auto *rs = finishPass(*m, pass.mask);
  if (pass.mask != 0 || mrouteSm_ != sm) return;
  struct PassStatus {
    ZelMroute &zm;
    ~PassStatus() { zm.passStatus_ = nullptr; }
  } const scope{*this};
  passStatus_ = rs;
  programmed(*m, rs);
}

// One fastdrop route per VLAN of the route's fastdrop collection on every chip of the route. A
// VLAN that fails on one chip loses its fastdrop route everywhere and ends the stage.
bool MrouteSm::ZelMroute::programFastdrops(Mroute const &m) {
  MrouteSm *const sm = mrouteSm_;
  for (auto const &[vlanValue, set] : m.fastdrop()) {
    if (vlanValue == m.acceptingVlanIdValue() || vlanValue == m.notifyingVlanIdValue() ||
        vlanValue == m.staticFastdropVlanIdValue() || vlanValue == m.frrVlanIdValue()) {
      DTRACE(th, 8, "{}(): route {}: skip fastdrop, vlan {} overlaps with (iif, n, s, frr): {}, {}, {}, {}",
             "doUpdateFabric", key_.pretty(), vlanValue, m.acceptingVlanIdValue(), m.notifyingVlanIdValue(),
             m.staticFastdropVlanIdValue(), m.frrVlanIdValue());
      continue;
    }
    Bridging::VlanId const vlan(vlanValue);
    DTRACE(th, 8, "Allocating fastdrop on vlan {}", vlan);
    VlanRoutePass pass({key_, Bridging::VlanIdOrNone(vlan), false, true, false, m.rpaId(), sm->vrfName()}, set,
                       ChipPassOrder::chipByChip);
    for (auto const &ci : chipInfo_) pass.chipIs(*ci->chip(), ci->fastdrop(vlan));
    ChipPassResult const r = pass.run();
    pass.recordNew([&](std::size_t i, RouteHandle h) { return chipInfo_[i]->fastdropIs(vlan, h); });
    if (!r.ok()) {
      if (r.step == ChipStep::setFailed)
        if (ZelChip *zc = zelChipOf(pass.slot(r.position).chip)) zc->lastOifFailureIs(set->memberCount());
      deleteFastdrop(vlan);
      pass.release();
      return false;
    }
    pass.release();
  }
  return true;
}

void MrouteSm::ZelMroute::deleteFastdrop(Bridging::VlanId vlan) {
  for (auto const &ci : chipInfo_) {
    if (ChipInfo::VlanInfo const *info = ci->fastdrop(vlan)) {
      DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
      ci->chip()->doDeleteRoute(info->routeHandle());
      ci->fastdropDel(vlan);
    }
  }
}

}  // namespace Fanorel
