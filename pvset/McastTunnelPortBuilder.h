#pragma once
// Fanorel::McastTunnelPortBuilder: the port builder of multicast tunnel interfaces (interface type
// 113). It adds no member itself: it decides whether the route may use a tunnel at all (not in a
// fastdrop build, not on an accepting VLAN the tunnel policy keeps from ingress tunnels) and hands
// the pair to the sub-builder of the interface's multicast tunnel type, which turns the interface
// into a tunnel and collects it in the director (addTunnel); the director's tunnel builders expand
// it later in the same build.
//
//   auto b = McastTunnelPortBuilder::McastTunnelPortBuilderIs(localStatus->mcastTunnelPolicy());
//   b->portBuilderIs(McastTunnelType::pimVxlan, PimVxlanSubBuilder::PimVxlanSubBuilderIs(...));
//   pvDirector->portBuilderIs(b);
//
// The sub-builders (Fanorel::McastTunnelIntfBuilder):
//   PimVxlanSubBuilder (type 2): the VXLAN multicast tunnel of the VLAN's underlay group;
//   MplsTunnelPortBuilder (type 4): the MPLS tunnel of the route's MVPN tree for the VLAN;
//   VxlanHerTunnelSubBuilder (type 1): the head-end-replication tunnel to the remote VTEP.
// Each admits a pair by tunnelAllowed first: a tunnel carries the route on its incoming VLAN
// (unless that is the SBD VLAN) or out of the SBD VLAN, and never out of another VLAN while the
// incoming VLAN is an IGMP-proxy VLAN (for head-end replication: a VXLAN-mapped VLAN). Missing
// inputs make the pair add nothing. Trace handle "Mira::Builder::Mcast".

#include <array>

#include "pkg/bridging/VlanId.h"
#include "pkg/irb/Domain.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/iptunnel/IpTunnelDecapConfig.h"
#include "pkg/iptunnel/IpTunnelForwardingStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pvset/L2PortVlan.h"
#include "pvset/MiraPvDirector.h"
#include "state/local/McastTunnelPolicy.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class McastTunnelPortBuilder : public PortBuilderBase {
 public:
  using McastTunnelType = Multicast::Tunnel::McastTunnelType;

  explicit McastTunnelPortBuilder(Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> policy);
  static Vorn::Ptr<McastTunnelPortBuilder> McastTunnelPortBuilderIs(
      Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> policy) {
    return Vorn::make<McastTunnelPortBuilder>(std::move(policy));
  }

  Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> const &policy() const noexcept { return policy_; }

  // The sub-builder of a multicast tunnel type; null removes the type's entry.
  Vorn::Ptr<PortBuilderBase> portBuilder(McastTunnelType type) const { return portBuilder_[slot(type)]; }
  void portBuilderIs(McastTunnelType type, Vorn::Ptr<PortBuilderBase> builder) {
    portBuilder_[slot(type)] = std::move(builder);
  }
  Vorn::Ptr<PortBuilderBase> portBuilderDel(McastTunnelType type) {
    return std::exchange(portBuilder_[slot(type)], nullptr);
  }
  void portBuilderDelAll() {
    for (auto &b : portBuilder_) b = nullptr;
  }

  void expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) override;

 private:
  static constexpr std::size_t types = 8;
  static std::size_t slot(McastTunnelType t) noexcept { return static_cast<std::size_t>(t) & (types - 1); }

  Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> policy_;
  std::array<Vorn::Ptr<PortBuilderBase>, types> portBuilder_;
};

inline Vorn::Ptr<McastTunnelPortBuilder> mcastTunnelPortBuilderFactory(
    Vorn::PtrConst<Irb::Multicast::McastTunnelPolicy> policy) {
  return McastTunnelPortBuilder::McastTunnelPortBuilderIs(std::move(policy));
}

// Whether the policy lets multicast tunnels carry traffic received on the VLAN.
bool ingressTunnelAllowed(Irb::Multicast::McastTunnelPolicy const *policy, Bridging::VlanId vlan);

