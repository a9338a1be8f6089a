/*
 * Keeps one multicast route programmed on the switch chips of a fabric and withdraws it when the
 * route goes away. A version change on the route starts a pass that allocates output sets, then
 * main routes, then activates them, and after that adds the notify, persistent fastdrop, FRR and
 * per-VLAN fastdrop routes. The per-chip records in chipInfo_ tie the stages together: they hold
 * the handles that later passes reuse, repoint or delete. Failures gather in a bit mask that feeds
 * the chip counters, the hardware status flags and the failed collection of the state machine,
 * while interfaces that are not ready lead to a retry without a new failure. Chip calls leave
 * their result on the chip object (mtableOifSet, routeHandle), so it must be read before the next
 * allocation on that chip.
 */
#include "programmer/ZelMroute.h"

#include <fmt/format.h>

#include <iterator>

#include "programmer/MrouteLog.h"
#include "programmer/MrouteRootSm.h"
#include "programmer/MrouteTrace.h"
#include "programmer/ZelBoundaryMroute.h"
#include "trace/BlockTimer.h"
#include "trace/DuoTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

auto *const th = MrouteTrace::debug();

using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
using HwFlags = Routing::Multicast::Fib::Hardware::RouteStatus::HwFlags;

// Keeps bits 0 to 31, which hold the per-chip failures: for chip index 3 an output set failure is
// bit 3 and a route failure is bit 19.
constexpr std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

// True for a zero-length prefix with an all-zero address of family IPv4 or IPv6. A prefix of
// another family is not a default one, even with length 0. doUpdateFabric uses this to let a group
// prefix through when its source is a wildcard.
bool isDefaultPrefix(Nivo::IpGenPrefix const &p) {
  if (p.len() != 0 || (p.af() != Nivo::AddressFamily::ipv4 && p.af() != Nivo::AddressFamily::ipv6)) return false;
  for (auto b : p.addr().bytes())
    if (b != 0) return false;
  return true;
}

}  // namespace

// An invalid route shows as a route that is not programmed.
HwFlags routeStatusHwFlags(std::uint64_t mask) {
  // An output set failure gives 2, a route failure or an invalid route gives 1, both together give
  // 3, and a mask with none of these bits gives 0. Which chip failed is lost here; the flags
  // describe the route as a whole.
  unsigned raw = 0;
  if (mask & MrouteSm::ZelMroute::oifFailureBits) raw |= 2;
  if (mask & (MrouteSm::ZelMroute::routeFailureBits | MrouteSm::ZelMroute::invalidRouteBit)) raw |= 1;
  return HwFlags(raw);
}

// ---- ChipInfo and RouteSaver

MrouteSm::ZelMroute::ChipInfo::VlanInfo *MrouteSm::ZelMroute::ChipInfo::fastdrop(Bridging::VlanId vlan) const {
  // The result is borrowed from the collection, so it must not be used after fastdropDel has
  // dropped the record.
  auto const *v = fastdrop_.find(vlan);
  return v ? v->get() : nullptr;
}

// Repeating the call with the same handle returns the record that is there, with the output set it
// carries. Another handle for the same VLAN throws, because overwriting the record would lose the
// handle needed to delete the old route from the chip.
Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo::VlanInfo> MrouteSm::ZelMroute::ChipInfo::fastdropIs(Bridging::VlanId vlan,
                                                                                             RouteHandle h) {
  if (auto const *cur = fastdrop_.find(vlan)) {
    if ((*cur)->routeHandle() != h) throw Zel::ReinstantiationException("ChipInfo", "fastdrop", "routeHandle");
    return *cur;
  }
  auto info = Vorn::make<VlanInfo>(vlan, h);
  fastdrop_.put(vlan, info);
  return info;
}

// Drops the record only. The caller deletes the route from the chip, and reads the handle for that
// before the record goes.
Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo::VlanInfo> MrouteSm::ZelMroute::ChipInfo::fastdropDel(Bridging::VlanId vlan) {
  Vorn::Ptr<VlanInfo> old;
  fastdrop_.take(vlan, &old);
  return old;
}

// Shared setter for a slot that holds a single side route. When VLAN and handle both match, the
// old record stays and so does its output set; otherwise a new record replaces it. The replaced
// handle is not deleted on the chip, so the caller has to do that beforehand.
Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo::VlanInfo> MrouteSm::ZelMroute::ChipInfo::singleIs(Vorn::Ptr<VlanInfo> &slot,
                                                                                           Bridging::VlanId vlan,
                                                                                           RouteHandle h) {
  if (!slot || slot->vlan() != vlan || slot->routeHandle() != h) slot = Vorn::make<VlanInfo>(vlan, h);
  return slot;
}




// ---- the reactor

MrouteSm::ZelMroute::ZelMroute(Vorn::PtrConst<Mroute> const &mroute, MrouteSm *mrouteSm)
    : Zel::NotifieeConst(mroute.get()), mrouteSm_(mrouteSm), key_(mroute ? mroute->key() : RouteKey()) {}

// Without a route the reactor is made but programs nothing; its key is then a default RouteKey.
Vorn::Ptr<MrouteSm::ZelMroute> MrouteSm::ZelMroute::ZelMrouteIs(Vorn::PtrConst<Mroute> const &mroute,
                                                                MrouteSm *mrouteSm) {
  // Held before its first pass: the pass hands counted references of it to the review.
  Vorn::Ptr<ZelMroute> zm(new ZelMroute(mroute, mrouteSm));
  if (mroute) zm->handleChange();
  return zm;
}

// Notifications stop first, so that no attribute change can start a pass on an object that is
// going away. The teardown is skipped for a reactor that is already a zombie, since
// handleZombieChange has handled that state.
MrouteSm::ZelMroute::~ZelMroute() {
  notificationActiveIs(false);
  if (!isZombie()) zelDoZombieReactors(true);
}

// Moves the reactor to another route object. The same object is a no-op. For a new object only the
// notifier changes here; postRepoint does the programming from its values.
void MrouteSm::ZelMroute::mrouteIs(Vorn::PtrConst<Mroute> const &mroute) {
  if (mroute.get() == this->mroute()) return;
  if (!mroute) {
    // The notifier is cleared before the teardown, which is possible because handleDel works from
    // key_ and chipInfo_ and never reads the route.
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
  // The main pass runs first, as the DF pass only refreshes filtered sets and relies on the routes
  // being there. The zombie state is tested again in between because the main pass calls out to
  // the chips and the state machine.
  handleChange();
  if (isZombie()) return;
  handleDfChange();
}

void MrouteSm::ZelMroute::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (isZombie()) return;
  // Only the two version attributes start work. A change to another attribute programs nothing
  // until one of the versions moves, so a pass sees the values of a whole update.
  if (attr == Mroute::attrVersion_)
    handleChange();
  else if (attr == Mroute::attrDfVersion_)
    handleDfChange();
}

// The counts are settled even when the reason is unchanged, because a pass moves them ahead of the
// reason. Example: reason_ is 0x4, chip 2 gets its output set and its count is given back, then a
// later step ends with 0x4 again; without this call the count would stay one too low.
void MrouteSm::ZelMroute::reasonIs(std::uint64_t r) {
  failureCountsIs(r);
  if (r == reason_) return;
  // Stored before handleReason, which reads reason_ to choose its case and to fill the entry for
  // the failed collection.
  reason_ = r;
  handleReason();
}

// Changes just the duplicate bit. When it is cleared and other bits remain, handleReason puts the
// route into the failed collection; when nothing remains, it takes the route out.
void MrouteSm::ZelMroute::duplicateRouteReasonIs(bool v) {
  reasonIs(v ? (reason_ | duplicateRouteBit) : (reason_ & ~duplicateRouteBit));
}

