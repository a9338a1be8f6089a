/*
 * Wraps the expansion of one VLAN in a lookup, a recording and a replay. A miss runs the real
 * expansion between two snapshots of the outputs, and keep stores the record only if it accounts
 * for the whole difference between them. A hit applies the stored members and bits without
 * touching bridging state. forSlice guards both entry points: it returns null when caching is not
 * allowed, and it empties stale contents before handing the cache out.
 */
#include "pvset/VlanExpansionCache.h"

#include "mira/MiraReviewScope.h"
#include "mira/MiraTrace.h"
#include "pvset/PvFilter.h"
#include "pvset/PvSetTrace.h"
#include "pvset/SideOutputSets.h"
#include "pvset/VlanExpansion.h"

namespace Fanorel {

VlanExpansionCache *VlanExpansionCache::forSlice(PvSetRoot const &root) {
  if (!ReviewPassScope::open()) return nullptr;
  // The expansion's traces (the collectors', the filter's and the root's, the collectors' timers)
  // show each step: with any of them on, every expansion runs.
  if ((MiraTrace::mira()->mask() | MiraTrace::miraRing()->mask() | PvSetTrace::root()->mask()) != 0) return nullptr;
  // One object serves all roots but holds the entries of one at a time, so alternating between two
  // roots empties it at every switch.
  static VlanExpansionCache cache;
  std::uint64_t const generation = ReviewPassScope::generation();
  // Clearing also ends the life of pointers that find and fwdPorts returned earlier; use them
  // before the next call to forSlice or keep.
  if (cache.generation_ != generation || cache.root_ != &root) {
    cache.entries_.clear();
    cache.fwdPorts_.clear();
    cache.generation_ = generation;
    cache.root_ = &root;
  }
  return &cache;
}

VlanExpansionCache::Entry const *VlanExpansionCache::find(Key const &key, Nivo::EthAddr const &group) const {
  auto const it = entries_.find(key.packed());
  if (it == entries_.end()) return nullptr;
  Entry const &e = it->second;
  // The group MAC is not part of the key. If the entry was recorded for group A and depended on
  // it, a lookup for group B misses, and keep then overwrites the entry with B's record.
  return e.groupRead && e.group != group ? nullptr : &e;
}

std::int32_t const *VlanExpansionCache::fwdPorts(Bridging::VlanId vlan) const {
  auto const it = fwdPorts_.find(vlan.value());
  return it == fwdPorts_.end() ? nullptr : &it->second;
}

void VlanExpansionCache::keep(Key const &key, Nivo::EthAddr const &group, VlanExpansionRecorder const &rec,
                              Outputs const &before, Outputs const &after) {
  if (!rec.keepable()) return;
  // Every change of the outputs must be one the record replays.
  int const flood = rec.plainFloodsetAnswer();
  // Example: 3 members before and 2 recorded as inserted must give 5 after; 6 would mean an insert
  // the recorder did not see. Filter bits work alike: 0x1 before and 0x6 recorded must give 0x7. A
  // changed toCpu or a grown tunnel list also rejects the record, since replay could not reproduce
  // it.
  bool const seen = after.members == before.members + rec.inserted() &&
                    after.vlanPortFilter == (before.vlanPortFilter | rec.vlanPortBits()) &&
                    after.ulTunnelFilter == before.ulTunnelFilter &&
                    after.mcastTunnelFilter == before.mcastTunnelFilter && after.tunnelTvs == before.tunnelTvs &&
                    after.vplsTvs == before.vplsTvs && after.toCpu == before.toCpu &&
                    (flood >= 0 ? after.plainFloodset == (flood == 1) : after.plainFloodset == before.plainFloodset);
  if (!seen) return;
  if (entries_.size() >= capacity) entries_.clear();
  Entry &e = entries_[key.packed()];
  // Members that were offered but already present are stored too. Another route's set may lack
  // them, so the replay has to offer them again.
  e.members = rec.members();
  e.vlanPortBits = rec.vlanPortBits();
  e.plainFloodset = flood;
  e.groupRead = rec.groupReadSeen();
  e.group = group;
}

void VlanExpansionCache::replay(Entry const &entry, PortVlanSet &pvSet, std::uint64_t &vlanPortFilter) {
  for (PortVlan const &m : entry.members) storeMember(pvSet, m);
  vlanPortFilter |= entry.vlanPortBits;
  // An answer of -1 leaves the set's flag alone, as the recorded expansion did.
  if (entry.plainFloodset >= 0) pvSet.plainVlanFloodsetIs(entry.plainFloodset == 1);
}

namespace {

// An absent list counts as size 0. Sizes are enough here, because the comparison is about growth.
VlanExpansionCache::Outputs outputsOf(VlanMemberOutputs const &out) {
  return VlanExpansionCache::Outputs{out.pvSet.size(),
                                     out.vlanPortFilter,
                                     out.ulTunnelFilter,
                                     out.mcastTunnelFilter,
                                     out.tunnelTvList ? out.tunnelTvList->size() : 0,
                                     out.vplsTvList ? out.vplsTvList->size() : 0,
                                     out.pvSet.toCpu(),
                                     out.pvSet.plainVlanFloodset()};
}

}  // namespace

void addVlanToPortVlanSetInSlice(Bridging::VlanId vlan, Nivo::EthAddr const &groupMac,
                                 MrouteBuilderContext const &ctx, PvSetRoot const &root, bool isPrefixGroup,
                                 VlanMemberOutputs &out) {
  VlanExpansionCache *const cache = VlanExpansionCache::forSlice(root);
  if (!cache) {
    addVlanToPortVlanSet(vlan.value(), groupMac, ctx, root, isPrefixGroup, out);
    return;
  }
  // The accepting VLAN belongs to the key because the hook object receives it when choosing the
  // overlay VLAN. VLAN 10 accepted on VLAN 20 packs to 20 * 65536 + 10 = 1310730 in the low 32
  // bits.
  VlanExpansionCache::Key const key{vlan, ctx.forwardingType(), ctx.acceptingVlanId(), isPrefixGroup};
  if (VlanExpansionCache::Entry const *hit = cache->find(key, groupMac)) {
    VlanExpansionCache::replay(*hit, out.pvSet, out.vlanPortFilter);
    return;
  }
  VlanExpansionCache::Outputs const before = outputsOf(out);
  // Becomes the active recorder on construction, so it must exist before the expansion runs. Its
  // destructor puts the previous one back.
  VlanExpansionRecorder const recorder(out.pvSet);
  addVlanToPortVlanSet(vlan.value(), groupMac, ctx, root, isPrefixGroup, out);
  cache->keep(key, groupMac, recorder, before, outputsOf(out));
}

std::int32_t fwdPortsInIifInSlice(PvSetRoot const &root, Bridging::VlanId vlan) {
  VlanExpansionCache *const cache = VlanExpansionCache::forSlice(root);
  if (!cache) return fwdPortsInIif(root, vlan);
  // The pointer is tested, not the count, so a kept count of 0 is a hit.
  if (std::int32_t const *kept = cache->fwdPorts(vlan)) return *kept;
  std::int32_t const count = fwdPortsInIif(root, vlan);
  cache->fwdPortsIs(vlan, count);
  return count;
}

}  // namespace Fanorel
