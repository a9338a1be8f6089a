#pragma once
// Fanorel::MrouteFailureReason: why a route is not (fully) programmed; a 32-bit set, 0 none.
// Bits 0-7 output-set and interface failures, 8-15 route failures (routeFailureMask), 16-23
// MAC-table failures (macTableFailureMask); 24 blocked, 25 timed out, 26 not all interfaces of an
// output set ready (the synchronous programmer retries), 27 in progress, 28 the route holds values
// out of range (nothing was sent to a chip; only the route's next computation can mend it). The
// other bits of the three failure bytes are the drivers'.

#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Fanorel {

class MrouteFailureReason {
 public:
  using ZelTextForm = void;

  static constexpr std::uint32_t oifSetFailureMask = 0x000000FFu;
  static constexpr std::uint32_t routeFailureMask = 0x0000FF00u;
  static constexpr std::uint32_t macTableFailureMask = 0x00FF0000u;
  // Resource shortages: the output-set table (bit 0, the simulated chips' failed output-set
  // transaction), an output-set allocation refused at once (bit 3), the route table (bit 8), the
  // MAC table (bit 16).
  static constexpr std::uint32_t oifSetTableFull = 1u << 0;
  static constexpr std::uint32_t oifSetAllocFailed = 1u << 3;
  static constexpr std::uint32_t routeTableFull = 1u << 8;
  static constexpr std::uint32_t macTableFull = 1u << 16;
  static constexpr std::uint32_t hwFailureMask = oifSetTableFull | oifSetAllocFailed | routeTableFull | macTableFull;
  static constexpr std::uint32_t blocked = 1u << 24;
  static constexpr std::uint32_t timedOut = 1u << 25;
  static constexpr std::uint32_t intfsNotReady = 1u << 26;  // 0x4000000
  static constexpr std::uint32_t inProgress = 1u << 27;
  static constexpr std::uint32_t invalidValues = 1u << 28;

  constexpr MrouteFailureReason() noexcept = default;
  constexpr MrouteFailureReason(std::uint32_t v) noexcept : value_(v) {}
  explicit MrouteFailureReason(Zel::CharRange &r) : value_(r.readInteger<std::uint32_t>()) {}

  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr operator std::uint32_t() const noexcept { return value_; }
  constexpr bool has(std::uint32_t bits) const noexcept { return (value_ & bits) != 0; }
  constexpr bool isNone() const noexcept { return value_ == 0; }
  constexpr bool isBlocked() const noexcept { return has(blocked); }
  constexpr bool isTimedOut() const noexcept { return has(timedOut); }
  constexpr bool isIntfsNotReady() const noexcept { return has(intfsNotReady); }
  constexpr bool isInProgress() const noexcept { return has(inProgress); }
  constexpr bool isInvalidValues() const noexcept { return has(invalidValues); }

  // A lack of hardware resources.
  constexpr bool hwFailure() const noexcept { return has(hwFailureMask); }
  // For the resource log messages: " (<table> is full[, <table> is full])" naming the full
  // tables, "" when the reason is no resource shortage.
  std::string logExplain() const;
  // "0x<hex>" followed by the names of the known bits that are set, e.g.
  // "0x4000100 routeTableFull intfsNotReady"; "0x0 none".
  std::string pretty() const;
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(MrouteFailureReason const &) const noexcept = default;
  constexpr auto operator<=>(MrouteFailureReason const &) const noexcept = default;
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  friend std::ostream &operator<<(std::ostream &os, MrouteFailureReason const &r) { return os << r.pretty(); }

 private:
  std::uint32_t value_ = 0;
};

}  // namespace Fanorel
