#pragma once
// The level mask shared by debug and ring-buffer trace handles: levels 0 to 9, bit n = level n.
// Masks are set only through the trace levels (MCAST_TRACE, traceLevelIs), never per handle.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vorn {

class TraceMask;
namespace TraceDetail {
// Only the level registry (TraceLevels.cpp) sets masks.
void maskIs(TraceMask &h, std::uint32_t mask) noexcept;
}  // namespace TraceDetail

class TraceMask {
 public:
  static constexpr int maxLevel = 9;

  explicit TraceMask(std::string_view name) : name_(name) {}
  TraceMask(TraceMask const &) = delete;
  TraceMask &operator=(TraceMask const &) = delete;

  std::string const &name() const noexcept { return name_; }
  std::uint32_t mask() const noexcept { return mask_; }
  // With a constant level this is a single test of one bit.
  bool enabled(int level) const noexcept {
    return static_cast<unsigned>(level) <= static_cast<unsigned>(maxLevel) && ((mask_ >> level) & 1u) != 0;
  }

 private:
  friend void TraceDetail::maskIs(TraceMask &, std::uint32_t) noexcept;
  std::string name_;
  std::uint32_t mask_ = 0;
};

}  // namespace Vorn
