// Fanorel::Mira: marks by change kind and the review bookkeeping.
//
// A mark never touches a route: it ORs the key's bit (or adds the key) into the route table's
// dirty information, kicks the review only when that record changed, and for some kinds records
// the key in the VRF's change set, where the mark machines see it. The review later selects the
// routes whose filters meet the recorded bits.

#include <fmt/format.h>

#include "mira/Mira.h"
#include "mira/MiraReviewScope.h"
#include "mira/MiraTrace.h"

namespace Fanorel {

// Works on the caller's copy, not on the table's record: a true result means the caller still has
// to store the copy through the matching setter, or the new bits are lost. With record 0x5, bits
// 0x4 add nothing, so it returns false and no review is kicked; bits 0x2 give 0x7, a kick and
// true. The kick may come before the store because doKickReview() just sets the pending flag and
// schedules the task.
bool Mira::markBits(std::uint64_t &record, std::uint64_t bits) {
  std::uint64_t const updated = record | bits;
  if (updated == record) return false;
  record = updated;
  doKickReview();
  return true;
}

// The VLAN takes two roads: its bit goes into the table's record for this VRF's review, and its id
// into the change set for the handlers there. No VRF filter is applied here;
// doMayBeMarkVlanDirty() is the filtered way in.
void Mira::doMarkVlanDirty(Bridging::VlanIdOrNone vid) {
  ReviewPassScope::moved();  // a change inside a review slice stales what the slice kept
  auto const *th = MiraTrace::review();
  DTRACE(th, 2, "doMarkVlanDirty():  vid {} VRF: {} af: {}", vid, name(), af());
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyVlan();
  if (markBits(bits, DirtyInfo::vlanBit(vid))) {
    di.dirtyVlanIs(bits);
    DTRACE(th, 8, "Mira::doMarkVlanDirty({}) : changed to 0x{:x} af: {}", vid, bits, af());
  }
  // Outside the test above on purpose: 64 bits cannot tell all VLAN ids apart, so the bit may
  // already be set on behalf of another VLAN while the change set has yet to hear of this one.
  if (dirtyChangeSet_) {
    dirtyChangeSet_->markVlanDirty(vid);
  }
}

// Lets through only VLANs whose bit is in the VRF's VLAN filter. As VLANs can share a bit, an
// unused VLAN may pass and cost a needless review, but a VLAN whose bit is in the filter is not
// dropped. A VLAN stopped here does not reach ReviewPassScope::moved() either.
void Mira::doMayBeMarkVlanDirty(Bridging::VlanIdOrNone vid) {
  DTRACE(MiraTrace::review(), 2, "doMayBeMarkVlanDirty():  vid {} VRF: {} af: {}", vid, name(), af());
  if (vid.isNone() || !(mrouteTable_->vrfVlanFilter() & DirtyInfo::vlanBit(vid))) return;
  doMarkVlanDirty(vid);
}

// DF changes have a record of their own, apart from dirtyVlan, so that doRefreshPortVlanSet() can
// recognise a route dirty for this reason alone and run the DF port update instead of the full
// computation. Nothing is entered in the change set.
void Mira::doMarkDfVlanDirty(Bridging::VlanIdOrNone vid) {
  // Comes before the filter, so even a VLAN that is then ignored stales what a running slice has
  // kept.
  ReviewPassScope::moved();
  if (vid.isNone() || !(mrouteTable_->vrfVlanFilter() & DirtyInfo::vlanBit(vid))) return;
  auto const *th = MiraTrace::review();
  DTRACE(th, 2, "doMarkDfVlanDirty():  vid {} VRF: {} af: {}", vid, name(), af());
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyDfVlan();
  if (markBits(bits, DirtyInfo::vlanBit(vid))) {
    di.dirtyDfVlanIs(bits);
    DTRACE(th, 8, "Mira::doMarkDfVlanDirty({}) : changed to 0x{:x} af: {}", vid, bits, af());
  }
}

// LAG dirt on its own lets the review take reviewLagRoutes(), which visits just the routes filed
// under the dirty bits. Setting any other record along with it would bring back the full table
// walk.
void Mira::doMarkLagDirty(Nivo::IntfId lag) {
  ReviewPassScope::moved();
  auto const *th = MiraTrace::review();
  DTRACE(th, 2, "doMarkLagDirty(): lag {} VRF: {} af: {}", lag, name(), af());
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyLag();
  if (markBits(bits, DirtyInfo::lagBit(lag))) {
    // markBits() works on 64 bits while this record holds 32, hence the widened copy and the cast
    // back. It loses nothing as long as lagBit() stays within the low 32 bits.
    di.dirtyLagIs(static_cast<std::uint32_t>(bits));
    DTRACE(th, 2, "Mira::doMarkLagDirty({}) :  changed to {:x} af: {}", lag, bits, af());
  } else {
    DTRACE(th, 2, "Mira::doMarkLagDirty({}) : no change af: {}", lag, af());
  }
  if (dirtyChangeSet_) {
    dirtyChangeSet_->markLagDirty(lag);
  }
}

// One bit stands for the pair of VLAN and port, so the record cannot be read back into either. The
// change set gets both values in full, whether or not the bit was new.
void Mira::doMarkVlanPortDirty(Bridging::VlanIdOrNone vid, Nivo::IntfId port) {
  ReviewPassScope::moved();
  auto const *th = MiraTrace::review();
  DTRACE(th, 2, "doMarkVlanPortDirty ( {}, {} ) VRF: {} af: {}", vid, port, name(), af());
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyVlanPort();
  if (markBits(bits, DirtyInfo::vlanPortBit(vid, port))) {
    di.dirtyVlanPortIs(bits);
    DTRACE(th, 2, "Mira::doMarkVlanPortDirty({},{}) : changed to {:x} af: {}", vid, port, bits, af());
  } else {
    DTRACE(th, 2, "Mira::doMarkVlanPortDirty({},{}) : no change af: {}", vid, port, af());
  }
  if (dirtyChangeSet_) {
    dirtyChangeSet_->markVlanPortDirty(vid, port);
  }
}

// The table's record takes the group MAC alone, so the review does not learn the VLAN from it; the
// VLAN travels only through the change set. There is no test for a repeat, so unlike the bit marks
// each call kicks the review.
void Mira::doMarkVlanGroupDirty(Bridging::VlanIdOrNone vid, Nivo::EthAddr const &g) {
  ReviewPassScope::moved();
  DUOTRACE(MiraTrace::review(), MiraTrace::reviewRing(), 2, "Mira::doMarkVlanGroupDirty(vid {}, group {})", vid, g);
  mrouteTable_->dirtyInfoIs()->dirtyEthGroupIs(g);
  doKickReview();
  if (dirtyChangeSet_) {
    dirtyChangeSet_->markVlanGroupDirty(vid, g);
  }
}

// Once allBits is in the record, later VLAN marks find nothing to add and kick nothing, until
// doReview() has absorbed the table's dirt and cleared it.
void Mira::doMarkAllVlansDirty() {
  ReviewPassScope::moved();
  auto const *th = MiraTrace::review();
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyVlan();
  if (markBits(bits, DirtyInfo::allBits)) {
    di.dirtyVlanIs(bits);
    DTRACE(th, 2, "Mira::doMarkAllVlansDirty() : changed to {:x} af: {}", bits, af());
  } else {
    DTRACE(th, 2, "Mira::doMarkAllVlansDirty() : no change af: {}", af());
  }
  if (dirtyChangeSet_) dirtyChangeSet_->markAllVlansDirty();
}

// Keyed by the tunnel's underlay address and kept apart from the records that doMarkTunnelDirty()
// fills by tunnel id. It affects this VRF's table alone, since the change set is not told.
void Mira::doMarkUlTunnelDirty(Nivo::IpGenAddr const &tunnelIp) {
  ReviewPassScope::moved();
  auto const *th = MiraTrace::review();
  auto const *ring = MiraTrace::reviewRing();
  DUOTRACE(th, ring, 7, "Mark underlay tunnel dirty {} VRF {}", tunnelIp, name());
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyUlTunnel();
  if (markBits(bits, DirtyInfo::ulTunnelBit(tunnelIp))) {
    di.dirtyUlTunnelIs(bits);
    DUOTRACE(th, ring, 7, "Tunnel {} changed, updating dirtyUlTunnel {:x}", tunnelIp, bits);
  } else {
    DUOTRACE(th, ring, 7, "Tunnel {} changed, dirtyUlTunnel unchanged", tunnelIp);
  }
}

// The tunnel type picks the record and the id gives the bit, so equal bits of different types do
// not mix: a GRE tunnel with bit 0x10 turns a dirtyGreTunnel of 0x01 into 0x11 and leaves
// dirtyMvpnTunnel as it was. A new type needs its own case here, or its changes mark nothing.
void Mira::doMarkTunnelDirty(Multicast::Tunnel::TunnelId const &tunnelId) {
  ReviewPassScope::moved();
  using Multicast::Tunnel::TunnelType;
  auto const *th = MiraTrace::review();
  auto const *ring = MiraTrace::reviewRing();
  DTRACE(th, 9, "doMarkTunnelDirty TunnelId: {}", tunnelId);
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t const bit = DirtyInfo::mcastTunnelBit(tunnelId);
  std::uint64_t bits = 0;
  switch (tunnelId.tunnelType()) {
    case TunnelType::mpls:
      DUOTRACE(th, ring, 7, "Mark underlay tunnel dirty {} VRF {}", tunnelId, name());
      bits = di.dirtyMvpnTunnel();
      if (markBits(bits, bit)) {
        di.dirtyMvpnTunnelIs(bits);
        DUOTRACE(th, ring, 7, "Tunnel {} changed, updating dirtyMvpnTunnel {:x}", tunnelId, bits);
      } else {
        DUOTRACE(th, ring, 7, "Tunnel {} changed, dirtyMvpnTunnel unchanged", tunnelId);
      }
      return;
    case TunnelType::vpls:
      bits = di.dirtyVplsTunnel();
      if (markBits(bits, bit)) di.dirtyVplsTunnelIs(bits);
      return;
    case TunnelType::gre:
      bits = di.dirtyGreTunnel();
      if (markBits(bits, bit)) di.dirtyGreTunnelIs(bits);
      return;
    default: return;  // VXLAN tunnels reach routes through their underlay and flood-set marks
  }
}

void Mira::doMarkAllMvpnTunnelDirty() {
  ReviewPassScope::moved();
  auto const *th = MiraTrace::review();
  DirtyInfo &di = *mrouteTable_->dirtyInfoIs();
  std::uint64_t bits = di.dirtyMvpnTunnel();
  if (markBits(bits, DirtyInfo::allBits)) {
    di.dirtyMvpnTunnelIs(bits);
    DTRACE(th, 2, "Mira::doMarkAllMvpnTunnelDirty() : changed to {:x} af: {}", bits, af());
  } else {
    DTRACE(th, 2, "Mira::doMarkAllMvpnTunnelDirty() : no change af: {}", af());
  }
  // The change set gets a count rather than a key, and it rises on each call, even when the bits
  // above were all set already.
  if (dirtyChangeSet_) dirtyChangeSet_->allMcastTunnelDirtyCountInc(1);
}

// Groups are held as a keyed set, not as bits, so two groups cannot be mistaken for each other.
// The lookup does the work of markBits(): the first mark of a group stores it and kicks the
// review, a second one returns early.
void Mira::doMarkGroupSetDirty(Nivo::IpGenAddr const &g) {
  ReviewPassScope::moved();
  ZEL_ASSERT(mrouteTable());
  auto const di = mrouteTable_->dirtyInfo();
  ZEL_ASSERT(di);
  auto const *th = MiraTrace::mira();
  if (di->dirtyGroupSet(g)) {
    DTRACE(th, 7, "Mira::doMarkGroupSetDirty({}) : VRF: {} no change af: {}", g, name(), af());
    return;
  }
  di->dirtyGroupSetIs(g, true);
  DTRACE(th, 7, "Mira::doMarkGroupSetDirty({}) : VRF: {} changed to true af: {}", g, name(), af());
  doKickReview();
}

// Publishes the current generation number under the VRF's name; nextGeneration() calls it after
// each step of review_. The two address families have separate entries, so the IPv4 and IPv6
// reviews of one VRF do not overwrite each other.
void Mira::doMaybeAddReviewInfo() {
  DTRACE(MiraTrace::review(), 2, "doMaybeAddReviewInfo vrfName: {} review: {} af: {}", name(), review_, af());
  if (!reviewInfo_) return;
  if (af() == Nivo::AddressFamily::ipv4)
    reviewInfo_->reviewIs(vrfName(), review_);
  else
    reviewInfo_->review6Is(vrfName(), review_);
}

// Called from reviewComplete(), so a published entry outlives the pauses between slices and goes
// when the circle is done. The family test has to match the one in doMaybeAddReviewInfo(), or the
// wrong family's entry would be removed.
void Mira::doMaybeDeleteReviewInfo() {
  DTRACE(MiraTrace::review(), 2, "doMaybeDeleteReviewInfo vrfName: {} af: {}", name(), af());
  if (!reviewInfo_) return;
  if (af() == Nivo::AddressFamily::ipv4)
    reviewInfo_->reviewDel(vrfName());
  else
    reviewInfo_->review6Del(vrfName());
}

}  // namespace Fanorel