// By chip reactor and index: the mask also holds failures on chips the route has no record on.
void MrouteSm::ZelMroute::failureCountsIs(std::uint64_t mask) {
  // counted_ is the mask the chip counters currently reflect, and only differences from it are
  // applied, so repeating a mask counts nothing twice. Going from 0x1 to 0x5 leaves chip 0 alone
  // and raises the output set count of chip 2 by one.
  std::uint64_t const was = std::exchange(counted_, mask);
  if (!mrouteSm_ || ((was ^ mask) & (oifFailureBits | routeFailureBits)) == 0) return;
  for (auto const &[name, zc] : mrouteSm_->zelChipColl()) {
    if (!zc->chip()) continue;
    std::uint32_t const index = zc->chip()->index();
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

// Chips are matched by object, not by name, so a chip that was replaced under the same name does
// not find the record of its predecessor.
MrouteSm::ZelMroute::ChipInfo *MrouteSm::ZelMroute::chipInfo(SwitchChip const *chip) const {
  for (auto const &ci : chipInfo_)
    if (ci->chip().get() == chip) return ci.get();
  return nullptr;
}

// Finds or makes the record of a chip and sets its main handle. The handle it overwrites is not
// deleted on the chip; a caller that still needs it must have saved it, as doUpdateFabric does
// through RouteSaver.
Vorn::Ptr<MrouteSm::ZelMroute::ChipInfo> MrouteSm::ZelMroute::chipInfoIs(Vorn::Ptr<SwitchChip> const &chip,
                                                                         RouteHandle rpfRouteHandle) {
  if (!chip) throw Zel::NullArgumentException("MrouteSm::ZelMroute", "chipInfo", "chip");
  if (auto *ci = chipInfo(chip.get())) {
    ci->rpfRouteHandleIs(rpfRouteHandle);
    return Vorn::Ptr<ChipInfo>(ci);
  }
  auto ci = Vorn::make<ChipInfo>(chip, rpfRouteHandle);
  chipInfo_.push_back(ci);
  return ci;
}

// Makes no chip call. The record is moved out before the erase, so the caller gets the last state
// of it, and the loop ends at once because the erase invalidates the iterator. An unknown chip
// gives null.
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

// Route kinds in the table collection's skip set are not programmed. If the state machine, its
// root or the collection is absent, nothing is skipped. handleDel does not ask this, so a
// withdrawal is carried out for every kind.
bool MrouteSm::ZelMroute::skipKind() const {
  if (!mrouteSm_ || !mrouteSm_->rootSm()) return false;
  auto const *coll = mrouteSm_->rootSm()->mrouteTableColl();
  return coll && coll->skipProgrammingRouteKeyTypesHas(key_.kind());
}

void MrouteSm::ZelMroute::handleChange() {
  DTRACE(th, 8, "handleChange({},{})", key_.source(), key_.group());
  Mroute const *m = mroute();
  // Version 0 stands for a route whose values have not been released for programming yet;
  // doUpdateFabric tests it again for callers that reach it directly.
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
  // There are three cases: no reason takes the route out of the failed collection, a reason
  // without the duplicate bit puts it in, and one with the duplicate bit leaves the collection as
  // it is. The entry holds a counted reference to this reactor.
  if (reason_ == 0) {
    mrouteSm_->failedMrouteDel(key_);
  } else if (!(reason_ & duplicateRouteBit)) {
    mrouteSm_->failedMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
  }
}

// Every VLAN the route names must be a VLAN: the table may have been written by another process.
bool MrouteSm::ZelMroute::validate(Mroute const &m) {
  // Records the drop and returns false, so each check can report and leave in one statement. It
  // uses mrouteSm_ unchecked; the caller has already tested it.
  auto bad = [&](char const *what, unsigned value) {
    mrouteSm_->drops().drop("route", fmt::format("{} {} VLAN {} out of range", key_.pretty(), what, value));
    return false;
  };
  // The four single VLANs are tested against the upper bound only, because 0 is a legal value that
  // means the role is not in use.
  if (m.acceptingVlanIdValue() > Bridging::VlanId::max()) return bad("accepting", m.acceptingVlanIdValue());
  if (m.notifyingVlanIdValue() > Bridging::VlanId::max()) return bad("notifying", m.notifyingVlanIdValue());
  if (m.staticFastdropVlanIdValue() > Bridging::VlanId::max())
    return bad("static fastdrop", m.staticFastdropVlanIdValue());
  if (m.frrVlanIdValue() > Bridging::VlanId::max()) return bad("frr", m.frrVlanIdValue());
  // A fastdrop entry exists only for a real VLAN, so 0 is refused here. Its output set must be
  // present too, since programFastdrops dereferences it when an allocation fails.
  for (auto const &[vlan, set] : m.fastdrop()) {
    if (vlan < Bridging::VlanId::min() || vlan > Bridging::VlanId::max()) return bad("fastdrop", vlan);
    if (!set) return bad("fastdrop without output set on", vlan);
  }
  return true;
}

// Chip information of chips that left the fabric, or were replaced in it under their name, is
// dropped without chip calls: the programmer no longer drives those chip objects.
void MrouteSm::ZelMroute::pruneStaleChips() {
  // A record stays only if its name still leads to the same chip object. Without a fabric all
  // records go. The erase returns the next position, so the loop advances by itself only when it
  // keeps a record.
  Fabric const *fabric = mrouteSm_->fabric();
  for (auto it = chipInfo_.begin(); it != chipInfo_.end();) {
    SwitchChip const *chip = (*it)->chip().get();
    if (!fabric || fabric->chip(chip->name()).get() != chip)
      it = chipInfo_.erase(it);
    else
      ++it;
  }
}

// Removes side routes whose VLAN the route no longer names, before anything new is allocated, so
// the chip room they held is available to this pass. A route value of 0 matches no record, so a
// role that was switched off is removed here too. The caller guarantees a fabric.
void MrouteSm::ZelMroute::cleanSideRoutes(Mroute const &m) {
  Fabric const *fabric = mrouteSm_->fabric();
  // Looks the status up without creating it, and gives null when the MFIB, the VRF or the route
  // has none.
  auto status = [&]() -> Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> {
    auto vrfStatus = mrouteSm_->mfib() ? mrouteSm_->mfib()->vrfStatus(mrouteSm_->vrfName()) : nullptr;
    return vrfStatus ? vrfStatus->route(key_) : nullptr;
  };
  for (auto const &[name, chip] : fabric->chipColl()) {
    ChipInfo *ci = chipInfo(chip.get());
    if (!ci) continue;
    // The VLANs are collected first because fastdropDel changes the collection that is being
    // walked.
    std::vector<Bridging::VlanId> gone;
    for (auto const &[vlan, info] : ci->fastdrop())
      if (!m.fastdrop().has(vlan.value())) gone.push_back(vlan);
    for (auto const vlan : gone) {
      DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
      // The chip call comes before fastdropDel, as the record is the only place here that holds
      // the handle.
      chip->doDeleteRoute(ci->fastdrop(vlan)->routeHandle());
      ci->fastdropDel(vlan);
    }
  }
  for (auto const &[name, chip] : fabric->chipColl()) {
    ChipInfo *ci = chipInfo(chip.get());
    if (!ci || !ci->notify() || ci->notify()->vlan().value() == m.notifyingVlanIdValue()) continue;
    DTRACE(th, 8, "Deleting existing notify route {} as notify interface does not match {}", ci->notify()->vlan(),
           m.notifyingVlanIdValue());
    chip->doDeleteRoute(ci->notify()->routeHandle());
    ci->notifyDel();
    // An empty interface id in the status means that there is no notify route; the two blocks
    // below clear their own fields the same way.
    if (auto rs = status()) rs->notifyingIntfIdIs(Nivo::IntfId());
  }
  for (auto const &[name, chip] : fabric->chipColl()) {
    ChipInfo *ci = chipInfo(chip.get());
    if (!ci || !ci->staticFastdrop() || ci->staticFastdrop()->vlan().value() == m.staticFastdropVlanIdValue())
      continue;
    DTRACE(th, 8, "Deleting existing persistent fastdrop route {} as persistent fastdrop interface does not match {}",
           ci->staticFastdrop()->vlan(), m.staticFastdropVlanIdValue());
    chip->doDeleteRoute(ci->staticFastdrop()->routeHandle());
    ci->staticFastdropDel();
    if (auto rs = status()) rs->staticFastdropIntfIdIs(Nivo::IntfId());
  }
  for (auto const &[name, chip] : fabric->chipColl()) {
    ChipInfo *ci = chipInfo(chip.get());
    // An FRR route on the new accepting VLAN stays: the main route may take it over.
    if (!ci || !ci->frr()) continue;
    // Example: the FRR route sits on VLAN 30 and the route now accepts on 30 with FRR switched
    // off. The record is kept, and the main route stage can take its handle instead of allocating
    // a second route on VLAN 30.
    std::uint16_t const vlan = ci->frr()->vlan().value();
    if (vlan == m.frrVlanIdValue() || vlan == m.acceptingVlanIdValue()) continue;
    DTRACE(th, 8, "Deleting existing frr fastdrop route {} as frr fastdrop interface does not match {}", vlan,
           m.frrVlanIdValue());
    chip->doDeleteRoute(ci->frr()->routeHandle());
    ci->frrDel();
    if (auto rs = status()) rs->frrIntfIdIs(Nivo::IntfId());
  }
}

// Withdraws the route from all its chips after a failure, so that it does not remain on some chips
// only. For each chip it deletes the current main handle, the saved one if it differs, and the
// side routes, and then drops the record.
void MrouteSm::ZelMroute::tearDown(RouteSaver &saver) {
  // A copy is walked because chipInfoDel below erases from chipInfo_, and the counted references
  // keep each record alive until its chip calls are done.
  std::vector<Vorn::Ptr<ChipInfo>> infos = chipInfo_;
  for (auto const &ci : infos) {
    SwitchChip *chip = ci->chip().get();
    // Taking the handle out of the saver keeps the last loop of this method from deleting it a
    // second time.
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
  // Handles still in the saver belong to records that were not in chipInfo_, so the walk above did
  // not reach them.
  for (auto const &[ci, saved] : saver.routeHandleColl())
    if (!saved.isNull()) ci->chip()->doDeleteRoute(saved);
  saver.routeHandleDelAll();
}

// A failed pass that keeps the route's hardware state: chips where the pass already replaced the
// main route go back to the route they had, which still forwards; the unused new one goes.
void MrouteSm::ZelMroute::keepState(RouteSaver &saver) {
  // Example: the saver holds handle 7 and the record holds the new handle 9. Route 9 is deleted
  // and 7 becomes the main handle again. If the record still holds 7, nothing was replaced and the
  // entry is skipped. A chip whose old route was deleted first has no entry left and keeps what
  // the record holds.
  for (auto const &[ci, saved] : saver.routeHandleColl()) {
    if (saved.isNull() || saved == ci->rpfRouteHandle()) continue;
    if (!ci->rpfRouteHandle().isNull()) ci->chip()->doDeleteRoute(ci->rpfRouteHandle());
    ci->rpfRouteHandleIs(saved);
    // The old route was forwarding all along. Marking it active after the handle is set keeps the
    // next pass from activating it again.
    ci->rpfActivatedIs(true);
  }
  saver.routeHandleDelAll();
}

// One full pass. Early checks may end it with nothing changed; then stale records go, output sets,
// main routes and activation follow, and the outcome becomes a retry, a failure or a success. Side
// routes and fastdrops are programmed only after the main routes have succeeded on the chips.
void MrouteSm::ZelMroute::doUpdateFabric() {
  Flitlog::BlockTimer blockTimer(MrouteTrace::ring(), "Fanorel::MrouteSm::ZelMroute::doUpdateFabric()");
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->fabric()) return;
  // The counted reference keeps the route object valid should the notifier be pointed elsewhere
  // during the pass. The hold below does the same for the reactor itself.
  Vorn::PtrConst<Mroute> const held(this->mroute());
  Mroute const *const mroute = held.get();
  if (!mroute || mroute->version() == 0) return;
  Vorn::Hold hold(this);

  std::uint16_t const accepting = mroute->acceptingVlanIdValue();
  auto const rpaId = mroute->rpaId();
  // Without an accepting VLAN the RPA index decides. Not set means wait for a later change, and
  // not assignable is logged as a full resource; both return with reason_ and the chips untouched.
  // None or a usable index lets the pass go on.
  if (accepting == 0) {
    if (rpaId.isNotSet()) {
      DTRACE(th, 8, "{}(): Noop when Bidir rpa is not set for {}", __func__, key_.pretty());
      return;
    }
    if (rpaId.isNoneAssignable()) {
      MrouteLog::bidirRpaResourceFull().raise();
      DTRACE(th, 8, "{}(): RPA index is invalid for {}", __func__, key_.pretty());
      return;
    }
  }
  // From here on the route must have an output set, although that set may be empty.
  ZEL_ASSERT(mroute->oifSet());
  OifSet const &oifSet = *mroute->oifSet();
  DTRACE(th, 8, "Programming route {},{},{} to {} pvs: {} rpaId: {}", key_.source(), key_.group(), accepting,
         oifSet.memberCount(), oifSet.pretty(), rpaId);
  if (key_.kind() == RouteKeyType::mroute && !key_.group().isHost() && !isDefaultPrefix(key_.source())) {
    DTRACE(th, 8, "{},{}, Ignoring prefix route", key_.source(), key_.group());
    return;
  }

  auto *const mfib = sm->mfib();
  // Unlike the lookup in cleanSideRoutes, this creates the route's status when the VRF has none
  // for the key. It returns null without an MFIB or a VRF status, so callers test the result.
  auto setStatusFlags = [&](std::uint64_t mask) -> Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> {
    auto vrfStatus = mfib ? mfib->vrfStatus(sm->vrfName()) : nullptr;
    if (!vrfStatus) return nullptr;
    auto rs = vrfStatus->route(key_);
    if (!rs) rs = vrfStatus->routeIs(key_);
    // A boundary route of the key shares the status: its failures show as well.
    rs->hwFlagsIs(routeStatusHwFlags(mask | boundaryReason()));
    return rs;
  };

  // Nothing is sent to a chip for a route holding values out of range; it keeps what it had.
  if (!validate(*mroute)) {
    // The bit is added to the earlier reason, so failures that are still counted on chips stay
    // counted. A later pass that completes replaces the whole mask and thereby clears it.
    reasonIs(reason_ | invalidRouteBit);
    setStatusFlags(reason_);
    if (key_.kind() == RouteKeyType::mcastGroup) sm->failMcastGroupStatus(*mroute);
    return;
  }

  // The activation walk and the side route stages go through chipInfo_ and call the chips they
  // find there, so records of replaced chips have to be gone first.
  pruneStaleChips();
  cleanSideRoutes(*mroute);

  Fabric const &fabric = *sm->fabric();
  std::uint64_t mask = 0;
  // The mask from before this pass tells which chips failed earlier, so that a success on them can
  // give the count back. `mask` starts empty and collects only what fails now.
  std::uint64_t const old = reason_;
  std::uint32_t const count = oifSet.memberCount();
  Bridging::VlanIdOrNone const acceptingVlan(accepting);
  // False only for a route with no accepting VLAN, no noRpf mark and RPA index none. Such a route
  // gets no output set in the stage below.
  bool const needsRoute = accepting != 0 || mroute->noRpf() || !rpaId.isNone();
  bool publishFiltered = false;
  bool retry = false;
  // Remembers each chip's main handle from before the pass until its successor forwards. The early
  // returns below leave only the lambda, so the handling of retry and mask after it still runs,
  // and with it tearDown or keepState.
  RouteSaver saver;

  // Programming; leaves `mask` set on a failure and `retry` when a chip's interfaces are not ready.
  [&] {
    // Prediction: calls known to fail are not made.
    for (auto const &[name, chip] : fabric.chipColl()) {
      ZelChip *zc = sm->zelChip(name);
      if (!zc) continue;
      std::uint32_t const index = chip->index();
      // lastOifFailure is the member count of a set that did not fit, with 0 for none known. If a
      // set of 40 members failed and the table has no room, sets of 40 or more are given up here,
      // while one of 30 is still tried.
      if (!chip->mtableFree() && zc->lastOifFailure() != 0 && zc->lastOifFailure() <= count) {
        DTRACE(th, 8, "Chip {} failed to allocate an oifset for {} (mtable is full)", name, key_.pretty());
        mask |= std::uint64_t{1} << index;
        // The counters move at once instead of at the end of the pass; the final reasonIs brings
        // them in line with the resulting mask.
        failureCountsIs(counted_ | mask);
        return;
      }
      ChipInfo const *ci = chipInfo(chip.get());
      // A full TCAM is no obstacle where the chip already has a main route for this key, since
      // that entry can be kept or given up for the new one.
      if (chip->mtableFree() && !chip->mrouteTcamFree() && !mroute->noRpf() && accepting != 0 &&
          !(ci && !ci->rpfRouteHandle().isNull())) {
        DTRACE(th, 8, "Chip {} failed to allocate a route for {} (tcam is full)", name, key_.pretty());
        // Route failures use the bits from 16 up: chip 3 sets bit 19, which is 0x80000.
        mask |= std::uint64_t{1} << (16 + index);
        failureCountsIs(counted_ | mask);
        return;
      }
    }
    // An empty output set has nothing to filter, so the filtered stage is left out for it.
    publishFiltered = sm->hwProgrammerPublishVxlanFilteredOifSet() && count != 0;

    // Output sets.
    bool blocked = false;
    bool kick = false;
    // Counts all chips of the collection, also those skipped for want of a chip reactor, because
    // doAllocateFilteredEdgeOifSet finds its chip by this position. Advancing it in the loop
    // header keeps it right across `continue`.
    std::size_t position = 0;
    for (auto it = fabric.chipColl().begin(); it != fabric.chipColl().end(); ++it, ++position) {
      auto const &[name, chip] = *it;
      ZelChip *zc = sm->zelChip(name);
      if (!zc) continue;
      std::uint32_t const index = chip->index();
      if (needsRoute) {
        // The set is left in chip->mtableOifSet(), where the route and activation stages pick it
        // up. All chips go through this loop before a main route is touched, so a chip with
        // interfaces not ready leaves the old main routes in place.
        MrouteFailureReason const r = chip->doAllocateMtableOifSet(mroute->oifSet());
        if (r.has(MrouteFailureReason::intfsNotReady)) {
          DTRACE(th, 8, "Chip {}: all interfaces in oifset for {} are not ready yet", name, key_.pretty());
          blocked = true;
          break;
        }
        if (!chip->mtableOifSet()) {
          DTRACE(th, 8, "Chip {} failed to allocate an oifset for {}", name, key_.pretty());
          mask |= std::uint64_t{1} << index;
          // The threshold is noted only for a new failure. A route already failed on this chip
          // does not overwrite it on each further attempt.
          if (!oifAllocFailed(old, index)) zc->lastOifFailureIs(count);
          failureCountsIs(counted_ | mask);
          break;
        }
        if (publishFiltered) {
          DTRACE(th, 6, " Filtering for DFness/core port pruning");
          // With attach false the filtered set is only allocated; it is tied to the route after
          // activation. A true result means no room, with the bit already set in `mask`, while
          // `blocked` reports interfaces that are not ready.
          if (doAllocateFilteredEdgeOifSet(position, Vorn::Ptr<ZelMroute>(this), blocked, mask, false)) break;
          if (blocked) break;
        }
      }
      // The chip failed before and has room now, so its count is given back, and other failed
      // routes are worth another try.
      if (oifAllocFailed(old, index)) {
        failureCountsIs(counted_ & ~(std::uint64_t{1} << index));
        kick = true;
      }
    }
    if (blocked) {
      retry = true;
      return;
    }
    // Runs before the test of `mask`, because one chip may have recovered while another one
    // failed.
    if (kick) sm->doKickReview();
    if (mask) return;

    // Main routes.
    for (auto const &[name, chip] : fabric.chipColl()) {
      ZelChip *zc = sm->zelChip(name);
      if (!zc) continue;
      std::uint32_t const index = chip->index();
      ChipInfo *ci = chipInfo(chip.get());
      RouteHandle h;
      // Saved before anything is replaced, so a failure on this chip or a later one can still find
      // the old route.
      if (ci && !ci->rpfRouteHandle().isNull()) saver.routeHandleIs(ci, ci->rpfRouteHandle());
      // The handle stays null here. If an earlier pass had programmed a main route, the record
      // loses its handle below and the activation walk deletes the saved one.
      if (accepting == 0 && !mroute->noRpf() && rpaId.isNone()) {
        DTRACE(th, 8, "No rpf route needed ");
      } else if (ci && !ci->rpfRouteHandle().isNull() && acceptingVlan == acceptingVlanId_ && rpaId == rpaId_) {
        // The route itself can stay because neither the accepting VLAN nor the RPA index differs
        // from the last successful pass. A changed output set is applied later by
        // doSetMtableOifSet.
        h = ci->rpfRouteHandle();
        DTRACE(th, 8, "Using rpf route handle {}", h);
      } else {
        bool taken = false;
        // In this mode the old route goes before the new one is allocated. Its saver entry is
        // removed with it, so no later step deletes the handle again or tries to go back to it.
        if (mfib && mfib->deleteOldRouteFirst() && ci && !ci->rpfRouteHandle().isNull()) {
          RouteHandle const saved = saver.routeHandleDel(ci);
          DTRACE(th, 8, "   Deleting Route handle {}", saved);
          chip->doDeleteRoute(saved);
        }
        // Fastdrop routes belong to the old accepting VLAN, and one of them may sit on the new
        // one, where the main route is about to go. programFastdrops builds the collection again
        // after the pass succeeds.
        if (ci && acceptingVlan != acceptingVlanId_) {
          for (auto const &[vlan, info] : ci->fastdrop()) {
            DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
            chip->doDeleteRoute(info->routeHandle());
          }
          ci->fastdropDelAll();
        }
        // The chip already has a route for this key on the new accepting VLAN, so its handle moves
        // to the main record without an allocation. frrDel drops just the record; if it stayed,
        // two records would own one handle and a teardown would delete it twice.
        if (ci && ci->frr() && accepting != 0 && ci->frr()->vlan().value() == accepting) {
          h = ci->frr()->routeHandle();
          DTRACE(th, 8, " Reuse Frr routeHandle {}", h);
          ci->frrDel();
          auto vrfStatus = mfib ? mfib->vrfStatus(sm->vrfName()) : nullptr;
          if (auto rs = vrfStatus ? vrfStatus->route(key_) : nullptr) rs->frrIntfIdIs(Nivo::IntfId());
          taken = true;
        }
        if (!taken) {
          DTRACE(th, 8, "Allocating route {} on vlan {}", key_.pretty(), accepting);
          chip->doAllocateRoute(key_, acceptingVlan, false, chip->mtableOifSet(), false, mroute->noRpf(), rpaId,
                                sm->vrfName());
          h = chip->routeHandle();
        }
        DTRACE(th, 8, "   Route handle: {}", h);
        // The chip refused the new route while the old one still took up room. The old one is
        // given up and the allocation is tried once more. Its saver entry goes as well, because
        // that handle is already deleted.
        if (!(mfib && mfib->deleteOldRouteFirst()) && h.isNull() && ci && !ci->rpfRouteHandle().isNull()) {
          chip->doDeleteRoute(ci->rpfRouteHandle());
          saver.routeHandleDel(ci);
          DTRACE(th, 8, "Allocating route again on vlan {}", accepting);
          chip->doAllocateRoute(key_, acceptingVlan, false, chip->mtableOifSet(), false, mroute->noRpf(), rpaId,
                                sm->vrfName());
          h = chip->routeHandle();
          // A chip may hand out the old value again: the route must still be activated.
          if (!h.isNull()) ci->rpfRouteHandleIs(RouteHandle());
        }
        DTRACE(th, 8, "Allocated rpf route handle {}", h);
      }
      // The record is made even when the handle is null, because the side route and fastdrop
      // stages work on the chips listed in chipInfo_.
      if (!ci)
        ci = chipInfoIs(chip, h).get();
      else
        ci->rpfRouteHandleIs(h);
      // A null handle is a failure only if an accepting VLAN or an RPA index asks for a route. The
      // first failing chip ends the stage; chips before it may already hold new handles, which
      // tearDown or keepState sorts out through the saver.
      if ((accepting != 0 || !rpaId.isNone()) && h.isNull()) {
        DTRACE(th, 8, "Chip {} failed to allocate a route for {}", name, key_.pretty());
        mask |= std::uint64_t{1} << (16 + index);
        // Null handles come in more than one value. This one also sets duplicateRouteBit, which
        // makes handleReason leave the route out of the failed collection.
        if (h.value() == 0xFFFFFFFBu) mask |= duplicateRouteBit;
        failureCountsIs(counted_ | mask);
        return;
      }
      // The chip holds the route now, so an earlier route failure on it is given back.
      if (routeAllocFailed(old, index)) failureCountsIs(counted_ & ~(std::uint64_t{1} << (16 + index)));
    }

    // Activation; the replaced handle goes only once its successor forwards.
    std::vector<Vorn::Ptr<ChipInfo>> const infos = chipInfo_;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      ChipInfo *ci = infos[i].get();
      SwitchChip *chip = ci->chip().get();
      if (!ci->rpfRouteHandle().isNull()) {
        // The output set is attached before activation, so the route does not start forwarding
        // with another set. For a reused route this call is the whole update.
        chip->doSetMtableOifSet(ci->rpfRouteHandle(), chip->mtableOifSet());
        if (!ci->rpfActivated()) {
          chip->doActivateRoute(ci->rpfRouteHandle());
          ci->rpfActivatedIs(true);
        }
      }
      ci->mtableOifSetIs(chip->mtableOifSet());
      if (publishFiltered) {
        // The filtered set is attached only once the route is active on this chip.
        MrouteFailureReason const r =
            chip->doSetFilteredMtableOifSet(key_, acceptingVlan, mroute->oifSet()->getFilteredEdgeOifSet());
        if (r.has(MrouteFailureReason::intfsNotReady)) {
          DUOTRACE(th, MrouteTrace::ring(), 6, "Chip {}: could not set remapped oifSet index for {}", chip->name(),
                   key_.pretty());
          // Replaced handles are not left behind without an owner: this chip's old one goes
          // (its successor forwards), and so do those of the chips not reached.
          for (std::size_t j = i; j < infos.size(); ++j) {
            // Example: with four chips and a stop at i = 2, chips 0 and 1 have already dropped
            // their old handles, and this loop takes care of those of chips 2 and 3. A handle that
            // was reused equals the current one and is left alone.
            RouteHandle const saved = saver.routeHandleDel(infos[j].get());
            if (!saved.isNull() && saved != infos[j]->rpfRouteHandle()) infos[j]->chip()->doDeleteRoute(saved);
          }
          retry = true;
          return;
        }
      }
      RouteHandle const saved = saver.routeHandle(ci);
      // Equal handles mean that the route was reused, and deleting the saved one would remove the
      // live route.
      if (!saved.isNull() && saved != ci->rpfRouteHandle()) {
        DTRACE(th, 8, "   Deleting old Route handle {}", saved);
        chip->doDeleteRoute(saved);
        saver.routeHandleDel(ci);
      }
    }

    if (key_.kind() == RouteKeyType::mcastGroup && !chipInfo_.empty())
      sm->populateMcastGroupStatus(chipInfo_.front()->mtableOifSet(), *mroute);
  }();

  // Interfaces that are not ready are no allocation failure: reason_ and the status flags stay as
  // they were, and the route waits in the retry collection. The remembered VLAN and RPA index are
  // not updated either.
  if (retry) {
    // The mask stays, and so do the counts the walk had already moved.
    failureCountsIs(reason_);
    sm->retryMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
    sm->doKickReview();
    return;
  }

  if (mask) {
    // The two floodset kinds keep their previous hardware state on a failure unless
    // clearFloodsetOnFailure asks otherwise. All other kinds are withdrawn completely.
    auto const kind = key_.kind();
    bool const keep = (kind == RouteKeyType::vlanFloodset || kind == RouteKeyType::multicastFloodset) &&
                      !(mfib && mfib->clearFloodsetOnFailure());
    if (keep)
      keepState(saver);
    else
      tearDown(saver);
  }
  for (auto const &[name, chip] : fabric.chipColl())
    if (sm->zelChip(name)) chip->releasedIs(true);
  DTRACE(th, 8, "failed is {:x}", mask);
  // Replaces the whole mask, so an earlier invalid or duplicate mark is gone after a pass that ran
  // to this point. It also settles the counters moved during the pass.
  reasonIs(mask);
  auto rs = setStatusFlags(mask);
  if (mask != 0 && key_.kind() == RouteKeyType::mcastGroup) sm->failMcastGroupStatus(*mroute);
  // After a failure the remembered VLAN and RPA index stay those of the last success, which is
  // what the handles restored by keepState belong to. The second test covers a reactor that was
  // detached from its state machine by the calls above.
  if (mask != 0 || mrouteSm_ != sm) return;

  doUpdateFabricWithNotifyRoute();
  // FRR is skipped after a failed notify or persistent fastdrop stage, because a successful FRR
  // stage sets the reason to 0 and would wipe out that failure.
  if (reason_ == 0) doUpdateFabricWithFrr();
  if (rs) {
    rs->noRpfIs(mroute->noRpfStatus());
    // Stays empty when there is no accepting VLAN or no table, which clears the interface in the
    // status.
    Nivo::IntfId intf;
    if (accepting != 0 && sm->intfVlanIdTable())
      intf = sm->intfVlanIdTable()->vlanIdToIntfId(Bridging::VlanId(accepting));
    rs->acceptingIntfIdIs(intf);
  }
  // These values describe the main routes now on the chips, and the next pass compares against
  // them to decide on reuse. They are stored also when a side route failed, since the main routes
  // are in place.
  oifSet_ = mroute->oifSet();
  acceptingVlanId_ = acceptingVlan;
  rpaId_ = rpaId;
  // The result is not used: a fastdrop that finds no room does not mark the route as failed. The
  // status update comes afterwards because it reads the fastdrop records made here.
  programFastdrops(*mroute);
  doUpdateStatus();
  FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabric(): finish %s", key_.pretty());
}

// One fastdrop route per VLAN of the route's fastdrop collection on every chip of the route. A
// VLAN that fails on one chip loses its fastdrop route everywhere and ends the stage.
bool MrouteSm::ZelMroute::programFastdrops(Mroute const &m) {
  MrouteSm *const sm = mrouteSm_;
  auto releaseAll = [&] {
    for (auto const &ci : chipInfo_) ci->chip()->releasedIs(true);
  };
  for (auto const &[vlanValue, set] : m.fastdrop()) {
    // These VLANs have a main or side route for the same key, and a fastdrop on top would compete
    // with it. Example: with accepting VLAN 10 and FRR VLAN 30, entries for 10 and 30 are skipped
    // and one for 40 is programmed.
    if (vlanValue == m.acceptingVlanIdValue() || vlanValue == m.notifyingVlanIdValue() ||
        vlanValue == m.staticFastdropVlanIdValue() || vlanValue == m.frrVlanIdValue()) {
      DTRACE(th, 8, "{}(): route {}: skip fastdrop, vlan {} overlaps with (iif, n, s, frr): {}, {}, {}, {}",
             "doUpdateFabric", key_.pretty(), vlanValue, m.acceptingVlanIdValue(), m.notifyingVlanIdValue(),
             m.staticFastdropVlanIdValue(), m.frrVlanIdValue());
      continue;
    }
    Bridging::VlanId const vlan(vlanValue);
    bool failed = false;
    for (auto const &ci : chipInfo_) {
      SwitchChip *chip = ci->chip().get();
      chip->doAllocateMtableOifSet(set);
      if (!chip->mtableOifSet()) {
        DTRACE(th, 8, "oifSet alloc failed for {} vlan {} chip {}", key_.pretty(), vlan, chip->name());
        // Only the size threshold is noted. The failure counters and the mask are not touched by
        // this stage.
        if (ZelChip *zc = sm->zelChip(chip->name())) zc->lastOifFailureIs(set->memberCount());
        failed = true;
        break;
      }
      // A VLAN that has a record from an earlier pass keeps its route, and only its output set is
      // refreshed.
      ChipInfo::VlanInfo *info = ci->fastdrop(vlan);
      if (!info) {
        DTRACE(th, 8, "Allocating fastdrop on vlan {}", vlan);
        chip->doAllocateRoute(key_, Bridging::VlanIdOrNone(vlan), false, chip->mtableOifSet(), true, false, m.rpaId(),
                              sm->vrfName());
        RouteHandle const h = chip->routeHandle();
        if (h.isNull()) {
          DTRACE(th, 8, "route alloc failed for {} vlan {} chip {}", key_.pretty(), vlan, chip->name());
          failed = true;
          break;
        }
        info = ci->fastdropIs(vlan, h).get();
      }
      chip->doSetMtableOifSet(info->routeHandle(), chip->mtableOifSet());
      // A record without an output set belongs to a route allocated just above, which needs
      // activating once its set is attached. Storing the set afterwards keeps later passes from
      // activating it again.
      if (!info->mtableOifSet()) chip->doActivateRoute(info->routeHandle());
      info->mtableOifSetIs(chip->mtableOifSet());
    }
    if (failed) {
      // Chips that had accepted the VLAN give it up too, so the chips do not differ in what they
      // drop. VLANs later in the collection are not visited in this pass.
      for (auto const &ci : chipInfo_) {
        if (ChipInfo::VlanInfo *info = ci->fastdrop(vlan)) {
          DTRACE(th, 8, "Deleting fastdrop on vlan {}", vlan);
          ci->chip()->doDeleteRoute(info->routeHandle());
          ci->fastdropDel(vlan);
        }
      }
      releaseAll();
      return false;
    }
    releaseAll();
  }
  return true;
}

// ---- side routes: notify, static fastdrop, FRR

// One side route's parameters: where its VLAN, set, per-chip record and status field live, how it
// is allocated, and its trace texts.
struct MrouteSm::ZelMroute::SideRoute {
  enum class Kind { notify, staticFastdrop, frr };
  Kind kind;
  char const *routine;
  // The pointers to members let one routine serve all three side routes. The getter returns the
  // raw 16-bit value, where 0 means that the role is off.
  std::uint16_t (Mroute::*vlan)() const noexcept;
  Mroute::OifSetPtr const &(Mroute::*set)() const noexcept;
  ChipInfo::VlanInfo *(ChipInfo::*record)() const noexcept;
  Vorn::Ptr<ChipInfo::VlanInfo> (ChipInfo::*recordIs)(Bridging::VlanId, RouteHandle);
  Vorn::Ptr<ChipInfo::VlanInfo> (ChipInfo::*recordDel)();
  void (Routing::Multicast::Fib::Hardware::RouteStatus::*statusIs)(Nivo::IntfId);
  bool fastdrop;  // allocated as a fastdrop route
  char const *what;  // "notify", "persistent fastdrop", "frr fastdrop"
  char const *allocating;
  char const *failed;
};

// Starts the side route chain. A successful notify stage goes on to the persistent fastdrop stage
// by itself, so doUpdateFabric calls only this one and the FRR stage.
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
  // Of the three side routes this is the only one allocated with the fastdrop flag.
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
  // Allocated without the fastdrop flag, although its trace texts speak of a fastdrop.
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
void MrouteSm::ZelMroute::doUpdateFabricWithSideRoute(SideRoute const &s) {
  using Kind = SideRoute::Kind;
  // Works in three steps: records that no longer fit are deleted, the route is programmed or
  // repointed chip by chip, and the result goes to the reason and the status. The main pass must
  // have filled chipInfo_, since chips without a record are not visited.
  DTRACE(th, 8, "{}", s.routine);
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->fabric()) return;
  Vorn::PtrConst<Mroute> const held(this->mroute());
  Mroute const *const m = held.get();
  if (!m) return;
  Vorn::Hold hold(this);
  bool const frr = s.kind == Kind::frr;
  std::uint16_t const raw = (m->*s.vlan)();
  Vorn::PtrConst<OifSet> const set = (m->*s.set)();
  std::uint32_t const mainCount = m->oifSet() ? m->oifSet()->memberCount() : 0;
  if (s.kind == Kind::notify) {
    DTRACE(th, 8, "Programming notify route {},{},{} to {} pvs", key_.source(), key_.group(),
           m->acceptingVlanIdValue(), mainCount);
    FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricWithNotifyRoute, mroute: %s/%s, accepting vlan: %s, portVlans: %s",
            key_.source(), key_.group(), m->acceptingVlanIdValue(), mainCount);
  } else if (s.kind == Kind::staticFastdrop) {
    DTRACE(th, 8, "Programming persistent Fastdrop {},{},{} to {} pvs", key_.source(), key_.group(),
           m->acceptingVlanIdValue(), mainCount);
    FLTRACE(MrouteTrace::ring(), 8,
            "doUpdateFabricWithStaticFastdrop, mroute: %s/%s, accepting vlan: %s, portVlans: %s", key_.source(),
            key_.group(), m->acceptingVlanIdValue(), mainCount);
  } else {
    DTRACE(th, 8, "Programming frr Fastdrop on frr vlan: {} for {},{} to {}", raw, key_.source(), key_.group(),
           set ? set->pretty() : std::string("none"));
    FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricWithFrr, mroute: %s/%s, frr vlan: %s, portVlans: %s",
            key_.source(), key_.group(), raw, set ? set->memberCount() : 0u);
  }
  if (s.kind != Kind::notify)
    DTRACE(th, 8, "{} {} in fastdrop collection", raw, m->fastdrop().has(raw) ? "present" : "not present");
  // Checked before programming as well; this guards a direct call on a route out of range.
  if (raw > Bridging::VlanId::max()) {
    sm->drops().drop("route", fmt::format("{} {} VLAN {} out of range", key_.pretty(), s.what, raw));
    return;
  }
  // A notify or persistent fastdrop VLAN without its set is no side route at all.
  std::uint16_t v = raw;
  // Setting v to 0 makes a notify or persistent record count as stale below, so its route is
  // deleted. FRR keeps its value because its own stale rule compares the raw VLAN and looks for
  // the absent set.
  if (v != 0 && !set) {
    DTRACE(th, 8, "{}(): {} vlan {} of {} has no output set: nothing to program", s.routine, s.what, v,
           key_.pretty());
    if (!frr) v = 0;
  }
  auto status = [&]() -> Vorn::Ptr<Routing::Multicast::Fib::Hardware::RouteStatus> {
    auto vrfStatus = sm->mfib() ? sm->mfib()->vrfStatus(sm->vrfName()) : nullptr;
    return vrfStatus ? vrfStatus->route(key_) : nullptr;
  };

  // Records that no longer match go first. FRR records of another VLAN are the main routine's
  // (it may take one over); an FRR VLAN that lost its set loses its route.
  for (auto const &[name, chip] : sm->fabric()->chipColl()) {
    ChipInfo *ci = chipInfo(chip.get());
    ChipInfo::VlanInfo const *rec = ci ? (ci->*s.record)() : nullptr;
    if (!rec) continue;
    // Example: a notify record on VLAN 20 is stale once the route names 30. An FRR record on 20 is
    // stale here only if the route still names 20 but has no set; if it names 30, the loop below
    // replaces the record.
    bool const stale = frr ? (!set && rec->vlan().value() == raw) : rec->vlan().value() != v;
    if (!stale) continue;
    if (s.kind == Kind::notify)
      DTRACE(th, 8, "Deleting existing notify route {} as notify interface does not match {}", rec->vlan(), v);
    else if (s.kind == Kind::staticFastdrop)
      DTRACE(th, 8,
             "Deleting existing persistent fastdrop {} as current persistent fastdrop  interface does not match {}",
             rec->vlan(), v);
    else
      DTRACE(th, 8, "Deleting existing frr fastdrop route {} as the frr output set is gone", rec->vlan());
    // The chip call comes before the record is dropped, because `rec` must not be read after
    // recordDel.
    chip->doDeleteRoute(rec->routeHandle());
    (ci->*s.recordDel)();
    if (auto rs = status()) (rs.get()->*s.statusIs)(Nivo::IntfId());
  }

  std::uint64_t mask = 0;
  if (v != 0 && set) {
    Bridging::VlanId const vlan(v);
    DTRACE(th, 8, "Programming {} on vlan: {} for route {}", s.what, v, key_.pretty());
    std::vector<Vorn::Ptr<ChipInfo>> const infos = chipInfo_;
    for (auto const &ci : infos) {
      SwitchChip *chip = ci->chip().get();
      ZelChip *zc = sm->zelChip(chip->name());
      std::uint32_t const index = chip->index();
      chip->doAllocateMtableOifSet(set);
      Vorn::Ptr<MtableOifSet> const mset = chip->mtableOifSet();
      // A chip that refuses ends the loop, so the mask carries a single bit. Chips done before it
      // keep their routes and records, and the next pass recognises them by VLAN.
      if (!mset) {
        DTRACE(th, 8, "oifSet alloc failed for {} vlan {} chip {}", key_.pretty(), v, chip->name());
        mask = std::uint64_t{1} << index;
        if (zc) zc->lastOifFailureIs(set->memberCount());
        failureCountsIs(counted_ | mask);
        break;
      }
      if (ChipInfo::VlanInfo *rec = (ci.get()->*s.record)()) {
        if (rec->vlan() == vlan) {
          // The route stays; it follows its set when the set changed.
          if (rec->mtableOifSet() != mset) {
            if (frr)
              DTRACE(th, 8, "Frr OifSetIndex is updated {}", static_cast<void const *>(mset.get()));
            else
              DTRACE(th, 8, "{} OifSetIndex is updated {}", s.what, static_cast<void const *>(mset.get()));
            // The active route is pointed to the new set in place, without another allocation or
            // activation.
            chip->doSetMtableOifSet(rec->routeHandle(), mset);
            rec->mtableOifSetIs(mset);
          }
          continue;
        }
        // An FRR route left on another VLAN: replaced, not lost.
        chip->doDeleteRoute(rec->routeHandle());
        (ci.get()->*s.recordDel)();
      }
      DTRACE(th, 8, "{}{}", s.allocating, v);
      chip->doAllocateRoute(key_, Bridging::VlanIdOrNone(v), false, mset, s.fastdrop, m->noRpf(),
                            frr ? Routing::Multicast::Fib::RpaIndex::none() : m->rpaId(), sm->vrfName());
      RouteHandle const h = chip->routeHandle();
      DTRACE(th, 8, "   Route handle: {}", h);
      if (h.isNull()) {
        DTRACE(th, 8, "route alloc failed for {} vlan {} chip {}", key_.pretty(), v, chip->name());
        // Same bit as 1 << (16 + index): for chip 2 this is 0x40000.
        mask = std::uint64_t{0x10000} << index;
        failureCountsIs(counted_ | mask);
        break;
      }
      if (frr) DTRACE(th, 8, "Frr oif program at {}", static_cast<void const *>(mset.get()));
      // The order is set, activation, record. The record is made last, so it always stands for a
      // route that has been activated.
      chip->doSetMtableOifSet(h, mset);
      chip->doActivateRoute(h);
      (ci.get()->*s.recordIs)(vlan, h)->mtableOifSetIs(mset);
    }
    for (auto const &ci : chipInfo_) ci->chip()->releasedIs(true);
  }

  auto rs = status();
  if (mask != 0) {
    DTRACE(th, 8, "{}{:x}", s.failed, mask);
    // reasonIs does nothing further when the mask equals the old reason. The explicit call after
    // it makes sure the route is in the failed collection in that case too.
    reasonIs(mask);
    if (mrouteSm_) mrouteSm_->failedMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
    // The interfaces keep what the status said; the flags show that the route is not complete.
    if (rs) rs->hwFlagsIs(routeStatusHwFlags(reason_ | boundaryReason()));
  } else if (frr && (raw == 0 || !set)) {
    // No FRR route: nothing to report for a VLAN of 0; one without its set shows as none.
    if (raw != 0 && rs) rs->frrIntfIdIs(Nivo::IntfId());
  } else {
    // Also reached when a notify or persistent fastdrop VLAN is not in use. The interface is then
    // empty, and storing it clears the status field.
    Nivo::IntfId intf;
    if (v != 0 && sm->intfVlanIdTable()) intf = sm->intfVlanIdTable()->vlanIdToIntfId(Bridging::VlanId(v));
    if (s.kind == Kind::notify)
      DTRACE(th, 8, "Succeeded in programming notify route: {}", key_.pretty());
    else if (s.kind == Kind::staticFastdrop)
      DTRACE(th, 8, "Succeeded in programming persistent fastdrop route: {} for {}", key_.pretty(), intf);
    else
      DTRACE(th, 8, "Succeeded in programming frr fastdrop route: {},{} for {}", key_.source(), key_.group(), intf);
    if (rs) (rs.get()->*s.statusIs)(intf);
    // Clears the whole reason, not just the bits of this stage. A stage must therefore not run
    // after an earlier one has failed, which is why the callers test the outcome first.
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
  // The persistent fastdrop stage follows only after success, so it cannot clear a notify failure,
  // and only if the reactor still belongs to the same state machine.
  if (s.kind == Kind::notify && mask == 0 && mrouteSm_ == sm) doUpdateFabricWithStaticFastdrop();
}

