#pragma once
// Fanorel::MiraRoot: the root of route computation of one address family, built and owned by the
// family's routing service. It holds what every VRF's route state (Fanorel::Mira) reads of the
// family (route tables, configuration, scheduler, hardware status, review bookkeeping, the MVPN
// inputs and the PMSI VLANs of all VRFs) and one Mira per VRF. Of its reactors on the family's
// inputs only the MVPN ones are here; the others, and creating the Miras, come with the routing
// root itself.
//
//   root->miraIs(Mira::MiraIs(vrf, table, ..., root.get()));
//   root->doDeleteMira(vrf);   // marked; deleted by the review that empties the table
//
// Never: drop a Mira other than through doDeleteMira while its review may run.

#include <cstdint>

#include "mira/Mira.h"
#include "nivo/IntfId.h"
#include "pkg/bridging/BridgingConfig.h"
#include "pkg/bridging/TopologyConfig.h"
#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/l3/Vrf.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/routing/FibHardwareStatus.h"
#include "state/local/LocalStatus.h"
#include "state/local/MiraConfig.h"
#include "state/route/MrouteTableColl.h"
#include "state/route/ReviewInfo.h"
#include "tumo/TaskScheduler.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"
#include "zel/Subscription.h"

namespace Fanorel {

class MiraRoot : public Vorn::Node {
 public:
  MiraRoot();
  ~MiraRoot() override;

  Vorn::Ptr<MrouteTableColl> const &mrouteTableColl() const noexcept { return mrouteTableColl_; }
  void mrouteTableCollIs(Vorn::Ptr<MrouteTableColl> c) { mrouteTableColl_ = std::move(c); }
  Vorn::PtrConst<MiraConfig> const &config() const noexcept { return config_; }
  void configIs(Vorn::PtrConst<MiraConfig> c) { config_ = std::move(c); }
  // The scheduler of the review tasks.
  Vorn::Ptr<Tumo::TaskScheduler> const &schedulerRoot() const noexcept { return schedulerRoot_; }
  void schedulerRootIs(Vorn::Ptr<Tumo::TaskScheduler> s) { schedulerRoot_ = std::move(s); }
  // The family's MFIB hardware status, shared by every Mira of the root.
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> const &status() const noexcept { return status_; }
  void statusIs(Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> s) { status_ = std::move(s); }
  Vorn::Ptr<ReviewInfo> const &reviewInfo() const noexcept { return reviewInfo_; }
  void reviewInfoIs(Vorn::Ptr<ReviewInfo> r) { reviewInfo_ = std::move(r); }
  // While set, the VRF "default" is reviewed even with routing enabled and no MFIB adapter.
  bool l2Enabled() const noexcept { return l2Enabled_; }
  void l2EnabledIs(bool v) noexcept { l2Enabled_ = v; }
  bool nsfMiraEnabledForAllVrfs() const noexcept { return nsfMiraEnabledForAllVrfs_; }
  void nsfMiraEnabledForAllVrfsIs(bool v) noexcept { nsfMiraEnabledForAllVrfs_ = v; }

  // The family's bridging inputs; each may be absent.
  Vorn::PtrConst<Bridging::Topology::Config> const &brTopo() const noexcept { return brTopo_; }
  void brTopoIs(Vorn::PtrConst<Bridging::Topology::Config> t) { brTopo_ = std::move(t); }
  Vorn::PtrConst<Bridging::VlanStatusDir> const &vlanStatusDir() const noexcept { return vlanStatusDir_; }
  void vlanStatusDirIs(Vorn::PtrConst<Bridging::VlanStatusDir> d) { vlanStatusDir_ = std::move(d); }
  Vorn::PtrConst<Bridging::Config> const &brConfig() const noexcept { return brConfig_; }
  void brConfigIs(Vorn::PtrConst<Bridging::Config> c) { brConfig_ = std::move(c); }

