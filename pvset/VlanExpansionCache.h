#pragma once
// The expansion of one VLAN, kept for the rest of a review slice. Route after route expands the
// same few VLANs to the same members, and inside one slice (ReviewPassScope) nothing but the slice
// changes the bridging, LAG, MLAG and snooping state the expansion reads, and every mark moves the
// slice's generation. So the first expansion of a (root, VLAN, kind, accepting VLAN, prefix group)
// records what it did to the route's outputs and later ones replay it:
//
//   - the stored members in the order the filter offered them, replayed through the same insert
//     (storeMember), so members already in the route's set and their MLAG twins count as they would;
//   - the VLAN-port filter bits, and the plain-flood-set answer when the expansion gave one;
//   - the group MAC, when the expansion read it (snooped groups, static FDB groups): then only an
//     expansion of the same group hits.
//
// An expansion that reached a per-route or tunnel source (the port/tunnel director, a pseudowire,
// a multicast tunnel, a VXLAN or EVPN tunnel flood set, a GRE tunnel member), moved a counter, or
// changed an output the record does not hold, is not kept. Outside a slice, and while a trace the
// expansion emits is on, nothing is kept or replayed: the expansion runs as it always does.
//
//   VlanMemberOutputs out{pvSet, vlanPortFilter, ulTunnelFilter, mcastTunnelFilter, toCpu, tvs, pws};
//   addVlanToPortVlanSetInSlice(vlan, groupMac, *ctx, root, isPrefixGroup, out);

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "pkg/routing/IpGenRouteKey.h"
#include "pvset/MrouteBuilderContext.h"
#include "pvset/PvSetRoot.h"
#include "state/pvset/PortVlan.h"
#include "state/pvset/PortVlanSet.h"

namespace Fanorel {

// addVlanToPortVlanSet, kept for the rest of the review slice: a later call with the same VLAN,
// kind, accepting VLAN and prefix-group flag (and group MAC, where the expansion read it) replays
// the first one's changes to out. out.toCpu is neither kept nor replayed: the route computation
// decides the set's to-CPU flag after its walk.
void addVlanToPortVlanSetInSlice(Bridging::VlanId vlan, Nivo::EthAddr const &groupMac,
                                 MrouteBuilderContext const &ctx, PvSetRoot const &root, bool isPrefixGroup,
                                 VlanMemberOutputs &out);

// fwdPortsInIif(root, vlan), kept for the rest of the review slice likewise: the accepting VLAN's
// forwarding ports are counted once per slice, not once per route accepted on it.
std::int32_t fwdPortsInIifInSlice(PvSetRoot const &root, Bridging::VlanId vlan);

// The recording of one expansion into pvSet. The hooks below are called by the filter and the
// collectors; they do nothing unless a recorder is active. A hook about another set than the one
// recorded makes the recording void.
class VlanExpansionRecorder {
 public:
  explicit VlanExpansionRecorder(PortVlanSet const &target) noexcept : target_(&target), previous_(active_) {
    active_ = this;
  }
  ~VlanExpansionRecorder() { active_ = previous_; }
  VlanExpansionRecorder(VlanExpansionRecorder const &) = delete;
  VlanExpansionRecorder &operator=(VlanExpansionRecorder const &) = delete;

  static bool recording() noexcept { return active_ != nullptr; }
  // A stored member offered to set (inserted: it was new there).
  static void member(PortVlanSet const &set, PortVlan const &m, bool inserted) {
    if (VlanExpansionRecorder *r = active_) r->onMember(set, m, inserted);
  }
  static void bits(PortVlanSet const &set, std::uint64_t b) noexcept {
    if (VlanExpansionRecorder *r = active_) r->onBits(set, b);
  }
  static void plainFloodset(PortVlanSet const &set, bool v) noexcept {
    if (VlanExpansionRecorder *r = active_) r->onPlainFloodset(set, v);
  }
  // The expansion read the group MAC.
  static void groupRead() noexcept {
    if (VlanExpansionRecorder *r = active_) r->groupRead_ = true;
  }
  // The expansion reached something a later expansion may not replay.
  static void reached() noexcept {
    if (VlanExpansionRecorder *r = active_) r->void_ = true;
  }

