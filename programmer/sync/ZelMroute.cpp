#include "programmer/sync/ZelMroute.h"

#include <fmt/format.h>

#include "programmer/common/ChipPass.h"
#include "programmer/common/MrouteTrace.h"
#include "programmer/sync/MrouteRootSm.h"
#include "programmer/sync/ZelBoundaryMroute.h"
#include "trace/DuoTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

auto *const th = MrouteTrace::debug();

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

constexpr std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

// ---- ChipInfo

MrouteSm::ZelMroute::ChipInfo::Fastdrops const &MrouteSm::ZelMroute::ChipInfo::noFastdrops() noexcept {
  static Fastdrops const none;
  return none;
}

MrouteSm::ZelMroute::ChipInfo::Sides &MrouteSm::ZelMroute::ChipInfo::sides() {
  if (!sides_) sides_ = std::make_unique<Sides>();
  return *sides_;
}

MrouteSm::ZelMroute::ChipInfo::VlanInfo *MrouteSm::ZelMroute::ChipInfo::fastdrop(Bridging::VlanId vlan) const {
  if (!sides_) return nullptr;
  auto const *v = sides_->fastdrop.find(vlan);
  return v ? v->get() : nullptr;
}

Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo::VlanInfo> MrouteSm::ZelMroute::ChipInfo::fastdropIs(Bridging::VlanId vlan,
                                                                                             RouteHandle h) {
  Fastdrops &fastdrops = sides().fastdrop;
  if (auto const *cur = fastdrops.find(vlan)) {
    if ((*cur)->routeHandle() != h) throw Zel::ReinstantiationException("ChipInfo", "fastdrop", "routeHandle");
    return *cur;
  }
  auto info = Vorn::make<VlanInfo>(vlan, h);
  fastdrops.put(vlan, info);
  return info;
}

Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo::VlanInfo> MrouteSm::ZelMroute::ChipInfo::fastdropDel(Bridging::VlanId vlan) {
  Vorn::Ptr<VlanInfo> old;
  if (sides_) sides_->fastdrop.take(vlan, &old);
  return old;
}

Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo::VlanInfo> MrouteSm::ZelMroute::ChipInfo::singleIs(Vorn::Ptr<VlanInfo> &slot,
                                                                                           Bridging::VlanId vlan,
                                                                                           RouteHandle h) {
  if (!slot || slot->vlan() != vlan || slot->routeHandle() != h) slot = Vorn::make<VlanInfo>(vlan, h);
  return slot;
}

// ---- the reactor

MrouteSm::ZelMroute::ZelMroute(Vorn::PtrConst<Mroute> const &mroute, MrouteSm *mrouteSm)
    : Zel::NotifieeConst(mroute.get()), mrouteSm_(mrouteSm), key_(mroute ? mroute->key() : RouteKey()) {
  static Zel::AttrsTaken const taken{Mroute::attrVersion_, Mroute::attrDfVersion_};
  attrsTakenIs(taken);
}

Vorn::Ptr<MrouteSm::ZelMroute> MrouteSm::ZelMroute::ZelMrouteIs(Vorn::PtrConst<Mroute> const &mroute,
                                                                MrouteSm *mrouteSm) {
  return Vorn::Ptr<ZelMroute>(new ZelMroute(mroute, mrouteSm));
}

MrouteSm::ZelMroute::~ZelMroute() {
  notificationActiveIs(false);
  if (!isZombie()) zelDoZombieReactors(true);
}

void MrouteSm::ZelMroute::mrouteIs(Vorn::PtrConst<Mroute> const &mroute) {
  if (mroute.get() == this->mroute()) return;
  if (!mroute) {
    notifierIs(nullptr);
    handleDel();
    return;
  }
  notifierIs(mroute.get());
}

void MrouteSm::ZelMroute::postRepoint() {
  // A replaced route object is programmed from its own values; handles are reused or replaced
  // make-before-break by the pass.
  if (isZombie() || !mroute()) return;
  handleChange();
  if (isZombie()) return;
  handleDfChange();
}

void MrouteSm::ZelMroute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  if (attr == Mroute::attrVersion_)
    handleChange();
  else if (attr == Mroute::attrDfVersion_)
    handleDfChange();
}

void MrouteSm::ZelMroute::reasonIs(std::uint64_t r) {
  failureCountsIs(r);
  if (r == reason_) return;
  reason_ = r;
  handleReason();
}

void MrouteSm::ZelMroute::duplicateRouteReasonIs(bool v) {
  reasonIs(v ? (reason_ | duplicateRouteBit) : (reason_ & ~duplicateRouteBit));
}