// Programs one fastdrop VLAN on all chips of the route on behalf of a caller and returns the
// failure mask, 0 for success. It leaves reason_ and counted_ alone, so the caller decides what a
// failure means for the route. A null route or output set throws.
std::uint32_t MrouteSm::ZelMroute::doProgramFastdropRoute(Vorn::PtrConst<Mroute> const &mroute, Bridging::VlanId vlanId,
                                                          Vorn::PtrConst<OifSet> const &oifSet, bool bridgeAction,
                                                          bool fastdrop, Routing::Multicast::Fib::RpaIndex rpaId) {
  if (!mroute) throw Zel::NullArgumentException("MrouteSm::ZelMroute", "doProgramFastdropRoute", "mroute");
  if (!oifSet) throw Zel::NullArgumentException("MrouteSm::ZelMroute", "doProgramFastdropRoute", "oifSet");
  MrouteSm *const sm = mrouteSm_;
  // Without a state machine nothing is programmed, yet the result is the same 0 as for success.
  if (!sm) return 0;
  Vorn::Hold hold(this);
  RouteKey const &key = mroute->key();
  DTRACE(th, 8, "doProgramFastdropRoute, programming fastdrop, vlan: {}, ({},{}), -> {}", vlanId, key.source(),
         key.group(), oifSet->pretty());
  FLTRACE(MrouteTrace::ring(), 8, "doProgramFastdropRoute, mroute: %s/%s, vlanId: %s, portVlans: %s", key.source(),
          key.group(), vlanId, oifSet->memberCount());
  std::uint32_t mask = 0;
  std::vector<Vorn::Ptr<ChipInfo>> const infos = chipInfo_;
  for (auto const &ci : infos) {
    SwitchChip *chip = ci->chip().get();
    ZelChip *zc = sm->zelChip(chip->name());
    std::uint32_t const index = chip->index();
    // The shift below is only defined for an index smaller than the width of the 32-bit mask.
    ZEL_ASSERT(index < 32);
    chip->doAllocateMtableOifSet(oifSet);
    Vorn::Ptr<MtableOifSet> const mset = chip->mtableOifSet();
    if (!mset) {
      DTRACE(th, 8, "oifSet alloc failed for {} vlan {} chip {}", key.pretty(), vlanId, chip->name());
      mask = std::uint32_t{1} << index;
      if (zc) {
        // Raised directly on the chip reactor. These counts are not part of counted_, so
        // failureCountsIs does not take them back.
        zc->oifFailedInc(1);
        zc->lastOifFailureIs(oifSet->memberCount());
      }
      break;
    }
    if (ChipInfo::VlanInfo *rec = ci->fastdrop(vlanId)) {
      // A route already on this VLAN is only repointed, and only when its set really changed.
      if (rec->mtableOifSet() != mset) {
        DTRACE(th, 8, "update oifSetIndex to {}", static_cast<void const *>(mset.get()));
        chip->doSetMtableOifSet(rec->routeHandle(), mset);
        rec->mtableOifSetIs(mset);
      }
      continue;
    }
    DTRACE(th, 8, "Allocating route on vlan {}", vlanId);
    chip->doAllocateRoute(key, Bridging::VlanIdOrNone(vlanId), bridgeAction, mset, fastdrop, false, rpaId,
                          sm->vrfName());
    RouteHandle const h = chip->routeHandle();
    DTRACE(th, 8, "   Route handle: {}", h);
    if (h.isNull()) {
      DTRACE(th, 8, "route alloc failed for {} vlan {} chip {}", key.pretty(), vlanId, chip->name());
      mask = std::uint32_t{0x10000} << index;
      if (zc) zc->routeFailedInc(1);
      break;
    }
    auto rec = ci->fastdropIs(vlanId, h);
    chip->doSetMtableOifSet(h, mset);
    chip->doActivateRoute(h);
    rec->mtableOifSetIs(mset);
  }
  if (mask != 0) {
    DTRACE(th, 6, "failed fastdrop programming, vlan: {}", vlanId);
    // After a failure the VLAN is removed from all chips, including those where it had been
    // programmed before this call.
    for (auto const &ci : infos) {
      if (ChipInfo::VlanInfo const *rec = ci->fastdrop(vlanId)) {
        DTRACE(th, 8, "deleting route {}", rec->routeHandle());
        ci->chip()->doDeleteRoute(rec->routeHandle());
        ci->fastdropDel(vlanId);
      }
    }
  }
  for (auto const &ci : infos) ci->chip()->releasedIs(true);
  return mask;
}

