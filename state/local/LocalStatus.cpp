/*
 * Assembles the route-computation side's shared state in the constructor and hands out its parts
 * afterwards. Children without inputs go through one create-if-absent helper. Those built from
 * inputs are rebuilt when the inputs differ, or kept and pointed at the new ones. The query at the
 * end joins the parts: it goes from a tunnel through the MVPN mapper's trees to VRF names, and on
 * to the IPv4 route tables held per family.
 */
#include "state/local/LocalStatus.h"

#include <optional>
#include <string>

#include "vesk/SafeRead.h"

namespace Fanorel {

namespace {
// Works on the owner's field by reference: make runs only while the field is empty, so a present
// child keeps its identity.
template <class T, class Make>
Vorn::Ptr<T> childIs(Vorn::Ptr<T> &field, Make &&make) {
  if (!field) field = make();
  return field;
}
template <class T>
Vorn::Ptr<T> childIs(Vorn::Ptr<T> &field) {
  return childIs(field, [] { return Vorn::make<T>(); });
}

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastService::Root", false);
  return h;
}
}  // namespace

// The order matters twice: the IPv4 entry has to exist before its MPLS status is created through
// the returned pointer, and the tunnel use status before the de-duplication table built on it.
LocalStatus::LocalStatus() : schedulerRoot_(Tumo::TaskSchedulerRoot::findOrCreateScheduler()), drops_(th()) {
  afStatusIs(Nivo::AddressFamily::ipv4);
  afStatusIs(Nivo::AddressFamily::ipv6);
  afStatus(Nivo::AddressFamily::ipv4)->mplsTunnelEncapStatusIs("MergedTunnelEncapStatus");
  dirtyChangeSetIs();
  reloadStatusIs();
  clock_ = Zel::ActivityFacility::clock();
  reviewInfoIs();
  configIs();
  mcastTunnelUseStatusIs();
  mcastTunnelDedupTableIs(mcastTunnelUseStatus_);
  lagExpansionIs();
  encapGroupStatusIs();
  mcastTunnelPolicyIs();
}

// Drops the families while the other members still exist; afStatus_ is declared first, so member
// destruction alone would release it last.
LocalStatus::~LocalStatus() { afStatusDelAll(); }

Vorn::Ptr<LocalAfStatus> LocalStatus::afStatus(Nivo::AddressFamily af) const {
  auto const *s = afStatus_.find(af);
  return s ? *s : nullptr;
}

Vorn::Ptr<LocalAfStatus> LocalStatus::afStatusIs(Nivo::AddressFamily af) {
  if (auto const *s = afStatus_.find(af)) return *s;
  auto s = Vorn::make<LocalAfStatus>(af);
  afStatus_.put(af, s);
  return s;
}

Vorn::Ptr<LocalAfStatus> LocalStatus::afStatusDel(Nivo::AddressFamily af) {
  Vorn::Ptr<LocalAfStatus> old;
  afStatus_.take(af, &old);
  return old;
}

Vorn::Ptr<DirtyChangeSet> LocalStatus::dirtyChangeSetIs() { return childIs(dirtyChangeSet_); }
Vorn::Ptr<MrouteReloadStatus> LocalStatus::reloadStatusIs() { return childIs(reloadStatus_); }
Vorn::Ptr<ReviewInfo> LocalStatus::reviewInfoIs() { return childIs(reviewInfo_); }
Vorn::Ptr<MiraConfig> LocalStatus::configIs() { return childIs(config_); }
Vorn::Ptr<TunnelVersionListColl> LocalStatus::mcastTunnelUseStatusIs() { return childIs(mcastTunnelUseStatus_); }
Vorn::Ptr<LagExpansion> LocalStatus::lagExpansionIs() { return childIs(lagExpansion_); }
Vorn::Ptr<EncapGroupStatus> LocalStatus::encapGroupStatusIs() { return childIs(encapGroupStatus_); }
Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> LocalStatus::oifSetBacklogIs() { return childIs(oifSetBacklog_); }
Vorn::Ptr<LocalStatus::McastTunnelPolicy> LocalStatus::mcastTunnelPolicyIs() { return childIs(mcastTunnelPolicy_); }

