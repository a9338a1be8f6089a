// The programming passes of a route: handleChange decides whether one may start; an (S,G) pass
// (doUpdateFabricMroute) and an L2 pass (doUpdateFabricL2Group) issue chained transactions chip by
// chip and return; handleDel takes the route out of the hardware.
//
// While a pass issues, the completion handlers wait (issuing): a transaction a chip returns already
// finished must not complete the route before the later chips have their states. Once everything
// is issued the pass runs the completion check itself.

#include <fmt/format.h>

#include "programmer/async/AsyncMrouteRootSm.h"
#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "programmer/async/FailureCounters.h"
#include "programmer/common/MrouteLog.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
auto *const ring = AsyncTrace::ring();
using Kind = Routing::Multicast::Fib::RouteKeyType;
using Routing::Multicast::Fib::RpaIndex;
using Tumo::XactResult;

// Recorded when an FRR route handed over for the main route holds no handle: the chip reported
// nothing, but the route has no route on the chip.
constexpr std::uint32_t missingRouteHandle = 1u << 9;

bool vlanValid(std::uint16_t v) { return v >= 1 && v <= Bridging::VlanId::max(); }
bool vlanOrNoneValid(std::uint16_t v) { return v <= Bridging::VlanId::max(); }
std::string setText(OifSet const *s) { return s ? s->pretty() : "None"; }
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;

// ---- handleChange

void ZelMroute::handleChange() {
  auto *sm = asyncMrouteSm_;
  if (!sm || isZombie() || !mroute()) return;
  if (mroute()->version() == 0) return;
  DTRACE(th, 8, "handleChange({})", key_.pretty());
  if (!sm->reviewConfig() || sm->reviewConfig()->reviewFreq() == MrouteReviewFreq::mrouteReviewDisabled) {
    DTRACE(th, 8, "Delaying programming {} as mrouteProgrammer is blocked", key_.pretty());
    reasonIs(MrouteFailureReason(reason_.value() | MrouteFailureReason::blocked));
    return;
  }
  if (inProgress_) {
    DTRACE(th, 8, " Delaying programming {} as mroute is currently in progress", key_.pretty());
    reasonIs(MrouteFailureReason(reason_.value() | MrouteFailureReason::inProgress));
    return;
  }
  if (key_.kind() == Kind::mroute)
    doUpdateFabricMroute();
  else
    doUpdateFabricL2Group();
}

// ---- shared pass steps

// Values written by another process are checked before anything is marked or sent to a chip: a
// route out of range fails with its own reason and keeps what the hardware has.
bool ZelMroute::validValues() {
  Mroute const &m = *mroute();
  std::string why;
  if (!m.oifSet()) {
    why = "no output set";
  } else if (!vlanOrNoneValid(m.acceptingVlanIdValue())) {
    why = fmt::format("accepting VLAN {} out of range", m.acceptingVlanIdValue());
  } else if (key_.kind() == Kind::mroute) {
    for (std::uint16_t v :
         {m.acceptingVlanIdValue(), m.notifyingVlanIdValue(), m.staticFastdropVlanIdValue(), m.frrVlanIdValue()})
      if (!vlanOrNoneValid(v)) why = fmt::format("VLAN {} out of range", v);
    for (auto const &[vlan, set] : m.fastdrop())
      if (!vlanValid(vlan)) why = fmt::format("fastdrop VLAN {} out of range", vlan);
  } else if (key_.kind() != Kind::mcastGroup && !vlanValid(m.acceptingVlanIdValue())) {
    why = fmt::format("accepting VLAN {} out of range", m.acceptingVlanIdValue());
  }
  if (why.empty()) return true;
  asyncMrouteSm_->drops().drop("route", fmt::format("{}: {}", key_.pretty(), why));
  reasonIs(MrouteFailureReason(reason_.value() | MrouteFailureReason::invalidValues));
  if (key_.kind() == Kind::mroute) doUpdateFlags();
  return false;
}

std::vector<Vorn::Ptr<AsyncSwitchChip>> ZelMroute::fabricChips() const {
  std::vector<Vorn::Ptr<AsyncSwitchChip>> chips;
  if (auto *f = asyncMrouteSm_->fabric())
    for (auto const &[name, chip] : f->chipColl()) chips.push_back(chip);
  return chips;
}