bool MrouteSm::ZelMroute::fastdropProgrammed(Bridging::VlanId vlan) const {
  // The first chip answers for all of them, because a VLAN that fails on one chip is removed from
  // the others as well. Without chip records the answer is false.
  return !chipInfo_.empty() && chipInfo_.front()->fastdrop(vlan);
}

// Gives 0 when the key has no boundary route, so callers can OR the result in without a test.
std::uint64_t MrouteSm::ZelMroute::boundaryReason() const {
  ZelBoundaryMroute const *zb = mrouteSm_ ? mrouteSm_->zelBoundaryMroute(key_) : nullptr;
  return zb ? zb->reason() : 0;
}

// Refreshes the filtered edge output sets after a DF change. Main routes, side routes and the main
// output sets are left as the last full pass made them.
void MrouteSm::ZelMroute::doUpdateFabricForDfChange() {
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->fabric()) return;
  Vorn::PtrConst<Mroute> const held(this->mroute());
  Mroute const *const m = held.get();
  if (!m || !m->oifSet()) return;
  // Of the VLANs only the accepting one is used in this pass, so the others are not checked here.
  if (m->acceptingVlanIdValue() > Bridging::VlanId::max()) return;
  Vorn::Hold hold(this);
  Fabric const &fabric = *sm->fabric();
  std::uint32_t const count = m->oifSet()->memberCount();
  std::uint16_t const accepting = m->acceptingVlanIdValue();
  for (auto const &[name, chip] : fabric.chipColl()) {
    ZelChip *zc = sm->zelChip(name);
    if (!zc) continue;
    // The same predictions as in the main pass, but they end the refresh without recording a
    // failure or moving a counter.
    if (!chip->mtableFree() && zc->lastOifFailure() != 0 && zc->lastOifFailure() <= count) {
      DTRACE(th, 8, "Chip {} failed to allocate an oifset for {} (mtable is full)", name, key_.pretty());
      return;
    }
    ChipInfo const *ci = chipInfo(chip.get());
    if (chip->mtableFree() && !chip->mrouteTcamFree() && !m->noRpf() && accepting != 0 &&
        !(ci && !ci->rpfRouteHandle().isNull())) {
      DTRACE(th, 8, "Chip {} route not programmed to primary OifSet                   for {} (tcam is full)", name,
             key_.pretty());
      return;
    }
  }
  bool const publishFiltered = sm->hwProgrammerPublishVxlanFilteredOifSet() && count != 0;
  bool const needsRoute = accepting != 0 || m->noRpf() || !m->rpaId().isNone();
  bool kick = false;
  std::uint64_t mask = 0;
  std::size_t position = 0;
  for (auto it = fabric.chipColl().begin(); it != fabric.chipColl().end(); ++it, ++position) {
    auto const &[name, chip] = *it;
    ZelChip *zc = sm->zelChip(name);
    if (!zc) continue;
    if (needsRoute && publishFiltered) {
      DTRACE(th, 6, " Filtering for DFness/core port pruning");
      bool blocked = false;
      // With attach true the filtered set is tied to the route at once, since no activation stage
      // follows here.
      bool const failed = doAllocateFilteredEdgeOifSet(position, Vorn::Ptr<ZelMroute>(this), blocked, mask, true);
      // Comes before the outcome is looked at, so the chip is released whether the call succeeded,
      // failed or was blocked.
      chip->releasedIs(true);
      if (blocked) {
        // No failure bit can be pending here, because a failed chip ends the loop before another
        // one is tried.
        sm->retryMrouteIs(ReviewMroute(key_, low32(reason_), Vorn::Ptr<ZelMroute>(this)));
        sm->doKickReview();
        return;
      }
      if (failed) break;
    }
    // The main pass gives the count back when the bit clears; a DF change only asks for a review.
    if (oifAllocFailed(reason_, chip->index())) kick = true;
  }
  if (mask != 0) {
    // A chip without room for the filtered set: the route is failed on it, so the review
    // programs it again and the chip's count is given back once it succeeds.
    reasonIs(reason_ | mask);
    auto vrfStatus = sm->mfib() ? sm->mfib()->vrfStatus(sm->vrfName()) : nullptr;
    if (auto rs = vrfStatus ? vrfStatus->route(key_) : nullptr)
      rs->hwFlagsIs(routeStatusHwFlags(reason_ | boundaryReason()));
  }
  if (kick) sm->doKickReview();
}

