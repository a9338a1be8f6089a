/*
 * Records changes as hashed bit words and exact key sets, and decides from them whether a route
 * needs recomputing. Marks OR a key's bit into the word of its kind; queries AND those words with
 * the filter words a route carries, then look up the route's group and source in the key sets.
 * This works only while marks and filters derive their bits from the same functions. Several
 * queries read the same records with different exclusions, so a new record has to be considered in
 * each of them, and in merging, clearing and the emptiness tests.
 */
#include "state/dirty/DirtyInfo.h"

#include <fmt/format.h>

#include "state/route/BoundaryMroute.h"
#include "state/route/Mroute.h"
#include "zel/Hash.h"

namespace Fanorel {

// VLAN and port are mixed into one hash, so the same port in two VLANs usually gets different
// bits. The order of mixing is part of the result: a filter built any other way could miss a mark.
std::uint64_t DirtyInfo::vlanPortBit(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) noexcept {
  Zel::Hash h(0);
  h.hashMix(vlan.value());
  h.hashMix(port.hash());
  return std::uint64_t{1} << (h.result() % 64);
}

// LAG words are 32 bits wide, hence modulo 32 rather than 64. L1-port marks use this function too,
// but keep their own word.
std::uint32_t DirtyInfo::lagBit(Nivo::IntfId lag) noexcept { return std::uint32_t{1} << (lag.hash() % 32); }

namespace {

// Returns true only if at least one bit was new, which is what the marks report to their callers.
bool orInto(std::uint64_t &record, std::uint64_t bits) noexcept {
  std::uint64_t const old = record;
  record |= bits;
  return record != old;
}

}  // namespace

// The word folds VLANs modulo 64 while the bit set is exact. After VLAN 10, marking VLAN 74 leaves
// the word alone (74 % 64 = 10) but sets bit 10 of the set's second word, so the mark still
// returns true.
bool DirtyInfo::markVlanDirty(Bridging::VlanIdOrNone vlan) noexcept {
  bool const changed = !dirtyVlanBitSet_.vlan(vlan);
  dirtyVlanBitSet_.vlanIs(vlan, true);
  // The OR stands on the left because || would skip it if changed were tested first.
  return orInto(dirtyVlan_, vlanBit(vlan)) || changed;
}

// No exact record backs this word, so false may also mean that another pair sharing the bit was
// marked before.
bool DirtyInfo::markVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) noexcept {
  return orInto(dirtyVlanPort_, vlanPortBit(vlan, port));
}

// Kept apart from the plain VLAN records so that mrouteDfVlanOnlyDirty can tell the two causes
// from each other.
bool DirtyInfo::markDfVlanDirty(Bridging::VlanIdOrNone vlan) noexcept {
  bool const changed = !dirtyDfVlanBitSet_.vlan(vlan);
  dirtyDfVlanBitSet_.vlanIs(vlan, true);
  return orInto(dirtyDfVlan_, vlanBit(vlan)) || changed;
}

bool DirtyInfo::markLagDirty(Nivo::IntfId lag) noexcept {
  std::uint32_t const old = dirtyLag_;
  dirtyLag_ |= lagBit(lag);
  return dirtyLag_ != old;
}

// Sets the bits of all 4096 ids, 0 and 4095 included, and leaves the DF records alone. Afterwards
// any route with a nonzero VLAN filter is dirty; one with an empty filter is not reached through
// this word.
bool DirtyInfo::markAllVlanDirty() noexcept {
  bool changed = false;
  for (unsigned i = 0; i < DirtyVlanBitSet::words; ++i) {
    // The short circuit skips only the comparison; the word below is written on every pass.
    changed = changed || dirtyVlanBitSet_.bmArray(i) != allBits;
    dirtyVlanBitSet_.bmArrayIs(i, allBits);
  }
  return orInto(dirtyVlan_, allBits) || changed;
}

bool DirtyInfo::markUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp) noexcept {
  return orInto(dirtyUlTunnel_, ulTunnelBit(tunnelIp));
}

bool DirtyInfo::markMcastTunnelDirty(Multicast::Tunnel::TunnelId const &tunnel) noexcept {
  using Multicast::Tunnel::TunnelType;
  // The three kinds use the same hash but separate words, so a GRE mark cannot hit a route through
  // its MPLS or VPLS filter.
  switch (tunnel.tunnelType()) {
    case TunnelType::mpls: return orInto(dirtyMvpnTunnel_, mcastTunnelBit(tunnel));
    case TunnelType::vpls: return orInto(dirtyVplsTunnel_, mcastTunnelBit(tunnel));
    case TunnelType::gre: return orInto(dirtyGreTunnel_, mcastTunnelBit(tunnel));
    default: return false;
  }
}