// By chip reactor and index: the mask also holds failures on chips the route has no record on.
void MrouteSm::ZelMroute::failureCountsIs(std::uint64_t mask) {
  std::uint64_t const was = std::exchange(counted_, mask);
  if (!mrouteSm_ || ((was ^ mask) & (oifFailureBits | routeFailureBits)) == 0) return;
  for (auto const &pc : mrouteSm_->programmedChips()) {
    ZelChip *zc = pc.zelChip;
    std::uint32_t const index = pc.index;
    bool const oifWas = oifAllocFailed(was, index), oifNow = oifAllocFailed(mask, index);
    if (oifNow && !oifWas)
      zc->oifFailedInc(1);
    else if (oifWas && !oifNow)
      zc->oifFailedDec(1);
    bool const routeWas = routeAllocFailed(was, index), routeNow = routeAllocFailed(mask, index);
    if (routeNow && !routeWas)
      zc->routeFailedInc(1);
    else if (routeWas && !routeNow)
      zc->routeFailedDec(1);
  }
}

MrouteSm::ZelMroute::ChipInfo *MrouteSm::ZelMroute::chipInfo(SwitchChip const *chip) const {
  for (auto const &ci : chipInfo_)
    if (ci->chip().get() == chip) return ci.get();
  return nullptr;
}

Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo> MrouteSm::ZelMroute::chipInfoIs(Vorn::Ptr<SwitchChip> const &chip,
                                                                         RouteHandle rpfRouteHandle) {
  if (!chip) throw Zel::NullArgumentException("MrouteSm::ZelMroute", "chipInfo", "chip");
  if (auto *ci = chipInfo(chip.get())) {
    ci->rpfRouteHandleIs(rpfRouteHandle);
    return Vorn::Ptr<ChipInfo>(ci);
  }
  return Vorn::Ptr<ChipInfo>(chipInfoAdd(chip, rpfRouteHandle));
}

Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo> MrouteSm::ZelMroute::chipInfoDel(SwitchChip const *chip) {
  for (auto it = chipInfo_.begin(); it != chipInfo_.end(); ++it) {
    if ((*it)->chip().get() == chip) {
      Vorn::Ptr<ChipInfo> old = std::move(*it);
      chipInfo_.erase(it);
      return old;
    }
  }
  return nullptr;
}

bool MrouteSm::ZelMroute::skipKind() const {
  if (!mrouteSm_ || !mrouteSm_->rootSm()) return false;
  auto const *coll = mrouteSm_->rootSm()->mrouteTableColl();
  return coll && coll->skipProgrammingRouteKeyTypesHas(key_.kind());
}

void MrouteSm::ZelMroute::handleChange() {
  DTRACE(th, 8, "handleChange({},{})", key_.source(), key_.group());
  Mroute const *m = mroute();
  if (!m || m->version() == 0) return;
  if (skipKind()) return;
  doUpdateFabric();
}

void MrouteSm::ZelMroute::handleDfChange() {
  DTRACE(th, 8, "handleDfChange({},{})", key_.source(), key_.group());
  if (!mroute() || skipKind()) return;
  doUpdateFabricForDfChange();
}

void MrouteSm::ZelMroute::handleReason() {
  if (!mrouteSm_) return;
  if (reason_ == 0) {
    mrouteSm_->failedMrouteDel(key_);
  } else if (!(reason_ & duplicateRouteBit)) {
    mrouteSm_->failedMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
  }
}

// Every VLAN the route names must be a VLAN: the table may have been written by another process.
bool MrouteSm::ZelMroute::validate(Mroute const &m) {
  auto bad = [&](char const *what, unsigned value) {
    mrouteSm_->drops().drop("route", fmt::format("{} {} VLAN {} out of range", key_.pretty(), what, value));
    return false;
  };
  if (m.acceptingVlanIdValue() > Bridging::VlanId::max()) return bad("accepting", m.acceptingVlanIdValue());
  if (m.notifyingVlanIdValue() > Bridging::VlanId::max()) return bad("notifying", m.notifyingVlanIdValue());
  if (m.staticFastdropVlanIdValue() > Bridging::VlanId::max())
    return bad("static fastdrop", m.staticFastdropVlanIdValue());
  if (m.frrVlanIdValue() > Bridging::VlanId::max()) return bad("frr", m.frrVlanIdValue());
  for (auto const &[vlan, set] : m.fastdrop()) {
    if (vlan < Bridging::VlanId::min() || vlan > Bridging::VlanId::max()) return bad("fastdrop", vlan);
    if (!set) return bad("fastdrop without output set on", vlan);
  }
  return true;
}

// Nothing is sent to a chip for a route holding values out of range; it keeps what it had.
void MrouteSm::ZelMroute::failInvalid(Mroute const &m) {
  reasonIs(reason_ | invalidRouteBit);
  if (auto *vs = mrouteSm_->vrfStatus()) mrouteSm_->statusFlagsIs(key_, *vs->routeIs(key_), this);
  if (key_.kind() == RouteKeyType::mcastGroup) mrouteSm_->failMcastGroupStatus(m);
}

