/*
 * Programs the per-VLAN fastdrops of one boundary route into the chips its MrouteSm watches, and
 * mirrors the outcome in the route's hardware status. Changes of the boundary route, binding and
 * retries all lead to one pass per VLAN, which first allocates on the chips and activates only
 * once each of them has succeeded. Chip records hold what is programmed, and a failure mask per
 * VLAN holds what is not; together they decide what a retry or teardown touches. The mask also
 * drives the failure counters on the chip reactors. The route status is shared with an ordinary
 * route of the same key, so it is trimmed or deleted only after asking that route's reactor.
 */
#include "programmer/ZelBoundaryMroute.h"

#include <fmt/format.h>

#include <ostream>

#include "programmer/MrouteTrace.h"
#include "programmer/ZelMroute.h"
#include "trace/BlockTimer.h"
#include "zel/Exception.h"
#include "zel/System.h"

namespace Fanorel {

namespace {

auto *const th = MrouteTrace::debug();

using HwRouteStatus = Routing::Multicast::Fib::Hardware::RouteStatus;

}  // namespace

// ---- ChipInfo and RouteHandleSaver

MrouteSm::ZelBoundaryMroute::ChipInfo::FastdropInfo *MrouteSm::ZelBoundaryMroute::ChipInfo::fastdrop(
    Bridging::VlanId vlan) const {
  auto const *v = fastdrop_.find(vlan);
  return v ? v->get() : nullptr;
}

Vorn::Ptr<MrouteSm::ZelBoundaryMroute::ChipInfo::FastdropInfo> MrouteSm::ZelBoundaryMroute::ChipInfo::fastdropIs(
    Bridging::VlanId vlan, RouteHandle routeHandle) {
  // Asking again with the same handle returns the existing record. A different handle throws,
  // because a record's handle is fixed for its life: the old record has to go through fastdropDel
  // first.
  if (auto const *cur = fastdrop_.find(vlan)) {
    if ((*cur)->routeHandle() != routeHandle)
      throw Zel::ReinstantiationException("ZelBoundaryMroute::ChipInfo", "fastdrop", "routeHandle");
    return *cur;
  }
  auto info = Vorn::make<FastdropInfo>(vlan, routeHandle);
  fastdrop_.put(vlan, info);
  return info;
}

Vorn::Ptr<MrouteSm::ZelBoundaryMroute::ChipInfo::FastdropInfo> MrouteSm::ZelBoundaryMroute::ChipInfo::fastdropDel(
    Bridging::VlanId vlan) {
  // Only the record goes here, with its hold on the output set; the caller deletes the route on
  // the chip beforehand.
  Vorn::Ptr<FastdropInfo> old;
  fastdrop_.take(vlan, &old);
  return old;
}




// ---- the reactor

MrouteSm::ZelBoundaryMroute::ZelBoundaryMroute(MrouteSm *mrouteSm, Vorn::PtrConst<BoundaryMroute> const &boundaryMroute)
    : Zel::NotifieeConst(boundaryMroute.get()), mrouteSm_(mrouteSm) {}

MrouteSm::ZelBoundaryMroute::~ZelBoundaryMroute() {
  notificationActiveIs(false);
  // Its fastdrops leave the chips before the reactor goes.
  if (!isZombie()) zelDoZombieReactors(true);
}

std::string MrouteSm::ZelBoundaryMroute::prefix() const {
  RouteKey const k = key();
  return fmt::format("MrouteSm({})::BoundaryMroute({},{})::", vrfName(), k.sourceAddr(), k.groupAddr());
}

std::ostream &operator<<(std::ostream &os, MrouteSm::ZelBoundaryMroute const &zb) { return os << zb.prefix(); }

Vorn::Ptr<Routing::Multicast::Fib::Hardware::VrfStatus> MrouteSm::ZelBoundaryMroute::vrfStatus() const {
  if (!mrouteSm_ || !mrouteSm_->mfib()) return nullptr;
  return mrouteSm_->mfib()->vrfStatus(mrouteSm_->vrfName());
}

void MrouteSm::ZelBoundaryMroute::reasonIs(std::uint32_t r) {
  if (r == reason_) return;
  reason_ = r;
  handleReason();
}

void MrouteSm::ZelBoundaryMroute::handleReason() { DTRACE(th, 4, "{}handleReason", prefix()); }

// Zero means the VLAN has no recorded failure; vlanReasonIs never stores a zero mask.
std::uint32_t MrouteSm::ZelBoundaryMroute::vlanReason(Bridging::VlanId vlan) const {
  auto const *r = vlanReason_.find(vlan);
  return r ? *r : 0;
}

MrouteSm::ZelBoundaryMroute::ChipInfo *MrouteSm::ZelBoundaryMroute::chipInfo(SwitchChip const *chip) const {
  // Matching is by chip object, not by name, so a chip that replaced another under the same name
  // does not pick up the old one's handles.
  for (auto const &ci : chipInfo_)
    if (ci->chip().get() == chip) return ci.get();
  return nullptr;
}

Vorn::Ptr<MrouteSm::ZelBoundaryMroute::ChipInfo> MrouteSm::ZelBoundaryMroute::chipInfoIs(
    Vorn::Ptr<SwitchChip> const &chip) {
  if (!chip) throw Zel::NullArgumentException("ZelBoundaryMroute", "chipInfo", "chip");
  if (auto *ci = chipInfo(chip.get())) return Vorn::Ptr<ChipInfo>(ci);
  auto ci = Vorn::make<ChipInfo>(chip);
  chipInfo_.push_back(ci);
  return ci;
}

bool MrouteSm::ZelBoundaryMroute::fastdropProgrammed(Bridging::VlanId vlan) const {
  // The first chip record answers for all of them: a successful pass records the VLAN on each of
  // its chips, and a failed one adds it to none.
  return !chipInfo_.empty() && chipInfo_.front()->fastdrop(vlan);
}

std::vector<Bridging::VlanId> MrouteSm::ZelBoundaryMroute::knownVlans() const {
  // Programmed and failed VLANs are merged, each listed once. The result is a copy, so callers can
  // delete fastdrops and clear masks while they walk it.
  Zel::OrderedSet<Bridging::VlanId> vlans;
  for (auto const &ci : chipInfo_)
    for (auto const &[vlan, info] : ci->fastdrop()) vlans.insert(vlan);
  for (auto const &[vlan, mask] : vlanReason_) vlans.insert(vlan);
  return std::vector<Bridging::VlanId>(vlans.begin(), vlans.end());
}

// Chip entries of chips that left the fabric, or were replaced in it under their name, are dropped
// without chip calls: the programmer no longer drives those chip objects.
void MrouteSm::ZelBoundaryMroute::pruneStaleChips() {
  Fabric const *f = fabric();
  for (auto it = chipInfo_.begin(); it != chipInfo_.end();) {
    // The lookup goes by name and the comparison by object, which catches a replaced chip. Without
    // a fabric every record is dropped.
    SwitchChip const *chip = (*it)->chip().get();
    if (!f || f->chip(chip->name()).get() != chip)
      it = chipInfo_.erase(it);
    else
      ++it;
  }
}

// Replaces the VLAN's failure mask and moves the chip counters by the difference. The low 16 bits
// mark chips that refused the output set, the high 16 bits chips that refused the route. For the
// chip with index 2, going from 0x4 to 0x40000 takes one off oifFailed and adds one to
// routeFailed. A retry that fails the same way changes no counter, so one VLAN is not counted
// twice.
void MrouteSm::ZelBoundaryMroute::vlanReasonIs(Bridging::VlanId vlan, std::uint32_t mask, std::uint32_t memberCount) {
  std::uint32_t const old = vlanReason(vlan);
  if (old != mask && mrouteSm_) {
    for (auto const &[name, zc] : mrouteSm_->zelChipColl()) {
      std::uint32_t const index = zc->chip()->index();
      bool const oifWas = oifAllocFailed(old, index), oifNow = oifAllocFailed(mask, index);
      bool const routeWas = routeAllocFailed(old, index), routeNow = routeAllocFailed(mask, index);
      if (oifNow && !oifWas) {
        zc->oifFailedInc(1);
        zc->lastOifFailureIs(memberCount);
      } else if (oifWas && !oifNow) {
        zc->oifFailedDec(1);
      }
      if (routeNow && !routeWas)
        zc->routeFailedInc(1);
      else if (routeWas && !routeNow)
        zc->routeFailedDec(1);
    }
  }
  // A zero mask is erased rather than stored: knownVlans and doRetryFailed take an entry's
  // presence to mean a failure.
  if (mask)
    vlanReason_.put(vlan, mask);
  else
    vlanReason_.erase(vlan);
  // The overall reason is rebuilt from the remaining VLANs, since two of them may share a bit.
  // With 0x1 on one VLAN and 0x20000 on another it is 0x20001; clearing the first leaves 0x20000.
  std::uint32_t all = 0;
  for (auto const &[v, m] : vlanReason_) all |= m;
  reasonIs(all);
}

void MrouteSm::ZelBoundaryMroute::writeHwFlags(HwRouteStatus &rs) const {
  // The mask is widened to 64 bits because the ordinary route's mask, merged in below, has more
  // than 32.
  std::uint64_t mask = reason_;
  // An ordinary route of the same key shares the status: its failures show as well.
  if (auto *zm = mrouteSm_ ? mrouteSm_->zelMroute(key()) : nullptr) mask |= zm->reason();
  rs.hwFlagsIs(routeStatusHwFlags(mask));
}

void MrouteSm::ZelBoundaryMroute::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie() || !mrouteSm_) return;
  if (attr != BoundaryMroute::attrFastdrop_ || !change.keyIs<std::uint16_t>()) return;
  // The raw number is checked before a VlanId is built from it.
  std::uint16_t const raw = change.key<std::uint16_t>();
  // The boundary route may have been written by another process.
  if (raw < Bridging::VlanId::min() || raw > Bridging::VlanId::max()) {
    mrouteSm_->drops().drop("boundary fastdrop",
                            fmt::format("{} fastdrop VLAN {} out of range", key().pretty(), raw));
    return;
  }
  handleBoundaryFastdrop(Bridging::VlanId(raw));
}

