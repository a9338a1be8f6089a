#pragma once
// Fanorel::MiraL3MarkSm: the end of the change road for one VRF. A handler on the VRF's L3 change
// set: every change becomes a mark in the dirty information of the VRF's route table (or the dirty
// flag of one route) and schedules the VRF's review task, which recomputes the routes later. It
// keeps nothing but its references.
//
//   auto sm = MiraL3MarkSm::MiraL3MarkSmIs(changeSet, table, task);   // switched on
//
// Never: point it at a table without dirty information, or without a task (the Mira creates
// both first).

#include "state/dirty/DirtyChangeSet.h"
#include "state/route/MrouteTable.h"
#include "tumo/Task.h"

namespace Fanorel {

class MiraL3MarkSm : public DirtyChangeHandler {
 public:
  MiraL3MarkSm(Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<MrouteTable> table,
               Vorn::Ptr<Tumo::Task> task);
  static Vorn::Ptr<MiraL3MarkSm> MiraL3MarkSmIs(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                Vorn::Ptr<MrouteTable> table, Vorn::Ptr<Tumo::Task> task);

  Vorn::Ptr<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }

  void handleVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handlePdVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) override;
  void handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) override;
  void handleLagDirty(Nivo::IntfId lag) override;
  void handleAllVlansDirty() override;
  void handleVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) override;
  void handleIpTunnelDirty(Nivo::IpGenAddr const &addr) override;
  void handleMcastTunnelDirty(L3::VrfName const &vrf, Multicast::Tunnel::TunnelId const &tunnel) override;
  void handleVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group) override;
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &key) override;
  void handleL1PortDirty(Nivo::IntfId) override {}

 private:
  DirtyInfo &dirtyInfo() const { return *mrouteTable_->dirtyInfoIs(); }
  void schedule() const { task_->scheduleTask(); }

  Vorn::Ptr<MrouteTable> const mrouteTable_;
  Vorn::Ptr<Tumo::Task> const task_;
};

inline Vorn::Ptr<MiraL3MarkSm> miraL3MarkSmFactory(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                   Vorn::Ptr<MrouteTable> table, Vorn::Ptr<Tumo::Task> task) {
  return MiraL3MarkSm::MiraL3MarkSmIs(changeSet, std::move(table), std::move(task));
}

// Marks one route of a table dirty outside its review queue: its dirty flag and the table's
// walkAllMroutes. False (nothing marked) when the table lacks the key.
bool markTableRouteDirty(MrouteTable &table, Routing::Multicast::Fib::IpGenRouteKey const &key);

}  // namespace Fanorel