  // The MVPN inputs of the family, each may be absent. Setting one (or another one) re-evaluates
  // the MVPN state of every Mira, and so does an entry change of the name map; an entry change of
  // the interface status re-evaluates the Miras of the VRF id concerned.
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> const &nameToIdMap() const noexcept { return nameToIdMap_; }
  void nameToIdMapIs(Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> m);
  // The VRF's id in nameToIdMap; none without the map or an entry.
  Vrf::VrfIdMap::VrfId vrfId(L3::VrfName const &vrf) const;
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus() const noexcept;
  void mvpnIntfStatusIs(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> s);
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> const &mcastTunnelRib() const noexcept {
    return mcastTunnelRib_;
  }
  void mcastTunnelRibIs(Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> r);
  // The PMSI VLANs of all MVPN-enabled VRFs.
  Zel::OrderedSet<Bridging::VlanIdOrNone> const &pmsiVlans() const noexcept { return pmsiVlans_; }
  bool pmsiVlansHas(Bridging::VlanIdOrNone v) const { return pmsiVlans_.has(v); }
  void pmsiVlansIs(Bridging::VlanIdOrNone v) { pmsiVlans_.insert(v); }
  void pmsiVlansDel(Bridging::VlanIdOrNone v) { pmsiVlans_.erase(v); }
  // Run Mira::handleMvpn on every Mira, or on those of one VRF id.
  void handleMcastTunnelRib();
  void handleMvpnIntfStatus(Vrf::VrfIdMap::VrfId vrfId);
  void handleVrfIdToNameStatus();

  // The library's local status, through which the process-wide tables are reached.
  Vorn::Ptr<LocalStatus> const &info() const noexcept { return info_; }
  void infoIs(Vorn::Ptr<LocalStatus> i) { info_ = std::move(i); }
  // The process-wide tunnel/version de-duplication table; null only without local status.
  Vorn::Ptr<DedupTVListTable> mcastTunnelDedupTable() const { return info_ ? info_->mcastTunnelDedupTable() : nullptr; }

  // The Mira of each VRF.
  Vorn::Ptr<Mira> mira(L3::VrfName const &vrf) const;
  std::size_t miraCount() const noexcept { return mira_.size(); }
  // Adds a Mira under its VRF name (replacing one of that name).
  void miraIs(Vorn::Ptr<Mira> const &m);

  // Marks the VRF's Mira for deletion. While its table holds routes, sets the table's
  // route-dirty flag and kicks the review, which deletes them and calls back; once the table is
  // empty, drops the Mira, the VRF's table and its review bookkeeping.
  void doDeleteMira(L3::VrfName const &vrf);
  // Re-handles the configuration of one interface; nothing is configured per interface yet.
  void handleIntfConfig(Nivo::IntfId intf);
  // The hardware status's routingEnabled: whether any Mira routes.
  void doMaybeUpdateHardwareRoutingEnable();

 private:
  Vorn::Ptr<MrouteTableColl> mrouteTableColl_;
  Vorn::PtrConst<MiraConfig> config_;
  Vorn::Ptr<Tumo::TaskScheduler> schedulerRoot_;
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> status_;
  Vorn::Ptr<ReviewInfo> reviewInfo_;
  bool l2Enabled_ = false;
  bool nsfMiraEnabledForAllVrfs_ = false;
  Vorn::PtrConst<Bridging::Topology::Config> brTopo_;
  Vorn::PtrConst<Bridging::VlanStatusDir> vlanStatusDir_;
  Vorn::PtrConst<Bridging::Config> brConfig_;
  Vorn::Ptr<LocalStatus> info_;
  void mvpnIntfStatusDispatch(Zel::AttrId attr, Zel::Change const &change);
  void nameToIdMapDispatch(Zel::AttrId attr, Zel::Change const &change);
  void handleMvpnAll();
  Vorn::PtrConst<Vrf::VrfIdMap::NameToIdMap> nameToIdMap_;
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mvpnIntfStatus_;
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRib_;
  Zel::OrderedSet<Bridging::VlanIdOrNone> pmsiVlans_;
  // Heap-held so a delivery in progress keeps it alive past the root.
  Vorn::Ptr<Zel::Subscription<MiraRoot>> mvpnIntfStatusReactor_ =
      Vorn::make<Zel::Subscription<MiraRoot>>(this, &MiraRoot::mvpnIntfStatusDispatch);
  Vorn::Ptr<Zel::Subscription<MiraRoot>> nameToIdMapReactor_ =
      Vorn::make<Zel::Subscription<MiraRoot>>(this, &MiraRoot::nameToIdMapDispatch);
  Zel::OrderedMap<L3::VrfName, Vorn::Ptr<Mira>> mira_;
};

}  // namespace Fanorel
