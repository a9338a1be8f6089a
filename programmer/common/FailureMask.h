#pragma once
// The failure mask the route programmers keep per route: bit i = output-set allocation failed on
// the chip of index i, bit 16+i = route allocation failed there (chip indexes 0 to 15). The
// synchronous programmer adds bit 32 (the chip answered with the duplicate-route handle) and bit
// 33 (the route holds values out of range: nothing was sent to a chip). Review collections carry
// the low 32 bits.

#include <cstdint>

#include "pkg/routing/FibHardwareStatus.h"
#include "zel/Assert.h"

namespace Fanorel {

inline constexpr std::uint64_t oifFailureBits = 0xFFFFull;
inline constexpr std::uint64_t routeFailureBits = 0xFFFF0000ull;
inline constexpr std::uint64_t chipFailureBits = oifFailureBits | routeFailureBits;
inline constexpr std::uint64_t duplicateRouteBit = std::uint64_t{1} << 32;
inline constexpr std::uint64_t invalidRouteBit = std::uint64_t{1} << 33;

constexpr std::uint64_t oifFailureBit(std::uint32_t index) { return std::uint64_t{1} << index; }
constexpr std::uint64_t routeFailureBit(std::uint32_t index) { return std::uint64_t{1} << (16 + index); }
constexpr std::uint64_t chipBits(std::uint32_t index) { return oifFailureBit(index) | routeFailureBit(index); }

inline bool oifAllocFailed(std::uint64_t reason, std::uint32_t index) {
  ZEL_ASSERT(index < 32);
  return (reason >> index) & 1u;
}
inline bool routeAllocFailed(std::uint64_t reason, std::uint32_t index) {
  ZEL_ASSERT(index < 32);
  return (reason >> (16 + index)) & 1u;
}

// The route status's hardware flags for a mask: 2 for an output-set failure on some chip, 1 for a
// route failure (or values out of range), 0 programmed.
inline Routing::Multicast::Fib::Hardware::RouteStatus::HwFlags routeStatusHwFlags(std::uint64_t mask) {
  unsigned raw = 0;
  if (mask & oifFailureBits) raw |= 2;
  if (mask & (routeFailureBits | invalidRouteBit)) raw |= 1;
  return Routing::Multicast::Fib::Hardware::RouteStatus::HwFlags(raw);
}

}  // namespace Fanorel