namespace McastTunnelIntfBuilder {

class PimVxlanSubBuilder : public PortBuilderBase {
 public:
  PimVxlanSubBuilder(Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodStatus,
                     Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> mcastStatus,
                     Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> mcastRemoteDomainStatus,
                     Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus);
  template <class... A>
  static Vorn::Ptr<PimVxlanSubBuilder> PimVxlanSubBuilderIs(A &&...args) {
    return Vorn::make<PimVxlanSubBuilder>(std::forward<A>(args)...);
  }

  void expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) override;
  bool tunnelAllowed(MiraPvDirector const &director, L2PortVlan const &portVlan) const;

  // The status of the domain: the remote domain's (while "OismGateway" is on) or the local one.
  Routing::Multicast::IpTunnelForwardingStatus const *forwardingStatus(Irb::Multicast::Domain domain) const;
  Routing::Multicast::UnderlayRoute getUnderlayFloodGroup(Bridging::VlanId vlan) const;
  Routing::Multicast::UnderlayRoute getDefaultUnderlayGroup(Bridging::VlanId vlan, Irb::Multicast::Domain domain) const;
  Routing::Multicast::UnderlayRoute getUnderlayMcastGroup(Bridging::VlanId vlan, Nivo::IpGenAddr const &group,
                                                          Bridging::VlanIdOrNone sbdVlan,
                                                          Irb::Multicast::Domain domain) const;
  Routing::Multicast::UnderlayRoute getUnderlayRoute(MiraPvDirector const &director,
                                                     L2PortVlan const &portVlan) const;

 private:
  bool inProxyTable(Bridging::VlanId vlan) const;

  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> mcastStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelForwardingStatus> mcastRemoteDomainStatus_;
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus_;
};

class MplsTunnelPortBuilder : public PortBuilderBase {
 public:
  MplsTunnelPortBuilder(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                        Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatus,
                        Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRib);
  template <class... A>
  static Vorn::Ptr<MplsTunnelPortBuilder> MplsTunnelPortBuilderIs(A &&...args) {
    return Vorn::make<MplsTunnelPortBuilder>(std::forward<A>(args)...);
  }

  void expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) override;
  bool tunnelAllowed(MiraPvDirector const &director, L2PortVlan const &portVlan) const;

 private:
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus_;
  Vorn::PtrConst<Routing::Multicast::MvpnTunnelEncapStatus> mplsTunnelEncapStatus_;
  Vorn::PtrConst<Tunnel::TunnelTable::MulticastTunnelRib> mcastTunnelRib_;
};

class VxlanHerTunnelSubBuilder : public PortBuilderBase {
 public:
  VxlanHerTunnelSubBuilder(Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                           Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus);
  template <class... A>
  static Vorn::Ptr<VxlanHerTunnelSubBuilder> VxlanHerTunnelSubBuilderIs(A &&...args) {
    return Vorn::make<VxlanHerTunnelSubBuilder>(std::forward<A>(args)...);
  }

  void expand(Vorn::Ptr<MiraPvDirector> const &director, L2PortVlan const &portVlan) override;
  bool tunnelAllowed(MiraPvDirector const &director, L2PortVlan const &portVlan) const;

 private:
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus_;
  Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus_;
};

template <class... A>
Vorn::Ptr<PimVxlanSubBuilder> pimVxlanSubBuilderFactory(A &&...args) {
  return PimVxlanSubBuilder::PimVxlanSubBuilderIs(std::forward<A>(args)...);
}
template <class... A>
Vorn::Ptr<MplsTunnelPortBuilder> mplsTunnelPortBuilderFactory(A &&...args) {
  return MplsTunnelPortBuilder::MplsTunnelPortBuilderIs(std::forward<A>(args)...);
}
template <class... A>
Vorn::Ptr<VxlanHerTunnelSubBuilder> vxlanHerTunnelSubBuilderFactory(A &&...args) {
  return VxlanHerTunnelSubBuilder::VxlanHerTunnelSubBuilderIs(std::forward<A>(args)...);
}

}  // namespace McastTunnelIntfBuilder

}  // namespace Fanorel