// Chip information of chips that left the fabric, or were replaced in it under their name, is
// dropped without chip calls: the programmer no longer drives those chip objects.
void MrouteSm::ZelMroute::pruneStaleChips() {
  for (auto it = chipInfo_.begin(); it != chipInfo_.end();) {
    if (!mrouteSm_->programmedChip((*it)->chip().get()))
      it = chipInfo_.erase(it);
    else
      ++it;
  }
}

MrouteSm::ZelChip *MrouteSm::ZelMroute::zelChipOf(SwitchChip const *chip) const {
  auto const *pc = mrouteSm_ ? mrouteSm_->programmedChip(chip) : nullptr;
  return pc ? pc->zelChip : nullptr;
}

// Side routes that no longer apply go before the pass. An FRR route on the new accepting VLAN
// stays: the main route may take it over.
void MrouteSm::ZelMroute::cleanSideRoutes(Mroute const &m) {
  Routing::Multicast::Fib::Hardware::RouteStatus *rs = nullptr;
  bool looked = false;
  auto status = [&] {
    if (!looked) rs = routeStatus(), looked = true;
    return rs;
  };
  for (auto const &ci : chipInfo_) {
    SwitchChip *chip = ci->chip().get();
    std::vector<Bridging::VlanId> gone;
    for (auto const &[vlan, info] : ci->fastdrop())
      if (!m.fastdrop().has(vlan.value())) gone.push_back(vlan);
    for (auto const vlan : gone) {
      DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
      chip->doDeleteRoute(ci->fastdrop(vlan)->routeHandle());
      ci->fastdropDel(vlan);
    }
    if (ci->notify() && ci->notify()->vlan().value() != m.notifyingVlanIdValue()) {
      DTRACE(th, 8, "Deleting existing notify route {} as notify interface does not match {}", ci->notify()->vlan(),
             m.notifyingVlanIdValue());
      chip->doDeleteRoute(ci->notify()->routeHandle());
      ci->notifyDel();
      if (auto *r = status()) r->notifyingIntfIdIs(Nivo::IntfId());
    }
    if (ci->staticFastdrop() && ci->staticFastdrop()->vlan().value() != m.staticFastdropVlanIdValue()) {
      DTRACE(th, 8, "Deleting existing persistent fastdrop route {} as persistent fastdrop interface does not match {}",
             ci->staticFastdrop()->vlan(), m.staticFastdropVlanIdValue());
      chip->doDeleteRoute(ci->staticFastdrop()->routeHandle());
      ci->staticFastdropDel();
      if (auto *r = status()) r->staticFastdropIntfIdIs(Nivo::IntfId());
    }
    if (ci->frr()) {
      std::uint16_t const vlan = ci->frr()->vlan().value();
      if (vlan == m.frrVlanIdValue() || vlan == m.acceptingVlanIdValue()) continue;
      DTRACE(th, 8, "Deleting existing frr fastdrop route {} as frr fastdrop interface does not match {}", vlan,
             m.frrVlanIdValue());
      chip->doDeleteRoute(ci->frr()->routeHandle());
      ci->frrDel();
      if (auto *r = status()) r->frrIntfIdIs(Nivo::IntfId());
    }
  }
}

// ---- side routes: notify, static fastdrop, FRR

// One side route's parameters: where its VLAN, set, per-chip record and status field live, how it
// is allocated, and its trace texts.
struct MrouteSm::ZelMroute::SideRoute {
  enum class Kind { notify, staticFastdrop, frr };
  Kind kind;
  char const *routine;
  std::uint16_t (Mroute::*vlan)() const noexcept;
  Mroute::OifSetPtr const &(Mroute::*set)() const noexcept;
  ChipInfo::VlanInfo *(ChipInfo::*record)() const noexcept;
  Vorn::Ptr<ChipInfo::VlanInfo> (ChipInfo::*recordIs)(Bridging::VlanId, RouteHandle);
  Vorn::Ptr<ChipInfo::VlanInfo> (ChipInfo::*recordDel)();
  void (Routing::Multicast::Fib::Hardware::RouteStatus::*statusIs)(Nivo::IntfId);
  bool fastdrop;     // allocated as a fastdrop route
  char const *what;  // "notify", "persistent fastdrop", "frr fastdrop"
  char const *allocating;
  char const *failed;
};

void MrouteSm::ZelMroute::doUpdateFabricWithNotifyRoute() {
  static SideRoute const notify{SideRoute::Kind::notify,
                                "doUpdateFabricWithNotifyRoute",
                                &Mroute::notifyingVlanIdValue,
                                &Mroute::notifyOifSet,
                                &ChipInfo::notify,
                                &ChipInfo::notifyIs,
                                &ChipInfo::notifyDel,
                                &Routing::Multicast::Fib::Hardware::RouteStatus::notifyingIntfIdIs,
                                false,
                                "notify",
                                "Allocating notifying route on vlan ",
                                "Failed programming notify route. failed is "};
  doUpdateFabricWithSideRoute(notify);
}

