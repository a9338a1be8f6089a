#pragma once
// Fanorel::MiraHelper: the platform hook object of one address family. Route computation asks it
// every question whose answer depends on the switch platform (out-LIFs, tunnel encapsulations,
// LAG handling, flood-set variants, the CPU, feature flags); the defaults suit a platform without
// special needs, and a platform subclasses it and overrides hooks (MiraKespHelper answers from
// tables). The hosting agent puts one per family into MiraConfig.miraHelper.
//
//   config->miraHelperIs(Nivo::AddressFamily::ipv4, Fanorel::miraHelperFactory(root));
//   MiraHelper &h = hook ? *hook : defaultMiraHelper();   // a reader that finds none
//
// A few defaults read environment variables, and only while simMode is set: that is how a
// simulated platform gets tunnel flood sets and flood-set policy without a driver. They read the
// environment at every call. Never give the shared default hook object a root or simMode.

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/l3/Vrf.h"
#include "state/local/McastGroupConfig.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "state/config/ConfigValues.h"
#include "state/pvset/PortVlanSet.h"
#include "state/pvset/TunnelPortVlanSet.h"
#include "state/tunnel/GreEncapDirs.h"
#include "state/tunnel/McastTunnel.h"
#include "vorn/Ptr.h"

namespace Evpn {
class EvpnStatus;
}

namespace Fanorel {

// What a hook object asks of the routing root it serves; the root of the address family
// implements it. A hook object without a root answers as for a root that knows nothing.
class MiraHelperRoot {
 public:
  // The VLAN is carried over VXLAN.
  virtual bool isVxlanVlan(Bridging::VlanId vlan) const = 0;
  // The EVPN status of the root's routing-service information; null without either.
  virtual Evpn::EvpnStatus const *evpnStatus() const = 0;

 protected:
  ~MiraHelperRoot() = default;
};

class MiraHelper : public Vorn::Node {
 public:
  using RouteKey = Routing::Multicast::Fib::IpGenRouteKey;
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
  using RequestPtr = Vorn::PtrConst<Multicast::Group::Request>;

  explicit MiraHelper(MiraHelperRoot *miraRoot = nullptr) : miraRoot_(miraRoot) {}
  static Vorn::Ptr<MiraHelper> MiraHelperIs(MiraHelperRoot *miraRoot);

  // The root that uses the hook object (not owned); the root clears it when it drops the object.
  MiraHelperRoot *miraRoot() const noexcept { return miraRoot_; }
  void miraRootIs(MiraHelperRoot *r) noexcept { miraRoot_ = r; }
  // Simulation mode; meant to be set through the generic attribute interface ("simMode").
  bool simMode() const noexcept { return simMode_; }
  void simModeIs(bool v) noexcept { simMode_ = v; }

  // The framework switches of the object; it has no reactors of its own.
  bool notificationActive() const noexcept { return notificationActive_; }
  void hasNotificationActiveIs(bool v) noexcept { notificationActive_ = v; }
  bool zombie() const noexcept { return zombie_; }
  virtual void zelDoZombieReactors(bool v) { zombie_ = v; }

