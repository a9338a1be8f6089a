#pragma once
// Fanorel::LocalStatus: the route-computation side's own shared state, which outlives every
// service: per address family a LocalAfStatus (IPv4 and IPv6, from construction), the task
// scheduler, the global change set, the reload status, the activity clock, the review
// bookkeeping, the feature configuration, the tunnel use status with its de-duplication table,
// the LAG expansion, the merged underlay group status and the tunnel policy. The MPLS service
// adds the MVPN mapper, the programmer service the output-interface-set backlog and
// de-duplication table. It publishes the change of its MVPN mapper (the routing services follow
// it); the objects it holds publish theirs.

#include <cstdint>

#include "state/dirty/DirtyChangeSet.h"
#include "state/local/EncapGroupStatus.h"
#include "state/local/LagExpansion.h"
#include "state/local/LocalAfStatus.h"
#include "state/local/McastTunnelPolicy.h"
#include "state/local/MiraConfig.h"
#include "state/route/MrouteReloadStatus.h"
#include "state/route/ReviewInfo.h"
#include "state/shm/OifSetBacklog.h"
#include "state/shm/OifSetDedupTable.h"
#include "state/tunnel/DedupTV.h"
#include "state/tunnel/McastTunnel.h"
#include "state/tunnel/MvpnMapper.h"
#include "state/tunnel/TunnelVersionList.h"
#include "trace/DropCounter.h"
#include "tumo/Clock.h"
#include "tumo/TaskScheduler.h"
#include "zel/Collections.h"
#include "zel/Notifier.h"

namespace Fanorel {

class LocalStatus : public Zel::Notifier {
 public:
  LocalStatus();
  ~LocalStatus() override;
  static Vorn::Ptr<LocalStatus> LocalStatusIs() { return Vorn::make<LocalStatus>(); }

  // Per address family; afStatusIs creates the family's entry when absent.
  Vorn::Ptr<LocalAfStatus> afStatus(Nivo::AddressFamily af) const;
  auto const &afStatusColl() const noexcept { return afStatus_; }
  Vorn::Ptr<LocalAfStatus> afStatusIs(Nivo::AddressFamily af);
  Vorn::Ptr<LocalAfStatus> afStatusDel(Nivo::AddressFamily af);
  void afStatusDelAll() { afStatus_.clear(); }

  Vorn::Ptr<Tumo::TaskScheduler> const &schedulerRoot() const noexcept { return schedulerRoot_; }
  Vorn::Ptr<Zel::Clock> const &clock() const noexcept { return clock_; }

  // Single children: the suffix Is returns the present child, creating it when absent; the
  // suffix Del drops it and returns it.
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }
  Vorn::Ptr<DirtyChangeSet> dirtyChangeSetIs();
  Vorn::Ptr<DirtyChangeSet> dirtyChangeSetDel() { return std::exchange(dirtyChangeSet_, nullptr); }

  Vorn::Ptr<MrouteReloadStatus> const &reloadStatus() const noexcept { return reloadStatus_; }
  Vorn::Ptr<MrouteReloadStatus> reloadStatusIs();
  Vorn::Ptr<MrouteReloadStatus> reloadStatusDel() { return std::exchange(reloadStatus_, nullptr); }

  Vorn::Ptr<ReviewInfo> const &reviewInfo() const noexcept { return reviewInfo_; }
  Vorn::Ptr<ReviewInfo> reviewInfoIs();
  Vorn::Ptr<ReviewInfo> reviewInfoDel() { return std::exchange(reviewInfo_, nullptr); }

  Vorn::Ptr<MiraConfig> const &config() const noexcept { return config_; }
  Vorn::Ptr<MiraConfig> configIs();
  Vorn::Ptr<MiraConfig> configDel() { return std::exchange(config_, nullptr); }

  Vorn::Ptr<TunnelVersionListColl> const &mcastTunnelUseStatus() const noexcept { return mcastTunnelUseStatus_; }
  Vorn::Ptr<TunnelVersionListColl> mcastTunnelUseStatusIs();
  Vorn::Ptr<TunnelVersionListColl> mcastTunnelUseStatusDel() { return std::exchange(mcastTunnelUseStatus_, nullptr); }

  // Kept when built on the same tunnel use status, otherwise replaced.
  Vorn::Ptr<DedupTVListTable> const &mcastTunnelDedupTable() const noexcept { return mcastTunnelDedupTable_; }
  Vorn::Ptr<DedupTVListTable> mcastTunnelDedupTableIs(Vorn::Ptr<TunnelVersionListColl> const &useStatus);
  Vorn::Ptr<DedupTVListTable> mcastTunnelDedupTableDel();

