#include "state/pvset/PortVlanSet.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace Fanorel {

namespace {

// Sorted-vector insert and erase; true when the vector changed.
template <class T>
bool sortedInsert(std::vector<T> &v, T const &x) {
  if (v.empty() || v.back() < x) {
    v.push_back(x);
    return true;
  }
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (*it == x) return false;  // it is not end: the last element is not below x
  v.insert(it, x);
  return true;
}

template <class T>
bool sortedErase(std::vector<T> &v, T const &x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (it == v.end() || !(*it == x)) return false;
  v.erase(it);
  return true;
}

template <class T>
bool sortedHas(std::vector<T> const &v, T const &x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  return it != v.end() && *it == x;
}

// Below this size a merged set is inserted member by member; above it the two sorted runs are
// merged in one pass.
constexpr std::size_t memberwiseMerge = 8;

}  // namespace

bool PortVlanSet::portVlanIs(PortVlan const &pv) {
  if (!sortedInsert(members_, pv)) return false;
  changed();
  return true;
}

bool PortVlanSet::portVlanIsUnless(PortVlan const &pv, PortVlan const &twin) {
  if (members_.empty() || members_.back() < pv) {
    members_.push_back(pv);
    changed();
    return true;
  }
  auto const at = std::lower_bound(members_.begin(), members_.end(), pv);
  if (*at == pv) return false;  // `at` is not end: the last member is not below pv
  // The twin orders at or after pv: among the few members from `at` on that order below it.
  for (auto it = at; it != members_.end() && !(twin < *it); ++it)
    if (*it == twin) return false;
  members_.insert(at, pv);
  changed();
  return true;
}

bool PortVlanSet::portVlanDel(PortVlan const &pv) {
  if (!sortedErase(members_, pv)) return false;
  dropFrrMark(pv);
  changed();
  return true;
}

bool PortVlanSet::portVlanHas(PortVlan const &pv) const { return sortedHas(members_, pv); }

PortVlanSet::const_iterator PortVlanSet::portVlanDel(const_iterator it) {
  dropFrrMark(*it);
  changed();
  return members_.erase(it);
}

void PortVlanSet::portVlanDelAll() {
  if (members_.empty()) return;
  members_.clear();
  frr_.clear();
  changed();
}

void PortVlanSet::dropFrrMark(PortVlan const &pv) {
  if (!frr_.empty()) sortedErase(frr_, pv);
}

void PortVlanSet::reset() noexcept {
  members_.clear();
  toCpu_ = false;
  acceptingVlanId_ = 0;
  fastdrop_ = false;
  type_ = 0;
  featureFlag_ = 0;
  plainVlanFloodset_ = false;
  bidir_ = false;
  flags_ = 0;
  natVlans_.clear();
  frr_.clear();
  savedHash_.reset();
}

void PortVlanSet::merge(PortVlanSet const &other) {
  if (&other == this || other.empty()) return;
  if (other.size() <= memberwiseMerge) {
    for (auto const &pv : other.members_) portVlanIs(pv);
    return;
  }
  // Merge from the back into the grown vector, then drop the duplicates the two runs shared.
  std::size_t const before = members_.size();
  std::size_t a = before, b = other.members_.size(), w = before + b;
  members_.resize(w);
  while (b > 0) {
    if (a > 0 && other.members_[b - 1] < members_[a - 1])
      members_[--w] = members_[--a];
    else
      members_[--w] = other.members_[--b];
  }
  members_.erase(std::unique(members_.begin(), members_.end()), members_.end());
  if (members_.size() != before) changed();
}

void PortVlanSet::takeMembers(PortVlanSet &from) {
  if (&from == this) return;
  if (!members_.empty()) {
    merge(from);
  } else if (!from.members_.empty()) {
    // No members, so no FRR marks either: the storage changes hands.
    members_.swap(from.members_);
    changed();
    from.frr_.clear();
    from.changed();
    return;
  }
  from.portVlanDelAll();
}

void PortVlanSet::membersOf(PortVlanSet const &from) {
  // A hash `from` saved is the hash of this value when all its other fields are those of a new set.
  std::optional<std::uint32_t> const hash = from.flagsBlank() ? from.savedHash_ : std::nullopt;
  if (&from == this) {
    auto members = std::move(members_);
    reset();
    members_ = std::move(members);
  } else {
    reset();
    members_ = from.members_;
  }
  savedHash_ = hash;
}

void PortVlanSet::discard(PortVlanSet const &other) {
  if (other.empty() || members_.empty()) return;
  if (&other == this) {
    portVlanDelAll();
    return;
  }
  std::size_t w = 0;
  auto j = other.members_.begin();
  for (std::size_t i = 0; i < members_.size(); ++i) {
    while (j != other.members_.end() && *j < members_[i]) ++j;
    if (j != other.members_.end() && *j == members_[i]) {
      dropFrrMark(members_[i]);
      continue;
    }
    if (w != i) members_[w] = members_[i];
    ++w;
  }
  if (w == members_.size()) return;
  members_.resize(w);
  changed();
}

void PortVlanSet::toCpuIs(bool v) {
  if (toCpu_ != v) changed();
  toCpu_ = v;
}
void PortVlanSet::acceptingVlanIdIs(std::uint16_t v) {
  if (acceptingVlanId_ != v) changed();
  acceptingVlanId_ = v;
}
void PortVlanSet::fastdropIs(bool v) {
  if (fastdrop_ != v) changed();
  fastdrop_ = v;
}
void PortVlanSet::typeIs(std::uint32_t v) {
  if (type_ != v) changed();
  type_ = v;
}
void PortVlanSet::featureFlagIs(std::uint32_t v) {
  if (featureFlag_ != v) changed();
  featureFlag_ = v;
}
void PortVlanSet::bidirIs(bool v) {
  if (bidir_ != v) changed();
  bidir_ = v;
}

