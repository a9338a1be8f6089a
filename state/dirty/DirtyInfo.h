#pragma once
// Fanorel::DirtyInfo: the dirty state one review of a route table consumes. Marks record what
// changed (VLANs, VLAN ports, LAGs, DF VLANs, tunnels, groups, NAT sources) as bits or keys,
// never touching routes; the review asks mrouteDirty(route) of each route it walks, which meets
// the route's filter words with the recorded bits. walkAllMroutes (the route-dirty flag) is set
// when a route was marked dirty outside the dirty-route queue: the walk then reports every route
// whose own dirty flag is set. Created empty.
//
//   di->dirtyVlanIs(di->dirtyVlan() | DirtyInfo::vlanBit(vlan));  // a mark: O(1)
//   if (di->mrouteDirty(*route)) recompute(route);                  // the review: O(1) per route
//
// Keys may share a bit, so a query may report a route dirty that did not change (it is then
// recomputed once for nothing); it never misses one whose filter names the key.

#include <array>
#include <cstdint>
#include <string>

#include "nivo/EthAddr.h"
#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/bridging/VlanId.h"
#include "state/tunnel/McastTunnel.h"
#include "vorn/Ptr.h"
#include "zel/Collections.h"

namespace Fanorel {

class Mroute;
class BoundaryMroute;

// One bit per VLAN id 0 to 4095, in 64 words of 64 bits.
class DirtyVlanBitSet {
 public:
  static constexpr unsigned words = 64;
  bool vlan(Bridging::VlanIdOrNone v) const noexcept { return (bm_[v.value() / 64] >> (v.value() % 64)) & 1u; }
  void vlanIs(Bridging::VlanIdOrNone v, bool on) noexcept {
    std::uint64_t const bit = std::uint64_t{1} << (v.value() % 64);
    bm_[v.value() / 64] = on ? bm_[v.value() / 64] | bit : bm_[v.value() / 64] & ~bit;
  }
  std::uint64_t bmArray(unsigned index) const noexcept { return bm_[index % words]; }
  void bmArrayIs(unsigned index, std::uint64_t word) noexcept { bm_[index % words] = word; }
  bool any() const noexcept {
    for (auto w : bm_)
      if (w) return true;
    return false;
  }
  void merge(DirtyVlanBitSet const &o) noexcept {
    for (unsigned i = 0; i < words; ++i) bm_[i] |= o.bm_[i];
  }
  void clear() noexcept { bm_ = {}; }
  bool operator==(DirtyVlanBitSet const &) const = default;

 private:
  std::array<std::uint64_t, words> bm_{};
};

class DirtyInfo : public Vorn::Node {
 public:
  static constexpr std::uint64_t allBits = ~std::uint64_t{0};

  DirtyInfo() = default;

  // Bit functions: the bit of a key in the 64-bit (LAG: 32-bit) masks and route filters.
  static std::uint64_t vlanBit(Bridging::VlanIdOrNone vlan) noexcept { return std::uint64_t{1} << (vlan.value() % 64); }
  static std::uint64_t vlanPortBit(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) noexcept;
  static std::uint64_t ulTunnelBit(Nivo::IpGenAddr const &tunnelIp) noexcept {
    return std::uint64_t{1} << (tunnelIp.hash(0) % 64);
  }
  static std::uint64_t mcastTunnelBit(Multicast::Tunnel::TunnelId const &id) noexcept {
    return std::uint64_t{1} << (id.hash(0) % 64);
  }
  static std::uint32_t lagBit(Nivo::IntfId lag) noexcept;
  // The Ethernet group of a multicast group address (01:00:5e + low 23 bits, 33:33 + last four
  // bytes); the empty address for another family.
  static Nivo::EthAddr groupEthAddr(Nivo::IpGenAddr const &group) noexcept;

