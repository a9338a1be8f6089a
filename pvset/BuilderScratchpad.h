#pragma once
// Fanorel::BuilderScratchpad: the working results of one PV-set build: the route's PV set, its
// tunnel PV set (what tunnels contribute), the (tunnel, version) pairs it depends on, the filter of
// everything whose change must recompute it, and whether the port/tunnel director has expanded
// its collected ports and tunnels. Each port/tunnel director owns one and resets it for every new
// builder context; builders, resolvers and the route computation change it through the director.
//
//   pad.mergePvSet(vlanMembers, false);
//   pad.tunnelVersionIs(tunnel, version);   // creates the list on the first tunnel
//   pad.filterLag(lag);
//
// A value: copies share the tunnel/version list (the same object), nothing else. reset() gives
// the value of a new scratchpad but keeps the PV sets' storage, so builds do not reallocate.

#include <cstdint>
#include <string>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "state/dirty/MrouteFilter.h"
#include "state/pvset/PortVlanSet.h"
#include "state/tunnel/McastTunnel.h"
#include "state/tunnel/TVList.h"
#include "vorn/Ptr.h"

namespace Fanorel {

class BuilderScratchpad {
 public:
  BuilderScratchpad() = default;

  PortVlanSet const &portVlanSet() const noexcept { return portVlanSet_; }
  PortVlanSet &portVlanSet() noexcept { return portVlanSet_; }
  void portVlanSetIs(PortVlanSet const &v) { portVlanSet_ = v; }
  PortVlanSet const &tunnelPortVlanSet() const noexcept { return tunnelPortVlanSet_; }
  PortVlanSet &tunnelPortVlanSet() noexcept { return tunnelPortVlanSet_; }
  void tunnelPortVlanSetIs(PortVlanSet const &v) { tunnelPortVlanSet_ = v; }
  // Null until the first tunnel version is recorded.
  Vorn::Ptr<TVList> const &tvList() const noexcept { return tvList_; }
  void tvListIs(Vorn::Ptr<TVList> v) noexcept { tvList_ = std::move(v); }
  MrouteFilter const &filter() const noexcept { return filter_; }
  MrouteFilter &filter() noexcept { return filter_; }
  void filterIs(MrouteFilter const &v) noexcept { filter_ = v; }
  bool complete() const noexcept { return complete_; }
  void completeIs(bool v) noexcept { complete_ = v; }

  // Views of the PV set's own fields.
  std::uint16_t acceptingVlanId() const noexcept { return portVlanSet_.acceptingVlanId(); }
  void acceptingVlanIdIs(std::uint16_t v) { portVlanSet_.acceptingVlanIdIs(v); }
  bool fastdrop() const noexcept { return portVlanSet_.fastdrop(); }
  void fastdropIs(bool v) { portVlanSet_.fastdropIs(v); }
  std::uint32_t featureFlag() const noexcept { return portVlanSet_.featureFlag(); }
  void featureFlagIs(std::uint32_t v) { portVlanSet_.featureFlagIs(v); }
  std::uint32_t type() const noexcept { return portVlanSet_.type(); }
  void typeIs(std::uint32_t v) { portVlanSet_.typeIs(v); }

  // Merges pvSet's members into the PV set, and with tunnel also into the tunnel PV set.
  void mergePvSet(PortVlanSet const &pvSet, bool tunnel);
  // mergePvSet(pvSet, false) that takes the members over (PortVlanSet::takeMembers): `pvSet` is
  // left without members, its flags stay.
  void mergePvSet(PortVlanSet &&pvSet);
  void mergeFilter(MrouteFilter const &f) noexcept { filter_.mergeFilter(f); }
  void tunnelVersionIs(Multicast::Tunnel::TunnelId const &tunnel, std::uint64_t version);
  // Sets the to-CPU flag (always to true) of the PV set, and with tunnel of the tunnel PV set.
  void setToCpu(bool tunnel);
  void filterVlan(Bridging::VlanIdOrNone vlan);
  void filterVlanPort(Bridging::VlanIdOrNone vlan, Nivo::IntfId port);
  void filterTunnel(Multicast::Tunnel::TunnelId const &tunnel);
  void filterIpTunnel(Nivo::IpGenAddr const &address);
  void filterLag(Nivo::IntfId lag);
  void filterPort(Nivo::IntfId port);
  // Caches the hash of the PV set (not of the tunnel PV set).
  void saveHash() { portVlanSet_.saveHash(); }

  // The value of a new scratchpad, keeping the sets' storage; the list is dropped, not cleared.
  void reset() noexcept;

  // Equal lists are not enough: the list must be the same object.
  bool operator==(BuilderScratchpad const &o) const;
  // Differs from a new scratchpad.
  explicit operator bool() const;
  std::string stringValue() const;

 private:
  PortVlanSet portVlanSet_;
  PortVlanSet tunnelPortVlanSet_;
  Vorn::Ptr<TVList> tvList_;
  // The list of an earlier build that nothing else held at its reset, emptied: the next first
  // tunnel takes it instead of a new one while still nothing else holds it. Not part of the value.
  Vorn::Ptr<TVList> spareTvList_;
  MrouteFilter filter_;
  bool complete_ = false;
};

}  // namespace Fanorel