// Fastdrop poll times: one entry per interface on whose VLAN the route's first chip has a
// fastdrop route, made when first seen.
void MrouteSm::ZelMroute::doUpdateStatus() {
  // Brings the poll time entries in line with the fastdrop routes: names without a matching route
  // go, new ones start with the current time. It needs an existing status and does not create one.
  DTRACE(th, 8, "doUpdateStatus");
  MrouteSm *const sm = mrouteSm_;
  if (!sm || !sm->mfib()) return;
  auto vrfStatus = sm->mfib()->vrfStatus(sm->vrfName());
  auto rs = vrfStatus ? vrfStatus->route(key_) : nullptr;
  if (!rs) return;
  IntfVlanId::Table const *table = sm->intfVlanIdTable();
  ChipInfo const *first = chipInfo_.empty() ? nullptr : chipInfo_.front().get();
  // The status is shared with the boundary route of the key: its fastdrops count as well.
  ZelBoundaryMroute *const boundary = sm->zelBoundaryMroute(key_);
  std::vector<std::string> gone;
  for (auto const &[name, time] : rs->fastdropLastPollTime()) {
    // Names are turned back into VLANs through the table. Without a table, or for an interface
    // that has lost its VLAN, the entry is dropped.
    auto const vlan = table ? table->intfIdToVlanId(Nivo::IntfId(name)) : Bridging::VlanIdOrNone();
    if (vlan.isNone()) {
      gone.push_back(name);
      continue;
    }
    Bridging::VlanId const v(vlan.value());
    // An entry goes only when neither this route nor the boundary route has a fastdrop on the
    // VLAN.
    if (!(first && first->fastdrop(v)) && !(boundary && boundary->fastdropProgrammed(v))) gone.push_back(name);
  }
  for (auto const &name : gone) rs->fastdropLastPollTimeDel(name);
  if (first && table) {
    for (auto const &[vlan, info] : first->fastdrop()) {
      Nivo::IntfId const intf = table->vlanIdToIntfId(vlan);
      if (intf.isEmpty()) continue;
      std::string const name = intf.stringValue();
      // An existing time is kept, so running this again after each pass does not reset it.
      if (!rs->fastdropLastPollTimeHas(name)) rs->fastdropLastPollTimeIs(name, Zel::System::currentTime());
    }
  }
  if (boundary) boundary->doUpdateStatus();
}

