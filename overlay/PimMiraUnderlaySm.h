#pragma once
// Fanorel::PimMiraUnderlaySm: the underlay machine of VXLAN multicast tunnels (kind vxlanMcast).
// When a tunnel's status version changes, or the hardware revision of its address does, and the
// hardware has caught up with the status version (or on every change, while the revision
// collection is not used for version updates), it marks dirty in the process-wide change set,
// for the tunnel's group G and the family's local VTEP S:
//
// - each VLAN flooding to (S, G): its flood and unknown-multicast routes when the VLAN has an
//   IGMP proxy entry, else the VLAN's IP tunnel toward G;
// - the IP tunnel toward G of the VLAN of each overlay VLAN group mapped onto (S, G);
// - the IP tunnel G as a whole when (S, G) is in neither map.
//
// Tunnels whose hardware revision already matches are marked at creation. An id of another
// kind in the directory (written by another process) is dropped, counted and traced.
//
//   auto sm = PimMiraUnderlaySm::PimMiraUnderlaySmIs(statusDirColl, vxlanEnabledStatus, revisions,
//                                                     tunnelVlanGrpLocalStatus, gmpProxyStatus, changeSet);

#include "pkg/iptunnel/IpTunnelVlanGroupLocalStatus.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "state/dirty/DirtyChangeSet.h"
#include "state/local/VxlanMcastTunnelToRevision.h"
#include "trace/DropCounter.h"
#include "tunnel/MiraUnderlaySmBase.h"
#include "zel/Subscription.h"

namespace Fanorel {

class PimMiraUnderlaySm final : public MiraUnderlaySmBase {
 public:
  using LocalStatus = Routing::Multicast::IpTunnelVlanGroupLocalStatus;

  // Every argument is required: null throws Zel::NullArgumentException.
  PimMiraUnderlaySm(Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
                    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                    Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> hwTunnelRevision,
                    Vorn::PtrConst<LocalStatus> tunnelVlanGrpLocalStatus,
                    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                    Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);
  ~PimMiraUnderlaySm() override;
  static Vorn::Ptr<PimMiraUnderlaySm> PimMiraUnderlaySmIs(
      Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
      Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
      Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> hwTunnelRevision,
      Vorn::PtrConst<LocalStatus> tunnelVlanGrpLocalStatus,
      Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet);

  Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus() const noexcept { return vxlanEnabledStatus_; }
  Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> const &hwTunnelRevision() const noexcept { return hwTunnelRevision_; }
  Vorn::PtrConst<LocalStatus> const &tunnelVlanGrpLocalStatus() const noexcept { return tunnelVlanGrpLocalStatus_; }
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &gmpProxyStatus() const noexcept { return gmpProxyStatus_; }
  Vorn::Ptr<DirtyChangeSet> const &dirtyChangeSet() const noexcept { return dirtyChangeSet_; }

  void handleVersion(TunnelId const &id) override;
  // Whether the hardware revision of the tunnel has caught up with its status version (always
  // true while the revisions are not used for version updates).
  bool underlayChanged(TunnelId const &id) const;
  void scheduleOverlayRouteReview(Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup);
  // Each returns whether its map had an entry for (uSource, uGroup).
  bool scheduleFloodsetReview(Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup);
  bool scheduleMrouteReview(Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup);
  // The entry under (uSource, uGroup) with trailing field 1, else with trailing field 0, or null.
  Vorn::Ptr<Routing::Multicast::MulticastGroupToVlanGroup> getMulticastGroupToVlanGroup(
      Nivo::IpGenAddr const &uSource, Nivo::IpGenAddr const &uGroup) const;

  void hasNotificationActiveIs(bool on) override;
  void zelDoZombieReactors(bool z) override;

  // Tunnel ids of another kind met in the status directory.
  std::uint64_t drops() const noexcept { return drops_.drops(); }

 private:
  void revisionDispatch(Zel::AttrId a, Zel::Change const &c);

  Vorn::PtrConst<Vxlan::EnabledStatus> const vxlanEnabledStatus_;
  Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> const hwTunnelRevision_;
  Vorn::PtrConst<LocalStatus> const tunnelVlanGrpLocalStatus_;
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const gmpProxyStatus_;
  Vorn::Ptr<DirtyChangeSet> const dirtyChangeSet_;
  Vorn::Ptr<Zel::Subscription<PimMiraUnderlaySm>> revisionSub_;
  Zel::DropCounter drops_;
  bool active_ = false;
};

inline Vorn::Ptr<PimMiraUnderlaySm> pimMiraUnderlaySmFactory(
    Vorn::PtrConst<Multicast::Tunnel::StatusDirColl> const &statusDirColl,
    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
    Vorn::PtrConst<VxlanMcastTunnelToRevisionColl> hwTunnelRevision,
    Vorn::PtrConst<PimMiraUnderlaySm::LocalStatus> tunnelVlanGrpLocalStatus,
    Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  return PimMiraUnderlaySm::PimMiraUnderlaySmIs(statusDirColl, std::move(vxlanEnabledStatus),
                                                std::move(hwTunnelRevision), std::move(tunnelVlanGrpLocalStatus),
                                                std::move(gmpProxyStatus), std::move(dirtyChangeSet));
}

}  // namespace Fanorel