void MrouteSm::ZelBoundaryMroute::postRepoint() {
  if (isZombie() || !boundaryMroute()) return;
  doUpdateFabricAll();
}

void MrouteSm::ZelBoundaryMroute::handleZombieChange(bool zombie) {
  if (zombie)
    handleDel();
  else if (boundaryMroute())
    doUpdateFabricAll();  // revived: its fastdrops were deleted on the way in
}

void MrouteSm::ZelBoundaryMroute::handleBoundaryFastdrop(Bridging::VlanId vlan) {
  DTRACE(th, 4, "{}handleBoundaryFastdrop", prefix());
  BoundaryMroute const *b = boundaryMroute();
  if (!b || !mrouteSm_) return;
  // Keeps this reactor alive until the end of the method, even if a call below drops the last
  // other reference to it.
  Vorn::Hold hold(this);
  // What the boundary route holds now decides, not the kind of change, so several quick changes of
  // one VLAN still end in its latest state.
  if (b->fastdrop(vlan))
    doUpdateFabricBoundaryFastdrop(vlan);
  else
    doDelBoundaryFastdrop(vlan);
  doUpdateStatus();
}

void MrouteSm::ZelBoundaryMroute::doUpdateFabricAll() {
  BoundaryMroute const *b = boundaryMroute();
  if (!b || !mrouteSm_) return;
  Vorn::Hold hold(this);
  Vorn::PtrConst<BoundaryMroute> const held(b);
  // Unlisted VLANs go first, so that the chip space they free is there for the ones programmed
  // below.
  for (auto const vlan : knownVlans())
    if (!b->fastdrop(vlan)) doDelBoundaryFastdrop(vlan);
  // The VLANs are copied out first, so programming does not run inside a walk over the boundary
  // route's own collection.
  std::vector<Bridging::VlanId> listed;
  for (auto const &[raw, set] : b->fastdrop()) {
    if (raw < Bridging::VlanId::min() || raw > Bridging::VlanId::max()) {
      mrouteSm_->drops().drop("boundary fastdrop",
                              fmt::format("{} fastdrop VLAN {} out of range", key().pretty(), raw));
      continue;
    }
    if (set) listed.push_back(Bridging::VlanId(raw));
  }
  for (auto const vlan : listed) {
    // The programmer is looked up again on each turn, and the walk ends once it has been taken
    // away.
    if (!mrouteSm_) return;
    doUpdateFabricBoundaryFastdrop(vlan);
  }
  doUpdateStatus();
}