void MrouteSm::ZelMroute::doUpdateFabricWithStaticFastdrop() {
  static SideRoute const persistent{SideRoute::Kind::staticFastdrop,
                                    "doUpdateFabricWithStaticFastdrop",
                                    &Mroute::staticFastdropVlanIdValue,
                                    &Mroute::staticFastdropOifSet,
                                    &ChipInfo::staticFastdrop,
                                    &ChipInfo::staticFastdropIs,
                                    &ChipInfo::staticFastdropDel,
                                    &Routing::Multicast::Fib::Hardware::RouteStatus::staticFastdropIntfIdIs,
                                    true,
                                    "persistent fastdrop",
                                    "Allocating persistent fastdrop route on vlan ",
                                    "Failed programming perse fastdrop route. failed is "};
  doUpdateFabricWithSideRoute(persistent);
}

void MrouteSm::ZelMroute::doUpdateFabricWithFrr() {
  static SideRoute const frr{SideRoute::Kind::frr,
                             "doUpdateFabricWithFrr",
                             &Mroute::frrVlanIdValue,
                             &Mroute::frrOifSet,
                             &ChipInfo::frr,
                             &ChipInfo::frrIs,
                             &ChipInfo::frrDel,
                             &Routing::Multicast::Fib::Hardware::RouteStatus::frrIntfIdIs,
                             false,
                             "frr fastdrop",
                             "Allocating frr fastdrop route on vlan ",
                             "Failed programming frr fastdrop route. failed is "};
  doUpdateFabricWithSideRoute(frr);
}

// The side route on every chip of the route. The pass stops at the first chip that refuses; the
// failure becomes the route's mask, so the review retries the whole route.
void MrouteSm::ZelMroute::traceSideRoute(SideRoute const &s, Mroute const &m) const {
  using Kind = SideRoute::Kind;
  std::uint16_t const raw = (m.*s.vlan)();
  Vorn::PtrConst<OifSet> const &set = (m.*s.set)();
  std::uint32_t const mainCount = m.oifSet() ? m.oifSet()->memberCount() : 0;
  if (s.kind == Kind::notify) {
    DTRACE(th, 8, "Programming notify route {},{},{} to {} pvs", key_.source(), key_.group(), m.acceptingVlanIdValue(),
           mainCount);
    FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricWithNotifyRoute, mroute: %s/%s, accepting vlan: %s, portVlans: %s",
            key_.source(), key_.group(), m.acceptingVlanIdValue(), mainCount);
  } else if (s.kind == Kind::staticFastdrop) {
    DTRACE(th, 8, "Programming persistent Fastdrop {},{},{} to {} pvs", key_.source(), key_.group(),
           m.acceptingVlanIdValue(), mainCount);
    FLTRACE(MrouteTrace::ring(), 8,
            "doUpdateFabricWithStaticFastdrop, mroute: %s/%s, accepting vlan: %s, portVlans: %s", key_.source(),
            key_.group(), m.acceptingVlanIdValue(), mainCount);
  } else {
    DTRACE(th, 8, "Programming frr Fastdrop on frr vlan: {} for {},{} to {}", raw, key_.source(), key_.group(),
           set ? set->pretty() : std::string("none"));
    FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricWithFrr, mroute: %s/%s, frr vlan: %s, portVlans: %s", key_.source(),
            key_.group(), raw, set ? set->memberCount() : 0u);
  }
  if (s.kind != Kind::notify)
    DTRACE(th, 8, "{} {} in fastdrop collection", raw, m.fastdrop().has(raw) ? "present" : "not present");
}

