#pragma once
// Fanorel::PortVlanSet: a value set of PortVlan members with the flags of the output it describes.
// Two sets are equal when their members and every flag are equal, so a flag change is a change of
// the output (the shared OifSet of the set differs too). Members iterate in PortVlan order.
//
// The members sit in one sorted vector: a route's set has tens of members, and every route build
// adds, copies, compares and hashes whole sets, so contiguous storage beats a node per member
// (one allocation per copy, none per insert once the capacity is there). An insert is a binary
// search plus a move of the larger members; members added in ascending order append. reset()
// empties the set but keeps its storage, for the scratch sets a build reuses.
//
//   PortVlanSet s;
//   s.portVlanIs(PortVlan(port, 10));
//   for (auto it = s.begin(); it != s.end();) it = drop(*it) ? s.portVlanDel(it) : std::next(it);
//
// Never keep an iterator or a member reference across a change of the set.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/pvset/PortVlan.h"
#include "zel/Hash.h"

namespace Fanorel {

class PortVlanSet {
 public:
  using Members = std::vector<PortVlan>;  // ascending, each member once
  using const_iterator = Members::const_iterator;

  PortVlanSet() = default;

  // Members. Adding a present member or removing an absent one changes nothing; the result tells
  // whether the set changed. Removing a member also drops its FRR mark.
  bool portVlanIs(PortVlan const &pv);
  bool portVlanDel(PortVlan const &pv);
  bool portVlanHas(PortVlan const &pv) const;
  // Adds `pv` unless it or `twin` is present, with one search; `twin` must not order below `pv`
  // (the same member with more flag bits, say). True when the set changed.
  bool portVlanIsUnless(PortVlan const &pv, PortVlan const &twin);
  // Removes the member at `it` and returns the next one: deletion during a walk.
  const_iterator portVlanDel(const_iterator it);
  void portVlanDelAll();
  // Adds / removes the members of another set; flags stay.
  void merge(PortVlanSet const &other);
  void discard(PortVlanSet const &other);
  // merge() that hands the members over: `from` is left without members and FRR marks, its flags
  // stay. Into a set without members the storage moves instead of the members being copied.
  void takeMembers(PortVlanSet &from);
  // Becomes a set of the members of `from` with every flag, NAT VLAN and FRR mark at the value of
  // a new set (the FRR members stay as plain members).
  void membersOf(PortVlanSet const &from);

  std::size_t size() const noexcept { return members_.size(); }
  std::uint32_t memberCount() const noexcept { return static_cast<std::uint32_t>(members_.size()); }
  bool empty() const noexcept { return members_.empty(); }
  const_iterator begin() const noexcept { return members_.begin(); }
  const_iterator end() const noexcept { return members_.end(); }
  Members const &members() const noexcept { return members_; }
  void reserve(std::size_t n) { members_.reserve(n); }
  // Back to the value of a new set, keeping the storage of the members.
  void reset() noexcept;
  // Whether the set equals a new one, without the whole-value compare.
  bool blank() const noexcept { return members_.empty() && flagsBlank(); }

  // Flags.
  bool toCpu() const noexcept { return toCpu_; }
  void toCpuIs(bool v);
  std::uint16_t acceptingVlanId() const noexcept { return acceptingVlanId_; }
  void acceptingVlanIdIs(std::uint16_t v);
  bool fastdrop() const noexcept { return fastdrop_; }
  void fastdropIs(bool v);
  // The route-key kind of the route the set was built for.
  std::uint32_t type() const noexcept { return type_; }
  void typeIs(std::uint32_t v);
  std::uint32_t featureFlag() const noexcept { return featureFlag_; }
  void featureFlagIs(std::uint32_t v);
  bool plainVlanFloodset() const noexcept { return plainVlanFloodset_; }
  void plainVlanFloodsetIs(bool v);
  // The set of a bidirectional route (while the root puts that into output sets).
  bool bidir() const noexcept { return bidir_; }
  void bidirIs(bool v);
  // The flag byte of a flood set: bit 0 lets the programmers share the set with equal flood sets,
  // bit 1 replicates VXLAN head-end copies on the CPU. The IPv4/IPv6 flood-set merge ORs bits 0
  // and 1 of both families.
  static constexpr std::uint8_t floodsetSharingFlag = 0x01;
  static constexpr std::uint8_t cpuHerFlag = 0x02;
  std::uint8_t flags() const noexcept { return flags_; }
  void flagsIs(std::uint8_t v);
  bool floodsetSharing() const noexcept { return flags_ & floodsetSharingFlag; }
  void floodsetSharingIs(bool v) { flagsIs(v ? flags_ | floodsetSharingFlag : flags_ & ~floodsetSharingFlag); }
  bool cpuHer() const noexcept { return flags_ & cpuHerFlag; }
  void cpuHerIs(bool v) { flagsIs(v ? flags_ | cpuHerFlag : flags_ & ~cpuHerFlag); }

  // VLANs marked for static NAT (the VLANs whose members get the NAT treatment).
  bool natVlan(std::uint16_t vlan) const;
  std::vector<std::uint16_t> const &natVlans() const noexcept { return natVlans_; }
  void natVlanIs(std::uint16_t vlan, bool flag);

  // FRR marks of members. portVlanFrrIs adds the member (when absent) and sets or clears its
  // mark; portVlanFrrDel clears the mark and keeps the member.
  bool portVlanFrr(PortVlan const &pv) const;
  std::vector<PortVlan> const &frrMembers() const noexcept { return frr_; }
  void portVlanFrrIs(PortVlan const &pv, bool flag);
  void portVlanFrrDel(PortVlan const &pv);

  // Caches the hash of a finished set; any later change drops the cache.
  void saveHash() { savedHash_ = computeHash(Zel::Hash::defaultSeed); }
  bool hashSaved() const noexcept { return savedHash_.has_value(); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const {
    if (savedHash_ && seed == Zel::Hash::defaultSeed) return *savedHash_;
    return computeHash(seed);
  }

  // Trace text: "{ Ethernet1:10 Ethernet2:lif 70000 }" with " toCpu" and the non-default flags
  // appended.
  std::string pretty() const;

  bool operator==(PortVlanSet const &o) const;
  std::strong_ordering operator<=>(PortVlanSet const &o) const;

 private:
  std::uint32_t computeHash(std::uint32_t seed) const;
  void changed() noexcept { savedHash_.reset(); }
  // Every field but the members at the value of a new set. A field the set gains joins here.
  bool flagsBlank() const noexcept {
    return !toCpu_ && acceptingVlanId_ == 0 && !fastdrop_ && type_ == 0 && featureFlag_ == 0 && !plainVlanFloodset_ &&
           !bidir_ && flags_ == 0 && natVlans_.empty() && frr_.empty();
  }
  void dropFrrMark(PortVlan const &pv);

  Members members_;
  bool toCpu_ = false;
  std::uint16_t acceptingVlanId_ = 0;
  bool fastdrop_ = false;
  std::uint32_t type_ = 0;
  std::uint32_t featureFlag_ = 0;
  bool plainVlanFloodset_ = false;
  bool bidir_ = false;
  std::uint8_t flags_ = 0;
  std::vector<std::uint16_t> natVlans_;  // ascending
  std::vector<PortVlan> frr_;            // ascending, members only
  std::optional<std::uint32_t> savedHash_;
};

}  // namespace Fanorel