ChipInfo *ZelMroute::passChipInfo(Vorn::Ptr<AsyncSwitchChip> const &chip, RouteKeyType routeType) {
  if (auto *present = chipInfo(chip->index()); present && present->chip() != chip.get()) {
    // Another chip object took the index: the old object's handles are not this chip's.
    DTRACE(th, 1, "chip {} replaced under index {}: its state for {} is dropped", present->chip()->name(),
           chip->index(), key_.pretty());
    Vorn::Ptr<ChipInfo> const gone(present);
    gone->deleteRouteHandles();
    chipInfoDel(chip->index());
  }
  return chipInfoIs(chip, routeType);
}

// Nothing to wait for without chips: the pass ends at once, and the route is programmed when a chip
// has joined and the route next changes.
bool ZelMroute::noChips(std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips) {
  if (!chips.empty()) return false;
  ++passesStarted_;
  DTRACE(th, 2, "No chips to program {} on", key_.pretty());
  inProgress_ = false;
  return true;
}

void ZelMroute::startPass() {
  ++passesStarted_;
  inProgress_ = true;
  sideRouteReason_ = sideRouteResource_ = 0;
  tunVersionInProgress_ = mroute()->tunVersionInit();
  vplsPwVersionInProgress_ = mroute()->vplsPwVersionInit();
}

bool ZelMroute::requestOifSet(ChipInfo &ci, AsyncSwitchChip &chip, Vorn::PtrConst<OifSet> const &set, XactPtr &chain,
                              std::uint32_t presetMulticastId) {
  RouteKeyInfo const info(asyncMrouteSm_->vrfName(), Bridging::VlanIdOrNone(mroute()->acceptingVlanIdValue()), key_);
  XactPtr const x = chip.doAllocateMtableOifSet(info, set, chain, presetMulticastId, false);
  chain = x;
  ci.mtableOifSetPrecommit(chip.mtableOifSet());
  chip.mtableOifSetIs(nullptr);
  if (!requestAccepted(x, chip, XactStep::oifAlloc)) return false;
  ZEL_ASSERT_TEXT(ci.mtableOifSet(), "ci->mtableOifSet()");
  ci.oifAllocXactIs(x);
  return true;
}

bool ZelMroute::requestIngress(ChipInfo &ci, AsyncSwitchChip &chip, XactPtr &chain) {
  XactPtr const y = chip.doSetMtableOifSet(ci.rpfRouteHandle(), ci.mtableOifSet(), chain);
  chain = y;
  if (!requestAccepted(y, chip, XactStep::setIngress)) return false;
  ci.setIngressXactIs(y);
  return true;
}

// A request refused (no transaction) or failed at once ends the pass with the chip's reason.
bool ZelMroute::requestAccepted(XactPtr const &xact, AsyncSwitchChip &chip, XactStep step) {
  MrouteFailureReason reason;
  if (!xact) {
    DTRACE(th, 2, "Transaction is NULL");
    reason = chip.mrouteFailureReason();
    ZEL_ASSERT_TEXT(reason, "i->mrouteFailureReason()");
  } else if (xact->result() == XactResult::failure) {
    DTRACE(th, 2, "Failed Transaction is {}", *xact);
    reason =
        step == XactStep::oifAlloc ? chip.doGetOifSetXactFailureReason(xact) : chip.doGetIngressXactFailureReason(xact);
    ZEL_ASSERT(reason);
  } else {
    return true;
  }
  finishFailureCleanup(reason);
  return false;
}

void ZelMroute::releaseChips() {
  for (auto const &chip : fabricChips()) chip->releasedIs(true);
}

void ZelMroute::finishIssuing(bool mainRoute) {
  issuing_ = false;
  if (!asyncMrouteSm_) return;
  Vorn::Hold hold(this);
  // The main route settles first: a sub-route failure found afterwards then sees whether the main
  // route still waits for its transactions.
  if (mainRoute) finishMainRoute();
  if (!asyncMrouteSm_ || key_.kind() != Kind::mroute) return;
  checkSubRoutes();
  // Without a main route nothing else settles the reason: the side routes' failures of this pass
  // stay, the rest is over.
  if (!mainRoute) settleReason();
}

void ZelMroute::finishMainRoute() {
  if (!inProgress_ || chipInfo_.empty()) return;
  // A transaction that failed while the pass was still issuing fails the route now.
  for (auto const &[index, nested] : chipInfo_) {
    ChipInfo const *ci = nested->chipInfo();
    if (auto const &x = ci->oifAllocXact(); x && x->result() == XactResult::failure) {
      handleXactFailure(ci->chip()->doGetOifSetXactFailureReason(x));
      return;
    }
    if (auto const &y = ci->setIngressXact(); y && y->result() == XactResult::failure) {
      handleXactFailure(ci->chip()->doGetIngressXactFailureReason(y));
      return;
    }
  }
  ChipInfo const *first = firstChipInfo();
  tryComplete(first->chip()->needIngressProgramming(first->routeType()) ? XactStep::setIngress : XactStep::oifAlloc);
}