// Tries the failed VLANs again and returns true when no failure is left, also when there was none
// to begin with. It stops at the first VLAN that fails again: with three failed VLANs of which the
// first now succeeds and the second does not, the third is not tried and the result is false.
bool MrouteSm::ZelBoundaryMroute::doRetryFailed() {
  BoundaryMroute const *b = boundaryMroute();
  if (!b || !mrouteSm_ || vlanReason_.empty()) return true;
  Vorn::Hold hold(this);
  // Copied because each pass below rewrites vlanReason_.
  std::vector<Bridging::VlanId> failed;
  for (auto const &[vlan, mask] : vlanReason_) failed.push_back(vlan);
  bool ok = true;
  for (auto const vlan : failed) {
    if (b->fastdrop(vlan))
      doUpdateFabricBoundaryFastdrop(vlan);
    else
      doDelBoundaryFastdrop(vlan);
    if (vlanReason(vlan) != 0) {
      ok = false;
      break;  // the chips are still short: the next kick goes on
    }
  }
  doUpdateStatus();
  return ok;
}

// One all-or-nothing pass for a VLAN: allocate the output set on every chip, allocate routes where
// the VLAN has none, then activate, or undo the new routes if any chip refused. The failure mask
// and the route status are written in both cases. Nothing happens when the VLAN has no set;
// removal is doDelBoundaryFastdrop's work.
void MrouteSm::ZelBoundaryMroute::doUpdateFabricBoundaryFastdrop(Bridging::VlanId vlan) {
  Flitlog::BlockTimer blockTimer(MrouteTrace::ring(), "doUpdateFabricBoundaryFastdrop");
  DTRACE(th, 4, "{}doUpdateFabricBoundaryFastdrop", prefix());
  MrouteSm *const sm = mrouteSm_;
  BoundaryMroute const *b = boundaryMroute();
  if (!sm || !b || !sm->fabric()) return;
  Vorn::PtrConst<OifSet> const set = b->fastdrop(vlan);
  if (!set) return;
  Vorn::Hold hold(this);
  RouteKey const k = b->key();
  std::uint32_t const count = set->memberCount();
  FLTRACE(MrouteTrace::ring(), 8, "doUpdateFabricBoundaryFastdrop, boundary (%s, %s), pvs: %s", k.sourceAddr(),
          k.groupAddr(), count);
  DTRACE(th, 6, "Programming boundary fastdrop {}, pvs: {}", k.pretty(), count);
  // Stale records go before any lookup, so the pass works only with records of chips now in the
  // fabric.
  pruneStaleChips();
  Fabric const &fab = *sm->fabric();
  // Only chips with a ZelChip take part, as the failure counters live there. The copied pointers
  // keep the chips alive through the pass.
  std::vector<Vorn::Ptr<SwitchChip>> chips;
  for (auto const &[name, chip] : fab.chipColl())
    if (sm->zelChip(name)) chips.push_back(chip);

  std::uint32_t fail = 0;
  // Output sets, on every chip before any route changes: a chip without room leaves every chip
  // with the fastdrop it had.
  for (auto const &chip : chips) {
    DTRACE(th, 6, "Allocating mtableOifSet on chip: {}", chip->name());
    // The chip keeps the result itself, to be read through mtableOifSet until releasedIs near the
    // end of the pass.
    chip->doAllocateMtableOifSet(set);
    if (!chip->mtableOifSet()) {
      DTRACE(th, 8, "Chip {} failed to allocate oifset for {}, {}", chip->name(), k.source(), k.group());
      // The pass stops at the first refusal, so the mask carries a single bit. Index 3 gives 0x8
      // here and 0x80000 for a refused route; indexes up to 15 keep the two halves apart.
      fail = std::uint32_t{1} << chip->index();
      break;
    }
  }

  // Routes: a chip that has this VLAN's fastdrop keeps its handle (the drop stays in force while
  // its set is swapped); the others get a new one.
  RouteHandleSaver saver;
  if (fail == 0) {
    for (auto const &chip : chips) {
      ChipInfo *ci = chipInfo(chip.get());
      if (ChipInfo::FastdropInfo const *cur = ci ? ci->fastdrop(vlan) : nullptr) {
        DTRACE(th, 6, "Chip {}, route handle is {}", chip->name(), cur->routeHandle());
        continue;
      }
      DTRACE(th, 6, "Allocating fastdrop route on chip {} vlan {}", chip->name(), vlan);
      chip->doAllocateRoute(k, Bridging::VlanIdOrNone(vlan), false, chip->mtableOifSet(), true, false,
                            Routing::Multicast::Fib::RpaIndex::none(), sm->vrfName());
      RouteHandle const h = chip->routeHandle();
      DTRACE(th, 6, "Chip {}, route handle is {}", chip->name(), h);
      if (h.isNull()) {
        DTRACE(th, 8, "Chip {} failed to allocate route {}", chip->name(), k.pretty());
        fail = std::uint32_t{0x10000} << chip->index();
        break;
      }
      // The chip record may be created here and stays, without this VLAN, if a later chip refuses.
      saver.routeHandleIs(chipInfoIs(chip).get(), h);
    }
  }
  DTRACE(th, 4, "Programming fastdrop for boundary {}, vlan {}", k.pretty(), vlan);

  if (fail == 0) {
    // Activation: new routes get their set and start dropping; kept routes move to the new set.
    for (auto const &chip : chips) {
      // The record exists for each chip by now: either it already held this VLAN or the allocation
      // loop created it.
      ChipInfo *ci = chipInfo(chip.get());
      Vorn::Ptr<MtableOifSet> const mset = chip->mtableOifSet();
      if (ChipInfo::FastdropInfo *cur = ci->fastdrop(vlan)) {
        // The chip's route moves before the record does: the record's reference keeps the old set
        // in the chip until the route has left it.
        chip->doSetMtableOifSet(cur->routeHandle(), mset);
        cur->mtableOifSetIs(mset);
        continue;
      }
      RouteHandle const h = saver.routeHandleDel(ci);
      DTRACE(th, 6, "Activating route handle {}, chip {}", h, chip->name());
      auto info = ci->fastdropIs(vlan, h);
      info->mtableOifSetIs(mset);
      // The set is attached before activation, so the new route does not become active without
      // one.
      chip->doSetMtableOifSet(h, mset);
      chip->doActivateRoute(h);
    }
  } else {
    // Only what this pass allocated goes; every fastdrop programmed before stays.
    for (auto const &[ci, h] : saver.routeHandleColl()) {
      DTRACE(th, 6, "Cleaning up rh: {}", h);
      ci->chip()->doDeleteRoute(h);
    }
  }
  // Every chip asked for a set lets its result go, also one without an entry of this reactor.
  for (auto const &chip : chips) chip->releasedIs(true);

  DTRACE(th, 6, "Failed is {:x}", fail);
  // A successful pass hands over 0, which clears an earlier failure of this VLAN. The member count
  // becomes the chip's lastOifFailure if its set was newly refused.
  vlanReasonIs(vlan, fail, count);

  // The chips are programmed either way; only the shared status is left to the successor.
  if (sm->successorHoldsStatus(k)) return;
  auto vs = vrfStatus();
  if (!vs) return;
  auto rs = vs->route(k);
  if (!rs) {
    // The status is created after a failed pass too, so that its hardware flags can show the
    // failure. The poll time starts at the present; for a status that already exists,
    // doUpdateStatus adds a missing one.
    rs = vs->routeIs(k);
    Nivo::IntfId const intf =
        sm->intfVlanIdTable() ? sm->intfVlanIdTable()->vlanIdToIntfId(vlan) : Nivo::IntfId();
    if (!intf.isEmpty()) rs->fastdropLastPollTimeIs(intf.stringValue(), Zel::System::currentTime());
  }
  writeHwFlags(*rs);
}