Vorn::Ptr<DedupTVListTable> LocalStatus::mcastTunnelDedupTableIs(Vorn::Ptr<TunnelVersionListColl> const &useStatus) {
  // The comparison is by object, not by content: after mcastTunnelUseStatusDel() and
  // mcastTunnelUseStatusIs() there is a new list, and passing it here builds a new table.
  if (mcastTunnelDedupTable_ && mcastTunnelDedupTableUseStatus_ == useStatus) return mcastTunnelDedupTable_;
  mcastTunnelDedupTable_ = Vorn::make<DedupTVListTable>(useStatus);
  mcastTunnelDedupTableUseStatus_ = useStatus;
  return mcastTunnelDedupTable_;
}

Vorn::Ptr<DedupTVListTable> LocalStatus::mcastTunnelDedupTableDel() {
  mcastTunnelDedupTableUseStatus_ = nullptr;
  return std::exchange(mcastTunnelDedupTable_, nullptr);
}

Vorn::Ptr<LocalStatus::MvpnMapper> LocalStatus::mvpnMapperIs(
    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &mvpnIntfStatus,
    Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdMapStatus) {
  if (mvpnMapper_ && mvpnMapper_->mvpnIntfStatus() == mvpnIntfStatus && mvpnMapper_->vrfIdMapStatus() == vrfIdMapStatus)
    return mvpnMapper_;
  mvpnMapper_ = Vorn::make<MvpnMapper>(mvpnIntfStatus, vrfIdMapStatus);
  // This copy fixes the return value even if a subscriber replaces or removes the mapper. The
  // field is set before notify, so subscribers read the new one.
  Vorn::Ptr<MvpnMapper> const made = mvpnMapper_;
  notify(attrMvpnMapper_);
  return made;
}

Vorn::Ptr<LocalStatus::MvpnMapper> LocalStatus::mvpnMapperDel() {
  Vorn::Ptr<MvpnMapper> old = std::exchange(mvpnMapper_, nullptr);
  // The field is already null here, so a subscriber reading mvpnMapper() sees the removal;
  // deleting an absent mapper publishes nothing.
  if (old) notify(attrMvpnMapper_);
  return old;
}

Vorn::Ptr<LocalStatus::OifSetDedupTable> LocalStatus::oifSetDedupTableIs(
    Vorn::Ptr<Pelgar::Multicast::OifSetConfig> const &config,
    Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> const &backlog) {
  if (!oifSetDedupTable_) {
    oifSetDedupTable_ = Vorn::make<OifSetDedupTable>(config, backlog);
    return oifSetDedupTable_;
  }
  // The table object stays the same, so pointers to it handed out earlier remain current.
  oifSetDedupTable_->oifSetConfigIs(config);
  oifSetDedupTable_->oifSetBacklogIs(backlog);
  return oifSetDedupTable_;
}

bool LocalStatus::isTunnelReferencedByMroute(Multicast::Tunnel::TunnelId const &id) const {
  if (id.tunnelType() != Multicast::Tunnel::TunnelType::mpls) return true;
  if (!mvpnMapper_) return true;
  auto const trees = mvpnMapper_->tunnelIdToTreeIdColl(id.mpls());
  if (!trees) return true;
  auto const ipv4 = afStatus(Nivo::AddressFamily::ipv4);
  auto const tables = ipv4 ? ipv4->mrouteTableColl() : nullptr;
  auto const &idMap = mvpnMapper_->vrfIdMapStatus();
  std::uint64_t const bit = DirtyInfo::mcastTunnelBit(id);
  for (auto const &treeId : trees->keyColl()) {
    auto const *vrfId = mvpnMapper_->treeIdToVrfId(treeId);
    if (!vrfId) continue;
    // The VRF id map is another process's table: an unreadable entry skips the tree.
    std::optional<std::string> name = std::string();
    if (idMap) {
      name = ZelSharedMem::readOr<std::optional<std::string>>(
          idMap->vrfEntryColl(), std::nullopt, [&] { return std::optional(idMap->vrfEntry(*vrfId).vrfName); });
    }
    if (!name) continue;
    auto const vrfName = drops_.convert("VRF name of the VRF id map", [&] { return L3::VrfName(*name); });
    if (!vrfName) continue;
    auto const table = tables ? tables->vrfMrouteTable(*vrfName) : nullptr;
    if (!table) continue;
    // One matching tree settles it. With bit 0x4, a filter of 0x3 gives 0 and the loop goes on; a
    // filter of 0x6 gives 0x4 and the answer is true.
    if (table->vrfMvpnTunnelFilter() & bit) return true;
  }
  return false;
}

}  // namespace Fanorel