// ---- the (S,G) pass

void ZelMroute::doUpdateFabricMroute() {
  DTRACE(th, 8, "doUpdateFabricMroute");
  auto *sm = asyncMrouteSm_;
  Mroute const *m = mroute();
  if (!sm || !m || !sm->initialized() || m->version() == 0) return;
  std::uint16_t const accepting = m->acceptingVlanIdValue();
  std::uint16_t const rpa = m->rpaId().value();
  if (accepting != 0 && rpa != 0) {
    DTRACE(th, 8, "doUpdateFabricMroute: non zero accepting vlan id( {} ) and non default rpaId( {} )", accepting, rpa);
    return;
  }
  if (accepting == 0 && rpa == RpaIndex::notSetValue) return;
  if (accepting == 0 && rpa == RpaIndex::noneAssignableValue) {
    MrouteLog::bidirRpaResourceFull().raise();
    FLTRACE(ring, 8, "doUpdateFabricMroute(): RPA index is invalid for %s", key_.pretty());
    return;
  }
  if (!validValues()) return;
  Vorn::Hold hold(this);
  auto const chips = fabricChips();
  if (noChips(chips)) return;
  startPass();
  ZEL_ASSERT_TEXT(key_.kind() == Kind::mroute, "mroute->key().kind() == Routing::Multicast::Fib::mroute_");
  FLTRACE(ring, 8, "doUpdateFabricMroute(): %s acceptingVlan %s", key_.pretty(), accepting);
  DTRACE(th, 2, "Programming route {},{} to {}.  Current acceptingVlanId: {}  New acceptingVlanId: {} rpaId: {}",
         key_.source(), key_.group(), setText(m->oifSet().get()), acceptingVlanId_, accepting, rpa);
  IssueScope issuing(*this);
  cleanupWalk();
  if (!asyncMrouteSm_) return;
  DTRACE(th, 8, "Set mfib for route {}", key_.pretty());
  findOrCreateMfibRoute();
  // The main route's requests and then the per-VLAN fastdrops form one chain.
  XactPtr chain;
  bool const mainRoute = accepting != 0 || rpa != 0;
  if (!mainRoute)
    inProgress_ = false;
  else if (!issueMainRoute(chips, chain))
    return;
  oifSet_ = m->oifSet();
  acceptingVlanId_ = accepting;
  rpaId_ = rpa;
  // A sub-route that a chip refuses fails on its own (its failure is recorded for the review); the
  // main route's pass goes on.
  issueFastdrops(chain);
  doUpdateFabricMrouteWithNotifyMroute();
  doUpdateFabricMrouteWithStaticFastdrop();
  doUpdateFabricMrouteWithFrr();
  releaseChips();
  doUpdateStatus();
  finishIssuing(mainRoute);
}

// Per chip state: what the route no longer needs leaves the chip before the new requests.
void ZelMroute::cleanupWalk() {
  Mroute const &m = *mroute();
  std::uint16_t const accepting = m.acceptingVlanIdValue();
  bool const lost = (accepting == 0 && acceptingVlanId_ != 0) || (m.rpaId().isNone() && rpaId_ != 0);
  auto const states = chipInfoSnapshot();
  for (auto const &ci : states) {
    if (lost) {
      FLTRACE(ring, 8, "doUpdateFabricMroute(): no acceptingVlanId to valid acceptingVlanId");
      if (!ci->oldRpfRouteHandle().isNull()) {
        DTRACE(th, 9, "Deleting old RPF routehandle {}", ci->oldRpfRouteHandle().value());
        ci->doDelete(ci->oldRpfRouteHandle());
      }
      if (!ci->rpfRouteHandle().isNull() && ci->rpfRouteHandle() != ci->oldRpfRouteHandle()) {
        DTRACE(th, 9, "Deleting RPF routehandle {}", ci->rpfRouteHandle().value());
        ci->doDelete(ci->rpfRouteHandle());
      }
      ci->mainRouteClear();
      reasonIs(MrouteFailureReason());
      if (doDeleteRouteStatus() && asyncMrouteSm_ && !asyncMrouteSm_->failedMrouteColl().empty())
        asyncMrouteSm_->doKickReview(false);
    }
    std::vector<std::uint16_t> gone;
    for (auto const &[vlan, info] : ci->fastdrop())
      if (!m.fastdrop().has(vlan)) gone.push_back(vlan);
    for (auto vlan : gone) {
      FLTRACE(ring, 8, "doUpdateFabricMroute(): delete fastdrop vlan %s", vlan);
      if (auto info = ci->fastdrop(vlan); !info->routeHandle().isNull()) ci->doDelete(info->routeHandle());
      ci->fastdropDel(vlan);
    }
    if (auto *n = ci->notify(); n && n->vlan() != m.notifyingVlanIdValue()) deleteSideRoute(*ci, SubRoute::notify);
    if (auto *s = ci->staticFastdrop(); s && s->vlan() != m.staticFastdropVlanIdValue())
      deleteSideRoute(*ci, SubRoute::staticFastdrop);
    // An FRR route on the new accepting VLAN stays: the main route takes it over.
    if (auto *f = ci->frr(); f && f->vlan() != m.frrVlanIdValue() && f->vlan() != accepting)
      deleteSideRoute(*ci, SubRoute::frr);
    if (lost && ci->fastdrop().empty() && !ci->notify() && !ci->staticFastdrop() && !ci->frr())
      chipInfoDel(ci->index());
  }
}

