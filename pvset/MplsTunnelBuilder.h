#pragma once
// Fanorel::MplsTunnelBuilder: the tunnel builder of MPLS multicast tunnels (tunnel type 4). Two
// kinds of pairs reach it: MVPN provider tunnels of a VRF's (S,G) route, collected in the VRF's
// PMSI VLAN, and OISM MPLS tunnels, collected by the multicast tunnel port builder in a VLAN that
// runs the IGMP proxy or is an SBD VLAN (isOismMplsTunnel). For each pair it decides whether the
// tunnel may be expanded (allowed), records the tunnel (and for OISM the VLANs involved) in the
// build's filter, and merges the platform's set and version for the tunnel.
//
//   pvDirector->tunnelBuilderIs(mplsTunnelBuilderFactory(proxy, enabled, mvpnIntf, encap, configs, hook));
//
// The tunnel joins the filter whether or not it is allowed, so a later change of it recomputes the
// route. A PMSI VLAN in the MVPN interface status that differs from the pair's VLAN (the two come
// from different producers and can disagree for a while) refuses the tunnel, counted in
// pmsiVlanMismatches and traced at level 1; the route is recomputed when the producers agree
// again. Missing inputs read as empty. Trace handle "Mira::Builder::MplsTunnelBuilder".

#include <cstdint>

#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pvset/L2PortVlan.h"
#include "pvset/MiraPvDirector.h"
#include "state/local/MiraHelper.h"
#include "state/tunnel/McastTunnelTableDirs.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MplsTunnelBuilder : public TunnelBuilderBase {
 public:
  MplsTunnelBuilder(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                    Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> mplsIntfStatus,
                    Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatus,
                    Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> tunnelConfigDir,
                    Vorn::Ptr<MiraHelper> miraHelper);
  template <class... A>
  static Vorn::Ptr<MplsTunnelBuilder> MplsTunnelBuilderIs(A &&...args) {
    return Vorn::make<MplsTunnelBuilder>(std::forward<A>(args)...);
  }

  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &gmpProxyStatus() const noexcept { return gmpProxyStatus_; }
  Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus() const noexcept { return vxlanEnabledStatus_; }
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const &mplsIntfStatus() const noexcept { return mplsIntfStatus_; }
  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> const &mplsTunnelEncapStatus() const noexcept {
    return mplsTunnelEncapStatus_;
  }
  Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const &tunnelConfigDir() const noexcept {
    return tunnelConfigDir_;
  }
  Vorn::Ptr<MiraHelper> const &miraHelper() const noexcept { return miraHelper_; }

  // The pair's VLAN runs the IGMP proxy or is an SBD VLAN.
  bool isOismMplsTunnel(L2TunnelVlan const &l2) const;
  bool allowed(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) const;
  void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) override;

  // MVPN pairs refused because the MVPN interface status names another PMSI VLAN.
  std::uint64_t pmsiVlanMismatches() const noexcept { return pmsiVlanMismatches_; }

 private:
  bool allowedMvpn(MrouteBuilderContext const &routeCtx, L2TunnelVlan const &l2) const;

  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const gmpProxyStatus_;
  Vorn::PtrConst<Vxlan::EnabledStatus> const vxlanEnabledStatus_;
  Vorn::PtrConst<Routing::Multicast::MvpnIntfStatus> const mplsIntfStatus_;
  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> const mplsTunnelEncapStatus_;
  Vorn::PtrConst<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir> const tunnelConfigDir_;
  Vorn::Ptr<MiraHelper> const miraHelper_;
  mutable std::uint64_t pmsiVlanMismatches_ = 0;
};

template <class... A>
Vorn::Ptr<MplsTunnelBuilder> mplsTunnelBuilderFactory(A &&...args) {
  return MplsTunnelBuilder::MplsTunnelBuilderIs(std::forward<A>(args)...);
}

}  // namespace Fanorel
