#pragma once
// Fanorel::LagResolver: the resolver of type lagResolver, run first in every build. It lets the
// port/tunnel director expand what was collected, then replaces every port-channel entry of the
// built PV set by what the hardware must get: the entry itself (keepLag), one entry per member
// (expandLag), or one member chosen by hash of the route key and the entry's VLAN (hashLag). The
// choice comes from MiraConfig.lagOperation and the hooks chooseLagMember and passLag. Member
// entries carry their MLAG, MACsec and logical-port properties and the platform's overlay VLAN;
// the LAG and its members go into the build's filter, so a membership change rebuilds the route.
//
//   routeDirector->portVlanSetResolverIs(Fanorel::lagResolverFactory(config, lagStatusDir,
//       lagExpansion, mlagStatus, af, redundancyStatus, redundancyConfig));
//
// A build whose set holds no port-channel entry costs one binary search. The resolver keeps one
// spare context for the next build; a nested resolve (a hook that builds again) gets its own.

#include <cstdint>
#include <vector>

#include "nivo/AddressFamily.h"
#include "nivo/IntfId.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "pkg/mlag/MlagStatus.h"
#include "pkg/redundancy/RedundancyConfig.h"
#include "pkg/redundancy/RedundancyStatus.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/MiraPvDirector.h"
#include "pvset/MiraRouteDirector.h"
#include "pvset/MrouteBuilderContext.h"
#include "state/config/ConfigValues.h"
#include "state/local/LagExpansion.h"
#include "state/local/MiraConfig.h"
#include "state/local/MiraHelper.h"
#include "state/pvset/PortVlanSet.h"
#include "vorn/Ptr.h"

namespace Fanorel {

// The scratch of one resolve call.
class LagResolverContext : public Vorn::Node {
 public:
  LagResolverContext() = default;
  static Vorn::Ptr<LagResolverContext> LagResolverContextIs() { return Vorn::make<LagResolverContext>(); }

  Vorn::PtrConst<MrouteBuilderContext> const &routeCtx() const noexcept { return routeCtx_; }
  void routeCtxIs(Vorn::PtrConst<MrouteBuilderContext> c) noexcept { routeCtx_ = std::move(c); }
  Vorn::Ptr<MiraPvDirector> const &pvDirector() const noexcept { return pvDirector_; }
  void pvDirectorIs(Vorn::Ptr<MiraPvDirector> d) noexcept { pvDirector_ = std::move(d); }
  // The scratchpad's set at the start of the resolution; setting a different one splits it.
  PortVlanSet const &sourcePvSet() const noexcept { return sourcePvSet_; }
  void sourcePvSetIs(PortVlanSet const &s);
  // The entries of sourcePvSet on port-channels, and the others.
  PortVlanSet const &lagPvSet() const noexcept { return lagPvSet_; }
  PortVlanSet const &nonLagPvSet() const noexcept { return nonLagPvSet_; }
  void handleSourcePvSet();

  // Back to a new context, keeping the sets' storage.
  void reset() noexcept;
  bool inUse() const noexcept { return inUse_; }
  void inUseIs(bool v) noexcept { inUse_ = v; }

  // The hook object of the resolution, looked up once per resolve.
  MiraHelper *helper = nullptr;
  // Member selection's candidate lists, kept for their storage.
  std::vector<Nivo::IntfId> candidates, members1, members2;

 private:
  Vorn::PtrConst<MrouteBuilderContext> routeCtx_;
  Vorn::Ptr<MiraPvDirector> pvDirector_;
  PortVlanSet sourcePvSet_;
  PortVlanSet lagPvSet_;
  PortVlanSet nonLagPvSet_;
  bool inUse_ = false;
};

inline Vorn::Ptr<LagResolverContext> lagResolverContextFactory() { return Vorn::make<LagResolverContext>(); }

class LagResolver : public PortVlanSetResolverBase {
 public:
  using OutLif = std::uint32_t;
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
  using Ctx = LagResolverContext;

  LagResolver(Vorn::PtrConst<MiraConfig> config, Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
              Vorn::PtrConst<LagExpansion> lagExpansion, Vorn::PtrConst<Mlag::Status> mlagStatus,
              Nivo::AddressFamily af, Vorn::PtrConst<Redundancy::RedundancyStatus> redundancyStatus,
              Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig);
  static Vorn::Ptr<LagResolver> LagResolverIs(Vorn::PtrConst<MiraConfig> config,
                                              Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
                                              Vorn::PtrConst<LagExpansion> lagExpansion,
                                              Vorn::PtrConst<Mlag::Status> mlagStatus, Nivo::AddressFamily af,
                                              Vorn::PtrConst<Redundancy::RedundancyStatus> redundancyStatus,
                                              Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig);

