#pragma once
// Fanorel::MrouteBuilderContext: what one PV-set build knows of the route it builds: the route key,
// where its traffic is accepted, the group, the VRF with its id and SBD VLAN, and whether the
// build is a side build of the route (its notify, static-fastdrop, FRR or fastdrop set). The
// computing code creates and fills one per build and installs it in the port/tunnel director;
// builders and resolvers read it from there. A side build works on a clone, so the route's own
// context keeps fastdrop false.
//
//   auto ctx = Fanorel::mrouteBuilderContextFactory();
//   ctx->routeKeyIs(route->key());  ctx->acceptingVlanIdIs(route->acceptingVlanId());
//   pvDirector->routeCtxIs(ctx);
//
// forwardingType and ethAddr follow routeKey: they cannot be set. The kind is kept with the key,
// as every candidate member of a build asks for it.

#include <string>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MrouteBuilderContext : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;

  MrouteBuilderContext() = default;
  static Vorn::Ptr<MrouteBuilderContext> MrouteBuilderContextIs() { return Vorn::make<MrouteBuilderContext>(); }

  // Accepting VLAN (for an L2 flood set its VLAN); 0 none.
  Bridging::VlanIdOrNone acceptingVlanId() const noexcept { return acceptingVlanId_; }
  void acceptingVlanIdIs(Bridging::VlanIdOrNone v) noexcept { acceptingVlanId_ = v; }
  // Accepting interface (for an L2 flood set the VLAN interface of its VLAN); empty none.
  Nivo::IntfId acceptingIntfId() const noexcept { return acceptingIntfId_; }
  void acceptingIntfIdIs(Nivo::IntfId v) noexcept { acceptingIntfId_ = v; }
  Nivo::IpGenAddr const &group() const noexcept { return group_; }
  void groupIs(Nivo::IpGenAddr const &v) noexcept { group_ = v; }
  // The SBD VLAN of the build's VRF; 0 none.
  Bridging::VlanIdOrNone sbdVlanId() const noexcept { return sbdVlanId_; }
  void sbdVlanIdIs(Bridging::VlanIdOrNone v) noexcept { sbdVlanId_ = v; }
  RouteKey const &routeKey() const noexcept { return routeKey_; }
  void routeKeyIs(RouteKey const &v) noexcept {
    routeKey_ = v;
    kind_ = v.kind();
  }
  RouteKeyType forwardingType() const noexcept { return kind_; }
  Nivo::EthAddr ethAddr() const noexcept { return routeKey_.ethAddr(); }
  L3::VrfName const &vrfName() const noexcept { return vrfName_; }
  void vrfNameIs(L3::VrfName const &v) { vrfName_ = v; }
  // 16777215 (none) until the creator looks the VRF up.
  Vrf::VrfIdMap::VrfId vrfId() const noexcept { return vrfId_; }
  void vrfIdIs(Vrf::VrfIdMap::VrfId v) noexcept { vrfId_ = v; }
  // A side build of the route rather than its own forwarding set.
  bool fastdrop() const noexcept { return fastdrop_; }
  void fastdropIs(bool v) noexcept { fastdrop_ = v; }

  // Back to the attributes of a new context (a computation reuses its context object).
  void reset() noexcept;
  // An independent context with the same stored attributes.
  Vorn::Ptr<MrouteBuilderContext> clone() const;
  // "Ctx( iifVlan :10, iif: Vlan10,key: (S, G), group: 239.1.1.1 fastdrop: false"
  std::string stringValue() const;

 private:
  Bridging::VlanIdOrNone acceptingVlanId_;
  Nivo::IntfId acceptingIntfId_;
  Nivo::IpGenAddr group_;
  Bridging::VlanIdOrNone sbdVlanId_;
  RouteKey routeKey_;
  RouteKeyType kind_ = RouteKey().kind();
  L3::VrfName vrfName_;
  Vrf::VrfIdMap::VrfId vrfId_;
  bool fastdrop_ = false;
};

inline Vorn::Ptr<MrouteBuilderContext> mrouteBuilderContextFactory() { return Vorn::make<MrouteBuilderContext>(); }

}  // namespace Fanorel