  Vorn::Ptr<LagExpansion> const &lagExpansion() const noexcept { return lagExpansion_; }
  Vorn::Ptr<LagExpansion> lagExpansionIs();
  Vorn::Ptr<LagExpansion> lagExpansionDel() { return std::exchange(lagExpansion_, nullptr); }

  Vorn::Ptr<EncapGroupStatus> const &encapGroupStatus() const noexcept { return encapGroupStatus_; }
  Vorn::Ptr<EncapGroupStatus> encapGroupStatusIs();
  Vorn::Ptr<EncapGroupStatus> encapGroupStatusDel() { return std::exchange(encapGroupStatus_, nullptr); }

  // Kept when built from the same two inputs, otherwise replaced; a new or removed mapper is
  // published.
  ZEL_ATTR_ID(attrMvpnMapper_, "mvpnMapper");
  using MvpnMapper = Routing::Multicast::MvpnMapper;
  Vorn::Ptr<MvpnMapper> const &mvpnMapper() const noexcept { return mvpnMapper_; }
  Vorn::Ptr<MvpnMapper> mvpnMapperIs(Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &mvpnIntfStatus,
                                     Vorn::PtrConst<Vrf::VrfIdMap::Status> const &vrfIdMapStatus);
  Vorn::Ptr<MvpnMapper> mvpnMapperDel();

  Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> const &oifSetBacklog() const noexcept { return oifSetBacklog_; }
  Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> oifSetBacklogIs();
  Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> oifSetBacklogDel() { return std::exchange(oifSetBacklog_, nullptr); }

  // Creates the table when there is none; otherwise keeps it and points it at the given
  // configuration table and backlog.
  using OifSetDedupTable = Pelgar::Multicast::OifSetDedupTable;
  Vorn::Ptr<OifSetDedupTable> const &oifSetDedupTable() const noexcept { return oifSetDedupTable_; }
  Vorn::Ptr<OifSetDedupTable> oifSetDedupTableIs(Vorn::Ptr<Pelgar::Multicast::OifSetConfig> const &config,
                                                 Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> const &backlog);
  Vorn::Ptr<OifSetDedupTable> oifSetDedupTableDel() { return std::exchange(oifSetDedupTable_, nullptr); }

  using McastTunnelPolicy = Irb::Multicast::McastTunnelPolicy;
  Vorn::Ptr<McastTunnelPolicy> const &mcastTunnelPolicy() const noexcept { return mcastTunnelPolicy_; }
  Vorn::Ptr<McastTunnelPolicy> mcastTunnelPolicyIs();
  Vorn::Ptr<McastTunnelPolicy> mcastTunnelPolicyDel() { return std::exchange(mcastTunnelPolicy_, nullptr); }

  // Whether the tunnel is still used by a route, asked before a tunnel configuration is deleted
  // or re-versioned. Every tunnel but an MPLS one is; an MPLS tunnel is while the MVPN mapper
  // does not know it, or while one of its trees maps to a VRF whose IPv4 route table has the
  // tunnel's bit in its MVPN tunnel filter.
  bool isTunnelReferencedByMroute(Multicast::Tunnel::TunnelId const &id) const;
  // VRF names from the VRF id map that were too long to be VRF names, skipped.
  std::uint64_t drops() const noexcept { return drops_.drops(); }

 private:
  Zel::OrderedMap<Nivo::AddressFamily, Vorn::Ptr<LocalAfStatus>> afStatus_;
  Vorn::Ptr<Tumo::TaskScheduler> schedulerRoot_;
  Vorn::Ptr<DirtyChangeSet> dirtyChangeSet_;
  Vorn::Ptr<MrouteReloadStatus> reloadStatus_;
  Vorn::Ptr<Zel::Clock> clock_;
  Vorn::Ptr<ReviewInfo> reviewInfo_;
  Vorn::Ptr<MiraConfig> config_;
  Vorn::Ptr<TunnelVersionListColl> mcastTunnelUseStatus_;
  Vorn::Ptr<DedupTVListTable> mcastTunnelDedupTable_;
  Vorn::Ptr<TunnelVersionListColl> mcastTunnelDedupTableUseStatus_;  // what the table was built on
  Vorn::Ptr<LagExpansion> lagExpansion_;
  Vorn::Ptr<EncapGroupStatus> encapGroupStatus_;
  Vorn::Ptr<MvpnMapper> mvpnMapper_;
  Vorn::Ptr<Pelgar::Multicast::OifSetBacklog> oifSetBacklog_;
  Vorn::Ptr<OifSetDedupTable> oifSetDedupTable_;
  Vorn::Ptr<McastTunnelPolicy> mcastTunnelPolicy_;
  mutable Zel::DropCounter drops_;
};

inline Vorn::Ptr<LocalStatus> localStatusFactory() { return Vorn::make<LocalStatus>(); }

}  // namespace Fanorel
