#pragma once
// Fanorel::MiraPvDirector: the port/tunnel director, the stage of a PV-set build that expands the
// ports and tunnels whose expansion depends on their kind. For one builder context at a time it
// collects (port, VLAN) pairs for the port builder of the port's interface type and (tunnel, VLAN)
// pairs for the tunnel builder of the tunnel's kind, and owns the scratchpad in which builders
// and callers accumulate the build's PV set, tunnel PV set, tunnel versions and filter.
//
//   director->routeCtxIs(ctx);                 // a different context resets the build
//   director->addPort(mcastTunnelIntf, vlan);  // for the port builder of type 113
//   director->mergePvSet(vlanMembers, false);
//   PortVlanSet pvSet = director->getPvSet();  // expands what was collected, once
//
// Expansion is lazy: a result request (or build) expands the pairs collected since the previous
// expansion of the same context, ports first (a port builder may collect tunnels, expanded by the
// same build), then tunnels. The results stay until another context is installed. The routing
// service registers the builders; a clone shares them and nothing else.
//
// Never: request a result from inside a builder's expand.

#include <array>
#include <cstdint>

#include "nivo/IntfId.h"
#include "pkg/bridging/VlanId.h"
#include "pvset/BuilderScratchpad.h"
#include "pvset/CollectedPairs.h"
#include "pvset/L2PortVlan.h"
#include "pvset/MrouteBuilderContext.h"
#include "state/dirty/MrouteFilter.h"
#include "state/pvset/PortVlanSet.h"
#include "state/pvset/TunnelPortVlanSet.h"
#include "state/tunnel/McastTunnel.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class MiraPvDirector;

// Expands the collected ports of one interface type into the director's scratchpad.
class PortBuilderBase : public Vorn::Node {
 public:
  explicit PortBuilderBase(Nivo::IntfIdTypeId portType) : portType_(portType) {}
  Nivo::IntfIdTypeId portType() const noexcept { return portType_; }
  virtual void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2PortVlan const &l2) = 0;

 private:
  Nivo::IntfIdTypeId const portType_;
};

// Expands the collected tunnels of one tunnel kind into the director's scratchpad.
class TunnelBuilderBase : public Vorn::Node {
 public:
  explicit TunnelBuilderBase(Multicast::Tunnel::TunnelType tunnelType) : tunnelType_(tunnelType) {}
  Multicast::Tunnel::TunnelType tunnelType() const noexcept { return tunnelType_; }
  virtual void expand(Vorn::Ptr<MiraPvDirector> const &ctx, L2TunnelVlan const &l2) = 0;

 private:
  Multicast::Tunnel::TunnelType const tunnelType_;
};

class MiraPvDirector : public Vorn::Node {
 public:
  using ContextPtr = Vorn::Ptr<MrouteBuilderContext>;

  MiraPvDirector() = default;
  static Vorn::Ptr<MiraPvDirector> MiraPvDirectorIs() { return Vorn::make<MiraPvDirector>(); }

  // The context of the current build; null until the first routeCtxIs. The same object again
  // keeps everything; another one (an equal copy too, or null) resets the build.
  ContextPtr const &routeCtx() const noexcept { return routeCtx_; }
  void routeCtxIs(ContextPtr const &ctx);

  // Builders, keyed by their own type. Null is refused with Zel::NullArgumentException.
  Vorn::Ptr<PortBuilderBase> portBuilder(Nivo::IntfIdTypeId type) const { return portBuilder_[slot(type)]; }
  void portBuilderIs(Vorn::Ptr<PortBuilderBase> const &builder);
  Vorn::Ptr<PortBuilderBase> portBuilderDel(Nivo::IntfIdTypeId type);
  void portBuilderDelAll();
  Vorn::Ptr<TunnelBuilderBase> tunnelBuilder(Multicast::Tunnel::TunnelType type) const;
  void tunnelBuilderIs(Vorn::Ptr<TunnelBuilderBase> const &builder);
  Vorn::Ptr<TunnelBuilderBase> tunnelBuilderDel(Multicast::Tunnel::TunnelType type);
  void tunnelBuilderDelAll();

  // Collecting. A pair already collected stays as it is.
  void addPort(Nivo::IntfId port, Bridging::VlanId vlan);
  void addTunnel(Multicast::Tunnel::TunnelId const &tunnel, Bridging::VlanId vlan);
  CollectedPairs<L2PortVlan> const &port() const noexcept { return port_; }
  bool portHas(L2PortVlan const &p) const { return port_.has(p); }
  void portIs(L2PortVlan const &p) { port_.insert(p); }
  void portDel(L2PortVlan const &p) { port_.erase(p); }
  void portDelAll() { port_.clear(); }
  CollectedPairs<L2TunnelVlan> const &tunnel() const noexcept { return tunnel_; }
  bool tunnelHas(L2TunnelVlan const &t) const { return tunnel_.has(t); }
  void tunnelIs(L2TunnelVlan const &t) { tunnel_.insert(t); }
  void tunnelDel(L2TunnelVlan const &t) { tunnel_.erase(t); }
  void tunnelDelAll() { tunnel_.clear(); }

  // Direct contributions. append adds to the PV set, with tunnel also to the tunnel PV set;
  // remove removes from both.
  void append(PortVlan const &member, bool tunnel);
  void remove(PortVlan const &member);

