#pragma once
// Fanorel::GroupRouteDirector and Fanorel::McastGroupRouteHost: what the group programmer uses of
// the route computation of its address family. The programmer lives on the programming side and
// never includes the route computation; the hosting agent hands it the family's routing root
// through an McastGroupRouteHost, and the route director through a GroupRouteDirector. Both are
// adapters written as templates here (McastGroupRouteDirectorOf, McastGroupRouteHostOf) and
// instantiated only where the route computation's types are complete.
//
//   auto host = Vorn::make<McastGroupRouteHostOf<MiraRoot, MiraRouteDirector>>(root);
//   programmer->routeHostIs(host);               // before mcastGroupProgrammerSmIs
//
// Never: keep a GroupRouteDirector build across two requests; each build starts with buildIs().

#include <utility>

#include "pkg/interface/EthIntfStatusDir.h"
#include "pkg/l3/Vrf.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/dirty/MrouteFilter.h"
#include "state/pvset/PortVlanSet.h"
#include "state/route/Mroute.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// One build of a group's port/VLAN set on a route director of the programmer's own.
class GroupRouteDirector : public Vorn::Node {
 public:
  // False: the director has no port/tunnel director; builds then give empty sets.
  virtual bool hasPvDirector() const = 0;
  // A new build for the route key in the VRF, on a fresh scratchpad.
  virtual void buildIs(Routing::Multicast::Fib::IpGenRouteKey const &routeKey, L3::VrfName const &vrfName) = 0;
  virtual void append(PortVlan const &member) = 0;
  virtual void filterVlanPort(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) = 0;
  virtual void filterVlan(Bridging::VlanIdOrNone vlan) = 0;
  virtual void filterPort(Nivo::IntfId port) = 0;
  // The route builders, then the port/VLAN-set resolvers.
  virtual void build() = 0;
  virtual PortVlanSet pvSet() = 0;
  virtual MrouteFilter filter() = 0;
};

// The routing root of the family, as the group programmer sees it.
class McastGroupRouteHost : public Vorn::Node {
 public:
  // A fresh copy of the root's route director; null without root information or director.
  virtual Vorn::Ptr<GroupRouteDirector> routeDirectorClone() const = 0;
  // Null without root information.
  virtual Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir() const = 0;
  // The VRF's route computation marks the route dirty and queues it; false when it has none.
  virtual bool markMrouteDirty(L3::VrfName const &vrf, Vorn::Ptr<Mroute> const &route) = 0;
  // The VRF's route computation schedules its review; false when it has none.
  virtual bool doKickReview(L3::VrfName const &vrf) = 0;
};

// Adapter over a route director type RD (clone(), pvDirector() with routeCtxIs, append, scratchpad,
// getPvSet and getFilter) and its builder context type Ctx.
template <class RD, class Ctx>
class McastGroupRouteDirectorOf final : public GroupRouteDirector {
 public:
  explicit McastGroupRouteDirectorOf(Vorn::Ptr<RD> rd) : rd_(std::move(rd)) {}
  bool hasPvDirector() const override { return rd_ && rd_->pvDirector(); }
  void buildIs(Routing::Multicast::Fib::IpGenRouteKey const &routeKey, L3::VrfName const &vrfName) override {
    auto ctx = Vorn::make<Ctx>();
    ctx->routeKeyIs(routeKey);
    ctx->vrfNameIs(vrfName);
    if (hasPvDirector()) rd_->pvDirector()->routeCtxIs(ctx);
  }
  void append(PortVlan const &member) override {
    if (hasPvDirector()) rd_->pvDirector()->append(member, false);
  }
  void filterVlanPort(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) override {
    if (hasPvDirector()) rd_->pvDirector()->scratchpad().filterVlanPort(vlan, port);
  }
  void filterVlan(Bridging::VlanIdOrNone vlan) override {
    if (hasPvDirector()) rd_->pvDirector()->scratchpad().filterVlan(vlan);
  }
  void filterPort(Nivo::IntfId port) override {
    if (hasPvDirector()) rd_->pvDirector()->scratchpad().filterPort(port);
  }
  void build() override {
    if (rd_) rd_->build();
  }
  PortVlanSet pvSet() override { return hasPvDirector() ? rd_->pvDirector()->getPvSet() : PortVlanSet(); }
  MrouteFilter filter() override { return hasPvDirector() ? rd_->pvDirector()->getFilter() : MrouteFilter(); }

 private:
  Vorn::Ptr<RD> rd_;
};

// Adapter over a routing root type Root (info() with routeDirector<RD>() and ethIntfStatusDir(),
// mira(vrf) with markMrouteDirty and doKickReview).
template <class Root, class RD, class Ctx>
class McastGroupRouteHostOf final : public McastGroupRouteHost {
 public:
  explicit McastGroupRouteHostOf(Vorn::Ptr<Root> root) : root_(std::move(root)) {}
  Vorn::Ptr<GroupRouteDirector> routeDirectorClone() const override {
    auto const info = root_ ? root_->info() : nullptr;
    auto const rd = info ? info->template routeDirector<RD>() : nullptr;
    if (!rd) return nullptr;
    return Vorn::make<McastGroupRouteDirectorOf<RD, Ctx>>(rd->clone());
  }
  Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir() const override {
    auto const info = root_ ? root_->info() : nullptr;
    return info ? info->ethIntfStatusDir() : nullptr;
  }
  bool markMrouteDirty(L3::VrfName const &vrf, Vorn::Ptr<Mroute> const &route) override {
    auto const mira = root_ ? root_->mira(vrf) : nullptr;
    if (!mira) return false;
    mira->markMrouteDirty(route);
    return true;
  }
  bool doKickReview(L3::VrfName const &vrf) override {
    auto const mira = root_ ? root_->mira(vrf) : nullptr;
    if (!mira) return false;
    mira->doKickReview();
    return true;
  }

 private:
  Vorn::Ptr<Root> root_;
};

}  // namespace Fanorel
