#pragma once
// The two VXLAN route builders of the route director, run for every build before the resolvers;
// they only collect (port, VLAN) pairs in the port/tunnel director, which expands them in the same
// build.
//
//   routeDirector->routeBuilderIs(vxlanMcastFloodRouteBuilderFactory(enabled, evpnGmpProxy, floodGroups));
//   routeDirector->routeBuilderIs(vxlanMcastIRBRouteBuilderFactory(snooping, irbStatus));
//
// Fanorel::VxlanMcastFloodRouteBuilder ("VxlanMcastFlood"): a route accepting on a VXLAN VLAN with
// an underlay flood group gets the PIM-VXLAN tunnel interface as a port of that VLAN; VLAN flood
// sets always, unknown-multicast, Ethernet-group and (S,G) routes only while the VLAN runs no GMP
// proxy, other kinds never. The multicast tunnel port builder turns it into the VLAN's underlay
// VXLAN multicast tunnel when the tunnel policy allows.
//
// Fanorel::VxlanMcastIRBRouteBuilder ("VxlanMcastIrb"): a route whose accepting VLAN the multicast
// IRB status maps to an SBD VLAN gets the SBD VLAN's snooped router ports and the members of the
// group's Ethernet group there, each as a port of the accepting VLAN. Unknown-multicast,
// Ethernet-group and (S,G) routes only. An entry mapping VLAN 1 to SBD VLAN 1 is the table's
// default entry and reads as no mapping; an unreadable table too. Trace handle
// "MiraRouteDirector::Irb".
//
// Both read nothing of the context's fastdrop flag, so side builds get the same pairs (the port
// builder keeps tunnels out of them). A missing status reads as empty.

#include <string>

#include "pkg/bridging/IgmpSnoopingStatus.h"
#include "pkg/irb/IgmpProxyStatus.h"
#include "pkg/irb/McastIrbStatus.h"
#include "pkg/iptunnel/IpTunnelVlanGroupStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "pvset/MiraRouteDirector.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class VxlanMcastFloodRouteBuilder : public MiraRouteBuilderBase {
 public:
  static constexpr char const *builderName = "VxlanMcastFlood";

  VxlanMcastFloodRouteBuilder(Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
                              Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
                              Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodGroupStatus);
  static Vorn::Ptr<VxlanMcastFloodRouteBuilder> VxlanMcastFloodRouteBuilderIs(
      Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus,
      Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
      Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodGroupStatus) {
    return Vorn::make<VxlanMcastFloodRouteBuilder>(std::move(vxlanEnabledStatus), std::move(gmpProxyStatus),
                                                   std::move(floodGroupStatus));
  }

  Vorn::PtrConst<Vxlan::EnabledStatus> const &vxlanEnabledStatus() const noexcept { return vxlanEnabledStatus_; }
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const &gmpProxyStatus() const noexcept { return gmpProxyStatus_; }
  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const &floodGroupStatus() const noexcept {
    return floodGroupStatus_;
  }

  void buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx, Vorn::Ptr<MrouteBuilderContext> const &routeCtx) override;
  // Adds the PIM-VXLAN tunnel interface in the VLAN to the director's port/tunnel director.
  void addPimTunnel(Vorn::Ptr<MiraRouteDirector> const &ctx, Bridging::VlanId vlanId);

 private:
  Vorn::PtrConst<Vxlan::EnabledStatus> const vxlanEnabledStatus_;
  Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> const gmpProxyStatus_;
  Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> const floodGroupStatus_;
};

class VxlanMcastIRBRouteBuilder : public MiraRouteBuilderBase {
 public:
  static constexpr char const *builderName = "VxlanMcastIrb";

  VxlanMcastIRBRouteBuilder(Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
                            Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus);
  static Vorn::Ptr<VxlanMcastIRBRouteBuilder> VxlanMcastIRBRouteBuilderIs(
      Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
      Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus) {
    return Vorn::make<VxlanMcastIRBRouteBuilder>(std::move(snoopingStatus), std::move(irbStatus));
  }

  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const &snoopingStatus() const noexcept { return snoopingStatus_; }
  Vorn::PtrConst<Irb::Multicast::McastIrbStatus> const &irbStatus() const noexcept { return irbStatus_; }

  // Unknown-multicast (2, 7), Ethernet-group and (S,G) routes.
  bool supportedRouteType(Vorn::Ptr<MrouteBuilderContext> const &routeCtx) const;
  void buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx, Vorn::Ptr<MrouteBuilderContext> const &routeCtx) override;

 private:
  Vorn::PtrConst<Bridging::IgmpSnooping::Status> const snoopingStatus_;
  Vorn::PtrConst<Irb::Multicast::McastIrbStatus> const irbStatus_;
};

inline Vorn::Ptr<VxlanMcastFloodRouteBuilder> vxlanMcastFloodRouteBuilderFactory(
    Vorn::PtrConst<Vxlan::EnabledStatus> vxlanEnabledStatus, Vorn::PtrConst<Irb::Multicast::IgmpProxyStatus> gmpProxyStatus,
    Vorn::PtrConst<Routing::Multicast::IpTunnelVlanGroupStatus> floodGroupStatus) {
  return VxlanMcastFloodRouteBuilder::VxlanMcastFloodRouteBuilderIs(std::move(vxlanEnabledStatus),
                                                                    std::move(gmpProxyStatus), std::move(floodGroupStatus));
}
inline Vorn::Ptr<VxlanMcastIRBRouteBuilder> vxlanMcastIRBRouteBuilderFactory(
    Vorn::PtrConst<Bridging::IgmpSnooping::Status> snoopingStatus,
    Vorn::PtrConst<Irb::Multicast::McastIrbStatus> irbStatus) {
  return VxlanMcastIRBRouteBuilder::VxlanMcastIRBRouteBuilderIs(std::move(snoopingStatus), std::move(irbStatus));
}

}  // namespace Fanorel
