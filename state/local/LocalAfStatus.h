#pragma once
// Fanorel::LocalAfStatus: the route-computation side's own state of one address family, held by
// the local shared state: the family's route tables, change sets, overlay group use, tunnel
// revisions, static NAT information and boundary fastdrop status, and on IPv4 the merged MPLS
// tunnel encapsulation status. It publishes nothing itself; the objects it holds publish theirs.

#include <string>
#include <utility>

#include "nivo/AddressFamily.h"
#include "pkg/iptunnel/IpTunnelVlanGroupLocalStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "state/config/StaticNatInfo.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/local/BoundaryFastdropStatus.h"
#include "state/local/EncapGroupStatus.h"
#include "state/local/VxlanMcastTunnelToRevision.h"
#include "state/route/MrouteTableColl.h"

namespace Fanorel {

class LocalAfStatus : public Vorn::Node {
 public:
  explicit LocalAfStatus(Nivo::AddressFamily af);
  ~LocalAfStatus() override;

  Nivo::AddressFamily af() const noexcept { return af_; }

  // Each child accessor with the suffix Is returns the present child, creating it when absent;
  // the one with the suffix Del drops it and returns it.
  Vorn::Ptr<MrouteTableColl> const &mrouteTableColl() const noexcept { return mrouteTableColl_; }
  Vorn::Ptr<MrouteTableColl> mrouteTableCollIs();
  Vorn::Ptr<MrouteTableColl> mrouteTableCollDel() { return std::exchange(mrouteTableColl_, nullptr); }

  Vorn::Ptr<DirtyChangeSetRoot> const &dirtyChangeSetRoot() const noexcept { return dirtyChangeSetRoot_; }
  Vorn::Ptr<DirtyChangeSetRoot> dirtyChangeSetRootIs();
  Vorn::Ptr<DirtyChangeSetRoot> dirtyChangeSetRootDel() { return std::exchange(dirtyChangeSetRoot_, nullptr); }

  Vorn::Ptr<DirtyChangeSet> const &afDirtySet() const noexcept { return afDirtySet_; }
  Vorn::Ptr<DirtyChangeSet> afDirtySetIs();
  Vorn::Ptr<DirtyChangeSet> afDirtySetDel() { return std::exchange(afDirtySet_, nullptr); }

  Vorn::Ptr<EncapGroupStatus> const &overlayEncapGroupUse() const noexcept { return overlayEncapGroupUse_; }
  Vorn::Ptr<EncapGroupStatus> overlayEncapGroupUseIs();
  Vorn::Ptr<EncapGroupStatus> overlayEncapGroupUseDel() { return std::exchange(overlayEncapGroupUse_, nullptr); }

  using TunnelVlanGrpLocalStatus = Routing::Multicast::IpTunnelVlanGroupLocalStatus;
  Vorn::Ptr<TunnelVlanGrpLocalStatus> const &tunnelVlanGrpLocalStatus() const noexcept {
    return tunnelVlanGrpLocalStatus_;
  }
  Vorn::Ptr<TunnelVlanGrpLocalStatus> tunnelVlanGrpLocalStatusIs();
  Vorn::Ptr<TunnelVlanGrpLocalStatus> tunnelVlanGrpLocalStatusDel() {
    return std::exchange(tunnelVlanGrpLocalStatus_, nullptr);
  }

  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> const &vxlanMcastTunnelToRevisionColl() const noexcept {
    return vxlanMcastTunnelToRevisionColl_;
  }
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionCollIs();
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionCollDel() {
    return std::exchange(vxlanMcastTunnelToRevisionColl_, nullptr);
  }

  Vorn::Ptr<StaticNatInfo> const &staticNatInfo() const noexcept { return staticNatInfo_; }
  Vorn::Ptr<StaticNatInfo> staticNatInfoIs();
  Vorn::Ptr<StaticNatInfo> staticNatInfoDel() { return std::exchange(staticNatInfo_, nullptr); }

  using BoundaryFastdropStatusColl = BoundaryFastdrop::StatusColl;
  Vorn::Ptr<BoundaryFastdropStatusColl> const &boundaryFastdropStatusColl() const noexcept {
    return boundaryFastdropStatusColl_;
  }
  Vorn::Ptr<BoundaryFastdropStatusColl> boundaryFastdropStatusCollIs();
  Vorn::Ptr<BoundaryFastdropStatusColl> boundaryFastdropStatusCollDel() {
    return std::exchange(boundaryFastdropStatusColl_, nullptr);
  }

  // The merged MPLS tunnel encapsulation status (IPv4 only). Kept when built with the same name,
  // otherwise replaced by a new one of that name.
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> const &mplsTunnelEncapStatus() const noexcept {
    return mplsTunnelEncapStatus_;
  }
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatusIs(std::string const &name);
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatusDel() {
    return std::exchange(mplsTunnelEncapStatus_, nullptr);
  }

 private:
  Nivo::AddressFamily const af_;
  Vorn::Ptr<MrouteTableColl> mrouteTableColl_;
  Vorn::Ptr<DirtyChangeSetRoot> dirtyChangeSetRoot_;
  Vorn::Ptr<DirtyChangeSet> afDirtySet_;
  Vorn::Ptr<EncapGroupStatus> overlayEncapGroupUse_;
  Vorn::Ptr<TunnelVlanGrpLocalStatus> tunnelVlanGrpLocalStatus_;
  Vorn::Ptr<VxlanMcastTunnelToRevisionColl> vxlanMcastTunnelToRevisionColl_;
  Vorn::Ptr<StaticNatInfo> staticNatInfo_;
  Vorn::Ptr<BoundaryFastdropStatusColl> boundaryFastdropStatusColl_;
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatus_;
};

}  // namespace Fanorel
