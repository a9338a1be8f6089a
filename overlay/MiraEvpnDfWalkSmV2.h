#pragma once
// Fanorel::MiraEvpnDfWalkSmV2: the walk that turns the designated-forwarder flood-filter changes
// of one address family into dirty marks. Changes are collapsed per VLAN in the backlog
// (Fanorel::VlanFloodFilterChangeStatusV2: the VLAN's changed interfaces since it was last
// walked to its end); the walk decides per VLAN from its snooping status:
//
// - no snooping status, a flooded VLAN (useVlanFloodset), or hwProgrammerPublishVxlanFilteredOifSet
//   set: the VLAN's DF mark with the empty interface;
// - a changed interface that is a router interface of the VLAN: the DF mark with that interface;
// - otherwise the VLAN's flood routes and unknown-multicast route, then every snooped Ethernet
//   group with a changed member.
//
// Only the group walk yields, after any group, and resumes at the next group through the two
// bookmarks (the VLAN's flood and unknown-multicast marks are not repeated). A change of the
// bookmarked VLAN drops both bookmarks: that VLAN is walked afresh from the first backlog entry.
//
//   walk->changedIs(Bridging::VlanId(10), Nivo::IntfId("Ethernet1"));   // queues, schedules a walk

#include <cstdint>
#include <string>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/bridging/VlanId.h"
#include "state/dirty/DirtyChangeSet.h"
#include "trace/DebugHandle.h"
#include "tumo/WalkSmBase.h"
#include "zel/Collections.h"

namespace Fanorel {

// The backlog record of one VLAN: its interfaces whose flood-filter entry changed.
class VlanFloodFilterChangeStatusV2 : public Vorn::Node {
 public:
  explicit VlanFloodFilterChangeStatusV2(Bridging::VlanId vlan) : vlanId_(vlan) {}
  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  Zel::OrderedSet<Nivo::IntfId> const &intfId() const noexcept { return intfId_; }
  // An interface already present stays once.
  void intfIdIs(Nivo::IntfId i) { intfId_.insert(i); }
  void intfIdDel(Nivo::IntfId i) { intfId_.erase(i); }
  void intfIdDelAll() { intfId_.clear(); }

 private:
  Bridging::VlanId const vlanId_;
  Zel::OrderedSet<Nivo::IntfId> intfId_;
};

class MiraEvpnDfWalkSmV2 : public Tumo::WalkSmBase {
 public:
  using Backlog = Zel::OrderedMap<Bridging::VlanId, Vorn::Ptr<VlanFloodFilterChangeStatusV2>>;
  struct VlanWalk {
    std::uint32_t marks = 0;
    bool yielded = false;
  };

  // A null snooping status or change set throws Zel::NullArgumentException.
  MiraEvpnDfWalkSmV2(Vorn::Ptr<Tumo::TaskScheduler> scheduler, std::string const &taskName,
                     Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                     Vorn::Ptr<DirtyChangeSet> changeSet, bool hwProgrammerPublishVxlanFilteredOifSet);
  ~MiraEvpnDfWalkSmV2() override;
  static Vorn::Ptr<MiraEvpnDfWalkSmV2> MiraEvpnDfWalkSmV2Is(
      Vorn::Ptr<Tumo::TaskScheduler> scheduler, std::string const &taskName,
      Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus, Vorn::Ptr<DirtyChangeSet> changeSet,
      bool hwProgrammerPublishVxlanFilteredOifSet);

  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus() const noexcept { return snoopingStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  bool hwProgrammerPublishVxlanFilteredOifSet() const noexcept { return hwProgrammerPublishVxlanFilteredOifSet_; }

  Backlog const &backlog() const noexcept { return backlog_; }
  Vorn::Ptr<VlanFloodFilterChangeStatusV2> backlog(Bridging::VlanId v) const {
    auto const *r = backlog_.find(v);
    return r ? *r : nullptr;
  }
  // The VLAN's record, created empty when absent.
  Vorn::Ptr<VlanFloodFilterChangeStatusV2> backlogIs(Bridging::VlanId v);
  void backlogDel(Bridging::VlanId v) { backlog_.erase(v); }
  void backlogDelAll() { backlog_.clear(); }

  Bridging::VlanIdOrNone vlanBookmark() const noexcept { return vlanBookmark_; }
  Nivo::EthAddr const &groupBookmark() const noexcept { return groupBookmark_; }

  // Queues one changed (VLAN, interface) pair and schedules a walk.
  void changedIs(Bridging::VlanId vlan, Nivo::IntfId intf);
  // Walks one VLAN (its record stays in the backlog).
  VlanWalk walkVlan(VlanFloodFilterChangeStatusV2 const &record);

  bool allowWalkRestarts() const override { return true; }
  bool walkStartedNotification() override { return !backlog_.empty(); }
  WalkResult walk() override;
  void walkFinishedNotification() override {}
  void traceEvent(TraceEvent e) const override;

  static Vorn::DebugHandle const *trace();

 private:
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const snoopingStatus_;
  Vorn::Ptr<DirtyChangeSet> const changeSet_;
  bool const hwProgrammerPublishVxlanFilteredOifSet_;
  Backlog backlog_;
  Bridging::VlanIdOrNone vlanBookmark_;
  Nivo::EthAddr groupBookmark_;
};

}  // namespace Fanorel