// The side route on every chip of the route, chip by chip; the failure bit of the chip that
// refused (0 when programmed everywhere). Chips before it keep their new route.
std::uint64_t MrouteSm::ZelMroute::programSideRoute(SideRoute const &s, Mroute const &m, Bridging::VlanId vlan,
                                                    Vorn::PtrConst<OifSet> const &set) {
  bool const frr = s.kind == SideRoute::Kind::frr;
  DTRACE(th, 8, "Programming {} on vlan: {} for route {}", s.what, vlan, key_.pretty());
  DTRACE(th, 8, "{}{}", s.allocating, vlan);
  VlanRoutePass pass({key_, Bridging::VlanIdOrNone(vlan), false, s.fastdrop, m.noRpf(),
                      frr ? Routing::Multicast::Fib::RpaIndex::none() : m.rpaId(), mrouteSm_->vrfName()},
                     set, ChipPassOrder::chipByChip);
  for (auto const &ci : chipInfo_) {
    ChipInfo::VlanInfo *rec = (ci.get()->*s.record)();
    if (rec && rec->vlan() != vlan) {
      // An FRR route left on another VLAN: replaced, not lost.
      ci->chip()->doDeleteRoute(rec->routeHandle());
      (ci.get()->*s.recordDel)();
      rec = nullptr;
    }
    pass.chipIs(*ci->chip(), rec);
  }
  ChipPassResult const r = pass.run();
  pass.recordNew([&](std::size_t i, RouteHandle h) { return (chipInfo_[i].get()->*s.recordIs)(vlan, h); });
  std::uint64_t mask = 0;
  if (!r.ok()) {
    SwitchChip const *chip = pass.slot(r.position).chip;
    mask = r.failureBit(chip->index());
    if (r.step == ChipStep::setFailed)
      if (ZelChip *zc = zelChipOf(chip)) zc->lastOifFailureIs(set->memberCount());
    failureCountsIs(counted_ | mask);
  }
  pass.release();
  return mask;
}

// The side route's outcome in the mask, the review and the status.
void MrouteSm::ZelMroute::sideRouteDone(SideRoute const &s, std::uint64_t mask, std::uint16_t raw, std::uint16_t vlan,
                                        bool hasSet) {
  using Kind = SideRoute::Kind;
  MrouteSm *const sm = mrouteSm_;
  auto *rs = routeStatus();
  if (mask != 0) {
    DTRACE(th, 8, "{}{:x}", s.failed, mask);
    reasonIs(mask);
    if (mrouteSm_) mrouteSm_->failedMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
    // The interfaces keep what the status said; the flags show that the route is not complete.
    if (rs) sm->statusFlagsIs(key_, *rs, this);
  } else if (s.kind == Kind::frr && (raw == 0 || !hasSet)) {
    // No FRR route: nothing to report for a VLAN of 0; one without its set shows as none.
    if (raw != 0 && rs) rs->frrIntfIdIs(Nivo::IntfId());
  } else {
    Nivo::IntfId intf;
    if (vlan != 0 && sm->intfVlanIdTable()) intf = sm->intfVlanIdTable()->vlanIdToIntfId(Bridging::VlanId(vlan));
    if (s.kind == Kind::notify)
      DTRACE(th, 8, "Succeeded in programming notify route: {}", key_.pretty());
    else if (s.kind == Kind::staticFastdrop)
      DTRACE(th, 8, "Succeeded in programming persistent fastdrop route: {} for {}", key_.pretty(), intf);
    else
      DTRACE(th, 8, "Succeeded in programming frr fastdrop route: {},{} for {}", key_.source(), key_.group(), intf);
    if (rs) (rs->*s.statusIs)(intf);
    reasonIs(0);
  }
  if (s.kind == Kind::notify)
    FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricWithNotifyRoute(): finish programming notify routes for %s",
            key_.pretty());
  else if (s.kind == Kind::staticFastdrop)
    FLTRACE(MrouteTrace::ring(), 8,
            "doUpdateFabricWithStaticFastdrop(): finish programming pers fastdrop routes for %s", key_.pretty());
  else
    FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricWithFrr(): finish programming frr fastdrop routes for %s",
            key_.pretty());
}

// The side route on every chip of the route. The pass stops at the first chip that refuses; the
// failure becomes the route's mask, so the review retries the whole route.
void MrouteSm::ZelMroute::doUpdateFabricWithSideRoute(SideRoute const &s) {
  bool const frr = s.kind == SideRoute::Kind::frr;
  DTRACE(th, 8, "{}", s.routine);
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->fabric()) return;
  Vorn::PtrConst<Mroute> const held(this->mroute());
  Mroute const *const m = held.get();
  if (!m) return;
  std::uint16_t const raw = (m->*s.vlan)();
  if (raw == 0 && !hasSideRecord(s)) {
    // No side route of this kind, and none to remove: nothing to walk. The status shows none
    // (FRR VLAN 0 writes nothing), and the mask is as a clean pass leaves it.
    if (s.kind == SideRoute::Kind::frr) return;
    if (auto *rs = routeStatus()) (rs->*s.statusIs)(Nivo::IntfId());
    reasonIs(0);
    if (s.kind == SideRoute::Kind::notify && mrouteSm_ == sm) doUpdateFabricWithStaticFastdrop();
    return;
  }
  Vorn::Hold hold(this);
  traceSideRoute(s, *m);
  Vorn::PtrConst<OifSet> const set = (m->*s.set)();
  // Checked before programming as well; this guards a direct call on a route out of range.
  if (raw > Bridging::VlanId::max()) {
    sm->drops().drop("route", fmt::format("{} {} VLAN {} out of range", key_.pretty(), s.what, raw));
    return;
  }
  // A notify or persistent fastdrop VLAN without its set is no side route at all.
  std::uint16_t v = raw;
  if (v != 0 && !set) {
    DTRACE(th, 8, "{}(): {} vlan {} of {} has no output set: nothing to program", s.routine, s.what, v, key_.pretty());
    if (!frr) v = 0;
  }
  // Records that no longer match go first. FRR records of another VLAN are the main routine's
  // (it may take one over); an FRR VLAN that lost its set loses its route.
  deleteStaleSideRoutes(s, frr ? raw : v, frr && !set);
  std::uint64_t const mask = v != 0 && set ? programSideRoute(s, *m, Bridging::VlanId(v), set) : 0;
  sideRouteDone(s, mask, raw, v, set != nullptr);
  if (s.kind == SideRoute::Kind::notify && mask == 0 && mrouteSm_ == sm) doUpdateFabricWithStaticFastdrop();
}