void ZelMroute::deleteSideRoute(ChipInfo &ci, SubRoute kind) {
  struct Row {
    char const *what;
    char const *vlanWhat;
    char const *ringName;
    std::uint16_t routeVlan;
    void (RouteStatus::*clear)(Nivo::IntfId);
  };
  Mroute const &m = *mroute();
  Row const row = kind == SubRoute::notify ? Row{"notify route", "notify", "notify", m.notifyingVlanIdValue(),
                                                 &RouteStatus::notifyingIntfIdIs}
                  : kind == SubRoute::staticFastdrop
                      ? Row{"persistent fastdrop", "persistent fastdrop", "pfd", m.staticFastdropVlanIdValue(),
                            &RouteStatus::staticFastdropIntfIdIs}
                      : Row{"frr fastdrop", "frr fastdrop", "frr", m.frrVlanIdValue(), &RouteStatus::frrIntfIdIs};
  Vorn::Ptr<VlanInfo> const side(ci.sideRoute(kind));
  DTRACE(th, 8, "Deleting {} for {}. Current {} Vlan {}. New {} Vlan {}", row.what, key_.pretty(), row.vlanWhat,
         side->vlan(), row.vlanWhat, row.routeVlan);
  FLTRACE(ring, 8, "doUpdateFabricMroute(): delete %s vlan %s", row.ringName, side->vlan());
  if (!side->routeHandle().isNull()) ci.doDelete(side->routeHandle());
  ci.sideRouteDel(kind);
  if (auto rs = routeStatus()) ((*rs).*row.clear)(Nivo::IntfId());
}

bool ZelMroute::issueMainRoute(std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips, XactPtr &chain) {
  Mroute const &m = *mroute();
  for (auto const &chip : chips) {
    ChipInfo *ci = passChipInfo(chip, Kind::mroute);
    Vorn::Ptr<ChipInfo> keep(ci);
    // The sets the chip's routes point at now stay until the ingress request has moved them: the
    // set of an FRR route taken over, and a set still pending from a pass issued before.
    Vorn::Ptr<MtableOifSet> const frrSet = ci->frr() ? ci->frr()->mtableOifSet() : nullptr;
    Vorn::Ptr<MtableOifSet> const inUse = ci->mtableOifSet();
    if (!requestOifSet(*ci, *chip, m.oifSet(), chain, 0)) return false;
    if (!issueMainRouteHandle(*ci, *chip)) return false;
    if (!requestIngress(*ci, *chip, chain)) return false;
  }
  return true;
}

