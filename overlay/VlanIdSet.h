#pragma once
// Fanorel::VlanIdSet: a set of VLAN ids (0, none, to 4095) as one bit each and a count. The
// overlay's group-bys keep one per remote VTEP (the VLANs whose flood set lists it): membership,
// insertion and removal cost one word operation, with no allocation per VLAN, and the size is
// the VTEP's count.
//
//   VlanIdSet vlans;
//   if (vlans.insert(Bridging::VlanIdOrNone(10))) ...   // true when it was absent
//   for (auto v : vlans) use(v);                        // ascending

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pkg/bridging/VlanId.h"

namespace Fanorel {

class VlanIdSet {
 public:
  static constexpr unsigned words = 64;

  bool has(Bridging::VlanIdOrNone v) const noexcept { return (bits_[v.value() / 64] >> (v.value() % 64)) & 1u; }
  // True when the VLAN was absent.
  bool insert(Bridging::VlanIdOrNone v) noexcept {
    std::uint64_t &w = bits_[v.value() / 64];
    std::uint64_t const bit = std::uint64_t{1} << (v.value() % 64);
    if (w & bit) return false;
    w |= bit;
    ++size_;
    return true;
  }
  // True when the VLAN was present.
  bool erase(Bridging::VlanIdOrNone v) noexcept {
    std::uint64_t &w = bits_[v.value() / 64];
    std::uint64_t const bit = std::uint64_t{1} << (v.value() % 64);
    if (!(w & bit)) return false;
    w &= ~bit;
    --size_;
    return true;
  }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  void clear() noexcept {
    bits_ = {};
    size_ = 0;
  }

  class const_iterator {
   public:
    Bridging::VlanIdOrNone operator*() const { return Bridging::VlanIdOrNone(at_); }
    const_iterator &operator++() {
      seek(at_ + 1);
      return *this;
    }
    bool operator==(const_iterator const &o) const noexcept { return at_ == o.at_; }

   private:
    friend class VlanIdSet;
    const_iterator(VlanIdSet const *s, unsigned from) : s_(s) { seek(from); }
    void seek(unsigned from) {
      for (unsigned w = from / 64; w < words; ++w) {
        std::uint64_t const rest = s_->bits_[w] & (~std::uint64_t{0} << (w == from / 64 ? from % 64 : 0));
        if (rest) {
          at_ = w * 64 + static_cast<unsigned>(std::countr_zero(rest));
          return;
        }
      }
      at_ = words * 64;
    }
    VlanIdSet const *s_;
    unsigned at_ = words * 64;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, words * 64); }

 private:
  std::array<std::uint64_t, words> bits_{};
  std::size_t size_ = 0;
};

}  // namespace Fanorel