  // The scratchpad, and its members as the director's own.
  BuilderScratchpad const &scratchpad() const noexcept { return scratchpad_; }
  BuilderScratchpad &scratchpad() noexcept { return scratchpad_; }
  PortVlanSet const &portVlanSet() const noexcept { return scratchpad_.portVlanSet(); }
  PortVlanSet const &tunnelPortVlanSet() const noexcept { return scratchpad_.tunnelPortVlanSet(); }
  Vorn::Ptr<TVList> const &tvList() const noexcept { return scratchpad_.tvList(); }
  MrouteFilter const &filter() const noexcept { return scratchpad_.filter(); }
  // Storage for a tunnel builder's platform answer (MiraHelper's ...Into questions), kept from one
  // tunnel and build to the next; only valid until the next tunnel's question.
  TunnelPortVlanSet &hookAnswer() noexcept { return hookAnswer_; }
  bool complete() const noexcept { return scratchpad_.complete(); }
  std::uint16_t acceptingVlanId() const noexcept { return scratchpad_.acceptingVlanId(); }
  void acceptingVlanIdIs(std::uint16_t v) { scratchpad_.acceptingVlanIdIs(v); }
  bool fastdrop() const noexcept { return scratchpad_.fastdrop(); }
  void fastdropIs(bool v) { scratchpad_.fastdropIs(v); }
  std::uint32_t featureFlag() const noexcept { return scratchpad_.featureFlag(); }
  void featureFlagIs(std::uint32_t v) { scratchpad_.featureFlagIs(v); }
  std::uint32_t type() const noexcept { return scratchpad_.type(); }
  void typeIs(std::uint32_t v) { scratchpad_.typeIs(v); }
  void mergePvSet(PortVlanSet const &pvSet, bool tunnel) { scratchpad_.mergePvSet(pvSet, tunnel); }
  // mergePvSet(pvSet, false) that hands the members over (PortVlanSet::takeMembers).
  void takePvSet(PortVlanSet &pvSet);
  void mergeFilter(MrouteFilter const &f) noexcept { scratchpad_.mergeFilter(f); }
  void tunnelVersionIs(Multicast::Tunnel::TunnelId const &t, std::uint64_t version) {
    scratchpad_.tunnelVersionIs(t, version);
  }
  void setToCpu(bool tunnel) { scratchpad_.setToCpu(tunnel); }
  void filterVlan(Bridging::VlanIdOrNone vlan) { scratchpad_.filterVlan(vlan); }
  void filterVlanPort(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) { scratchpad_.filterVlanPort(vlan, port); }
  void filterTunnel(Multicast::Tunnel::TunnelId const &t) { scratchpad_.filterTunnel(t); }
  void filterIpTunnel(Nivo::IpGenAddr const &a) { scratchpad_.filterIpTunnel(a); }
  void filterLag(Nivo::IntfId lag) { scratchpad_.filterLag(lag); }
  void filterPort(Nivo::IntfId port) { scratchpad_.filterPort(port); }
  void saveHash() { scratchpad_.saveHash(); }

  // Results; each runs build first. The PV sets and the filter are copies, the tunnel use the
  // list itself (null when no tunnel version was recorded).
  PortVlanSet getPvSet();
  PortVlanSet getTunnelPvSet();
  Vorn::Ptr<TVList> getTunnelUse();
  MrouteFilter getFilter();
  // The built PV set without a copy; valid until the scratchpad changes.
  PortVlanSet const &builtPvSet();

  // Expands the pairs collected since the previous expansion (ports, then tunnels); marks the
  // scratchpad complete.
  void build();
  void reset();

  // Whether ports of the interface are expanded by a port builder: multicast tunnel interfaces
  // of multicast tunnel type 2 always, type 4 while "OismMplsTunnel" ("MvpnLib.json") is on,
  // type 1 while "HERRefactor" ("Mroute.json") is on. Reads no director.
  static bool portBuilderSupport(Nivo::IntfId intf);

  // A new director with the same builder objects, no context, no pairs, a new scratchpad.
  Vorn::Ptr<MiraPvDirector> clone() const;

 private:
  static constexpr std::size_t portTypes = 128;  // Nivo::IntfIdTypeId is 7 bits
  static constexpr std::size_t tunnelTypes = 8;
  static std::size_t slot(Nivo::IntfIdTypeId t) noexcept { return static_cast<std::size_t>(t) & (portTypes - 1); }
  static std::size_t slot(Multicast::Tunnel::TunnelType t) noexcept {
    return static_cast<std::size_t>(t) & (tunnelTypes - 1);
  }
  static bool validTunnelType(Multicast::Tunnel::TunnelType t) noexcept {
    return static_cast<std::size_t>(t) < tunnelTypes;
  }
  void expandPorts();
  void expandTunnels();

  ContextPtr routeCtx_;
  CollectedPairs<L2PortVlan> port_;
  CollectedPairs<L2TunnelVlan> tunnel_;
  std::array<Vorn::Ptr<PortBuilderBase>, portTypes> portBuilder_;
  std::array<Vorn::Ptr<TunnelBuilderBase>, tunnelTypes> tunnelBuilder_;
  BuilderScratchpad scratchpad_;
  TunnelPortVlanSet hookAnswer_;
};

inline Vorn::Ptr<MiraPvDirector> miraPvDirectorFactory() { return Vorn::make<MiraPvDirector>(); }

}  // namespace Fanorel
