/*
 * Turns a boundary route's VLAN list into fastdrop routes on the chips and keeps the record needed
 * to remove them again. Table changes, re-targeting, revival and the review's retry all end in the
 * same two steps, programming one VLAN or deleting one VLAN. Two collections carry the state
 * between calls: chipInfo_ holds the route handles per chip and VLAN, and vlanReason_ holds the
 * failures of each VLAN. Both steps settle the failure mask and the chip counters first and touch
 * the shared route status last, so the status is written from current masks.
 */
#include "programmer/sync/ZelBoundaryMroute.h"

#include <fmt/format.h>

#include <ostream>

#include "programmer/common/ChipPass.h"
#include "programmer/common/MrouteTrace.h"
#include "programmer/sync/ZelMroute.h"
#include "trace/BlockTimer.h"
#include "zel/Exception.h"
#include "zel/System.h"

namespace Fanorel {

namespace {

auto *const th = MrouteTrace::debug();

using HwRouteStatus = Routing::Multicast::Fib::Hardware::RouteStatus;

}  // namespace

// ---- ChipInfo

MrouteSm::ZelBoundaryMroute::ChipInfo::FastdropInfo *MrouteSm::ZelBoundaryMroute::ChipInfo::fastdrop(
    Bridging::VlanId vlan) const {
  auto const *v = fastdrop_.find(vlan);
  return v ? v->get() : nullptr;
}

Vorn::Ptr<MrouteSm::ZelBoundaryMroute::ChipInfo::FastdropInfo> MrouteSm::ZelBoundaryMroute::ChipInfo::fastdropIs(
    Bridging::VlanId vlan, RouteHandle routeHandle) {
  // Recording the same handle twice is harmless. A different one is refused, because overwriting
  // it would lose the handle needed to delete the first route from the chip.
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
  // Only the record goes here. The caller deletes the route from the chip beforehand, while the
  // handle is still known.
  Vorn::Ptr<FastdropInfo> old;
  fastdrop_.take(vlan, &old);
  return old;
}

// ---- the reactor

MrouteSm::ZelBoundaryMroute::ZelBoundaryMroute(MrouteSm *mrouteSm, Vorn::PtrConst<BoundaryMroute> const &boundaryMroute)
    : Zel::NotifieeConst(boundaryMroute.get()), mrouteSm_(mrouteSm) {}

MrouteSm::ZelBoundaryMroute::~ZelBoundaryMroute() {
  // Off before the fastdrops are deleted, so that no table change can program one again during the
  // removal.
  notificationActiveIs(false);
  // Its fastdrops leave the chips before the reactor goes.
  if (!isZombie()) zelDoZombieReactors(true);
}

std::string MrouteSm::ZelBoundaryMroute::prefix() const {
  // key() yields the zero key when no boundary route is bound, so the prefix can also be built for
  // traces then.
  RouteKey const k = key();
  return fmt::format("MrouteSm({})::BoundaryMroute({},{})::", vrfName(), k.sourceAddr(), k.groupAddr());
}

std::ostream &operator<<(std::ostream &os, MrouteSm::ZelBoundaryMroute const &zb) { return os << zb.prefix(); }

void MrouteSm::ZelBoundaryMroute::reasonIs(std::uint32_t r) {
  if (r == reason_) return;
  reason_ = r;
  handleReason();
}

void MrouteSm::ZelBoundaryMroute::handleReason() { DTRACE(th, 4, "{}handleReason", prefix()); }

std::uint32_t MrouteSm::ZelBoundaryMroute::vlanReason(Bridging::VlanId vlan) const {
  auto const *r = vlanReason_.find(vlan);
  return r ? *r : 0;
}

MrouteSm::ZelBoundaryMroute::ChipInfo *MrouteSm::ZelBoundaryMroute::chipInfo(SwitchChip const *chip) const {
  // Entries are matched by chip object, not by name, so a chip that replaced another under the
  // same name does not inherit the old one's handles.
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
  return !chipInfo_.empty() && chipInfo_.front()->fastdrop(vlan);
}

std::vector<Bridging::VlanId> MrouteSm::ZelBoundaryMroute::knownVlans() const {
  // The set merges both sources, so a VLAN with handles on several chips, or with handles and a
  // failure, appears once. The result is a copy, which lets callers delete VLANs while they walk
  // it.
  Zel::OrderedSet<Bridging::VlanId> vlans;
  for (auto const &ci : chipInfo_)
    for (auto const &[vlan, info] : ci->fastdrop()) vlans.insert(vlan);
  for (auto const &[vlan, mask] : vlanReason_) vlans.insert(vlan);
  return std::vector<Bridging::VlanId>(vlans.begin(), vlans.end());
}

// Chip entries of chips that left the fabric, or were replaced in it under their name, are dropped
// without chip calls: the programmer no longer drives those chip objects.
void MrouteSm::ZelBoundaryMroute::pruneStaleChips() {
  for (auto it = chipInfo_.begin(); it != chipInfo_.end();) {
    if (!mrouteSm_ || !mrouteSm_->programmedChip((*it)->chip().get()))
      it = chipInfo_.erase(it);
    else
      ++it;
  }
}

void MrouteSm::ZelBoundaryMroute::vlanReasonIs(Bridging::VlanId vlan, std::uint32_t mask, std::uint32_t memberCount) {
  std::uint32_t const old = vlanReason(vlan);
  // Chip counters move only on a bit's transition, so repeating the same failure does not count it
  // twice. For example, going from 0x00000002 to 0x00010000 lowers oifFailed on the chip of index
  // 1 and raises routeFailed on the chip of index 0.
  if (old != mask && mrouteSm_) {
    for (auto const &pc : mrouteSm_->programmedChips()) {
      ZelChip *zc = pc.zelChip;
      std::uint32_t const index = pc.index;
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
  // Zero masks are not stored: an entry in vlanReason_ means that the VLAN failed, which
  // doRetryFailed and knownVlans rely on.
  if (mask)
    vlanReason_.put(vlan, mask);
  else
    vlanReason_.erase(vlan);
  // The overall reason is rebuilt from every VLAN instead of clearing bits in it, since another
  // VLAN may still have the same failure on the same chip.
  std::uint32_t all = 0;
  for (auto const &[v, m] : vlanReason_) all |= m;
  reasonIs(all);
}

void MrouteSm::ZelBoundaryMroute::chipCountsDel(std::uint32_t index) {
  // The affected VLANs are collected first because the second loop changes vlanReason_. For index
  // 2, bits 2 and 18 are removed, so a mask of 0x00040000 becomes 0 and its entry is erased. No
  // chip counter is lowered here.
  std::vector<Bridging::VlanId> cleared;
  for (auto const &[vlan, mask] : vlanReason_)
    if ((mask & chipBits(index)) != 0) cleared.push_back(vlan);
  if (cleared.empty()) return;
  for (auto const vlan : cleared) {
    std::uint32_t const left = vlanReason(vlan) & ~static_cast<std::uint32_t>(chipBits(index));
    if (left)
      vlanReason_.put(vlan, left);
    else
      vlanReason_.erase(vlan);
  }
  std::uint32_t all = 0;
  for (auto const &[v, m] : vlanReason_) all |= m;
  reasonIs(all);
}

void MrouteSm::ZelBoundaryMroute::onAttribute(Zel::AttrId attr, Zel::Change const &change) {
  if (isZombie() || !mrouteSm_) return;
  if (attr != BoundaryMroute::attrFastdrop_ || !change.keyIs<std::uint16_t>()) return;
  // The raw number is checked before a VlanId is made from it; a value out of range is counted as
  // a drop and changes nothing on the chips.
  std::uint16_t const raw = change.key<std::uint16_t>();
  // The boundary route may have been written by another process.
  if (raw < Bridging::VlanId::min() || raw > Bridging::VlanId::max()) {
    mrouteSm_->drops().drop("boundary fastdrop", fmt::format("{} fastdrop VLAN {} out of range", key().pretty(), raw));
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
  Vorn::Hold hold(this);
  // The boundary route's present content decides, not the kind of change reported, so a repeated
  // notification leads to the same end state.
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
  // Keeps the boundary route alive through the chip and status calls below, even if the reactor is
  // re-targeted meanwhile.
  Vorn::PtrConst<BoundaryMroute> const held(b);
  // VLANs no longer listed go first, which frees their chip room for the new ones. With 10 and 20
  // known and 20 and 30 listed, 10 is deleted, then 20 and 30 are programmed.
  for (auto const vlan : knownVlans())
    if (!b->fastdrop(vlan)) doDelBoundaryFastdrop(vlan);
  // The VLANs are copied out before any programming, so the walk does not depend on the collection
  // staying unchanged during chip calls. Entries without an output set are left out.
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
    // The owner can let go of the reactor between two VLANs; the rest is then not programmed.
    if (!mrouteSm_) return;
    doUpdateFabricBoundaryFastdrop(vlan);
  }
  doUpdateStatus();
}

bool MrouteSm::ZelBoundaryMroute::doRetryFailed() {
  BoundaryMroute const *b = boundaryMroute();
  if (!b || !mrouteSm_ || vlanReason_.empty()) return true;
  Vorn::Hold hold(this);
  std::vector<Bridging::VlanId> failed;
  // Copied because every retry rewrites or erases its entry in vlanReason_.
  for (auto const &[vlan, mask] : vlanReason_) failed.push_back(vlan);
  bool ok = true;
  for (auto const vlan : failed) {
    if (b->fastdrop(vlan))
      doUpdateFabricBoundaryFastdrop(vlan);
    else
      doDelBoundaryFastdrop(vlan);
    // With 10, 20 and 30 failed, if 10 succeeds and 20 fails again, 30 is not tried and keeps its
    // mask for the next kick. A failed VLAN that is no longer listed is deleted, which clears its
    // mask.
    if (vlanReason(vlan) != 0) {
      ok = false;
      break;  // the chips are still short: the next kick goes on
    }
  }
  doUpdateStatus();
  return ok;
}

// A boundary must not fail open: every chip gets the new set before any route changes, a chip
// that has this VLAN's fastdrop keeps its handle (the drop stays in force while its set is
// swapped), and a failure takes back only the routes this pass allocated.
void MrouteSm::ZelBoundaryMroute::doUpdateFabricBoundaryFastdrop(Bridging::VlanId vlan) {
  Flitlog::BlockTimer blockTimer(MrouteTrace::ring(), "doUpdateFabricBoundaryFastdrop");
  DTRACE(th, 4, "{}doUpdateFabricBoundaryFastdrop", prefix());
  // A local copy, so the later steps keep using the same programmer even if the member is cleared
  // during the pass.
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
  // Must precede the pass: fastdropProgrammed trusts the first chip entry, which must not belong
  // to a chip that is no longer driven.
  pruneStaleChips();

  VlanRoutePass pass(
      {k, Bridging::VlanIdOrNone(vlan), false, true, false, Routing::Multicast::Fib::RpaIndex::none(), sm->vrfName()},
      set, ChipPassOrder::stepByStep);
  // Passing the recorded route makes the pass swap the set under its handle; null asks for a new
  // route on that chip.
  for (auto const &pc : sm->programmedChips()) {
    ChipInfo const *ci = chipInfo(pc.chip.get());
    pass.chipIs(*pc.chip, ci ? ci->fastdrop(vlan) : nullptr);
  }
  ChipPassResult const r = pass.run();
  DTRACE(th, 4, "Programming fastdrop for boundary {}, vlan {}", k.pretty(), vlan);
  // Stays 0 on success, which clears the VLAN's earlier failure in vlanReasonIs. If the chip of
  // index 3 refuses, it becomes 0x8 for the output set or 0x80000 for the route.
  std::uint32_t fail = 0;
  if (r.ok()) {
    pass.recordNew([&](std::size_t i, RouteHandle h) {
      DTRACE(th, 6, "Activating route handle {}, chip {}", h, pass.slot(i).chip->name());
      return chipInfoIs(Vorn::Ptr<SwitchChip>(pass.slot(i).chip))->fastdropIs(vlan, h);
    });
  } else {
    SwitchChip const *chip = pass.slot(r.position).chip;
    DTRACE(th, 8, "Chip {} failed to allocate {} for {}", chip->name(),
           r.step == ChipStep::setFailed ? "oifset" : "route", k.pretty());
    fail = static_cast<std::uint32_t>(r.failureBit(chip->index()));
    // Every fastdrop programmed before stays.
    pass.undoAllocated();
  }
  // Every chip asked for a set lets its result go, also one without an entry of this reactor.
  pass.release();

  DTRACE(th, 6, "Failed is {:x}", fail);
  vlanReasonIs(vlan, fail, count);

  if (sm->successorHoldsStatus(k)) return;
  auto *vs = sm->vrfStatus();
  if (!vs) return;
  auto rs = vs->route(k);
  // The entry is created after a failed pass too, so that the flags can show the failure. An
  // interface gets its first poll time here only if the VLAN maps to one; for an existing entry,
  // doUpdateStatus brings the poll times up to date.
  if (!rs) {
    rs = vs->routeIs(k);
    Nivo::IntfId const intf = sm->intfVlanIdTable() ? sm->intfVlanIdTable()->vlanIdToIntfId(vlan) : Nivo::IntfId();
    if (!intf.isEmpty()) rs->fastdropLastPollTimeIs(intf.stringValue(), Zel::System::currentTime());
  }
  sm->statusFlagsIs(k, *rs);
}

void MrouteSm::ZelBoundaryMroute::doDelBoundaryFastdrop(Bridging::VlanId vlan) {
  DTRACE(th, 4, "{}doDelBoundaryFastdrop", prefix());
  MrouteSm *const sm = mrouteSm_;
  if (!sm) return;
  Vorn::Hold hold(this);
  for (auto const &ci : chipInfo_) {
    if (ChipInfo::FastdropInfo const *info = ci->fastdrop(vlan)) {
      DTRACE(th, 6, "Deleting existing fastdrop on chip {} vlan {}", ci->chip()->name(), vlan);
      // The chip call comes before fastdropDel, which drops the record that info points to. Chips
      // without a record for the VLAN get no call.
      ci->chip()->doDeleteRoute(info->routeHandle());
      ci->fastdropDel(vlan);
    }
  }
  // The VLAN's own failures are given back.
  vlanReasonIs(vlan, 0, 0);
  // Last, so that this reactor no longer lists the VLAN as programmed or failed when the status
  // writer decides what the entry still needs.
  sm->statusBoundaryVlanGone(key(), vlan);
}

void MrouteSm::ZelBoundaryMroute::doUpdateStatus() {
  DTRACE(th, 4, "{}doUpdateStatus", prefix());
  MrouteSm *const sm = mrouteSm_;
  if (!sm) return;
  // Checked first so that a mere refresh of poll times does not go on without an entry; entries
  // are created only while programming.
  if (!sm->routeStatus(key())) {
    DTRACE(th, 4, "No route status in mfib hardware status");
    return;
  }
  sm->statusPollTimesIs(key());
}

void MrouteSm::ZelBoundaryMroute::handleDel() {
  DTRACE(th, 4, "{}handleDel", prefix());
  if (!mrouteSm_) return;
  Vorn::Hold hold(this);
  // Every VLAN programmed or failed, listed or not: what was programmed while notifications were
  // off goes as well.
  for (auto const vlan : knownVlans()) doDelBoundaryFastdrop(vlan);
  // The handles are used up by now. A second run finds no known VLANs and makes no chip calls, and
  // a revival starts with empty records.
  chipInfo_.clear();
}

}  // namespace Fanorel
