#pragma once
// Fanorel::MiraRouteDirector: turns the candidates collected for one route into its final PV set.
// It holds the route builders (keyed by name; they add the ports a route needs beyond its VLAN
// members, tunnel interfaces among them), the PV-set resolvers (keyed by resolver type; they
// rewrite the expanded set: LAG members first, then the final fix-up) and the port/tunnel
// director whose scratchpad holds the build. It computes nothing about routes itself: it fixes
// the order in which the plug-ins run.
//
//   routeDirector->routeCtxIs(ctx);              // installs the context in the port/tunnel director
//   routeDirector->addLegacyPvSet(vlanMembers, false);
//   routeDirector->build();                      // route builders, then resolvers in ascending type
//   PortVlanSet result = routeDirector->portVlanSet();
//
// The routing service of a family registers the builders and resolvers ("VxlanMcastFlood",
// "VxlanMcastIrb", lagResolver, fixup) before any route is reviewed; side builds run on a clone,
// which shares the plug-in objects and owns its collections. Never request a result between
// installing the context and build: the first request expands the collected ports.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pvset/MiraPvDirector.h"
#include "pvset/MrouteBuilderContext.h"
#include "state/dirty/MrouteFilter.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"
#include "zel/Enum.h"

namespace Fanorel {

class MiraRouteDirector;

// The order in which resolvers run.
enum class PortVlanSetResolverType : std::uint8_t { lagResolver = 0, fixup = 1 };
ZEL_ENUM(PortVlanSetResolverType, "Fanorel::PortVlanSetResolverType", lagResolver, fixup);

// A route builder: adds the (port, VLAN) candidates the route needs to the port/tunnel director.
class MiraRouteBuilderBase : public Vorn::Node {
 public:
  explicit MiraRouteBuilderBase(std::string name) : name_(std::move(name)) {}
  std::string const &name() const noexcept { return name_; }
  virtual void buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx, Vorn::Ptr<MrouteBuilderContext> const &routeCtx) = 0;

 private:
  std::string const name_;
};

// A PV-set resolver: rewrites the expanded set in the port/tunnel director's scratchpad.
class PortVlanSetResolverBase : public Vorn::Node {
 public:
  explicit PortVlanSetResolverBase(PortVlanSetResolverType type) : resolverType_(type) {}
  PortVlanSetResolverType resolverType() const noexcept { return resolverType_; }
  virtual void resolve(Vorn::Ptr<MiraRouteDirector> const &ctx,
                       Vorn::PtrConst<MrouteBuilderContext> const &routeCtx) = 0;

 private:
  PortVlanSetResolverType const resolverType_;
};

class MiraRouteDirector : public Vorn::Node {
 public:
  // The entry of one resolver in the director's collection.
  class ZelPortVlanSetResolver : public Vorn::Node {
   public:
    explicit ZelPortVlanSetResolver(Vorn::Ptr<PortVlanSetResolverBase> r) : resolver_(std::move(r)) {}
    Vorn::Ptr<PortVlanSetResolverBase> const &resolver() const noexcept { return resolver_; }

   private:
    Vorn::Ptr<PortVlanSetResolverBase> const resolver_;
  };

  MiraRouteDirector() = default;
  ~MiraRouteDirector() override;
  static Vorn::Ptr<MiraRouteDirector> MiraRouteDirectorIs() { return Vorn::make<MiraRouteDirector>(); }

  // Route builders by name; registering under a taken name replaces that builder.
  Vorn::Ptr<MiraRouteBuilderBase> routeBuilder(std::string const &name) const;
  std::size_t routeBuilderCount() const noexcept { return routeBuilder_.size(); }
  void routeBuilderIs(Vorn::Ptr<MiraRouteBuilderBase> const &builder);
  Vorn::Ptr<MiraRouteBuilderBase> routeBuilderDel(std::string const &name);
  void routeBuilderDelAll() { routeBuilder_.clear(); }

  // Resolvers by type, run in ascending type; registering a taken type replaces that resolver.
  Vorn::Ptr<PortVlanSetResolverBase> portVlanSetResolver(PortVlanSetResolverType type) const;
  bool portVlanSetResolverHas(PortVlanSetResolverType type) const { return find(type) != resolvers_.end(); }
  std::size_t portVlanSetResolverCount() const noexcept { return resolvers_.size(); }
  void portVlanSetResolverIs(Vorn::Ptr<PortVlanSetResolverBase> const &resolver);
  Vorn::Ptr<PortVlanSetResolverBase> portVlanSetResolverDel(PortVlanSetResolverType type);
  void portVlanSetResolverDelAll();

  Vorn::Ptr<MiraPvDirector> const &pvDirector() const noexcept { return pvDirector_; }
  void pvDirectorIs(Vorn::Ptr<MiraPvDirector> d) noexcept { pvDirector_ = std::move(d); }

  // The port/tunnel director's context; none without a port/tunnel director, where setting it
  // does nothing.
  Vorn::Ptr<MrouteBuilderContext> routeCtx() const;
  void routeCtxIs(Vorn::Ptr<MrouteBuilderContext> const &ctx);

  // A whole build: every route builder, then every resolver in ascending type.
  void build();
  void l2Expansion();
  void resolvePvSet();
  // Merges a PV set computed outside the plug-ins into the scratchpad (with tunnel also into its
  // tunnel PV set).
  void addLegacyPvSet(PortVlanSet const &pvSet, bool tunnel);
  // addLegacyPvSet(pvSet, false) that hands the members over: `pvSet` is left without members (its
  // flags stay), for a caller that assigns it the built set next.
  void takeLegacyPvSet(PortVlanSet &pvSet);

  // The port/tunnel director's results (each runs its expansion if due); empty or null without
  // a port/tunnel director.
  PortVlanSet portVlanSet() const;
  PortVlanSet tunnelPvSet() const;
  Vorn::Ptr<TVList> tunnelUse() const;
  MrouteFilter filter() const;

  // A new director with a clone of the port/tunnel director and the same builder and resolver
  // objects in collections of its own.
  Vorn::Ptr<MiraRouteDirector> clone() const;

 private:
  using Resolvers = std::vector<std::pair<PortVlanSetResolverType, Vorn::Ptr<ZelPortVlanSetResolver>>>;
  Resolvers::const_iterator find(PortVlanSetResolverType type) const;

  // Registration order; a handful of builders, so a scan beats a hash map.
  std::vector<Vorn::Ptr<MiraRouteBuilderBase>> routeBuilder_;
  Resolvers resolvers_;  // ascending type
  // Moves on with every registration or removal of a resolver, so a pass can tell.
  std::uint64_t resolverGeneration_ = 0;
  Vorn::Ptr<MiraPvDirector> pvDirector_;
};

inline Vorn::Ptr<MiraRouteDirector> miraRouteDirectorFactory() { return Vorn::make<MiraRouteDirector>(); }

}  // namespace Fanorel