Nivo::EthAddr DirtyInfo::groupEthAddr(Nivo::IpGenAddr const &group) noexcept {
  auto const &b = group.bytes();
  if (group.af() == Nivo::AddressFamily::ipv4)
    return Nivo::EthAddr({0x01, 0x00, 0x5e, static_cast<std::uint8_t>(b[1] & 0x7f), b[2], b[3]});
  if (group.af() == Nivo::AddressFamily::ipv6) return Nivo::EthAddr({0x33, 0x33, b[12], b[13], b[14], b[15]});
  return Nivo::EthAddr();
}

// A group stored with a false flag is present but not dirty; dirtyGroupSetHas answers presence
// alone.
bool DirtyInfo::dirtyGroupSet(Nivo::IpGenAddr const &g) const {
  auto const *v = dirtyGroupSet_.find(g);
  return v && *v;
}

bool DirtyInfo::dirtyTunnelIpSetIs(Nivo::IpGenAddr const &a) {
  // The bits need updating only for a new member, since an address already in the set had its bit
  // ORed in when it was added.
  if (!dirtyTunnelIpSet_.insert(a)) return false;
  dirtyTunnelIpBits_ |= ulTunnelBit(a);
  return true;
}

bool DirtyInfo::dirtyNatSrc(Nivo::IpGenAddr const &a) const {
  auto const *v = dirtyNatSrc_.find(a);
  return v && *v;
}

namespace {

// The Ethernet group a route forwards: its own for an Ethernet-group route, else its group's.
Nivo::EthAddr routeEthGroup(Mroute const &route) {
  // An Ethernet-group key already holds the MAC, so nothing is derived from an IP group.
  auto const &key = route.key();
  if (key.kind() == Routing::Multicast::Fib::RouteKeyType::ethGroup) return key.ethAddr();
  return DirtyInfo::groupEthAddr(key.groupAddr());
}

}  // namespace

bool DirtyInfo::mrouteDirty(Mroute const &route) const {
  // The bit records first: a clean route costs these few ANDs and three emptiness tests.
  if ((dirtyVlan_ | dirtyDfVlan_) & route.vlanFilter()) return true;
  if (dirtyVlanPort_ & route.vlanPortFilter()) return true;
  if (dirtyLag_ & route.lagFilter()) return true;
  // Underlay marks arrive either as bare bits or as recorded addresses; both use ulTunnelBit, so
  // one filter word meets their union.
  if ((dirtyUlTunnel_ | dirtyTunnelIpBits_) & route.ulTunnelFilter()) return true;
  if (dirtyMvpnTunnel_ & route.mvpnTunnelFilter()) return true;
  if (dirtyVplsTunnel_ & route.vplsTunnelFilter()) return true;
  if (dirtyGreTunnel_ & route.greTunnelFilter()) return true;
  // The route's own flag counts only during a full walk; without walkAllMroutes a flagged route
  // can still come out clean here.
  if (walkAllMroutes_ && route.dirty()) return true;
  if (!dirtyEthGroup_.empty() && dirtyEthGroup_.has(routeEthGroup(route))) return true;
  if (!dirtyGroupSet_.empty() && dirtyGroupSet(route.key().groupAddr())) return true;
  // A NAT address can stand on either side of the route key, so both source and group are looked
  // up.
  if (!dirtyNatSrc_.empty() && (dirtyNatSrc(route.key().sourceAddr()) || dirtyNatSrc(route.key().groupAddr())))
    return true;
  return false;
}

// DF VLANs, the group flags, NAT addresses and walkAllMroutes play no part here. The LAG word is
// tested without a filter, so a single LAG mark makes every boundary route dirty.
bool DirtyInfo::boundaryDirty(BoundaryMroute const &route) const {
  if ((dirtyVlan_ & route.vlanFilter()) || (dirtyVlanPort_ & route.vlanPortFilter()) ||
      ((dirtyUlTunnel_ | dirtyTunnelIpBits_) & route.ulTunnelFilter()) || dirtyLag_)
    return true;
  return !dirtyEthGroup_.empty() && dirtyEthGroup_.has(groupEthAddr(route.key().groupAddr()));
}

