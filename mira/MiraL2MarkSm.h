#pragma once
// Fanorel::MiraL2MarkSm: the twin of the L3 mark machine for the L2 flood-set table of one address
// family. A handler on the family's L2 change set: every change becomes a mark in the flood-set
// table's dirty information (the VLAN bit sets and masks written directly) or the dirty flag of
// one flood-set route, and schedules the L2 review task.
//
//   auto sm = MiraL2MarkSm::MiraL2MarkSmIs(l2ChangeSet, floodsetTable, task);   // switched on

#include "state/dirty/DirtyChangeSet.h"
#include "state/route/MrouteTable.h"
#include "tumo/Task.h"

namespace Fanorel {

class MiraL2MarkSm : public DirtyChangeHandler {
 public:
  MiraL2MarkSm(Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<MrouteTable> floodsetTable,
               Vorn::Ptr<Tumo::Task> task);
  static Vorn::Ptr<MiraL2MarkSm> MiraL2MarkSmIs(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                Vorn::Ptr<MrouteTable> floodsetTable, Vorn::Ptr<Tumo::Task> task);

  Vorn::Ptr<MrouteTable> const &floodsetTable() const noexcept { return floodsetTable_; }
  Vorn::Ptr<Tumo::Task> const &task() const noexcept { return task_; }

  void handleVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handlePdVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) override;
  void handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) override;
  void handleLagDirty(Nivo::IntfId lag) override;
  void handleAllVlansDirty() override;
  void handleVlanDfDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId intf) override;
  void handleIpTunnelDirty(Nivo::IpGenAddr const &addr) override;
  void handleMcastTunnelDirty(L3::VrfName const &, Multicast::Tunnel::TunnelId const &) override {}
  void handleVlanGroupAddrDirty(Bridging::VlanIdOrNone vlan, Nivo::IpGenAddr const &group) override;
  void handleRouteDirty(Routing::Multicast::Fib::IpGenRouteKey const &key) override;
  void handleL1PortDirty(Nivo::IntfId) override {}

 private:
  DirtyInfo &dirtyInfo() const { return *floodsetTable_->dirtyInfoIs(); }
  void schedule() const { task_->scheduleTask(); }

  Vorn::Ptr<MrouteTable> const floodsetTable_;
  Vorn::Ptr<Tumo::Task> const task_;
};

inline Vorn::Ptr<MiraL2MarkSm> miraL2MarkSmFactory(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                   Vorn::Ptr<MrouteTable> floodsetTable, Vorn::Ptr<Tumo::Task> task) {
  return MiraL2MarkSm::MiraL2MarkSmIs(changeSet, std::move(floodsetTable), std::move(task));
}

}  // namespace Fanorel