bool MrouteSm::ZelMroute::hasSideRecord(SideRoute const &s) const {
  for (auto const &ci : chipInfo_)
    if (ci->hasSides() && (ci.get()->*s.record)()) return true;
  return false;
}

// A notify or persistent record on another VLAN than `vlan`, or an FRR record of `vlan` whose set
// is gone, leaves its chip.
void MrouteSm::ZelMroute::deleteStaleSideRoutes(SideRoute const &s, std::uint16_t vlan, bool setGone) {
  using Kind = SideRoute::Kind;
  bool const frr = s.kind == Kind::frr;
  Routing::Multicast::Fib::Hardware::RouteStatus *rs = nullptr;
  bool looked = false;
  for (auto const &ci : chipInfo_) {
    ChipInfo::VlanInfo const *rec = (ci.get()->*s.record)();
    if (!rec) continue;
    bool const stale = frr ? (setGone && rec->vlan().value() == vlan) : rec->vlan().value() != vlan;
    if (!stale) continue;
    if (s.kind == Kind::notify)
      DTRACE(th, 8, "Deleting existing notify route {} as notify interface does not match {}", rec->vlan(), vlan);
    else if (s.kind == Kind::staticFastdrop)
      DTRACE(th, 8,
             "Deleting existing persistent fastdrop {} as current persistent fastdrop  interface does not match {}",
             rec->vlan(), vlan);
    else
      DTRACE(th, 8, "Deleting existing frr fastdrop route {} as the frr output set is gone", rec->vlan());
    ci->chip()->doDeleteRoute(rec->routeHandle());
    (ci.get()->*s.recordDel)();
    if (!looked) rs = routeStatus(), looked = true;
    if (rs) (rs->*s.statusIs)(Nivo::IntfId());
  }
}

std::uint32_t MrouteSm::ZelMroute::doProgramFastdropRoute(Vorn::PtrConst<Mroute> const &mroute, Bridging::VlanId vlanId,
                                                          Vorn::PtrConst<OifSet> const &oifSet, bool bridgeAction,
                                                          bool fastdrop, Routing::Multicast::Fib::RpaIndex rpaId) {
  if (!mroute) throw Zel::NullArgumentException("MrouteSm::ZelMroute", "doProgramFastdropRoute", "mroute");
  if (!oifSet) throw Zel::NullArgumentException("MrouteSm::ZelMroute", "doProgramFastdropRoute", "oifSet");
  MrouteSm *const sm = mrouteSm_;
  if (!sm) return 0;
  Vorn::Hold hold(this);
  RouteKey const &key = mroute->key();
  DTRACE(th, 8, "doProgramFastdropRoute, programming fastdrop, vlan: {}, ({},{}), -> {}", vlanId, key.source(),
         key.group(), oifSet->pretty());
  FLTRACE(MrouteTrace::ring(), 8, "doProgramFastdropRoute, mroute: %s/%s, vlanId: %s, portVlans: %s", key.source(),
          key.group(), vlanId, oifSet->memberCount());
  VlanRoutePass pass({key, Bridging::VlanIdOrNone(vlanId), bridgeAction, fastdrop, false, rpaId, sm->vrfName()}, oifSet,
                     ChipPassOrder::chipByChip);
  for (auto const &ci : chipInfo_) pass.chipIs(*ci->chip(), ci->fastdrop(vlanId));
  ChipPassResult const r = pass.run();
  pass.recordNew([&](std::size_t i, RouteHandle h) { return chipInfo_[i]->fastdropIs(vlanId, h); });
  std::uint32_t mask = 0;
  if (!r.ok()) {
    SwitchChip const *chip = pass.slot(r.position).chip;
    mask = low32(r.failureBit(chip->index()));
    // No mask of the route records this failure: the counts are never given back.
    if (ZelChip *zc = zelChipOf(chip)) {
      if (r.step == ChipStep::setFailed) {
        zc->oifFailedInc(1);
        zc->lastOifFailureIs(oifSet->memberCount());
      } else {
        zc->routeFailedInc(1);
      }
    }
    DTRACE(th, 6, "failed fastdrop programming, vlan: {}", vlanId);
    deleteFastdrop(vlanId);
  }
  pass.release();
  return mask;
}

