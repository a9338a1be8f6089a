#pragma once
// Fanorel::PimTunnelConfigSm: the VXLAN multicast tunnel configurations of one family. Every default-VRF route of the
// family sourced at the local VTEP, whose group is an encapsulation group in use and which has been computed (version
// not 0, an output-interface set) gets the entry of its group's tunnel: source, the route's port/VLAN set, the group's
// domain. An entry whose route stops qualifying is emptied and marked for deletion, but only when its source is that
// route's, so (S1,G) and (S2,G) reviewed in either order leave G's entry to the VTEP's route. Entries are never removed
// here. Reactions only queue route keys; a walk reviews the backlog in slices once the table is initialised. Releasing
// the machine empties and marks every entry of its family.
//
//   auto sm = PimTunnelConfigSm::PimTunnelConfigSmIs(scheduler, defaultTable, enabledStatus, mergedGroups, configDir);

#include <map>
#include <set>

#include "pkg/vxlan/EnabledStatus.h"
#include "state/local/EncapGroupStatus.h"
#include "state/route/MrouteTable.h"
#include "state/tunnel/VxlanTunnelDirs.h"
#include "tumo/WalkSmBase.h"
#include "zel/Follow.h"

namespace Fanorel {

class PimTunnelConfigSm : public Tumo::WalkSmBase {
 public:
  using Key = Routing::Multicast::Fib::IpGenRouteKey;

  // One reactor per route of the table; a version change queues the route's key.
  class NestedSm_Mroute : public Zel::NotifieeConst {
   public:
    NestedSm_Mroute(Vorn::PtrConst<Mroute> const &route, PimTunnelConfigSm *owner);
    Mroute const *route() const noexcept { return static_cast<Mroute const *>(notifier()); }
    void routeIs(Vorn::PtrConst<Mroute> const &route);
    void ownerDel() noexcept { owner_ = nullptr; }
    void zombieIs(bool z);
    void onAttribute(Zel::AttrId a, Zel::Change const &c) override;

   private:
    void queue();
    PimTunnelConfigSm *owner_;
  };

  // Every argument is required: a null one throws Zel::NullArgumentException.
  PimTunnelConfigSm(Vorn::Ptr<Tumo::TaskScheduler> scheduler, Vorn::PtrConst<MrouteTable> mrouteTable,
                    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                    Vorn::PtrConst<EncapGroupStatus> encapGroupStatus,
                    Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfig);
  ~PimTunnelConfigSm() override;
  static Vorn::Ptr<PimTunnelConfigSm> PimTunnelConfigSmIs(
      Vorn::Ptr<Tumo::TaskScheduler> scheduler, Vorn::PtrConst<MrouteTable> mrouteTable,
      Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus, Vorn::PtrConst<EncapGroupStatus> encapGroupStatus,
      Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfig);

  Vorn::PtrConst<MrouteTable> const &mrouteTable() const noexcept { return mrouteTable_; }
  Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus() const noexcept { return vxlanEnabledStatus_; }
  Vorn::PtrConst<EncapGroupStatus> const &encapGroupStatus() const noexcept { return encapGroupStatus_; }
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> const &tunnelConfig() const noexcept { return tunnelConfig_; }
  std::set<Key> const &backlog() const noexcept { return backlog_; }
  std::size_t mrouteCount() const noexcept { return mroute_.size(); }

  void hasNotificationActiveIs(bool on);

  // Queues a route key; keys of other kinds and unicast groups are dropped.
  void addToBacklog(Key const &key);
  void reviewMroute(Key const &key);
  bool tunnelActive(Mroute const *route) const;
  void handleLocalVtepAddr(Nivo::AddressFamily af);
  void handleGroup(Routing::Multicast::UnderlayAddr const &g);
  void handleCleanup();

  void mrouteIs(Vorn::PtrConst<Mroute> const &route);
  Vorn::PtrConst<Mroute> mrouteDel(Key const &key);
  void mrouteDelAll();

 protected:
  bool allowWalkRestarts() const override { return true; }
  bool walkStartedNotification() override { return !backlog_.empty(); }
  WalkResult walk() override;
  void walkFinishedNotification() override {}
  void traceEvent(TraceEvent e) const override;
  void handleZombieChange(bool z) override;

 private:
  void onTable(Zel::AttrId a, Zel::Change const &c);
  Nivo::AddressFamily af() const noexcept { return mrouteTable_->af(); }

  Vorn::PtrConst<MrouteTable> mrouteTable_;
  Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus_;
  Vorn::PtrConst<EncapGroupStatus> encapGroupStatus_;
  Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfig_;
  std::set<Key> backlog_;
  std::map<Key, Vorn::Ptr<NestedSm_Mroute>> mroute_;
  Vorn::Ptr<Zel::Follow<MrouteTable>> tableSm_;
  Vorn::Ptr<Zel::Follow<Vxlan::EnabledStatus>> enabledSm_;
  Vorn::Ptr<Zel::Follow<EncapGroupStatus>> groupSm_;
};

inline Vorn::Ptr<PimTunnelConfigSm> pimTunnelConfigSmFactory(
    Vorn::Ptr<Tumo::TaskScheduler> scheduler, Vorn::PtrConst<MrouteTable> mrouteTable,
    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus, Vorn::PtrConst<EncapGroupStatus> encapGroupStatus,
    Vorn::Ptr<Multicast::Vxlan::VxlanMcastTunnelConfigDir> tunnelConfig) {
  return PimTunnelConfigSm::PimTunnelConfigSmIs(std::move(scheduler), std::move(mrouteTable),
                                                std::move(vxlanEnabledStatus), std::move(encapGroupStatus),
                                                std::move(tunnelConfig));
}

}  // namespace Fanorel