void PortVlanSet::flagsIs(std::uint8_t v) {
  if (flags_ != v) changed();
  flags_ = v;
}

void PortVlanSet::plainVlanFloodsetIs(bool v) {
  if (plainVlanFloodset_ != v) changed();
  plainVlanFloodset_ = v;
}

bool PortVlanSet::natVlan(std::uint16_t vlan) const { return sortedHas(natVlans_, vlan); }

void PortVlanSet::natVlanIs(std::uint16_t vlan, bool flag) {
  if (flag ? sortedInsert(natVlans_, vlan) : sortedErase(natVlans_, vlan)) changed();
}

bool PortVlanSet::portVlanFrr(PortVlan const &pv) const { return sortedHas(frr_, pv); }

void PortVlanSet::portVlanFrrIs(PortVlan const &pv, bool flag) {
  bool const added = sortedInsert(members_, pv);
  bool const marked = flag ? sortedInsert(frr_, pv) : sortedErase(frr_, pv);
  if (added || marked) changed();
}

void PortVlanSet::portVlanFrrDel(PortVlan const &pv) {
  if (sortedErase(frr_, pv)) changed();
}

// Word-wise: the set hash is taken for every finished set of every build, and a byte-wise mix of
// each member's fields dominated it. In-process only (the intern tables), so any fixed mix does.
std::uint32_t PortVlanSet::computeHash(std::uint32_t seed) const {
  constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t h = seed ^ (members_.size() * k2);
  auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * k1;
    h ^= h >> 29;
  };
  for (auto const &pv : members_) {
    mix(std::uint64_t{pv.port.value()} << 32 | pv.outLif);
    mix(std::uint64_t{pv.flags} << 16 | pv.overlayVlan);
  }
  mix(std::uint64_t{toCpu_} | std::uint64_t{fastdrop_} << 1 | std::uint64_t{plainVlanFloodset_} << 2 |
      std::uint64_t{bidir_} << 3 | std::uint64_t{flags_} << 24 | std::uint64_t{acceptingVlanId_} << 8 | std::uint64_t{type_} << 32);
  mix(featureFlag_);
  for (auto const v : natVlans_) mix(std::uint64_t{v} | 1ull << 63);
  for (auto const &pv : frr_) {
    mix(std::uint64_t{pv.port.value()} << 32 | pv.outLif | 1ull << 62);
    mix(std::uint64_t{pv.flags} << 16 | pv.overlayVlan);
  }
  h *= k2;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool PortVlanSet::operator==(PortVlanSet const &o) const {
  if (savedHash_ && o.savedHash_ && *savedHash_ != *o.savedHash_) return false;
  // Field by field, the cheap ones first (a tuple compare of the same fields costs several times this).
  return toCpu_ == o.toCpu_ && acceptingVlanId_ == o.acceptingVlanId_ && fastdrop_ == o.fastdrop_ && type_ == o.type_ &&
         featureFlag_ == o.featureFlag_ && plainVlanFloodset_ == o.plainVlanFloodset_ && bidir_ == o.bidir_ &&
         flags_ == o.flags_ && members_ == o.members_ && natVlans_ == o.natVlans_ && frr_ == o.frr_;
}

std::strong_ordering PortVlanSet::operator<=>(PortVlanSet const &o) const {
  if (auto c = members_ <=> o.members_; c != 0) return c;
  return std::tie(toCpu_, acceptingVlanId_, fastdrop_, type_, featureFlag_, plainVlanFloodset_, bidir_, flags_,
                  natVlans_, frr_) <=> std::tie(o.toCpu_, o.acceptingVlanId_, o.fastdrop_, o.type_, o.featureFlag_,
                                                o.plainVlanFloodset_, o.bidir_, o.flags_, o.natVlans_, o.frr_);
}

std::string PortVlanSet::pretty() const {
  auto member = [](std::string &out, PortVlan const &pv) {
    out += ' ';
    out += pv.port.stringValue();
    out += pv.isOutLif() ? fmt::format(":lif {}", pv.outLif) : fmt::format(":{}", pv.outLif);
    if (pv.flags) out += fmt::format("#{:#x}", pv.flags);
    if (pv.overlayVlan) out += fmt::format("@{}", pv.overlayVlan);
  };
  std::string out = "{";
  for (auto const &pv : members_) member(out, pv);
  out += " }";
  if (toCpu_) out += " toCpu";
  if (acceptingVlanId_) out += fmt::format(" acceptingVlan {}", acceptingVlanId_);
  if (fastdrop_) out += " fastdrop";
  if (type_) out += fmt::format(" type {}", type_);
  if (featureFlag_) out += fmt::format(" featureFlag {:#x}", featureFlag_);
  if (plainVlanFloodset_) out += " plainVlanFloodset";
  if (bidir_) out += " bidir";
  if (floodsetSharing()) out += " floodsetSharing";
  if (cpuHer()) out += " cpuHer";
  if (!natVlans_.empty()) out += fmt::format(" natVlans {}", fmt::join(natVlans_, ","));
  if (!frr_.empty()) {
    out += " frr {";
    for (auto const &pv : frr_) member(out, pv);
    out += " }";
  }
  return out;
}

}  // namespace Fanorel