  // Records. Setters store as given; the marks OR into them.
  std::uint64_t dirtyVlan() const noexcept { return dirtyVlan_; }
  void dirtyVlanIs(std::uint64_t v) noexcept { dirtyVlan_ = v; }
  std::uint64_t dirtyDfVlan() const noexcept { return dirtyDfVlan_; }
  void dirtyDfVlanIs(std::uint64_t v) noexcept { dirtyDfVlan_ = v; }
  std::uint32_t dirtyLag() const noexcept { return dirtyLag_; }
  void dirtyLagIs(std::uint32_t v) noexcept { dirtyLag_ = v; }
  // Member ports (L1 ports), hashed like LAGs: the group review meets them with a route's port filter.
  std::uint32_t dirtyL1Port() const noexcept { return dirtyL1Port_; }
  void dirtyL1PortIs(std::uint32_t v) noexcept { dirtyL1Port_ = v; }
  bool markL1PortDirty(Nivo::IntfId port) noexcept {
    std::uint32_t const old = dirtyL1Port_;
    dirtyL1Port_ |= lagBit(port);
    return dirtyL1Port_ != old;
  }
  std::uint64_t dirtyVlanPort() const noexcept { return dirtyVlanPort_; }
  void dirtyVlanPortIs(std::uint64_t v) noexcept { dirtyVlanPort_ = v; }
  std::uint64_t dirtyUlTunnel() const noexcept { return dirtyUlTunnel_; }
  void dirtyUlTunnelIs(std::uint64_t v) noexcept { dirtyUlTunnel_ = v; }
  std::uint64_t dirtyMvpnTunnel() const noexcept { return dirtyMvpnTunnel_; }
  void dirtyMvpnTunnelIs(std::uint64_t v) noexcept { dirtyMvpnTunnel_ = v; }
  std::uint64_t dirtyVplsTunnel() const noexcept { return dirtyVplsTunnel_; }
  void dirtyVplsTunnelIs(std::uint64_t v) noexcept { dirtyVplsTunnel_ = v; }
  std::uint64_t dirtyGreTunnel() const noexcept { return dirtyGreTunnel_; }
  void dirtyGreTunnelIs(std::uint64_t v) noexcept { dirtyGreTunnel_ = v; }

  auto const &dirtyEthGroup() const noexcept { return dirtyEthGroup_; }
  bool dirtyEthGroupHas(Nivo::EthAddr const &g) const { return dirtyEthGroup_.has(g); }
  void dirtyEthGroupIs(Nivo::EthAddr const &g) { dirtyEthGroup_.insert(g); }

  // Group addresses to a flag; a group counts as dirty while its flag is true.
  auto const &dirtyGroupSet() const noexcept { return dirtyGroupSet_; }
  bool dirtyGroupSet(Nivo::IpGenAddr const &g) const;
  bool dirtyGroupSetHas(Nivo::IpGenAddr const &g) const { return dirtyGroupSet_.has(g); }
  void dirtyGroupSetIs(Nivo::IpGenAddr const &g, bool v) { dirtyGroupSet_.put(g, v); }

  // Tunnel addresses marked one by one; a route meets them through its underlay-tunnel word (the
  // ulTunnelBit of each address), kept ORed in dirtyTunnelIpBits.
  auto const &dirtyTunnelIpSet() const noexcept { return dirtyTunnelIpSet_; }
  bool dirtyTunnelIpSetHas(Nivo::IpGenAddr const &a) const { return dirtyTunnelIpSet_.has(a); }
  // True when the address was not yet a member.
  bool dirtyTunnelIpSetIs(Nivo::IpGenAddr const &a);
  std::uint64_t dirtyTunnelIpBits() const noexcept { return dirtyTunnelIpBits_; }

  // Static-NAT addresses added or removed; they select the routes with that source or group.
  auto const &dirtyNatSrc() const noexcept { return dirtyNatSrc_; }
  bool dirtyNatSrc(Nivo::IpGenAddr const &a) const;
  void dirtyNatSrcIs(Nivo::IpGenAddr const &a, bool v) { dirtyNatSrc_.put(a, v); }

  // The VLAN and DF-VLAN bit sets, one bit per VLAN id (the L2 flood-set review reads them).
  DirtyVlanBitSet const &dirtyVlanBitSet() const noexcept { return dirtyVlanBitSet_; }
  DirtyVlanBitSet &dirtyVlanBitSet() noexcept { return dirtyVlanBitSet_; }
  DirtyVlanBitSet const &dirtyDfVlanBitSet() const noexcept { return dirtyDfVlanBitSet_; }
  DirtyVlanBitSet &dirtyDfVlanBitSet() noexcept { return dirtyDfVlanBitSet_; }