bool MrouteSm::ZelMroute::fastdropProgrammed(Bridging::VlanId vlan) const {
  return !chipInfo_.empty() && chipInfo_.front()->fastdrop(vlan);
}

void MrouteSm::ZelMroute::doUpdateFabricForDfChange() {
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->fabric()) return;
  Vorn::PtrConst<Mroute> const held(this->mroute());
  Mroute const *const m = held.get();
  if (!m || !m->oifSet()) return;
  if (m->acceptingVlanIdValue() > Bridging::VlanId::max()) return;
  Vorn::Hold hold(this);
  std::uint32_t const count = m->oifSet()->memberCount();
  std::uint16_t const accepting = m->acceptingVlanIdValue();
  auto const &chips = sm->programmedChips();
  for (auto const &pc : chips) {
    SwitchChip const &chip = *pc.chip;
    if (!chip.mtableFree() && pc.zelChip->lastOifFailure() != 0 && pc.zelChip->lastOifFailure() <= count) {
      DTRACE(th, 8, "Chip {} failed to allocate an oifset for {} (mtable is full)", chip.name(), key_.pretty());
      return;
    }
    ChipInfo const *ci = chipInfo(pc.chip.get());
    if (chip.mtableFree() && !chip.mrouteTcamFree() && !m->noRpf() && accepting != 0 &&
        !(ci && !ci->rpfRouteHandle().isNull())) {
      DTRACE(th, 8, "Chip {} route not programmed to primary OifSet                   for {} (tcam is full)",
             chip.name(), key_.pretty());
      return;
    }
  }
  bool const publishFiltered = sm->hwProgrammerPublishVxlanFilteredOifSet() && count != 0;
  bool const needsRoute = accepting != 0 || m->noRpf() || !m->rpaId().isNone();
  bool kick = false;
  std::uint64_t mask = 0;
  for (std::size_t position = 0; position < chips.size(); ++position) {
    auto const &pc = chips[position];
    if (needsRoute && publishFiltered) {
      DTRACE(th, 6, " Filtering for DFness/core port pruning");
      bool blocked = false;
      bool const failed = doAllocateFilteredEdgeOifSet(position, Vorn::Ptr<ZelMroute>(this), blocked, mask, true);
      pc.chip->releasedIs(true);
      if (blocked) {
        sm->retryMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
        sm->doKickReview();
        return;
      }
      if (failed) break;
    }
    // The main pass gives the count back when the bit clears; a DF change only asks for a review.
    if (oifAllocFailed(reason_, pc.index)) kick = true;
  }
  if (mask != 0) {
    // A chip without room for the filtered set: the route is failed on it, so the review
    // programs it again and the chip's count is given back once it succeeds.
    reasonIs(reason_ | mask);
    if (auto *rs = routeStatus()) sm->statusFlagsIs(key_, *rs, this);
  }
  if (kick) sm->doKickReview();
}

// Fastdrop poll times of the key's status, which the boundary route of the key shares.
void MrouteSm::ZelMroute::doUpdateStatus() {
  DTRACE(th, 8, "doUpdateStatus");
  if (mrouteSm_) mrouteSm_->statusPollTimesIs(key_, routeStatus(), this);
}

Routing::Multicast::Fib::Hardware::RouteStatus *MrouteSm::ZelMroute::routeStatus() const {
  if (passStatus_) return passStatus_;
  return mrouteSm_ ? mrouteSm_->routeStatus(key_) : nullptr;
}