// The route handle: kept while neither the accepting VLAN nor the RPA index moved, else the FRR
// route on the new accepting VLAN is taken over, else a new route is allocated beside the one in
// force (deleted at the commit).
bool ZelMroute::issueMainRouteHandle(ChipInfo &ci, AsyncSwitchChip &chip) {
  Mroute const &m = *mroute();
  std::uint16_t const accepting = m.acceptingVlanIdValue();
  bool const moved = accepting != acceptingVlanId_;
  if (moved) {
    std::vector<std::uint16_t> vlans;
    for (auto const &[vlan, info] : ci.fastdrop()) vlans.push_back(vlan);
    for (auto vlan : vlans) {
      DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
      FLTRACE(ring, 8, "doUpdateFabricMroute(): delete fastdrop vlan %s", vlan);
      if (auto info = ci.fastdrop(vlan); !info->routeHandle().isNull()) ci.doDelete(info->routeHandle());
      ci.fastdropDel(vlan);
    }
  }
  if (!ci.rpfRouteHandle().isNull() && !moved && m.rpaId().value() == rpaId_) return true;
  RouteHandle handle;
  bool const takeOver = ci.frr() && accepting != 0 && ci.frr()->vlan() == accepting;
  if (takeOver) {
    handle = ci.frr()->routeHandle();
    DTRACE(th, 8, " Reuse Frr routeHandle {}, {}", handle.value(), key_.pretty());
    FLTRACE(ring, 8, "doUpdateFabricMroute(): %s, reuse Frr routeHandle %s", key_.pretty(), handle.value());
    ci.frrDel();
    if (auto rs = routeStatus()) rs->frrIntfIdIs(Nivo::IntfId());
  } else {
    DTRACE(th, 8, "Allocating mroute {}, on vlan {}", key_.pretty(), accepting);
    FLTRACE(ring, 8, "doAllocate mroute %s with iif %s", key_.pretty(), accepting);
    chip.doAllocateRoute(key_, Bridging::VlanIdOrNone(accepting), false, m.rpaId(), asyncMrouteSm_->vrfName(), false);
    handle = chip.routeHandle();
  }
  ci.rpfRouteHandlePrecommit(handle);
  // A platform that cannot hold both routes at once lets the old one go right away.
  if (auto *mfib = asyncMrouteSm_->mfib(); mfib && mfib->deleteOldRouteFirst()) ci.rpfRouteHandleCommit();
  if (!handle.isNull()) return true;
  MrouteFailureReason reason = chip.mrouteFailureReason();
  if (takeOver && !reason) reason = MrouteFailureReason(missingRouteHandle);
  ZEL_ASSERT_TEXT(reason, "i->mrouteFailureReason()");
  finishFailureCleanup(reason);
  return false;
}

// ---- the L2 pass

void ZelMroute::doUpdateFabricL2Group() {
  auto *sm = asyncMrouteSm_;
  Mroute const *m = mroute();
  if (!sm || !m || !sm->initialized() || m->version() == 0) return;
  Kind const kind = key_.kind();
  if (kind == Kind::invalid) {
    sm->drops().drop("route", "key of no known kind");
    return;
  }
  ZEL_ASSERT_TEXT(kind != Kind::mroute, "false && \"Should never be called\"");
  if (!validValues()) return;
  Vorn::Hold hold(this);
  auto const chips = fabricChips();
  if (noChips(chips)) {
    // Nothing can program the key: it shows as not programmed until a chip joins.
    acceptingVlanId_ = m->acceptingVlanIdValue();
    rpaId_ = m->rpaId().value();
    markL2InProgress(false);
    doClearRouteStatus();
    return;
  }
  startPass();
  bool const needIngress = chips.front()->needIngressProgramming(kind);
  FLTRACE(ring, 8, "doUpdateFabricL2Group(): %s", key_.pretty());
  DTRACE(th, 2, "Programming {} to {}", key_.pretty(), setText(m->oifSet().get()));
  acceptingVlanId_ = m->acceptingVlanIdValue();
  rpaId_ = m->rpaId().value();
  std::uint32_t const preset = markL2InProgress(needIngress);
  IssueScope issuing(*this);
  if (!issueL2(chips, needIngress, preset)) return;
  oifSet_ = m->oifSet();
  releaseChips();
  finishIssuing(true);
}