void MrouteSm::ZelBoundaryMroute::doDelBoundaryFastdrop(Bridging::VlanId vlan) {
  DTRACE(th, 4, "{}doDelBoundaryFastdrop", prefix());
  MrouteSm *const sm = mrouteSm_;
  if (!sm) return;
  Vorn::Hold hold(this);
  for (auto const &ci : chipInfo_) {
    if (ChipInfo::FastdropInfo const *info = ci->fastdrop(vlan)) {
      DTRACE(th, 6, "Deleting existing fastdrop on chip {} vlan {}", ci->chip()->name(), vlan);
      // The route leaves the chip while the record still holds its output set. The record must go
      // second, as info points into it.
      ci->chip()->doDeleteRoute(info->routeHandle());
      ci->fastdropDel(vlan);
    }
  }
  // The VLAN's own failures are given back.
  vlanReasonIs(vlan, 0, 0);

  RouteKey const k = key();
  if (sm->successorHoldsStatus(k)) return;
  auto vs = vrfStatus();
  auto rs = vs ? vs->route(k) : nullptr;
  if (!rs) return;
  Nivo::IntfId const intf = sm->intfVlanIdTable() ? sm->intfVlanIdTable()->vlanIdToIntfId(vlan) : Nivo::IntfId();
  ZelMroute const *zm = sm->zelMroute(k);
  // A fastdrop of the ordinary route on the same VLAN keeps the entry.
  if (!intf.isEmpty() && !(zm && zm->fastdropProgrammed(vlan))) rs->fastdropLastPollTimeDel(intf.stringValue());
  // The status goes with the last poll time, unless the ordinary route, another programmed VLAN
  // (one without an interface has no entry) or a recorded failure still needs it.
  if (rs->fastdropLastPollTimeCount() == 0 && !zm && knownVlans().empty())
    vs->routeDel(k);
  else
    writeHwFlags(*rs);
}