// The route leaves every chip and every record of the programmer. The reactor's own records are
// emptied as well: a chip may hand a deleted handle to another route, so none is deleted or
// reused twice.
void MrouteSm::ZelMroute::handleDel() {
  MrouteSm *const sm = mrouteSm_;
  if (!sm) return;
  DTRACE(th, 8, "handleDel ({},{})", key_.source(), key_.group());
  for (auto const &ci : chipInfo_) {
    SwitchChip *chip = ci->chip().get();
    if (!ci->rpfRouteHandle().isNull()) chip->doDeleteRoute(ci->rpfRouteHandle());
    for (auto *side : {ci->notify(), ci->staticFastdrop(), ci->frr()})
      if (side && !side->routeHandle().isNull()) chip->doDeleteRoute(side->routeHandle());
    for (auto const &[vlan, info] : ci->fastdrop()) chip->doDeleteRoute(info->routeHandle());
  }
  failureCountsIs(0);
  bool const programmed = (reason_ & (oifFailureBits | routeFailureBits | invalidRouteBit)) == 0;
  chipInfo_.clear();
  reason_ = 0;
  oifSet_ = nullptr;
  acceptingVlanId_ = Bridging::VlanIdOrNone();
  rpaId_ = Routing::Multicast::Fib::RpaIndex();

  auto *mfib = sm->vrfStatus();
  ZEL_ASSERT(mfib);
  bool const status = mfib->route(key_) != nullptr;
  sm->cleanupMfibHwStatus(key_);
  DTRACE(th, 8, "handleDel: Failed Mroutes {}, Retry Mroutes {}", sm->failedMrouteCount(), sm->retryMrouteCount());
  if (sm->failedMrouteCount() != 0 && sm->failedMrouteHas(key_)) sm->failedMrouteDel(key_);
  if (sm->retryMrouteCount() != 0 && sm->retryMrouteHas(key_)) sm->retryMrouteDel(key_);
  if (key_.kind() == RouteKeyType::mcastGroup) sm->deleteMcastGroupStatus(key_);
  // Room a programmed route freed may serve a failed one. (The status's flags may also carry a
  // boundary route's failures: the route's own mask decides.)
  if (status && programmed && sm->failedMrouteCount() != 0) sm->doKickReview();
}

void MrouteSm::ZelMroute::handleZombieChange(bool zombie) {
  if (zombie) {
    handleDel();
    return;
  }
  // Revived: handleDel left nothing on the chips.
  if (!mroute()) return;
  handleChange();
  if (isZombie()) return;
  handleDfChange();
}

// ---- filtered edge output sets

bool doAllocateFilteredEdgeOifSet(std::size_t position, Vorn::Ptr<MrouteSm::ZelMroute> const &mroute, bool &blocked,
                                  std::uint64_t &mask, bool attach) {
  DTRACE(th, 8, "doAllocateFilteredEdgeOifSet");
  MrouteSm *const sm = mroute->mrouteSm();
  Mroute const *const m = mroute->mroute();
  auto const &chips = sm->programmedChips();
  ZEL_ASSERT(position < chips.size());
  SwitchChip &chip = *chips[position].chip;
  auto const &key = mroute->key();
  Bridging::VlanIdOrNone const accepting(m->acceptingVlanIdValue());
  Vorn::PtrConst<OifSet> const filtered = m->oifSet()->getFilteredEdgeOifSet();
  if (!filtered) {
    DTRACE(th, 6, " Not Filtered for DFness/core port pruning");
    chip.filteredMtableOifSetIs(nullptr);
    if (!attach) return false;
    MrouteFailureReason const r = chip.doSetFilteredMtableOifSet(key, accepting, nullptr);
    if (r.has(MrouteFailureReason::intfsNotReady)) {
      DUOTRACE(th, MrouteTrace::ring(), 6, "Chip {}: could not point remap oifSet index to itself for {},{}",
               chip.name(), key.source(), key.group());
      blocked = true;
    }
    return false;
  }
  DTRACE(th, 7, "Got filtered Edge OifSet {}", filtered->pretty());
  Vorn::Ptr<MtableOifSet> const kept = chip.mtableOifSet();
  MrouteFailureReason const r = chip.doAllocateMtableOifSet(filtered);
  chip.filteredMtableOifSetIs(chip.mtableOifSet());
  chip.mtableOifSetIs(kept);
  if (r.has(MrouteFailureReason::intfsNotReady)) {
    DUOTRACE(th, MrouteTrace::ring(), 6, "Chip {}: all interfaces in filteredEdgeOifSet for {},{} are not ready yet",
             chip.name(), key.source(), key.group());
    blocked = true;
    return false;
  }
  if (chip.filteredMtableOifSet()) {
    if (attach) {
      MrouteFailureReason const a = chip.doSetFilteredMtableOifSet(key, accepting, filtered);
      if (a.has(MrouteFailureReason::intfsNotReady)) {
        DUOTRACE(th, MrouteTrace::ring(), 6, "Chip {}: could not set remapped oifSet index for {},{}", chip.name(),
                 key.source(), key.group());
        blocked = true;
      }
    }
    return false;
  }
  DUOTRACE(th, MrouteTrace::ring(), 6, "Chip {} failed to allocate an filteredEdgeOifset for {},{}", chip.name(),
           key.source(), key.group());
  std::uint32_t const index = chip.index();
  ZEL_ASSERT(index < 32);
  mask |= std::uint64_t{1} << index;
  if (!oifAllocFailed(mroute->reason(), index)) chips[position].zelChip->lastOifFailureIs(filtered->memberCount());
  mroute->failureCountsIs(mroute->counted_ | mask);
  return true;
}

}  // namespace Fanorel