// The route leaves every chip and every record of the programmer. The reactor's own records are
// emptied as well: a chip may hand a deleted handle to another route, so none is deleted or
// reused twice.
void MrouteSm::ZelMroute::handleDel() {
  // Can run after the notifier is cleared, as it needs only the key and the records. A second run
  // finds chipInfo_ empty and sends the chips no further deletes.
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
  // Must come before the state machine's collections are cleaned: it gives back the counts this
  // route still has on the chips, which nobody else would return.
  failureCountsIs(0);
  // Read before reason_ is cleared below; it decides at the end whether this withdrawal freed any
  // room.
  bool const programmed = (reason_ & (oifFailureBits | routeFailureBits | invalidRouteBit)) == 0;
  chipInfo_.clear();
  reason_ = 0;
  oifSet_ = nullptr;
  acceptingVlanId_ = Bridging::VlanIdOrNone();
  rpaId_ = Routing::Multicast::Fib::RpaIndex();

  auto mfib = sm->mfib() ? sm->mfib()->vrfStatus(sm->vrfName()) : nullptr;
  // The VRF status has to outlive the routes programmed in it. The route's own status is fetched
  // before the cleanup call, so it can still be tested afterwards.
  ZEL_ASSERT(mfib);
  auto const status = mfib->route(key_);
  sm->cleanupMfibHwStatus(key_);
  DTRACE(th, 8, "handleDel: Failed Mroutes {}, Retry Mroutes {}", sm->failedMrouteCount(), sm->retryMrouteCount());
  // handleDel sets reason_ directly and so bypasses handleReason; the entry in the failed
  // collection has to be removed here by hand.
  if (sm->failedMrouteCount() != 0 && sm->failedMrouteHas(key_)) sm->failedMrouteDel(key_);
  if (sm->retryMrouteCount() != 0 && sm->retryMrouteHas(key_)) sm->retryMrouteDel(key_);
  if (key_.kind() == RouteKeyType::mcastGroup) sm->deleteMcastGroupStatus(key_);
  // Room a programmed route freed may serve a failed one. (The status's flags may also carry a
  // boundary route's failures: the route's own mask decides.)
  if (status && programmed && sm->failedMrouteCount() != 0) sm->doKickReview();
}