// Brings the poll times in line with what is programmed: entries without a fastdrop behind them
// go, and missing ones are added. It never creates a status.
void MrouteSm::ZelBoundaryMroute::doUpdateStatus() {
  DTRACE(th, 4, "{}doUpdateStatus", prefix());
  MrouteSm *const sm = mrouteSm_;
  if (!sm) return;
  RouteKey const k = key();
  if (sm->successorHoldsStatus(k)) return;
  auto vs = vrfStatus();
  auto rs = vs ? vs->route(k) : nullptr;
  if (!rs) {
    DTRACE(th, 4, "No route status in mfib hardware status");
    return;
  }
  IntfVlanId::Table const *table = sm->intfVlanIdTable();
  ZelMroute const *zm = sm->zelMroute(k);
  // Names are gathered first because deleting would change the collection being walked.
  std::vector<std::string> gone;
  for (auto const &[name, time] : rs->fastdropLastPollTime()) {
    // An interface that maps to no VLAN loses its entry; without a VLAN table that applies to all
    // of them.
    auto const vlan = table ? table->intfIdToVlanId(Nivo::IntfId(name)) : Bridging::VlanIdOrNone();
    if (vlan.isNone()) {
      gone.push_back(name);
      continue;
    }
    Bridging::VlanId const v(vlan.value());
    // The status is shared with the ordinary route of the key: its fastdrops count as well.
    if (!fastdropProgrammed(v) && !(zm && zm->fastdropProgrammed(v))) gone.push_back(name);
  }
  for (auto const &name : gone) rs->fastdropLastPollTimeDel(name);
  if (chipInfo_.empty() || !table) return;
  for (auto const &[vlan, info] : chipInfo_.front()->fastdrop()) {
    Nivo::IntfId const intf = table->vlanIdToIntfId(vlan);
    if (intf.isEmpty()) continue;
    std::string const name = intf.stringValue();
    // An existing time stays untouched, so repeated updates do not make a fastdrop look freshly
    // polled.
    if (rs->fastdropLastPollTimeHas(name)) continue;
    DTRACE(th, 6, "Updating fastdropLastPollTime, intf {}", intf);
    rs->fastdropLastPollTimeIs(name, Zel::System::currentTime());
  }
}

void MrouteSm::ZelBoundaryMroute::handleDel() {
  DTRACE(th, 4, "{}handleDel", prefix());
  if (!mrouteSm_) return;
  Vorn::Hold hold(this);
  // Every VLAN programmed or failed, listed or not: what was programmed while notifications were
  // off goes as well.
  for (auto const vlan : knownVlans()) doDelBoundaryFastdrop(vlan);
  // The records go last, because the deletions above take the route handles from them.
  chipInfo_.clear();
}

}  // namespace Fanorel
