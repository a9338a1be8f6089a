// The sub-routes of an (S,G) route: the notify, static (persistent) fastdrop and FRR side routes,
// and the per-VLAN fastdrops. Each is one more hardware route per chip for the route's key, on
// its own VLAN with its own output set: an output-set allocation, a route allocation when the
// state has no route yet, and an ingress request pointing the route at the set.
//
// The per-VLAN fastdrops continue the main route's chain; each side route starts a chain of its
// own. A sub-route that fails records reason bit 1 (its output set) or 256 (its route or its
// ingress), which the main route's success keeps, so the review issues it again; it never ends the
// main route's pass. A request a chip returns already failed counts as a refusal.

#include <fmt/format.h>

#include <vector>

#include "programmer/async/AsyncTrace.h"
#include "programmer/async/AsyncZelMroute.h"
#include "zel/Assert.h"

namespace Fanorel {

namespace {
auto *const th = AsyncTrace::debug();
auto *const ring = AsyncTrace::ring();
using Kind = Routing::Multicast::Fib::RouteKeyType;
using Tumo::XactResult;
using XactPtr = AsyncMrouteSm::ZelMroute::XactPtr;

constexpr std::uint32_t oifSetBit = 1;   // the sub-route's output set failed
constexpr std::uint32_t routeBit = 256;  // its route or its ingress failed

bool pending(XactPtr const &x) { return x && x->result() == XactResult::pending; }
bool failed(XactPtr const &x) { return x && x->result() == XactResult::failure; }
bool succeeded(XactPtr const &x) { return x && x->result() == XactResult::success; }
bool refusedOrFailed(XactPtr const &x) { return !x || x->result() == XactResult::failure; }
std::string setText(OifSet const *s) { return s ? s->pretty() : "None"; }

// The chip's answer to a request of a sub-route that it refused (no transaction, no route handle)
// or returned failed, traced. The sub-route records its own step bit; the answer tells whether the
// chip lacked hardware.
MrouteFailureReason refusalAnswer(char const *what, Routing::Multicast::Fib::IpGenRouteKey const &key,
                                  std::uint16_t vlan, AsyncSwitchChip &chip, XactPtr const &x, bool ingress) {
  MrouteFailureReason const reason = !x        ? chip.mrouteFailureReason()
                                     : ingress ? chip.doGetIngressXactFailureReason(x)
                                               : chip.doGetOifSetXactFailureReason(x);
  DTRACE(th, 2, "{} of {} vlan {} {} by {}: {}", what, key.pretty(), vlan, x ? "failed at once" : "refused",
         chip.name(), reason.pretty());
  return reason;
}
// The chip's answers for the failed transactions of a sub-route state.
MrouteFailureReason failedAnswers(AsyncSwitchChip &chip, XactPtr const &alloc, XactPtr const &ingress) {
  std::uint32_t answer = 0;
  if (failed(alloc)) answer |= chip.doGetOifSetXactFailureReason(alloc).value();
  if (failed(ingress)) answer |= chip.doGetIngressXactFailureReason(ingress).value();
  return MrouteFailureReason(answer);
}
void const *setRef(Vorn::Ptr<MtableOifSet> const &s) { return s.get(); }
}  // namespace

using ZelMroute = AsyncMrouteSm::ZelMroute;
using ChipInfo = ZelMroute::ChipInfo;
using VlanInfo = ZelMroute::VlanInfo;

// What differs between the three side routes; the texts are the traces' own.
struct ZelMroute::SideRouteRow {
  SubRoute kind;
  std::uint16_t (Mroute::*vlan)() const noexcept;
  Mroute::OifSetPtr const &(Mroute::*set)() const noexcept;
  bool needsSet;       // nothing is issued without the side route's output set
  bool tracePass;      // the pass's "Programming route" trace
  bool frrRoute;       // the output set is allocated with the chip's FRR flag
  bool fastdropRoute;  // the route is allocated as a fastdrop route
  void (RouteStatus::*intfIs)(Nivo::IntfId);
  void (ZelMroute::*programmed)();
  char const *programming;
  char const *setTrace;
  char const *ringAlloc;
  char const *ringAllocIntf;
  char const *handleTrace;
  char const *allocWords;
  char const *ingressWords;
  char const *success;
  char const *failure;
};

ZelMroute::SideRouteRow const &ZelMroute::sideRouteRow(SubRoute kind) {
  static SideRouteRow const rows[] = {
      {SubRoute::notify, &Mroute::notifyingVlanIdValue, &Mroute::notifyOifSet, false, true, false, false,
       &RouteStatus::notifyingIntfIdIs, &ZelMroute::doSetNotifyRouteProgrammed, "Programming notify on vlan: ",
       "Notify mtableOifSet ", "doAllocate notify mroute ", " with notify intf ", "Notify routeHandle ",
       " notify oif xact alloc id ", " notify ingress xact id ", "Notify for route ", "Notify route for "},
      {SubRoute::staticFastdrop, &Mroute::staticFastdropVlanIdValue, &Mroute::staticFastdropOifSet, false, true, false,
       true, &RouteStatus::staticFastdropIntfIdIs, &ZelMroute::doSetStaticFastdropProgrammed,
       "Programming persistent fastdrop on vlan: ", "persistent mtableOifSet ", "doAllocate static Fastdrop mroute",
       " with intf ", "Persistent Fastdrop routeHandle ", " Persistent fastdrop oif xact alloc id ",
       " persistent fastdrop ingress xact id ", "Persistent fastdrop for route ", "Persistent Fastdrop for "},
      {SubRoute::frr, &Mroute::frrVlanIdValue, &Mroute::frrOifSet, true, false, true, false, &RouteStatus::frrIntfIdIs,
       &ZelMroute::doSetFrrProgrammed, "Programming frr Fastdrop on frr vlan: ", "frr mtableOifSet ",
       "doAllocate frr Fastdrop mroute", " with intf ", "Frr Fastdrop routeHandle ", " frr fastdrop oif xact alloc id ",
       " frr fastdrop ingress xact id ", "Frr fastdrop for route ", "Frr Fastdrop for "},
  };
  switch (kind) {
    case SubRoute::staticFastdrop: return rows[1];
    case SubRoute::frr: return rows[2];
    case SubRoute::notify:
    case SubRoute::fastdrop: break;
  }
  return rows[0];
}

// ---- side routes: issuing

void ZelMroute::doUpdateFabricMrouteWithNotifyMroute() { doUpdateFabricMrouteWith(sideRouteRow(SubRoute::notify)); }
void ZelMroute::doUpdateFabricMrouteWithStaticFastdrop() {
  doUpdateFabricMrouteWith(sideRouteRow(SubRoute::staticFastdrop));
}
void ZelMroute::doUpdateFabricMrouteWithFrr() { doUpdateFabricMrouteWith(sideRouteRow(SubRoute::frr)); }

void ZelMroute::doUpdateFabricMrouteWith(SideRouteRow const &row) {
  auto *sm = asyncMrouteSm_;
  Mroute const *m = mroute();
  if (!sm || !m || !sm->initialized() || m->version() == 0) return;
  ZEL_ASSERT_TEXT(key_.kind() == Kind::mroute, "mroute->key().kind() == Routing::Multicast::Fib::mroute_");
  Vorn::Hold hold(this);
  if (row.tracePass)
    DTRACE(th, 2, "Programming route {},{} to {}.  Current acceptingVlanId: {}  New acceptingVlanId: {}", key_.source(),
           key_.group(), setText(m->oifSet().get()), acceptingVlanId_, m->acceptingVlanIdValue());
  findOrCreateMfibRoute();
  std::uint16_t const vlan = (m->*row.vlan)();
  Vorn::PtrConst<OifSet> const set = (m->*row.set)();
  bool outermost = false;
  if (vlan != 0 && (set || !row.needsSet)) {
    if (vlan > Bridging::VlanId::max()) {
      sm->drops().drop("route", fmt::format("{}: side route VLAN {} out of range", key_.pretty(), vlan));
      return;
    }
    if (row.kind == SubRoute::frr)
      DTRACE(th, 8, "{}{} for {},{} to {}", row.programming, vlan, key_.source(), key_.group(), setText(set.get()));
    else
      DTRACE(th, 8, "{}{} for route {}", row.programming, vlan, key_.pretty());
    // The interface shows again only once the side route is programmed on every chip.
    if (auto rs = routeStatus()) ((*rs).*row.intfIs)(Nivo::IntfId());
    bool issued = false;
    {
      IssueScope issuing(*this);
      outermost = !issuing.outer;
      issued = issueSideRouteOnChips(row, vlan, set);
    }
    if (!issued) return;
  }
  releaseChips();
  // Inside a pass the pass checks every sub-route once it has issued everything.
  if (outermost) sideRouteMaybeProgrammed(row.kind);
}

bool ZelMroute::issueSideRouteOnChips(SideRouteRow const &row, std::uint16_t vlan, Vorn::PtrConst<OifSet> const &set) {
  Mroute const &m = *mroute();
  RouteKeyInfo const info(asyncMrouteSm_->vrfName(), Bridging::VlanIdOrNone(vlan), key_);
  XactPtr chain;
  for (auto const &chip : fabricChips()) {
    ChipInfo *ci = passChipInfo(chip, Kind::mroute);
    Vorn::Ptr<ChipInfo> keep(ci);
    // A side route of another VLAN leaves the chip first (a pass's clean-up has done so already).
    if (auto *present = ci->sideRoute(row.kind); present && present->vlan() != vlan) deleteSideRoute(*ci, row.kind);
    Vorn::Ptr<VlanInfo> const s = ci->sideRouteIs(row.kind, vlan);
    // The chip's route points at the present set until the ingress request moves it.
    Vorn::Ptr<MtableOifSet> const previous = s->mtableOifSet();
    s->setIngressXactIs(nullptr);
    XactPtr const x = chip->doAllocateMtableOifSet(info, set, chain, 0, row.frrRoute);
    if (refusedOrFailed(x)) {
      MrouteFailureReason const answer = refusalAnswer("Output set", key_, vlan, *chip, x, false);
      chip->mtableOifSetIs(nullptr);
      if (x) s->oifAllocXactIs(x);
      handleSideRouteXactFailure(row.kind, answer);
      return false;
    }
    s->mtableOifSetIs(chip->mtableOifSet());
    chip->mtableOifSetIs(nullptr);
    DTRACE(th, 7, "{}{}", row.setTrace, setRef(s->mtableOifSet()));
    s->oifAllocXactIs(x);
    chain = x;
    if (s->routeHandle().isNull()) {
      FLTRACE(ring, 8, "%s%s%s%s", row.ringAlloc, key_.pretty(), row.ringAllocIntf, vlan);
      chip->doAllocateRoute(key_, Bridging::VlanIdOrNone(vlan), false, m.rpaId(), asyncMrouteSm_->vrfName(),
                            row.fastdropRoute);
      RouteHandle const h = chip->routeHandle();
      if (h.isNull()) {
        handleSideRouteXactFailure(row.kind, refusalAnswer("Route", key_, vlan, *chip, nullptr, false));
        return false;
      }
      s->routeHandleIs(h);
      DTRACE(th, 7, "{}{}", row.handleTrace, h.value());
    }
    XactPtr const y = chip->doSetMtableOifSet(s->routeHandle(), s->mtableOifSet(), chain);
    s->setIngressXactIs(y);
    if (refusedOrFailed(y)) {
      handleSideRouteXactFailure(row.kind, refusalAnswer("Ingress", key_, vlan, *chip, y, true));
      return false;
    }
    chain = y;
  }
  return true;
}

// ---- side routes: completion and failure

void ZelMroute::sideRouteMaybeProgrammed(SubRoute kind) {
  if (issuing_ || !asyncMrouteSm_ || chipInfo_.empty()) return;
  for (auto const &[index, nested] : chipInfo_) {
    VlanInfo const *s = nested->chipInfo()->sideRoute(kind);
    if (!s || !succeeded(s->setIngressXact())) return;
  }
  Vorn::Hold hold(this);
  SideRouteRow const &row = sideRouteRow(kind);
  std::vector<Vorn::Ptr<VlanInfo>> states;
  for (auto const &[index, nested] : chipInfo_) states.emplace_back(nested->chipInfo()->sideRoute(kind));
  for (auto const &s : states) {
    s->oifAllocXactIs(nullptr);
    s->setIngressXactIs(nullptr);
    DTRACE(th, 2, "{}{} vlan {} programmed succesfully", row.success, key_.pretty(), s->vlan());
  }
  (this->*row.programmed)();
}

void ZelMroute::handleNotifyXactFailure() { handleSideRouteXactFailure(SubRoute::notify); }
void ZelMroute::handleStaticFastdropXactFailure() { handleSideRouteXactFailure(SubRoute::staticFastdrop); }
void ZelMroute::handleFrrXactFailure() { handleSideRouteXactFailure(SubRoute::frr); }

// A failure on one chip takes the side route off every chip; transactions still pending elsewhere
// count as failed.
void ZelMroute::handleSideRouteXactFailure(SubRoute kind, MrouteFailureReason refusal) {
  if (!asyncMrouteSm_) return;
  Vorn::Hold hold(this);
  std::uint32_t bits = 0;
  std::uint32_t answer = refusal.value();
  auto const states = chipInfoSnapshot();
  for (auto const &ci : states) {
    Vorn::Ptr<VlanInfo> const s(ci->sideRoute(kind));
    if (!s) continue;
    answer |= failedAnswers(*ci->chip(), s->oifAllocXact(), s->setIngressXact()).value();
    if (!s->routeHandle().isNull()) ci->chip()->doDeleteRoute(s->routeHandle());
    if ((s->oifAllocXact() && !succeeded(s->oifAllocXact())) || !s->mtableOifSet()) bits |= oifSetBit;
    if (!s->setIngressXact() || failed(s->setIngressXact()) || s->routeHandle().isNull()) bits |= routeBit;
    ci->sideRouteDel(kind);
  }
  if (bits == 0) return;
  recordSideRouteFailure(bits, MrouteFailureReason(answer));
  // While the main route or a fastdrop still waits, the main route's completion settles the pass.
  if (!issuing_ && !mainOrFastdropPending()) inProgress_ = false;
  SideRouteRow const &row = sideRouteRow(kind);
  if (kind == SubRoute::frr)
    DTRACE(th, 2, "{}{} failed to program for reason{}", row.failure, key_.pretty(), bits);
  else
    DTRACE(th, 2, "{}{} failed to program ", row.failure, key_.pretty());
}

void ZelMroute::recordSideRouteFailure(std::uint32_t bits, MrouteFailureReason answer) {
  std::uint32_t const resource = answer.value() & MrouteFailureReason::hwFailureMask;
  sideRouteReason_ |= bits;
  sideRouteResource_ |= resource;
  // A bit the reason already holds keeps what it stood for (a chip's answer stays one).
  subRouteBits_ |= bits & ~reason_.value();
  subRouteResource_ |= resource;
  reasonIs(MrouteFailureReason(reason_.value() | bits));
  if (asyncMrouteSm_) asyncMrouteSm_->doKickReview(false);
}

bool ZelMroute::mainOrFastdropPending() const {
  for (auto const &[index, nested] : chipInfo_) {
    ChipInfo const *ci = nested->chipInfo();
    if (pending(ci->oifAllocXact()) || pending(ci->setIngressXact())) return true;
    for (auto const &[vlan, s] : ci->fastdrop())
      if (pending(s->oifAllocXact()) || pending(s->setIngressXact())) return true;
  }
  return false;
}

// ---- per-VLAN fastdrops

bool ZelMroute::issueFastdrops(XactPtr &chain) {
  Mroute const &m = *mroute();
  if (m.fastdrop().empty()) return true;
  std::vector<std::pair<std::uint16_t, Vorn::PtrConst<OifSet>>> entries;
  for (auto const &[vlan, set] : m.fastdrop()) entries.emplace_back(vlan, set);
  auto const chips = fabricChips();
  std::uint16_t const iif = m.acceptingVlanIdValue(), n = m.notifyingVlanIdValue(), s = m.staticFastdropVlanIdValue(),
                      frr = m.frrVlanIdValue();
  for (auto const &[vlan, set] : entries) {
    DTRACE(th, 2, "Programming fastdrop for route {} vlan {}", key_.pretty(), vlan);
    if (vlan == iif || vlan == n || vlan == s || vlan == frr) {
      FLTRACE(ring, 2, "route %s: skip fastdrop, vlan %s overlaps with (iif, n, s, frr): %s, %s, %s, %s", key_.pretty(),
              vlan, iif, n, s, frr);
      DTRACE(th, 2, "route {}: skip fastdrop, vlan {} overlaps with (iif, n, s, frr): {}, {}, {}, {}", key_.pretty(),
             vlan, iif, n, s, frr);
      // The VLAN belongs to another route of the key now: a fastdrop left on it goes.
      dropFastdropVlan(vlan);
      continue;
    }
    if (!issueFastdrop(vlan, set, chips, chain)) return false;
  }
  return true;
}

bool ZelMroute::issueFastdrop(std::uint16_t vlan, Vorn::PtrConst<OifSet> const &set,
                              std::vector<Vorn::Ptr<AsyncSwitchChip>> const &chips, XactPtr &chain) {
  RouteKeyInfo const info(asyncMrouteSm_->vrfName(), Bridging::VlanIdOrNone(vlan), key_);
  for (auto const &chip : chips) {
    ChipInfo *ci = passChipInfo(chip, Kind::mroute);
    Vorn::Ptr<ChipInfo> keep(ci);
    Vorn::Ptr<VlanInfo> const s = ci->fastdropIs(vlan);
    // The chip's route points at the present set until the ingress request moves it.
    Vorn::Ptr<MtableOifSet> const previous = s->mtableOifSet();
    s->setIngressXactIs(nullptr);
    XactPtr const x = chip->doAllocateMtableOifSet(info, set, chain, 0, false);
    if (refusedOrFailed(x)) {
      MrouteFailureReason const answer = refusalAnswer("Fastdrop output set", key_, vlan, *chip, x, false);
      chip->mtableOifSetIs(nullptr);
      fastdropRefused(*ci, vlan, oifSetBit, answer);
      return false;
    }
    s->mtableOifSetIs(chip->mtableOifSet());
    chip->mtableOifSetIs(nullptr);
    DTRACE(th, 7, "Fastdrop mtableOifSet {}", setRef(s->mtableOifSet()));
    s->oifAllocXactIs(x);
    chain = x;
    if (s->routeHandle().isNull()) {
      FLTRACE(ring, 8, "doAllocate dynamic fastdrop %s with intf %s", key_.pretty(), vlan);
      chip->doAllocateRoute(key_, Bridging::VlanIdOrNone(vlan), false, Routing::Multicast::Fib::RpaIndex(0),
                            asyncMrouteSm_->vrfName(), true);
      RouteHandle const h = chip->routeHandle();
      if (h.isNull()) {
        fastdropRefused(*ci, vlan, routeBit, refusalAnswer("Fastdrop route", key_, vlan, *chip, nullptr, false));
        return false;
      }
      s->routeHandleIs(h);
      DTRACE(th, 7, "Fastdrop routeHandle {}", h.value());
    }
    XactPtr const y = chip->doSetMtableOifSet(s->routeHandle(), s->mtableOifSet(), chain);
    if (refusedOrFailed(y)) {
      fastdropRefused(*ci, vlan, routeBit, refusalAnswer("Fastdrop ingress", key_, vlan, *chip, y, true));
      return false;
    }
    s->setIngressXactIs(y);
    chain = y;
  }
  return true;
}

// Only the refused fastdrop goes; those issued before it in the pass go on, those after it keep
// what the hardware has.
void ZelMroute::fastdropRefused(ChipInfo &ci, std::uint16_t vlan, std::uint32_t bits, MrouteFailureReason answer) {
  Vorn::Hold hold(this);
  Vorn::Ptr<ChipInfo> keep(&ci);
  if (auto s = ci.fastdrop(vlan)) {
    DTRACE(th, 2, "Fastdrop for mroute {} vlan {} failed to program", key_.pretty(), vlan);
    if (!s->routeHandle().isNull()) ci.chip()->doDeleteRoute(s->routeHandle());
    ci.fastdropDel(vlan);
  }
  recordSideRouteFailure(bits, answer);
  doUpdateStatus();
}

void ZelMroute::handleFastdropXactFailure() {
  if (!asyncMrouteSm_) return;
  Vorn::Hold hold(this);
  std::uint32_t bits = 0;
  std::uint32_t answer = 0;
  auto const states = chipInfoSnapshot();
  for (auto const &ci : states) {
    std::vector<std::uint16_t> gone;
    for (auto const &[vlan, s] : ci->fastdrop()) {
      bool const allocFailed = failed(s->oifAllocXact());
      bool const ingressFailed = failed(s->setIngressXact());
      if (allocFailed) bits |= oifSetBit;
      if (ingressFailed) bits |= routeBit;
      if (allocFailed || ingressFailed) {
        gone.push_back(vlan);
        answer |= failedAnswers(*ci->chip(), s->oifAllocXact(), s->setIngressXact()).value();
      }
    }
    for (auto vlan : gone) {
      DTRACE(th, 2, "Fastdrop for mroute {} vlan {} failed to program", key_.pretty(), vlan);
      if (auto s = ci->fastdrop(vlan); !s->routeHandle().isNull()) ci->chip()->doDeleteRoute(s->routeHandle());
      ci->fastdropDel(vlan);
    }
  }
  if (bits != 0) recordSideRouteFailure(bits, MrouteFailureReason(answer));
  doUpdateStatus();
  // The fastdrops still in the pass may all have succeeded already.
  fastdropsMaybeProgrammed();
}

// Fastdrops not re-issued in the pass hold no transaction and count as programmed.
void ZelMroute::fastdropsMaybeProgrammed() {
  if (issuing_ || !asyncMrouteSm_) return;
  bool any = false;
  for (auto const &[index, nested] : chipInfo_)
    for (auto const &[vlan, s] : nested->chipInfo()->fastdrop()) {
      if (!s->oifAllocXact() && !s->setIngressXact()) continue;
      if (!succeeded(s->setIngressXact())) return;
      any = true;
    }
  if (!any) return;
  Vorn::Hold hold(this);
  std::vector<Vorn::Ptr<VlanInfo>> states;
  for (auto const &[index, nested] : chipInfo_)
    for (auto const &[vlan, s] : nested->chipInfo()->fastdrop())
      if (s->oifAllocXact() || s->setIngressXact()) states.push_back(s);
  for (auto const &s : states) {
    s->oifAllocXactIs(nullptr);
    s->setIngressXactIs(nullptr);
    DTRACE(th, 2, "Fastdrops for route {} vlan {} programmed succesfully", key_.pretty(), s->vlan());
  }
}

void ZelMroute::dropFastdropVlan(std::uint16_t vlan) {
  auto const states = chipInfoSnapshot();
  for (auto const &ci : states) {
    auto s = ci->fastdrop(vlan);
    if (!s) continue;
    if (!s->routeHandle().isNull()) ci->chip()->doDeleteRoute(s->routeHandle());
    ci->fastdropDel(vlan);
  }
}

// ---- completion

void ZelMroute::handleSubRouteXact(SubRoute kind, XactStep step, ChipInfo &, VlanInfo &vlanInfo) {
  XactPtr const x = step == XactStep::oifAlloc ? vlanInfo.oifAllocXact() : vlanInfo.setIngressXact();
  if (!x) return;
  char const *words = nullptr;
  if (kind == SubRoute::fastdrop)
    words = step == XactStep::oifAlloc ? " fastdrop oif xact alloc id " : " fastdrop ingress xact id ";
  else
    words = step == XactStep::oifAlloc ? sideRouteRow(kind).allocWords : sideRouteRow(kind).ingressWords;
  DTRACE(th, 5, "{}{}{} result {}", key_.pretty(), words, x->id(), x->result());
  FLTRACE(ring, 5, "%s%s%s result %s", key_.pretty(), words, x->id(), Tumo::xactResultName(x->result()));
  // The pass checks every sub-route itself once it has issued everything.
  if (issuing_ || !asyncMrouteSm_) return;
  Vorn::Hold hold(this);
  bool const ingressDone = step == XactStep::setIngress && x->result() == XactResult::success;
  if (kind == SubRoute::fastdrop) {
    if (x->result() == XactResult::failure)
      handleFastdropXactFailure();
    else if (ingressDone)
      fastdropsMaybeProgrammed();
  } else if (x->result() == XactResult::failure) {
    handleSideRouteXactFailure(kind);
  } else if (ingressDone) {
    sideRouteMaybeProgrammed(kind);
  }
}

void ZelMroute::checkSubRoutes() {
  Vorn::Hold hold(this);
  bool fastdropFailed = false;
  for (auto const &[index, nested] : chipInfo_)
    for (auto const &[vlan, s] : nested->chipInfo()->fastdrop())
      if (failed(s->oifAllocXact()) || failed(s->setIngressXact())) fastdropFailed = true;
  if (fastdropFailed)
    handleFastdropXactFailure();
  else
    fastdropsMaybeProgrammed();
  for (SubRoute kind : {SubRoute::notify, SubRoute::staticFastdrop, SubRoute::frr}) {
    bool sideFailed = false;
    for (auto const &[index, nested] : chipInfo_)
      if (VlanInfo const *s = nested->chipInfo()->sideRoute(kind))
        if (failed(s->oifAllocXact()) || failed(s->setIngressXact())) sideFailed = true;
    if (sideFailed)
      handleSideRouteXactFailure(kind);
    else
      sideRouteMaybeProgrammed(kind);
  }
}

}  // namespace Fanorel