void MrouteSm::ZelMroute::handleZombieChange(bool zombie) {
  // Becoming a zombie withdraws the route from the chips, while leaving that state programs it
  // from scratch if there still is a route.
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
  // Returns true only if the chip had no room, with the bit set in `mask`. Interfaces that are not
  // ready are reported through `blocked` with a false result, so a caller has to test both. The
  // state machine, its fabric, the route and its output set must all exist.
  DTRACE(th, 8, "doAllocateFilteredEdgeOifSet");
  MrouteSm *const sm = mroute->mrouteSm();
  Mroute const *const m = mroute->mroute();
  auto const &chips = sm->fabric()->chipColl();
  ZEL_ASSERT(position < chips.size());
  SwitchChip &chip = *std::next(chips.begin(), static_cast<std::ptrdiff_t>(position))->second;
  auto const &key = mroute->key();
  Bridging::VlanIdOrNone const accepting(m->acceptingVlanIdValue());
  Vorn::PtrConst<OifSet> const filtered = m->oifSet()->getFilteredEdgeOifSet();
  // Nothing to filter for this route. The chip's old filtered set is cleared, and with attach the
  // remap is taken off by passing a null set.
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
  // The allocation writes its result into the same slot that holds the main output set. The main
  // set is kept aside, the result is moved to the filtered slot and the main set is put back;
  // otherwise the main route would be programmed with the filtered set.
  Vorn::Ptr<MtableOifSet> const kept = chip.mtableOifSet();
  MrouteFailureReason const r = chip.doAllocateMtableOifSet(filtered);
  chip.filteredMtableOifSetIs(chip.mtableOifSet());
  chip.mtableOifSetIs(kept);
  // Tested only after the slots are in order again, so the chip is consistent on this way out too.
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
  // As in the main pass, the size threshold is noted only if the route had not already failed on
  // this chip.
  if (!oifAllocFailed(mroute->reason(), index))
    if (auto *zc = sm->zelChip(chip.name())) zc->lastOifFailureIs(filtered->memberCount());
  // Adds the new bit to what is counted now, so bits of other chips counted earlier stay as they
  // are.
  mroute->failureCountsIs(mroute->counted_ | mask);
  return true;
}

}  // namespace Fanorel