// Repeats the tests of mrouteDirty without the MVPN word and the route's own flag. The VLAN bits
// come from the caller, who thereby decides whether DF marks count; keep the two lists in step
// when adding a record.
bool DirtyInfo::l2Meets(Mroute const &route, std::uint64_t vlanBits) const {
  if (vlanBits & route.vlanFilter()) return true;
  if (dirtyVlanPort_ & route.vlanPortFilter()) return true;
  if (dirtyLag_ & route.lagFilter()) return true;
  if ((dirtyUlTunnel_ | dirtyTunnelIpBits_) & route.ulTunnelFilter()) return true;
  if (dirtyVplsTunnel_ & route.vplsTunnelFilter()) return true;
  if (dirtyGreTunnel_ & route.greTunnelFilter()) return true;
  if (!dirtyEthGroup_.empty() && dirtyEthGroup_.has(routeEthGroup(route))) return true;
  if (!dirtyGroupSet_.empty() && dirtyGroupSet(route.key().groupAddr())) return true;
  if (!dirtyNatSrc_.empty() && (dirtyNatSrc(route.key().sourceAddr()) || dirtyNatSrc(route.key().groupAddr())))
    return true;
  return false;
}

bool DirtyInfo::mrouteL2Dirty(Mroute const &route) const { return l2Meets(route, dirtyVlan_ | dirtyDfVlan_); }

bool DirtyInfo::mrouteDfVlanOnlyDirty(Mroute const &route) const {
  // Here the route's own flag rules it out even when walkAllMroutes is off, unlike in mrouteDirty.
  if (!(dirtyDfVlan_ & route.vlanFilter()) || route.dirty()) return false;
  // Tested separately because l2Meets leaves the MVPN word out.
  if (dirtyMvpnTunnel_ & route.mvpnTunnelFilter()) return false;
  // Passes the plain VLAN word alone, as the DF bits are already known to meet the filter. With
  // VLAN 10 marked as DF only, a route on VLAN 10 gives true; a plain mark of VLAN 10, or of 74
  // which shares its bit, turns that into false.
  return !l2Meets(route, dirtyVlan_);
}

std::string DirtyInfo::mrouteDirtyInfoStr(Mroute const &route) const {
  std::string s = fmt::format("{}: dirty {} walkAllMroutes {}", route.key().pretty(), route.dirty() ? "True" : "False",
                              walkAllMroutes_ ? "True" : "False");
  // Only the records that hold something, each as recorded/route filter.
  auto bits = [&s](char const *name, std::uint64_t recorded, std::uint64_t filter) {
    // A record explains the dirtiness if its two numbers have a bit in common: VLAN 10 against a
    // route on VLAN 10 prints 0x400/0x400, while 0x400/0x8 did not meet.
    if (recorded) s += fmt::format(" {} 0x{:x}/0x{:x}", name, recorded, filter);
  };
  bits("vlan", dirtyVlan_, route.vlanFilter());
  bits("dfVlan", dirtyDfVlan_, route.vlanFilter());
  bits("vlanPort", dirtyVlanPort_, route.vlanPortFilter());
  bits("lag", dirtyLag_, route.lagFilter());
  bits("ulTunnel", dirtyUlTunnel_, route.ulTunnelFilter());
  bits("tunnelIp", dirtyTunnelIpBits_, route.ulTunnelFilter());
  bits("mvpnTunnel", dirtyMvpnTunnel_, route.mvpnTunnelFilter());
  bits("vplsTunnel", dirtyVplsTunnel_, route.vplsTunnelFilter());
  bits("greTunnel", dirtyGreTunnel_, route.greTunnelFilter());
  if (!dirtyEthGroup_.empty()) s += fmt::format(" ethGroups {}", dirtyEthGroup_.size());
  if (!dirtyTunnelIpSet_.empty()) s += fmt::format(" tunnelIps {}", dirtyTunnelIpSet_.size());
  if (!dirtyGroupSet_.empty()) s += fmt::format(" groups {}", dirtyGroupSet_.size());
  if (!dirtyNatSrc_.empty()) s += fmt::format(" natSrcs {}", dirtyNatSrc_.size());
  return s;
}

std::string DirtyInfo::mrouteDirtyInfoStr(Vorn::PtrConst<Mroute> const &route) const {
  return route ? mrouteDirtyInfoStr(*route) : std::string("no route");
}

// dirtyTunnelIpBits needs no test, because its bits are added only together with members of
// dirtyTunnelIpSet_. Keys stored with a false flag do count as recorded, so this can be true while
// no route is dirty. The exact bit sets are tested on their own since their mutable accessors can
// change them without the words.
bool DirtyInfo::isDirty() const noexcept {
  return (dirtyVlan_ | dirtyDfVlan_ | dirtyVlanPort_ | dirtyUlTunnel_ | dirtyMvpnTunnel_ | dirtyVplsTunnel_ |
          dirtyGreTunnel_ | dirtyLag_ | dirtyL1Port_) != 0 ||
         walkAllMroutes_ || !dirtyEthGroup_.empty() || !dirtyGroupSet_.empty() || !dirtyNatSrc_.empty() ||
         !dirtyTunnelIpSet_.empty() || dirtyVlanBitSet_.any() || dirtyDfVlanBitSet_.any();
}

