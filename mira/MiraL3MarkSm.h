#pragma once
// Fanorel::MiraL3MarkSm: the L3 mark machine of one VRF. It follows the VRF's change set and, on
// each counter increment (dirty VLAN, LAG, VLAN port, VLAN group, all VLANs, all multicast
// tunnels), records the change in the route table's dirty information and schedules the review
// task directly. It covers what the VRF's route state relies on; the change-tracking machines
// that feed other handlers of the change set live with the change tracking.
//
//   auto sm = MiraL3MarkSm::MiraL3MarkSmIs(changeSet, table, task);   // switched on
//
// Never: point it at a table without dirty information (the Mira creates it first).

#include "state/dirty/DirtyChangeSet.h"
#include "state/route/MrouteTable.h"
#include "tumo/Task.h"
#include "zel/Notifier.h"

namespace Fanorel {

class MiraL3MarkSm : public Zel::NotifieeConst {
 public:
  MiraL3MarkSm(Vorn::PtrConst<DirtyChangeSet> changeSet, Vorn::Ptr<MrouteTable> table, Vorn::Ptr<Tumo::Task> task);
  static Vorn::Ptr<MiraL3MarkSm> MiraL3MarkSmIs(Vorn::PtrConst<DirtyChangeSet> changeSet, Vorn::Ptr<MrouteTable> table,
                                                Vorn::Ptr<Tumo::Task> task);

  DirtyChangeSet const *changeSet() const noexcept { return static_cast<DirtyChangeSet const *>(notifier()); }
  Vorn::Ptr<MrouteTable> const &mrouteTable() const noexcept { return table_; }
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

 private:
  Vorn::Ptr<MrouteTable> table_;
  Vorn::Ptr<Tumo::Task> task_;
};

}  // namespace Fanorel