  Vorn::PtrConst<MiraConfig> const &config() const noexcept { return config_; }
  Vorn::PtrConst<Interface::EthLagIntfStatusDir> const &lagStatusDir() const noexcept { return lagStatusDir_; }
  Vorn::PtrConst<LagExpansion> const &lagExpansion() const noexcept { return lagExpansion_; }
  Vorn::PtrConst<Mlag::Status> const &mlagStatus() const noexcept { return mlagStatus_; }
  Nivo::AddressFamily af() const noexcept { return af_; }
  Vorn::PtrConst<Redundancy::RedundancyStatus> const &redundancyStatus() const noexcept { return redundancyStatus_; }
  Vorn::PtrConst<Redundancy::RedundancyConfig> const &redundancyConfig() const noexcept { return redundancyConfig_; }

  void resolve(Vorn::Ptr<MiraRouteDirector> const &routeDirector,
               Vorn::PtrConst<MrouteBuilderContext> const &routeCtx) override;

  // One port-channel entry: out of the scratchpad, into the filter, then resolved.
  void processLag(Ctx &ctx, MiraPvDirector &pvDirector, PortVlan const &portVlan);
  // The LAG has members to resolve to (configured ones, or a LAG status).
  bool validLag(Nivo::IntfId lagIntf) const;
  void resolveLagMembers(Ctx &ctx, PortVlan const &portVlan);
  LagOperation lagOperation(Ctx &ctx, PortVlan const &portVlan);
  void passLag(Ctx &ctx, PortVlan const &port);
  void expandLag(Ctx &ctx, PortVlan const &port);
  void expandLagMember(Ctx &ctx, PortVlan const &port, Nivo::IntfId member);
  // 0 for a VLAN entry of an L2 route with ignoreVlanForL2Groups, else the entry's value.
  OutLif outLif(Ctx const &ctx, PortVlan const &portVlan) const;
  bool getMlagPortProperty(Nivo::IntfId intf) const;
  std::uint16_t getLogicalPortProperty(Nivo::IntfId member) const;
  bool getMacSecPortProperty(Nivo::IntfId intf) const;
  // The family's hook object, or the default one.
  MiraHelper &miraHelper() const;

  // Member selection by hash.
  void selectLag(Ctx &ctx, PortVlan const &portVlan);
  // The chosen member; the empty id for none.
  Nivo::IntfId selectLagMember(Ctx &ctx, PortVlan const &portVlan);
  static std::uint32_t selectLagHash(RouteKey const &routeKey, OutLif outLif);
  static bool needMemberSubLists(RouteKeyType keyType, Redundancy::RedundancyProtocol redunMode, bool supUplinkSso,
                                 bool switchoverHotswapBumConfig);

 private:
  // The overlay VLAN of a member entry: the parent's for an out-LIF parent, else the hook's.
  std::uint16_t memberOverlayVlan(Ctx const &ctx, PortVlan const &parent, Nivo::IntfId member) const;

  Vorn::PtrConst<MiraConfig> const config_;
  Vorn::PtrConst<Interface::EthLagIntfStatusDir> const lagStatusDir_;
  Vorn::PtrConst<LagExpansion> const lagExpansion_;
  Vorn::PtrConst<Mlag::Status> const mlagStatus_;
  Nivo::AddressFamily const af_;
  Vorn::PtrConst<Redundancy::RedundancyStatus> const redundancyStatus_;
  Vorn::PtrConst<Redundancy::RedundancyConfig> const redundancyConfig_;
  Vorn::Ptr<LagResolverContext> spare_;
};

inline Vorn::Ptr<LagResolver> lagResolverFactory(Vorn::PtrConst<MiraConfig> config,
                                                 Vorn::PtrConst<Interface::EthLagIntfStatusDir> lagStatusDir,
                                                 Vorn::PtrConst<LagExpansion> lagExpansion,
                                                 Vorn::PtrConst<Mlag::Status> mlagStatus, Nivo::AddressFamily af,
                                                 Vorn::PtrConst<Redundancy::RedundancyStatus> redundancyStatus,
                                                 Vorn::PtrConst<Redundancy::RedundancyConfig> redundancyConfig) {
  return LagResolver::LagResolverIs(std::move(config), std::move(lagStatusDir), std::move(lagExpansion),
                                    std::move(mlagStatus), af, std::move(redundancyStatus),
                                    std::move(redundancyConfig));
}

}  // namespace Fanorel