// Marks the key's L2 entry in progress; returns the multicast id to preset (kind 4).
std::uint32_t ZelMroute::markL2InProgress(bool needIngress) {
  L2Status *l2 = asyncMrouteSm_->l2Status();
  Mroute const &m = *mroute();
  Kind const kind = key_.kind();
  if (kind == Kind::mcastGroup) {
    auto gs = l2->mcastGroupStatusIs(key_);
    gs->statusIs(ProgrammingStatus::inProgress);
    std::uint32_t preset = gs->multicastId();
    DTRACE(th, 8, "MulticastId is {}", preset);
    if (preset == 0 && asyncMrouteSm_->mcastGroupStatus()) {
      if (auto resp = asyncMrouteSm_->mcastGroupStatus()->response(key_.mcastGroup()); resp && resp->success()) {
        preset = resp->multicastId();
        DTRACE(th, 8, "Found the multicastId that has been assigned in the response: {}", preset);
      }
    }
    return preset;
  }
  auto vs = l2->vlanStatusIs(Bridging::VlanId(m.acceptingVlanIdValue()));
  switch (kind) {
    case Kind::vlanFloodset:
      vs->vlanFloodsetStatus = ProgrammingStatus::inProgress;
      vs->vlanFloodsetOifSet = m.oifSet();
      break;
    case Kind::multicastFloodset:
    case Kind::multicastV6Floodset:
      vs->defaultRouteStatus = ProgrammingStatus::inProgress;
      // With ingress the set counts only once the route points at it.
      if (!needIngress) vs->defaultRouteOifSet = m.oifSet();
      break;
    case Kind::ethGroup: vs->ethGroupIs(key_.ethAddr())->status = ProgrammingStatus::inProgress; break;
    case Kind::vxlanCoreSideFloodset:
      vs->vxlanCoreSideFloodsetStatus = ProgrammingStatus::inProgress;
      vs->vxlanCoreSideFloodsetOifSet = m.oifSet();
      break;
    case Kind::evpnMultihomeFloodset:
      vs->evpnMultihomeFloodsetsIs(key_.evpnTepIp())->status = ProgrammingStatus::inProgress;
      break;
    case Kind::invalid: ZEL_ASSERT(0 && "Unknown RouteKey type"); break;
    case Kind::mroute:
    case Kind::mcastGroup: ZEL_ASSERT(false && "Should never be called"); break;
  }
  return 0;
}

// Every chip gets the output set; with ingress programming only the first chip of the fabric is
// programmed in a pass.
bool ZelMroute::issueL2(std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips, bool needIngress,
                        std::uint32_t presetMulticastId) {
  Mroute const &m = *mroute();
  XactPtr chain;
  for (auto const &chip : chips) {
    ChipInfo *ci = passChipInfo(chip, key_.kind());
    Vorn::Ptr<ChipInfo> keep(ci);
    // A set still pending from a pass issued before stays until the ingress request moves the route.
    Vorn::Ptr<MtableOifSet> const inUse = ci->mtableOifSet();
    if (!requestOifSet(*ci, *chip, m.oifSet(), chain, presetMulticastId)) return false;
    if (!needIngress) continue;
    if (ci->rpfRouteHandle().isNull()) {
      DTRACE(th, 8, "doAllocate mroute needIngressProgramming {} with iif {} rpaId {}", key_.pretty(),
             m.acceptingVlanIdValue(), m.rpaId().value());
      chip->doAllocateRoute(key_, Bridging::VlanIdOrNone(m.acceptingVlanIdValue()), false, m.rpaId(),
                            asyncMrouteSm_->vrfName(), false);
      ci->rpfRouteHandlePrecommit(chip->routeHandle());
      if (ci->rpfRouteHandle().isNull()) {
        MrouteFailureReason const reason = chip->mrouteFailureReason();
        ZEL_ASSERT_TEXT(reason, "i->mrouteFailureReason()");
        finishFailureCleanup(reason);
        return false;
      }
    }
    if (!requestIngress(*ci, *chip, chain)) return false;
    oifSet_ = m.oifSet();
    DTRACE(th, 8, "set Ingress xact is {} result {}", chain->id(), chain->result());
    break;
  }
  return true;
}

// ---- removal

void ZelMroute::handleDel() {
  auto *sm = asyncMrouteSm_;
  if (!sm) return;
  DTRACE(th, 8, "handleDel, notifier: {}", key_.pretty());
  if (sm->testKill()) killed_ = true;
  if (killed_ || !sm->initialized()) return;
  Vorn::Hold hold(this);
  ++deletions_;
  DTRACE(th, 2, "Deleting route {}", key_.pretty());
  // The handles leave the chips and the states go with them: a later pass allocates afresh and
  // no handle is deleted twice.
  dropChipStates();
  inProgress_ = false;
  oifSet_ = nullptr;
  tunVersionInProgress_ = nullptr;
  tunVersionInUse_ = nullptr;
  vplsPwVersionInProgress_ = nullptr;
  vplsPwVersionInUse_ = nullptr;
  reasonIs(MrouteFailureReason());
  if (doDeleteRouteStatus() && asyncMrouteSm_ && !asyncMrouteSm_->failedMrouteColl().empty())
    asyncMrouteSm_->doKickReview(false);
}

}  // namespace Fanorel