// L1-port bits and the exact VLAN sets may be present without making this false: mrouteDirty reads
// neither.
bool DirtyInfo::lagOnlyDirty() const noexcept {
  return dirtyLag_ != 0 &&
         (dirtyVlan_ | dirtyDfVlan_ | dirtyVlanPort_ | dirtyUlTunnel_ | dirtyMvpnTunnel_ | dirtyVplsTunnel_ |
          dirtyGreTunnel_) == 0 &&
         !walkAllMroutes_ && dirtyEthGroup_.empty() && dirtyGroupSet_.empty() && dirtyNatSrc_.empty() &&
         dirtyTunnelIpSet_.empty();
}

void DirtyInfo::mergeWith(DirtyInfo const &other) {
  // Merging with itself would insert into the containers being iterated, and could add nothing
  // anyway.
  if (&other == this) return;
  dirtyVlan_ |= other.dirtyVlan_;
  dirtyDfVlan_ |= other.dirtyDfVlan_;
  dirtyVlanPort_ |= other.dirtyVlanPort_;
  dirtyUlTunnel_ |= other.dirtyUlTunnel_;
  dirtyMvpnTunnel_ |= other.dirtyMvpnTunnel_;
  dirtyVplsTunnel_ |= other.dirtyVplsTunnel_;
  dirtyGreTunnel_ |= other.dirtyGreTunnel_;
  dirtyLag_ |= other.dirtyLag_;
  dirtyL1Port_ |= other.dirtyL1Port_;
  walkAllMroutes_ = walkAllMroutes_ || other.walkAllMroutes_;
  dirtyVlanBitSet_.merge(other.dirtyVlanBitSet_);
  dirtyDfVlanBitSet_.merge(other.dirtyDfVlanBitSet_);
  for (auto const &g : other.dirtyEthGroup_) dirtyEthGroup_.insert(g);
  for (auto const &a : other.dirtyTunnelIpSet_) dirtyTunnelIpSet_.insert(a);
  // Has to accompany the address set: routes are matched through these bits, not through the
  // members.
  dirtyTunnelIpBits_ |= other.dirtyTunnelIpBits_;
  // A false flag is copied only for a key not yet present, so it cannot undo a true one recorded
  // here; a true flag overwrites either value.
  for (auto const &[g, v] : other.dirtyGroupSet_)
    if (v || !dirtyGroupSet_.has(g)) dirtyGroupSet_.put(g, v);
  for (auto const &[a, v] : other.dirtyNatSrc_)
    if (v || !dirtyNatSrc_.has(a)) dirtyNatSrc_.put(a, v);
}

void DirtyInfo::clear() {
  dirtyVlan_ = dirtyDfVlan_ = dirtyVlanPort_ = dirtyUlTunnel_ = 0;
  // The tunnel address bits must go together with their set. Left behind, they would keep routes
  // dirty while isDirty reports nothing recorded.
  dirtyMvpnTunnel_ = dirtyVplsTunnel_ = dirtyGreTunnel_ = dirtyTunnelIpBits_ = 0;
  dirtyLag_ = dirtyL1Port_ = 0;
  walkAllMroutes_ = false;
  dirtyVlanBitSet_.clear();
  dirtyDfVlanBitSet_.clear();
  dirtyEthGroup_.clear();
  dirtyTunnelIpSet_.clear();
  dirtyGroupSet_.clear();
  dirtyNatSrc_.clear();
}

// L1-port bits, tunnel address bits and the exact VLAN sets are not printed, so a line of zeros
// does not prove that isDirty is false.
std::string DirtyInfo::stringValue() const {
  return fmt::format(
      "vlan 0x{:x} dfVlan 0x{:x} vlanPort 0x{:x} lag 0x{:x} ulTunnel 0x{:x} mvpnTunnel 0x{:x} vplsTunnel 0x{:x} "
      "greTunnel 0x{:x} ethGroups {} tunnelIps {} groups {} natSrcs {} walkAllMroutes {}",
      dirtyVlan_, dirtyDfVlan_, dirtyVlanPort_, dirtyLag_, dirtyUlTunnel_, dirtyMvpnTunnel_, dirtyVplsTunnel_,
      dirtyGreTunnel_, dirtyEthGroup_.size(), dirtyTunnelIpSet_.size(), dirtyGroupSet_.size(), dirtyNatSrc_.size(),
      walkAllMroutes_ ? "True" : "False");
}

}  // namespace Fanorel
