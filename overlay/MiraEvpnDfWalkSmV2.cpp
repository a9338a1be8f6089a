/*
 * Collects changed interfaces per VLAN and later turns them into dirty marks, in slices. changedIs
 * fills the backlog and schedules a walk; walk takes the records in VLAN order and hands each to
 * walkVlan, which picks the marks from the snooping status. A record leaves the backlog only when
 * its VLAN was walked to the end. When the group walk yields, the two bookmarks hold the position
 * between slices; both are taken and cleared at the start of a slice, so they must be set again to
 * survive it.
 */
#include "overlay/MiraEvpnDfWalkSmV2.h"

#include <vector>

#include "trace/Flitlog.h"
#include "zel/Exception.h"

namespace Fanorel {

// The handle is looked up once, on first use, and is shared with MiraEvpnDfChangeSm, whose trace()
// forwards here.
Vorn::DebugHandle const *MiraEvpnDfWalkSmV2::trace() {
  static Vorn::DebugHandle const *const h = Vorn::Platform::getDebugHandler("MiraEvpnDfChangeSm");
  return h;
}

MiraEvpnDfWalkSmV2::MiraEvpnDfWalkSmV2(Vorn::Ptr<Tumo::TaskScheduler> scheduler, std::string const &taskName,
                                       Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                                       Vorn::Ptr<DirtyChangeSet> changeSet, bool hwProgrammerPublishVxlanFilteredOifSet)
    : Tumo::WalkSmBase(std::move(scheduler), 3, taskName),
      snoopingStatus_(std::move(snoopingStatus)),
      changeSet_(std::move(changeSet)),
      hwProgrammerPublishVxlanFilteredOifSet_(hwProgrammerPublishVxlanFilteredOifSet) {
  if (!snoopingStatus_) throw Zel::NullArgumentException("Fanorel::MiraEvpnDfWalkSmV2", "snoopingStatus");
  if (!changeSet_) throw Zel::NullArgumentException("Fanorel::MiraEvpnDfWalkSmV2", "changeSet");
}

MiraEvpnDfWalkSmV2::~MiraEvpnDfWalkSmV2() {
  hasNotificationActiveIs(false);
  zelDoZombieReactors(true);
  backlog_.clear();
}

Vorn::Ptr<MiraEvpnDfWalkSmV2> MiraEvpnDfWalkSmV2::MiraEvpnDfWalkSmV2Is(
    Vorn::Ptr<Tumo::TaskScheduler> scheduler, std::string const &taskName,
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
    bool hwProgrammerPublishVxlanFilteredOifSet) {
  auto sm = Vorn::make<MiraEvpnDfWalkSmV2>(std::move(scheduler), taskName, std::move(snoopingStatus),
                                           std::move(changeSet), hwProgrammerPublishVxlanFilteredOifSet);
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<VlanFloodFilterChangeStatusV2> MiraEvpnDfWalkSmV2::backlogIs(Bridging::VlanId v) {
  // An existing record is reused, so interfaces reported before the VLAN is walked add up in one
  // set.
  if (auto const *r = backlog_.find(v)) return *r;
  auto r = Vorn::make<VlanFloodFilterChangeStatusV2>(v);
  backlog_.put(v, r);
  return r;
}

void MiraEvpnDfWalkSmV2::changedIs(Bridging::VlanId vlan, Nivo::IntfId intf) {
  DTRACE(trace(), 8, "changedIs({}, {})", vlan, intf);
  backlogIs(vlan)->intfIdIs(intf);
  // Groups already passed were checked without the new interface, so resuming would miss them. A
  // change of another VLAN keeps the position: stopped in VLAN 20, a change of VLAN 10 lets the
  // walk resume at 20, and 10 is picked up by a later walk because the backlog is not empty.
  if (vlanBookmark_ == Bridging::VlanIdOrNone(vlan)) {
    // The walk stopped inside this VLAN's groups: walk it afresh, from the first backlog entry.
    vlanBookmark_ = Bridging::VlanIdOrNone();
    groupBookmark_ = Nivo::EthAddr();
  }
  scheduleWalk();
}

MiraEvpnDfWalkSmV2::VlanWalk MiraEvpnDfWalkSmV2::walkVlan(VlanFloodFilterChangeStatusV2 const &record) {
  Bridging::VlanId const v = record.vlanId();
  DTRACE(trace(), 8, "walkVlan({})", v);
  auto const vlanStatus = snoopingStatus_->vlanStatus(v);
  // Cleared up front so that none of the early returns leaves a stale group behind; only a yield
  // sets it again. The checks below also run on a resumed VLAN, so one that became flooded between
  // two slices gets the DF mark instead of its remaining groups.
  Nivo::EthAddr const resume = std::exchange(groupBookmark_, Nivo::EthAddr());
  if (!vlanStatus || vlanStatus->useVlanFloodset()) {
    // The flag changes only the trace text here; the mark is the same either way.
    if (hwProgrammerPublishVxlanFilteredOifSet_)
      DTRACE(trace(), 9, "Marking Vlan dirty - DF changed");
    else
      DTRACE(trace(), 9, "Marking Vlan dirty - Flooding traffic");
    changeSet_->markVlanDfDirty(v, Nivo::IntfId());
    return {1, false};
  }
  if (hwProgrammerPublishVxlanFilteredOifSet_) {
    DTRACE(trace(), 9, "Marking Vlan dirty - DF changed");
    changeSet_->markVlanDfDirty(v, Nivo::IntfId());
    return {1, false};
  }
  // A copy: a mark's handlers may queue more changes of this VLAN.
  std::vector<Nivo::IntfId> const changed(record.intfId().begin(), record.intfId().end());
  // The first router interface found settles the VLAN: one DF mark, and neither its groups nor the
  // other changed interfaces are looked at.
  for (auto const &intf : changed) {
    if (vlanStatus->routerIntf().has(intf)) {
      DTRACE(trace(), 9, "Marking Vlan dirty - RouterIntf changed");
      changeSet_->markVlanDfDirty(v, intf);
      return {1, false};
    }
  }
  VlanWalk result;
  // A set resume address means an earlier slice already made these two marks.
  if (!resume) {
    changeSet_->markAllFloodRouteDirty(v);
    changeSet_->markUnknownMcastRouteDirty(v);
    result.marks = 2;
  }
  // At the resume point, or at the group after it when that one has gone meanwhile.
  using Groups = Bridging::IgmpSnooping::VlanStatus::EthGroups::container_type;
  Groups const &groups = vlanStatus->ethGroup().container();
  for (auto c = resume ? Zel::Cursor<Groups>(groups, resume) : Zel::Cursor<Groups>(groups); !c.done();) {
    Vorn::PtrConst<Bridging::EthGroup> const group = c.entry().second;
    if (group) {
      for (auto const &intf : changed) {
        if (group->intfHas(intf)) {
          changeSet_->markVlanGroupDirty(v, group->addr());
          ++result.marks;
          // One mark per group is enough, however many of the changed interfaces are members.
          break;
        }
      }
    }
    // Asked after the group is handled and acted on after the advance, so every slice finishes at
    // least one group and the bookmark names the next one. With groups A, B and C, a yield after B
    // bookmarks C; a yield after C finds the cursor done and returns the VLAN as finished, so its
    // record can go.
    bool const yield = mustYield();
    c.advance();
    if (yield) {
      if (c.done()) return result;
      groupBookmark_ = c.entry().first;
      result.yielded = true;
      return result;
    }
  }
  return result;
}

Tumo::WalkSmBase::WalkResult MiraEvpnDfWalkSmV2::walk() {
  DTRACE(trace(), 8, "walk- vlan: {} group: {}", vlanBookmark_, groupBookmark_);
  Bridging::VlanIdOrNone const start = std::exchange(vlanBookmark_, Bridging::VlanIdOrNone());
  // If the bookmarked VLAN's record has gone, the cursor cannot stand on it, and the group
  // bookmark is dropped so that another VLAN is not started halfway.
  auto c = start.isNone() ? Zel::Cursor<Backlog>(backlog_) : Zel::Cursor<Backlog>(backlog_, Bridging::VlanId(start.value()));
  // The group bookmark belongs to the bookmarked VLAN only.
  if (c.done() || Bridging::VlanIdOrNone(c.entry().first) != start) groupBookmark_ = Nivo::EthAddr();
  WalkResult result;
  while (!c.done()) {
    Bridging::VlanId const v = c.entry().first;
    // An own handle keeps the record valid during walkVlan, even if its backlog entry is removed
    // meanwhile.
    Vorn::Ptr<VlanFloodFilterChangeStatusV2> const record = c.entry().second;
    VlanWalk const w = walkVlan(*record);
    result.processed += w.marks;
    if (w.yielded) {
      vlanBookmark_ = v;
      result.more = true;
      return result;
    }
    // The entry is erased while the cursor still stands on it, so the advance that follows relies
    // on the cursor surviving that.
    backlog_.erase(v);
    c.advance();
  }
  // True when records remain that this pass did not reach, such as VLANs below the bookmark it
  // started from.
  result.more = !backlog_.empty();
  return result;
}

void MiraEvpnDfWalkSmV2::traceEvent(TraceEvent e) const {
  static Flitlog::TraceHandle *const ring = Flitlog::handle("MiraEvpnDfChangeSm");
  DTRACE(trace(), 7, "virtual void Fanorel::MiraEvpnDfWalkSmV2::traceEvent(Tumo::WalkSmBase::TraceEvent) const: "
                     "traceEvent {}", traceEventName(e));
  FLTRACE(ring, 7, "%s", static_cast<unsigned>(e));
}

}  // namespace Fanorel