  // The marks of the mark machines: each ORs the key's bit into its record (VLAN marks also set
  // the VLAN's bit in the bit set); true when a record changed.
  bool markVlanDirty(Bridging::VlanIdOrNone vlan) noexcept;
  // A VLAN whose egress translation changed: its routes are recomputed like a VLAN's.
  bool markPdVlanDirty(Bridging::VlanIdOrNone vlan) noexcept { return markVlanDirty(vlan); }
  bool markVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) noexcept;
  bool markDfVlanDirty(Bridging::VlanIdOrNone vlan) noexcept;
  bool markLagDirty(Nivo::IntfId lag) noexcept;
  bool markAllVlanDirty() noexcept;
  bool markUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp) noexcept;
  // By the tunnel's kind: MPLS, VPLS and GRE tunnels have records; VXLAN tunnels reach routes
  // through their underlay and flood-set marks, so nothing is recorded for them.
  bool markMcastTunnelDirty(Multicast::Tunnel::TunnelId const &tunnel) noexcept;

  bool walkAllMroutes() const noexcept { return walkAllMroutes_; }
  void walkAllMroutesIs(bool v) noexcept { walkAllMroutes_ = v; }

  // True when a recorded change concerns the route: one of its filter words meets a recorded
  // bit, its group (or group MAC) or source is a recorded key, or its own dirty flag is set
  // while walkAllMroutes is.
  bool mrouteDirty(Mroute const &route) const;
  // What the route computation asks before it trusts the route's stored output: whether a
  // recorded change concerns what the route's VLAN expansion read (any record meeting the route
  // except the MVPN tunnel bits; the route's own dirty flag does not count), and whether only its
  // DF VLANs are dirty (a DF VLAN bit meets its VLAN word, nothing else concerns it and its own
  // dirty flag is clear).
  bool mrouteL2Dirty(Mroute const &route) const;
  bool mrouteDfVlanOnlyDirty(Mroute const &route) const;
  // Whether a recorded change concerns a boundary route: its VLAN, VLAN-port or underlay-tunnel
  // word meets a recorded bit, its group MAC is a recorded group, or any LAG is recorded (a
  // boundary route keeps no LAG word, so a LAG change may alter any of its output sets).
  bool boundaryDirty(BoundaryMroute const &route) const;
  // Trace text of why (or that not) the route is dirty.
  std::string mrouteDirtyInfoStr(Mroute const &route) const;
  // Pointer forms: a null route is not dirty.
  bool mrouteDirty(Vorn::PtrConst<Mroute> const &route) const { return route && mrouteDirty(*route); }
  std::string mrouteDirtyInfoStr(Vorn::PtrConst<Mroute> const &route) const;

  // Anything recorded.
  bool isDirty() const noexcept;
  // LAG bits are the only records mrouteDirty reads: it reports exactly the routes whose LAG
  // word meets them.
  bool lagOnlyDirty() const noexcept;
  // Adds everything other records (bits ORed, keys united; a true flag wins).
  void mergeWith(DirtyInfo const &other);
  void clear();
  // The records in one line, for traces.
  std::string stringValue() const;

 private:
  // A record other than the MVPN bits meets the route, the VLAN records given as vlanBits.
  bool l2Meets(Mroute const &route, std::uint64_t vlanBits) const;

  std::uint64_t dirtyVlan_ = 0;
  std::uint64_t dirtyDfVlan_ = 0;
  std::uint64_t dirtyVlanPort_ = 0;
  std::uint64_t dirtyUlTunnel_ = 0;
  std::uint64_t dirtyMvpnTunnel_ = 0;
  std::uint64_t dirtyVplsTunnel_ = 0;
  std::uint64_t dirtyGreTunnel_ = 0;
  std::uint64_t dirtyTunnelIpBits_ = 0;
  std::uint32_t dirtyLag_ = 0;
  std::uint32_t dirtyL1Port_ = 0;
  bool walkAllMroutes_ = false;
  DirtyVlanBitSet dirtyVlanBitSet_;
  DirtyVlanBitSet dirtyDfVlanBitSet_;
  Zel::HashSet<Nivo::EthAddr> dirtyEthGroup_;
  Zel::HashSet<Nivo::IpGenAddr> dirtyTunnelIpSet_;
  Zel::HashMap<Nivo::IpGenAddr, bool> dirtyGroupSet_;
  Zel::HashMap<Nivo::IpGenAddr, bool> dirtyNatSrc_;
};

}  // namespace Fanorel