  bool keepable() const noexcept { return !void_; }
  bool groupReadSeen() const noexcept { return groupRead_; }
  std::vector<PortVlan> const &members() const noexcept { return members_; }
  std::uint64_t vlanPortBits() const noexcept { return bits_; }
  std::size_t inserted() const noexcept { return inserted_; }
  // -1: not given; else the answer.
  int plainFloodsetAnswer() const noexcept { return plainFloodset_; }

 private:
  void onMember(PortVlanSet const &set, PortVlan const &m, bool inserted) {
    if (&set != target_) {
      void_ = true;
      return;
    }
    members_.push_back(m);
    if (inserted) ++inserted_;
  }
  void onBits(PortVlanSet const &set, std::uint64_t b) noexcept {
    if (&set != target_) void_ = true;
    bits_ |= b;
  }
  void onPlainFloodset(PortVlanSet const &set, bool v) noexcept {
    if (&set != target_) void_ = true;
    plainFloodset_ = v ? 1 : 0;
  }

  static inline VlanExpansionRecorder *active_ = nullptr;

  PortVlanSet const *target_;
  VlanExpansionRecorder *previous_;
  std::vector<PortVlan> members_;
  std::uint64_t bits_ = 0;
  std::size_t inserted_ = 0;
  int plainFloodset_ = -1;
  bool groupRead_ = false;
  bool void_ = false;
};

// The kept expansions (and forwarding-port counts) of the current slice of one root.
class VlanExpansionCache {
 public:
  using RouteKeyType = Routing::Multicast::Fib::RouteKeyType;
  struct Key {
    Bridging::VlanId vlan;
    RouteKeyType kind;
    Bridging::VlanIdOrNone accepting;
    bool prefixGroup = false;
    std::uint64_t packed() const noexcept {
      return std::uint64_t{vlan.value()} | std::uint64_t{accepting.value()} << 16 |
             std::uint64_t{static_cast<std::uint8_t>(kind)} << 32 | std::uint64_t{prefixGroup} << 40;
    }
  };
  struct Entry {
    std::vector<PortVlan> members;
    std::uint64_t vlanPortBits = 0;
    int plainFloodset = -1;
    bool groupRead = false;
    Nivo::EthAddr group;
  };
  // What an expansion's outputs held before it ran, to tell what it changed.
  struct Outputs {
    std::size_t members = 0;
    std::uint64_t vlanPortFilter = 0;
    std::uint64_t ulTunnelFilter = 0;
    std::uint64_t mcastTunnelFilter = 0;
    std::size_t tunnelTvs = 0;
    std::size_t vplsTvs = 0;
    bool toCpu = false;
    bool plainFloodset = false;
  };
  // Kept expansions beyond this many are dropped all at once (a table of many VLAN pairs).
  static constexpr std::size_t capacity = 4096;

  // The cache of the current slice for root, emptied when the slice, the root or the generation
  // moved on; null outside a slice or while a trace of the expansion is on.
  static VlanExpansionCache *forSlice(PvSetRoot const &root);

  Entry const *find(Key const &key, Nivo::EthAddr const &group) const;
  // Keeps the recorded expansion when it may be replayed: the recorder saw every change of the
  // outputs (before: what they held when it started, after: now).
  void keep(Key const &key, Nivo::EthAddr const &group, VlanExpansionRecorder const &rec, Outputs const &before,
            Outputs const &after);
  std::size_t size() const noexcept { return entries_.size(); }
  // The kept count of the VLAN's forwarding ports, or null; keeps one.
  std::int32_t const *fwdPorts(Bridging::VlanId vlan) const;
  void fwdPortsIs(Bridging::VlanId vlan, std::int32_t count) { fwdPorts_[vlan.value()] = count; }

  // Replays an entry into the route's outputs as the expansion would have changed them.
  static void replay(Entry const &entry, PortVlanSet &pvSet, std::uint64_t &vlanPortFilter);

 private:
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_map<std::uint16_t, std::int32_t> fwdPorts_;
  PvSetRoot const *root_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace Fanorel