  // The hooks, in slot order.
  virtual std::uint32_t doGetMiraFeatureFlag(L3::VrfName const &vrfName, RouteKey const &rk, PortVlanSet const &pvSet);
  // (kind << 16) | index of the request's group key; 0 without a request.
  virtual std::uint32_t doGetMcastGroupFeatureFlag(L3::VrfName const &vrfName, RequestPtr const &request);
  virtual bool resolveLagRequired(RequestPtr const &request);
  virtual PortVlanSet doGetVtepFloodsetPortOutLifSet(Bridging::VlanId vlan, RouteKeyType kind) const;
  virtual TunnelPortVlanSet doGetVxlanBumTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan,
                                                         RouteKeyType kind) const;
  virtual std::uint32_t doGetOutLifValue(Bridging::VlanId vlan, Nivo::IntfId port, RouteKeyType kind) const;
  virtual Bridging::VlanIdOrNone doGetVlanIdFromOutLif(PortVlan const &member, RouteKey const &rk) const;
  virtual Bridging::VlanIdOrNone doGetOverlayVlanId(Bridging::VlanId vlan, Nivo::IntfId port, RouteKeyType kind,
                                                    Bridging::VlanIdOrNone acceptingVlan,
                                                    Nivo::IntfId parentPort) const;
  virtual bool doGetSupUplinkSsoRestoreSupport() const;
  virtual PortVlanSet doGetEvpnTunnelFloodsetPortOutLifSet(Bridging::VlanId vlan) const;
  virtual bool isVxlanHERInCpu() const;
  virtual bool isBudAndMlagCorePortDownDecapReencap() const;
  virtual TunnelPortVlanSet doGetVxlanTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId incomingVlan,
                                                      Bridging::VlanId encapVlan, RouteKeyType kind) const;
  virtual std::uint32_t doGetMcastGreTunnelEncapInfo(Nivo::IntfId greTunnel) const;
  virtual TunnelPortVlanSet doGetVxlanHerTunnelEncapInfo(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan,
                                                         RouteKeyType kind) const;
  virtual TunnelPortVlanSet doGetMcastVplsPwEncapInfo(Nivo::IntfId pseudowire) const;
  virtual TunnelPortVlanSet doGetMcastGreEncapInfo(Nivo::IntfId greIntf,
                                                   Vorn::PtrConst<GreEncapStatus> const &status) const;
  // The flag of the answer tells that the platform has the tunnel.
  virtual TunnelPortVlanSet doGetMcastTunnelEncapInfo(Multicast::Tunnel::TunnelId const &tunnel) const;
  // The two answers above written into `answer`, whose storage a hook may reuse: the tunnel
  // builders ask them for every tunnel of every route. By default the answer of the question
  // itself; a hook overriding one of these questions overrides its Into form with it.
  virtual void vxlanHerTunnelEncapInfoInto(Nivo::IpGenAddr const &tunnelIp, Bridging::VlanId vlan, RouteKeyType kind,
                                           TunnelPortVlanSet &answer) const;
  virtual void mcastTunnelEncapInfoInto(Multicast::Tunnel::TunnelId const &tunnel, TunnelPortVlanSet &answer) const;
  virtual std::uint16_t doGetLogicalPortInfo(Nivo::IntfId port) const;
  virtual void handlePortVlanSetComputeDone(Bridging::VlanId vlanId);
  virtual bool chooseLagMember(LagOperation lagOperation, Nivo::IntfId intfId);
  virtual bool passLag(LagOperation lagOperation, PortVlanSet const &pvSet, PortVlanSet const &lagPvSet,
                       L3::VrfName const &vrfName, RouteKey const &rk);
  virtual bool isIntfLag(Nivo::IntfId intfId);
  virtual bool isIntfHwLag(Nivo::IntfId intfId);
  virtual bool useVxlanCoreSideFloodset() const;
  virtual bool programGreTunnelL2Floodset() const;
  virtual bool buildVxlanCoreSideFloodsetInMira() const;
  virtual bool addCpuInVxlanCoreSideFloodset() const;
  virtual bool addUnderlayGroupsToMcastFloodSet() const;
  virtual bool useBidirFastdropRoute() const;
  virtual bool floodToAllVteps() const;
  virtual bool addCpuForIgmpEnabledVlan();

 private:
  // simMode and the environment variable is set (present, whatever its value).
  bool simEnv(char const *name) const;

  MiraHelperRoot *miraRoot_;
  bool simMode_ = false;
  bool notificationActive_ = true;
  bool zombie_ = false;
};

inline Vorn::Ptr<MiraHelper> miraHelperFactory(MiraHelperRoot *miraRoot) { return MiraHelper::MiraHelperIs(miraRoot); }

// The hook object of readers that find none for their family: the default answers, no root,
// simMode off. One per process.
MiraHelper &defaultMiraHelper();

}  // namespace Fanorel
