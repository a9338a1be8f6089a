#include "mira/MiraL3MarkSm.h"

namespace Fanorel {

MiraL3MarkSm::MiraL3MarkSm(Vorn::PtrConst<DirtyChangeSet> changeSet, Vorn::Ptr<MrouteTable> table,
                           Vorn::Ptr<Tumo::Task> task)
    : Zel::NotifieeConst(changeSet.get()), table_(std::move(table)), task_(std::move(task)) {}

Vorn::Ptr<MiraL3MarkSm> MiraL3MarkSm::MiraL3MarkSmIs(Vorn::PtrConst<DirtyChangeSet> changeSet,
                                                     Vorn::Ptr<MrouteTable> table, Vorn::Ptr<Tumo::Task> task) {
  auto sm = Vorn::make<MiraL3MarkSm>(std::move(changeSet), std::move(table), std::move(task));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void MiraL3MarkSm::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  DirtyChangeSet const *cs = changeSet();
  if (!cs || !table_) return;
  DirtyInfo &di = *table_->dirtyInfoIs();
  // Stored keys change before their counter; only the counters are events.
  if (attr == DirtyChangeSet::attrDirtyVlanCount_)
    di.dirtyVlanIs(di.dirtyVlan() | DirtyInfo::vlanBit(cs->dirtyVlan()));
  else if (attr == DirtyChangeSet::attrDirtyLagCount_)
    di.dirtyLagIs(di.dirtyLag() | DirtyInfo::lagBit(cs->dirtyIntf()));
  else if (attr == DirtyChangeSet::attrDirtyVlanPortCount_)
    di.dirtyVlanPortIs(di.dirtyVlanPort() | DirtyInfo::vlanPortBit(cs->dirtyVlan(), cs->dirtyIntf()));
  else if (attr == DirtyChangeSet::attrDirtyVlanGroupCount_)
    di.dirtyEthGroupIs(cs->dirtyEthGroup());
  else if (attr == DirtyChangeSet::attrAllVlansDirtyCount_)
    di.dirtyVlanIs(DirtyInfo::allBits);
  else if (attr == DirtyChangeSet::attrAllMcastTunnelDirtyCount_)
    di.dirtyMvpnTunnelIs(DirtyInfo::allBits);
  else
    return;
  if (task_) task_->scheduleTask();
}

}  // namespace Fanorel
